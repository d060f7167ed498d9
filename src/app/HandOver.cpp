#include "HandOver.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

#include "platform/FileDescriptor.h"

namespace ksynth {
namespace {

constexpr char kMagic[] = "KSH1";
constexpr qsizetype kMagicSize = 4;
constexpr qsizetype kLengthSize = 4;

void appendLength(QByteArray& bytes, qsizetype length) {
    char field[kLengthSize];
    qToBigEndian(static_cast<quint32>(length), field);
    bytes.append(field, kLengthSize);
}

quint32 lengthAt(const QByteArray& bytes, qsizetype offset) {
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

// The address of the socket at `path`; none when the path does not fit in one with its
// closing NUL, or is empty.
std::optional<sockaddr_un> socketAddress(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.isEmpty() || std::size_t(name.size()) >= sizeof address.sun_path) return {};
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    return address;
}

const sockaddr* asSocketAddress(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

using Clock = std::chrono::steady_clock;

// How long the running copy stops taking connections when it has no descriptor left.
constexpr std::chrono::milliseconds kListeningRest{100};

// How often a waiting request looks again whether the modal window in its way has closed.
constexpr std::chrono::milliseconds kModalWindowRecheck{50};

// Waits until `fd` is ready for `events` or `deadline` passes; whether it is ready (or has
// failed, which the next call on it tells).
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, int(std::min<decltype(left)>(left, 1 << 30)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// A connection to the socket at `address` that a copy listens on, made before `deadline`;
// closed when there is none.
FileDescriptor connectBefore(const sockaddr_un& address, Clock::time_point deadline) {
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isOpen()) return socket;
    if (::connect(socket.get(), asSocketAddress(address), sizeof address) == 0) return socket;
    if (errno != EINPROGRESS && errno != EINTR) return FileDescriptor(-1);
    // The connection goes on by itself; its outcome comes when it can be written.
    int error = 0;
    socklen_t size = sizeof error;
    if (!waitFor(socket.get(), POLLOUT, deadline) ||
        ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        return FileDescriptor(-1);
    }
    return socket;
}

// Sends all of `bytes` on `fd` before `deadline`.
bool sendAll(int fd, const QByteArray& bytes, Clock::time_point deadline) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t count =
            ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count > 0) {
            sent += count;
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The one byte that comes on `fd` before `deadline`; none when the peer ends or stays silent.
std::optional<char> receiveByte(int fd, Clock::time_point deadline) {
    for (;;) {
        char byte = 0;
        const ssize_t count = ::recv(fd, &byte, 1, 0);
        if (count == 1) return byte;
        if (count == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {};
        if (!waitFor(fd, POLLIN, deadline)) return {};
    }
}

}  // namespace

QString runtimeFilePath(const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(name);
}

QByteArray encodeFileRequest(const FileRequest& request) {
    QByteArray fields;
    appendLength(fields, request.workingDirectory.size());
    fields.append(request.workingDirectory);
    for (const QByteArray& argument : request.arguments) {
        appendLength(fields, argument.size());
        fields.append(argument);
    }
    QByteArray bytes(kMagic, kMagicSize);
    appendLength(bytes, fields.size());
    return bytes + fields;
}

DecodedRequest decodeFileRequest(const QByteArray& bytes) {
    using State = DecodedRequest::State;
    const qsizetype head = kMagicSize + kLengthSize;
    if (!QByteArray(kMagic, kMagicSize).startsWith(bytes.first(std::min(bytes.size(), kMagicSize))))
        return {State::Refused, {}};
    if (bytes.size() < head) return {State::Incomplete, {}};
    const quint32 length = lengthAt(bytes, kMagicSize);
    if (length > kLargestFileRequest - head) return {State::Refused, {}};
    if (bytes.size() < head + qsizetype(length)) return {State::Incomplete, {}};
    if (bytes.size() > head + qsizetype(length)) return {State::Refused, {}};

    QList<QByteArray> fields;
    for (qsizetype at = head; at < bytes.size();) {
        if (bytes.size() - at < kLengthSize) return {State::Refused, {}};
        const quint32 size = lengthAt(bytes, at);
        at += kLengthSize;
        if (size > quint32(bytes.size() - at)) return {State::Refused, {}};
        QByteArray field = bytes.sliced(at, size);
        if (field.contains('\0')) return {State::Refused, {}};
        fields.append(std::move(field));
        at += size;
    }
    if (fields.isEmpty()) return {State::Refused, {}};
    FileRequest request{fields.takeFirst(), std::move(fields)};
    return {State::Complete, std::move(request)};
}

// The listening socket, its watch and the file it made.
struct HandOverServer::Listening {
    Listening(FileDescriptor listening, QByteArray socketPath, const struct stat& made)
        : socket(std::move(listening)),
          notifier(socket.get(), QSocketNotifier::Read),
          path(std::move(socketPath)),
          device(made.st_dev),
          inode(made.st_ino) {}
    ~Listening() {
        notifier.setEnabled(false);
        // Another copy may have replaced a socket that lay here too long: that one stays.
        struct stat lying {};
        if (::lstat(path.constData(), &lying) == 0 && lying.st_dev == device &&
            lying.st_ino == inode) {
            ::unlink(path.constData());
        }
    }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    FileDescriptor socket;
    QSocketNotifier notifier;
    QByteArray path;
    dev_t device;
    ino_t inode;
};

// One start's connection and what it has sent so far.
struct HandOverServer::Connection {
    Connection(FileDescriptor accepted, QObject* owner)
        : socket(std::move(accepted)),
          notifier(new QSocketNotifier(socket.get(), QSocketNotifier::Read, owner)) {}
    ~Connection() {
        // The watch may be the one whose signal closes this connection: it goes once that is
        // over, and sees no more of the descriptor in the meantime.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    FileDescriptor socket;
    QSocketNotifier* notifier;  // a child of the server
    QByteArray received;
};

HandOverServer::HandOverServer(QObject* parent) : QObject(parent) {
    m_nextRequest.setSingleShot(true);
    connect(&m_nextRequest, &QTimer::timeout, this, &HandOverServer::handleNext);
}

HandOverServer::~HandOverServer() = default;

bool HandOverServer::listen(const QString& socketPath) {
    m_connections.clear();
    m_listening.reset();
    const std::optional<sockaddr_un> address = socketAddress(socketPath);
    if (!address) return false;
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isOpen()) return false;
    const QByteArray path = QFile::encodeName(socketPath);
    ::unlink(path.constData());
    // The socket is the user's alone, whatever the folder it lies in allows. Until it listens,
    // a start that connects is refused, so its mode is set before anyone can reach it.
    struct stat made {};
    if (::bind(socket.get(), asSocketAddress(*address), sizeof *address) != 0) return false;
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::lstat(path.constData(), &made) != 0 || ::listen(socket.get(), SOMAXCONN) != 0) {
        ::unlink(path.constData());
        return false;
    }
    m_listening = std::make_unique<Listening>(std::move(socket), path, made);
    connect(&m_listening->notifier, &QSocketNotifier::activated, this,
            &HandOverServer::takeConnections);
    return true;
}

void HandOverServer::setReceiver(Receiver receiver) {
    m_receiver = std::move(receiver);
    if (!m_waiting.empty()) m_nextRequest.start(0);
}

void HandOverServer::takeConnections() {
    // A few at a time: the watch calls again while more wait, and the windows run in between.
    for (std::size_t taken = 0; taken < kMostHandOverConnections; ++taken) {
        FileDescriptor accepted(
            ::accept4(m_listening->socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!accepted.isOpen()) {
            // With no descriptor to take it with, the start waits in the queue, and the watch
            // would call again at once: it rests a moment instead.
            if (errno == EMFILE || errno == ENFILE) restListening();
            return;
        }
        if (m_connections.size() >= kMostHandOverConnections)
            m_connections.erase(m_connections.begin());
        auto connection = std::make_unique<Connection>(std::move(accepted), this);
        Connection& added = *connection;
        m_connections.push_back(std::move(connection));
        connect(added.notifier, &QSocketNotifier::activated, this,
                [this, &added] { readRequest(added); });
        // A start that wrote and left before this copy looked has its bytes waiting already.
        readRequest(added);
    }
}

void HandOverServer::restListening() {
    m_listening->notifier.setEnabled(false);
    QTimer::singleShot(kListeningRest, this, [this] {
        if (m_listening) m_listening->notifier.setEnabled(true);
    });
}

void HandOverServer::readRequest(Connection& connection) {
    constexpr qsizetype kChunk = 64 << 10;
    for (;;) {
        const qsizetype had = connection.received.size();
        connection.received.resize(had + kChunk);
        const ssize_t count =
            ::recv(connection.socket.get(), connection.received.data() + had, kChunk, 0);
        connection.received.resize(had + std::max<ssize_t>(count, 0));
        if (count < 0 && errno == EINTR) continue;
        // Nothing more for now: the watch calls again when there is.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // An end before the whole request, or a failed connection.
        if (count <= 0) break;
        DecodedRequest decoded = decodeFileRequest(connection.received);
        if (decoded.state == DecodedRequest::State::Incomplete) continue;
        if (decoded.state == DecodedRequest::State::Complete) {
            // A fresh connection has room for one byte; a start that has left does not need it.
            ::send(connection.socket.get(), &kRequestTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            deliver(std::move(decoded.request));
        }
        break;
    }
    drop(connection);
}

void HandOverServer::drop(const Connection& connection) {
    std::erase_if(m_connections, [&](const auto& held) { return held.get() == &connection; });
}

void HandOverServer::deliver(FileRequest request) {
    if (m_waiting.size() >= kMostWaitingRequests) m_waiting.pop_front();
    m_waiting.push_back(std::move(request));
    // From the event loop, so that a message box the request brings up does not run inside the
    // socket's own handler; while the receiver runs, its return starts the next.
    if (m_receiver && !m_handling) m_nextRequest.start(0);
}

void HandOverServer::handleNext() {
    if (m_handling || !m_receiver || m_waiting.empty()) return;
    // A box or dialog that is open runs its own event loop: a request handled inside it would
    // open its box on top, and change the windows behind a dialog that reads them once closed.
    if (QApplication::activeModalWidget() != nullptr) {
        m_nextRequest.start(kModalWindowRecheck);
        return;
    }
    const FileRequest request = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_handling = true;
    const QPointer<HandOverServer> self(this);
    m_receiver(request);
    if (!self) return;
    m_handling = false;
    if (!m_waiting.empty()) m_nextRequest.start(0);
}

bool handOver(const QString& socketPath, const FileRequest& request,
              std::chrono::milliseconds timeout) {
    const std::optional<sockaddr_un> address = socketAddress(socketPath);
    if (!address) return false;
    const Clock::time_point deadline = Clock::now() + timeout;
    // The running copy listens a moment after it takes the lock.
    FileDescriptor socket = connectBefore(*address, deadline);
    while (!socket.isOpen()) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(20)));
        socket = connectBefore(*address, deadline);
    }
    if (!sendAll(socket.get(), encodeFileRequest(request), deadline)) return false;
    return receiveByte(socket.get(), deadline) == kRequestTaken;
}

}  // namespace ksynth
