#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTest>
#include <QtEndian>
#include <future>

#include "app/HandOver.h"
#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

using namespace std::chrono_literals;
using State = DecodedRequest::State;

const FileRequest kRequests[] = {
    {"/home/me", {}},
    {"/home/me", {"song.SQF"}},
    {"/tmp/a b", {"", "two\nlines.wav", QByteArray("\xff\xfe latin-1 \xe9.kst")}},
    {"", {QByteArray(70000, 'x')}},
};

TEST(FileRequestEncoding, GivesBackEveryRequestWhole) {
    for (const FileRequest& request : kRequests) {
        const DecodedRequest decoded = decodeFileRequest(encodeFileRequest(request));
        EXPECT_EQ(decoded.state, State::Complete);
        EXPECT_EQ(decoded.request, request);
    }
}

TEST(FileRequestEncoding, WaitsForTheRestOfARequest) {
    const QByteArray bytes = encodeFileRequest(kRequests[2]);
    for (qsizetype size = 0; size < bytes.size(); ++size) {
        EXPECT_EQ(decodeFileRequest(bytes.first(size)).state, State::Incomplete) << size;
    }
}

TEST(FileRequestEncoding, RefusesWhatIsNotOneRequest) {
    const QByteArray good = encodeFileRequest(kRequests[1]);  // 8 + (4 + 8) + (4 + 8) bytes
    auto withLength = [&](qsizetype offset, quint32 length) {
        QByteArray bytes = good;
        qToBigEndian(length, bytes.data() + offset);
        return bytes;
    };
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

// A running copy's server on a socket in a fresh folder, and second starts in another thread
// (a second start blocks while it waits for the answer).
class HandOverTest : public ::testing::Test {
protected:
    std::future<bool> startSecond(const FileRequest& request,
                                  std::chrono::milliseconds timeout = 10s) const {
        return std::async(std::launch::async,
                          [=, this] { return handOver(socketPath, request, timeout); });
    }
    // Runs the event loop until `second` ends; its answer.
    static bool answer(std::future<bool>& second) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return second.wait_for(0s) == std::future_status::ready; }, 20000));
        return second.get();
    }

    testing::TemporaryFolder folder;
    const QString socketPath = QString::fromStdString((folder / "ksynth.socket").string());
    HandOverServer server;
    std::vector<FileRequest> received;
};

TEST_F(HandOverTest, ASecondStartsRequestReachesTheRunningCopy) {
    ASSERT_TRUE(server.listen(socketPath));
    server.setReceiver([this](const FileRequest& request) { received.push_back(request); });
    for (const FileRequest& request : kRequests) {
        auto second = startSecond(request);
        EXPECT_TRUE(answer(second));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == std::size(kRequests); }));
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], kRequests[i]) << i;
}

TEST_F(HandOverTest, RequestsBeforeTheWindowsExistWaitForThem) {
    ASSERT_TRUE(server.listen(socketPath));
    auto second = startSecond(kRequests[1]);
    EXPECT_TRUE(answer(second));
    QTest::qWait(50);
    EXPECT_TRUE(received.empty());
    server.setReceiver([this](const FileRequest& request) { received.push_back(request); });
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
    auto second = startSecond(kRequests[1], 200ms);
    EXPECT_FALSE(answer(second));
}

TEST_F(HandOverTest, AStrangerIsCutOffAndTheNextStartStillReachesTheCopy) {
    ASSERT_TRUE(server.listen(socketPath));
    server.setReceiver([this](const FileRequest& request) { received.push_back(request); });
    QLocalSocket stranger;
    stranger.connectToServer(socketPath);
    ASSERT_TRUE(stranger.waitForConnected(5000));
    stranger.write("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(stranger.bytesAvailable(), 0);

    auto second = startSecond(kRequests[2]);
    EXPECT_TRUE(answer(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], kRequests[2]);
}

}  // namespace
}  // namespace ksynth
