#include "HandOver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <memory>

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

HandOverServer::HandOverServer(QObject* parent) : QObject(parent) {
    // The socket is the user's alone, whatever the folder it lies in allows.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &HandOverServer::takeConnections);
}

bool HandOverServer::listen(const QString& socketPath) {
    QLocalServer::removeServer(socketPath);
    return m_server.listen(socketPath);
}

void HandOverServer::setReceiver(Receiver receiver) {
    m_receiver = std::move(receiver);
    for (const FileRequest& request : std::exchange(m_waiting, {})) deliver(request);
}

void HandOverServer::takeConnections() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        auto read = [this, socket, received] { readRequest(*socket, *received); };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A start that wrote and left before this copy looked has its bytes waiting already.
        read();
    }
}

void HandOverServer::readRequest(QLocalSocket& socket, QByteArray& received) {
    received += socket.readAll();
    const DecodedRequest decoded = decodeFileRequest(received);
    if (decoded.state == DecodedRequest::State::Incomplete &&
        socket.state() != QLocalSocket::UnconnectedState) {
        return;
    }
    // Done with this socket either way: nothing more from it is read.
    socket.disconnect(this);
    if (decoded.state == DecodedRequest::State::Complete) {
        socket.write(&kRequestTaken, 1);
        socket.flush();
        deliver(decoded.request);
    }
    socket.deleteLater();
}

void HandOverServer::deliver(const FileRequest& request) {
    if (!m_receiver) {
        m_waiting.push_back(request);
        return;
    }
    // From the event loop, so that a message box the request brings up does not run inside the
    // socket's own handler.
    QTimer::singleShot(0, this, [this, request] { m_receiver(request); });
}

bool handOver(const QString& socketPath, const FileRequest& request,
              std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    // The running copy listens a moment after it takes the lock.
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        socket.abort();
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    socket.write(encodeFileRequest(request));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    }
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kRequestTaken;
}

}  // namespace ksynth
