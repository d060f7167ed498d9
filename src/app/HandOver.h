#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

#include "app/FileArguments.h"

class QLocalSocket;

// A second start hands its files to the copy that runs, over a local socket in the user's
// runtime folder (only the user can enter it).
namespace ksynth {

// The path of the file `name` in the user's runtime folder, where the single-instance lock and
// the hand-over socket live; the temporary folder when the system has no runtime folder.
QString runtimeFilePath(const QString& name);

// One request on the socket: "KSH1", the length of what follows, then the working directory
// and each argument, each as its length and its bytes. Lengths are 32-bit, most significant
// byte first.
QByteArray encodeFileRequest(const FileRequest& request);

// What the bytes received so far hold.
struct DecodedRequest {
    enum class State { Incomplete, Refused, Complete } state = State::Incomplete;
    FileRequest request;  // when Complete
};

// The largest request a running copy reads, in bytes; anything longer is refused.
inline constexpr qsizetype kLargestFileRequest = 16 << 20;

// Reads one request from the start of `bytes`: Incomplete until all of it is there; Refused when
// it is not a request (another start, a wrong length, lengths that do not add up, more than
// kLargestFileRequest bytes, a NUL byte in a name), or when bytes follow it.
DecodedRequest decodeFileRequest(const QByteArray& bytes);

// The byte the running copy answers a whole request with.
inline constexpr char kRequestTaken = '\x06';

// The running copy's side: listens for second starts and hands each request on.
class HandOverServer final : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const FileRequest&)>;

    explicit HandOverServer(QObject* parent = nullptr);

    // Listens at `socketPath`, first removing a socket that a copy which crashed left there (the
    // caller holds the single-instance lock, so no copy listens there). False when it cannot
    // listen; the program then runs on without.
    bool listen(const QString& socketPath);
    // From now on hands each whole request to `receiver` from the event loop, first those that
    // came before.
    void setReceiver(Receiver receiver);

private:
    void takeConnections();
    // Reads what came on `socket` into `received`; takes a whole request and closes the socket,
    // or closes it on anything else.
    void readRequest(QLocalSocket& socket, QByteArray& received);
    void deliver(const FileRequest& request);

    QLocalServer m_server;
    Receiver m_receiver;
    std::vector<FileRequest> m_waiting;  // requests that came before there was a receiver
};

// The second start's side: connects to the running copy at `socketPath`, trying again while it
// may still be starting, sends `request` and waits for the copy to take it, all within
// `timeout`. Whether the copy took it.
bool handOver(const QString& socketPath, const FileRequest& request,
              std::chrono::milliseconds timeout);

}  // namespace ksynth
