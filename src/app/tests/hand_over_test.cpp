/*
 * Tests the hand-over between a running copy and a second start. encodeFileRequest and
 * decodeFileRequest turn a working folder plus file arguments into bytes and back. HandOverServer
 * listens on a Unix socket, and handOver, called for a second start, sends one encoded request to
 * it. Second starts run on std::async threads because handOver blocks until it is answered, while
 * the main thread runs the Qt event loop the server works in. Stranger drives the socket by hand,
 * sending malformed bytes or none, to watch whether the server closes the connection.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <future>
#include <memory>

#include "app/HandOver.h"
#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

using namespace std::chrono_literals;
using State = DecodedRequest::State;

// Covers an empty argument list, a folder with a space, an empty argument, one with a newline,
// bytes that are not UTF-8, an empty folder, and a 70000-byte name, which a 16-bit length could
// not carry.
const FileRequest kRequests[] = {
    {"/home/me", {}},
    {"/home/me", {"song.SQF"}},
    {"/tmp/a b", {"", "two\nlines.wav", QByteArray("\xff\xfe latin-1 \xe9.kst")}},
    {"", {QByteArray(70000, 'x')}},
};

// Each request must decode as Complete and compare equal, so no byte of the folder or of a name is
// lost or changed.
TEST(FileRequestEncoding, GivesBackEveryRequestWhole) {
    for (const FileRequest& request : kRequests) {
        const DecodedRequest decoded = decodeFileRequest(encodeFileRequest(request));
        EXPECT_EQ(decoded.state, State::Complete);
        EXPECT_EQ(decoded.request, request);
    }
}

TEST(FileRequestEncoding, WaitsForTheRestOfARequest) {
    const QByteArray bytes = encodeFileRequest(kRequests[2]);
    // Every strict prefix, from zero bytes to one short of the whole, must read as Incomplete
    // rather than Refused, so the reader keeps waiting for more.
    for (qsizetype size = 0; size < bytes.size(); ++size) {
        EXPECT_EQ(decodeFileRequest(bytes.first(size)).state, State::Incomplete) << size;
    }
}

TEST(FileRequestEncoding, RefusesWhatIsNotOneRequest) {
    const QByteArray good = encodeFileRequest(kRequests[1]);  // 8 + (4 + 8) + (4 + 8) bytes
    // Writes a big-endian 32-bit value into a copy of `good`. As the cases use it, offset 4 counts
    // the bytes after the first 8, and offset 20 (8 + 4 + 8) is the name's length.
    auto withLength = [&](qsizetype offset, quint32 length) {
        QByteArray bytes = good;
        qToBigEndian(length, bytes.data() + offset);
        return bytes;
    };
    // A name length of 9 claims one byte more than the 8 left, and 7 leaves one over. A length of
    // 14 cut at 22 bytes keeps the folder but only 2 of the name's 4 length bytes. The 8-byte
    // header alone has no folder length at all, unlike the empty folder of kRequests[3].
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"another program", QByteArray("GET / HTTP/1.1\r\n\r\n")},
        {"a wrong first byte", QByteArray("X")},
        {"more than the largest request", withLength(4, kLargestFileRequest)},
        {"no working directory", QByteArray("KSH1\0\0\0\0", 8)},
        {"a name longer than the request", withLength(20, 9)},
        {"bytes left after the last name", withLength(20, 7)},
        {"a length cut in two", withLength(4, 14).first(22)},
        {"bytes after the request", good + "x"},
        {"a NUL in a name", encodeFileRequest({"/home", {QByteArray("a\0b", 3)}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeFileRequest(c.bytes).state, State::Refused) << c.what;
    }
}

// A program that connects to the running copy's socket without being a second start.
class Stranger {
public:
    // The socket already exists here, because m_socket's initializer runs before this body. The
    // zeroed address supplies the NUL after the copied path.
    explicit Stranger(const QString& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::copy(path.begin(), path.end(), address.sun_path);
        m_connected =
            ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Stranger() { ::close(m_socket); }
    // A copy would close the same descriptor a second time.
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    bool isConnected() const { return m_connected; }
    void send(const QByteArray& bytes) const {
        // MSG_NOSIGNAL makes a send on a connection the server already closed fail with an error
        // instead of raising SIGPIPE. Any short send fails the test.
        ASSERT_EQ(::send(m_socket, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }
    // Half-closes: the server reads end of file after the bytes sent, while this side can still
    // read any answer.
    void endSending() const { ::shutdown(m_socket, SHUT_WR); }
    // Whether the copy still holds the connection open, as far as it has answered by now.
    bool isHeld() const {
        char byte = 0;
        // Non-blocking: -1 with EAGAIN means open with nothing sent back, while 0 (closed) and 1
        // (answered) both give false.
        return ::recv(m_socket, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }
    // Runs the event loop until the copy ends the connection; whether it did, without an answer.
    bool isCutOffUnanswered() const {
        bool answered = false;
        // qWaitFor processes events, so the server in this thread can read and close, and it gives
        // up after its default five seconds.
        const bool ended = QTest::qWaitFor([&] {
            char byte = 0;
            const ssize_t count = ::recv(m_socket, &byte, 1, MSG_DONTWAIT);
            // Any byte seen before the end counts as an answer, even if the connection is then
            // closed.
            answered = answered || count == 1;
            // 0 is an orderly close; ECONNRESET is a close while this side's bytes were still
            // unread.
            return count == 0 || (count < 0 && errno == ECONNRESET);
        });
        return ended && !answered;
    }

private:
    int m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool m_connected = false;
};

// A running copy's server on a socket in a fresh folder, and second starts in another thread
// (a second start blocks while it waits for the answer).
class HandOverTest : public ::testing::Test {
protected:
    std::future<bool> startSecond(const FileRequest& request,
                                  std::chrono::milliseconds timeout = 10s) const {
        return startSecondAt(socketPath, request, timeout);
    }
    static std::future<bool> startSecondAt(const QString& path, const FileRequest& request,
                                           std::chrono::milliseconds timeout = 10s) {
        // The lambda captures by value, so the thread keeps its own path and request.
        return std::async(std::launch::async, [=] { return handOver(path, request, timeout); });
    }
    void receive() {
        server.setReceiver([this](const FileRequest& request) { received.push_back(request); });
    }
    // Runs the event loop until `second` ends; its answer.
    static bool answer(std::future<bool>& second) {
        // Polls the future while processing events, for up to 20 seconds.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return second.wait_for(0s) == std::future_status::ready; }, 20000));
        return second.get();
    }

    // Declared before socketPath, which is built from it. Members are destroyed in reverse order,
    // so the server goes before the folder is removed.
    testing::TemporaryFolder folder;
    const QString socketPath = QString::fromStdString((folder / "ksynth.socket").string());
    HandOverServer server;
    std::vector<FileRequest> received;
};

TEST_F(HandOverTest, ASecondStartsRequestReachesTheRunningCopy) {
    ASSERT_TRUE(server.listen(socketPath));
    server.setReceiver([this](const FileRequest& request) { received.push_back(request); });
    // Each start waits for its answer before the next, so received must match kRequests in order.
    for (const FileRequest& request : kRequests) {
        auto second = startSecond(request);
        EXPECT_TRUE(answer(second));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == std::size(kRequests); }));
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], kRequests[i]) << i;
}

TEST_F(HandOverTest, RequestsBeforeTheWindowsExistWaitForThem) {
    ASSERT_TRUE(server.listen(socketPath));
    // No receiver is set yet: the start is answered, but the request must wait rather than be
    // lost.
    auto second = startSecond(kRequests[1]);
    EXPECT_TRUE(answer(second));
    // 50 ms in which a delivery would show if one went out without a receiver.
    QTest::qWait(50);
    EXPECT_TRUE(received.empty());
    server.setReceiver([this](const FileRequest& request) { received.push_back(request); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], kRequests[1]);
}

TEST_F(HandOverTest, AFloodOfStartsShowsOneMessageAtATimeAndKeepsTheLatestRequests) {
    // Each request shows a message box, as a file that cannot be opened does. A box's event
    // loop keeps taking second starts; the first box stays open until every one has been
    // answered, and each box after it closes as soon as it shows.
    ASSERT_TRUE(server.listen(socketPath));
    constexpr int kStarts = 300;
    // The 300 starts come one after another from one thread, and `taken` counts those answered
    // true. All must be answered while the first box is still open.
    const std::shared_future<int> starts =
        std::async(std::launch::async, [this] {
            int taken = 0;
            for (int i = 0; i < kStarts; ++i) {
                taken += handOver(socketPath, {"/home", {QByteArray::number(i)}}, 10s);
            }
            return taken;
        }).share();
    QTimer closer;
    // Every 5 ms, does nothing until all starts are answered, so the first box stays open. After
    // that, it closes whatever modal box is active.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (starts.wait_for(0s) != std::future_status::ready) return;
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    closer.start(5);
    int boxesOpen = 0;
    int mostBoxesOpen = 0;
    server.setReceiver([&](const FileRequest& request) {
        received.push_back(request);
        // A delivery from inside a box's exec() would raise this to 2.
        mostBoxesOpen = std::max(mostBoxesOpen, ++boxesOpen);
        QMessageBox box(QMessageBox::NoIcon, "KSynthesizer", request.arguments[0]);
        // exec() runs a nested event loop, in which the server keeps answering second starts.
        box.exec();
        --boxesOpen;
    });

    const std::size_t handled = 1 + kMostWaitingRequests;
    const QList<QByteArray> last{QByteArray::number(kStarts - 1)};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Done when every start is answered, no box is open, and start 299's request has been
            // delivered.
            return starts.wait_for(0s) == std::future_status::ready && boxesOpen == 0 &&
                   !received.empty() && received.back().arguments == last;
        },
        60000));
    EXPECT_EQ(starts.get(), kStarts);
    // Leaves 100 ms for any further delivery to show before counting.
    QTest::qWait(100);
    EXPECT_EQ(mostBoxesOpen, 1);
    // The first request the windows took, then the latest that waited, in the order they came.
    // The first is the oldest still waiting when the event loop came round to it: on a busy
    // machine more starts than may wait can arrive before that, and the oldest give way.
    ASSERT_EQ(received.size(), handled);
    ASSERT_EQ(received[0].arguments.size(), 1);
    EXPECT_LT(received[0].arguments[0].toInt(), kStarts - int(kMostWaitingRequests));
    for (std::size_t i = 1; i < handled; ++i) {
        // i = 1 gives start 300 - kMostWaitingRequests, and i = kMostWaitingRequests gives 299,
        // the last start.
        const int start = kStarts - int(kMostWaitingRequests) + int(i) - 1;
        EXPECT_EQ(received[i].arguments, QList<QByteArray>{QByteArray::number(start)}) << i;
    }
}

TEST_F(HandOverTest, ARequestWaitsWhileAModalWindowIsOpen) {
    // A file dialog of the user's reads the windows once it closes; a request handled in the
    // meantime would change what it reads.
    ASSERT_TRUE(server.listen(socketPath));
    receive();
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    // Confirms the dialog is the active modal widget before any request is sent.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    auto second = startSecond(kRequests[1]);
    EXPECT_TRUE(answer(second));
    // The start is already answered, yet nothing may be delivered during 200 ms with the dialog
    // open.
    QTest::qWait(200);
    EXPECT_TRUE(received.empty());
    // Hiding the dialog ends its modality; only then may the held request be delivered.
    dialog.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], kRequests[1]);
}

TEST_F(HandOverTest, ASocketLeftByACrashedCopyIsReplaced) {
    // A bound socket whose process is gone: the file stays and nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::copy(path.begin(), path.end(), address.sun_path);
    // Binding creates the socket file; closing without unlinking leaves that file with no
    // listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath));

    ASSERT_TRUE(server.listen(socketPath));
    server.setReceiver([this](const FileRequest& request) { received.push_back(request); });
    auto second = startSecond(kRequests[1]);
    EXPECT_TRUE(answer(second));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
}

TEST_F(HandOverTest, ASecondStartWithNoCopyToAnswerGivesUp) {
    // Nothing listens, so handOver must answer false after its 200 ms instead of blocking.
    auto second = startSecond(kRequests[1], 200ms);
    EXPECT_FALSE(answer(second));
}

TEST_F(HandOverTest, StrangersAreCutOffAndTheNextStartStillReachesTheCopy) {
    ASSERT_TRUE(server.listen(socketPath));
    receive();
    const QByteArray request = encodeFileRequest(kRequests[1]);
    QByteArray tooLong = request;
    // A total length of kLargestFileRequest, which the decoder refuses.
    qToBigEndian(quint32(kLargestFileRequest), tooLong.data() + 4);
    // Cases that do not end sending leave the connection open, so the server must cut them off
    // from the bytes alone. The last two pair an incomplete request with end of file.
    const struct {
        const char* what;
        QByteArray bytes;
        bool endsSending;
    } cases[] = {
        {"another program's bytes", "GET / HTTP/1.1\r\n\r\n", false},
        {"a request with bytes after it", request + "x", false},
        {"a length beyond the largest request", tooLong, false},
        {"half a request, then its end", request.first(request.size() / 2), true},
        {"nothing, then its end", {}, true},
    };
    for (const auto& c : cases) {
        Stranger stranger(socketPath);
        ASSERT_TRUE(stranger.isConnected()) << c.what;
        stranger.send(c.bytes);
        if (c.endsSending) stranger.endSending();
        EXPECT_TRUE(stranger.isCutOffUnanswered()) << c.what;
    }

    auto second = startSecond(kRequests[2]);
    EXPECT_TRUE(answer(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], kRequests[2]);
    // 50 ms more must bring nothing from the strangers' bytes.
    QTest::qWait(50);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(HandOverTest, SilentStrangersBeyondTheMostHeldCloseTheOldestNotTheNextStart) {
    ASSERT_TRUE(server.listen(socketPath));
    receive();
    std::vector<std::unique_ptr<Stranger>> strangers;
    for (std::size_t i = 0; i < kMostHandOverConnections; ++i) {
        strangers.push_back(std::make_unique<Stranger>(socketPath));
        ASSERT_TRUE(strangers.back()->isConnected());
    }
    // Gives the server time to accept every stranger before checking that each is held.
    QTest::qWait(100);
    for (const auto& stranger : strangers) EXPECT_TRUE(stranger->isHeld());

    // One connection past the most held: the oldest stranger must be closed, and the start must
    // still be answered and delivered.
    auto second = startSecond(kRequests[1]);
    EXPECT_TRUE(answer(second));
    EXPECT_TRUE(strangers.front()->isCutOffUnanswered());
    for (std::size_t i = 1; i < strangers.size(); ++i) EXPECT_TRUE(strangers[i]->isHeld()) << i;
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], kRequests[1]);
}

TEST_F(HandOverTest, TheSocketIsTheUsersAloneWhateverTheUmask) {
    // With umask 0, any permission not set explicitly would stay open. The old mask is put back
    // before any assertion can return.
    const mode_t umask = ::umask(0);
    const bool listening = server.listen(socketPath);
    ::umask(umask);
    ASSERT_TRUE(listening);
    struct stat status {};
    // lstat examines the path itself. Masking with 07777 drops the file-type bits, leaving
    // permissions that must be owner read and write only.
    ASSERT_EQ(::lstat(QFile::encodeName(socketPath).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(HandOverTest, APathTooLongForASocketIsRefusedNotCut) {
    // The longest path that fits, and one byte more, which cut to fit would lead to the first.
    const std::string inFolder = folder.path().string() + "/";
    // One byte of sun_path stays for the NUL: with Linux's 108 bytes, the longest path is 107.
    const std::size_t longest = sizeof(sockaddr_un::sun_path) - 1;
    ASSERT_LT(inFolder.size(), longest);
    const QString fits =
        QString::fromStdString(inFolder + std::string(longest - inFolder.size(), 's'));
    const QString tooLong = fits + "s";

    ASSERT_TRUE(server.listen(fits));
    receive();
    HandOverServer another;
    EXPECT_FALSE(another.listen(tooLong));
    // A start at the long path must not reach the server at `fits`. It fails after 500 ms, and
    // `received` ends up holding only kRequests[2].
    auto lost = startSecondAt(tooLong, kRequests[1], 500ms);
    EXPECT_FALSE(answer(lost));
    auto second = startSecondAt(fits, kRequests[2]);
    EXPECT_TRUE(answer(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<FileRequest>{kRequests[2]});
}

TEST_F(HandOverTest, ACopyTakesItsSocketAwayButNotOneThatReplacedIt) {
    const QByteArray path = QFile::encodeName(socketPath);
    {
        // Destroying a server that listened removes its socket file.
        HandOverServer running;
        ASSERT_TRUE(running.listen(socketPath));
        EXPECT_TRUE(QFile::exists(socketPath));
    }
    EXPECT_FALSE(QFile::exists(socketPath));
    {
        HandOverServer stale;
        ASSERT_TRUE(stale.listen(socketPath));
        // `server` replaces the file while `stale` still exists. Destroying `stale` must leave the
        // new file, and the start below must reach `server` through it.
        ASSERT_TRUE(server.listen(socketPath));
    }
    EXPECT_TRUE(QFile::exists(socketPath));
    receive();
    auto second = startSecond(kRequests[1]);
    EXPECT_TRUE(answer(second));
}

}  // namespace
}  // namespace ksynth
