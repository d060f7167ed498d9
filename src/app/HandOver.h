#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "app/FileArguments.h"

// A second start hands its files to the copy that runs, over a Unix-domain socket in the user's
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

// The most connections a running copy holds open at once; a new one beyond them closes the
// oldest, so that starts which never finish their request cannot shut out the next.
inline constexpr std::size_t kMostHandOverConnections = 16;

// The most requests a running copy keeps waiting while the windows are busy. One beyond them
// pushes out the oldest: each file opened replaces the one before it, so the latest requests
// are those whose outcome the user sees, and a flood of starts costs no more than these.
inline constexpr std::size_t kMostWaitingRequests = 16;

// The running copy's side: listens for second starts and hands each request on. Everything
// happens on the thread that made it, from its event loop, and never waits for a peer.
class HandOverServer final : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const FileRequest&)>;

    explicit HandOverServer(QObject* parent = nullptr);
    // Closes every connection and removes the socket, unless another has taken its place.
    ~HandOverServer() override;
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;

    // Listens at `socketPath` on a socket only the user may use, first removing a socket that a
    // copy which crashed left there (the caller holds the single-instance lock, so no copy
    // listens there). False when it cannot listen (the path too long for a socket among
    // others); the program then runs on without.
    bool listen(const QString& socketPath);
    // From now on hands each whole request to `receiver` from the event loop, first those that
    // came before, one at a time and in the order they came. A request waits while the receiver
    // is still busy with the one before (a message box it shows runs an event loop of its own)
    // and while a modal window is open, so that message boxes never pile up on each other; at
    // most kMostWaitingRequests wait.
    void setReceiver(Receiver receiver);

private:
    struct Listening;
    struct Connection;

    void takeConnections();
    // Stops taking connections for a moment.
    void restListening();
    // Reads what has come on `connection` without waiting; takes a whole request and closes the
    // connection, or closes it on anything else: bytes that are no request, too many of them,
    // or an end before the request does.
    void readRequest(Connection& connection);
    void drop(const Connection& connection);
    void deliver(FileRequest request);
    // Hands the oldest waiting request to the receiver when the windows are free for it.
    void handleNext();

    std::unique_ptr<Listening> m_listening;
    std::vector<std::unique_ptr<Connection>> m_connections;  // the oldest first
    Receiver m_receiver;
    std::deque<FileRequest> m_waiting;  // the oldest first
    bool m_handling = false;            // the receiver is running
    QTimer m_nextRequest;               // single shot: the next call of handleNext
};

// The second start's side: connects to the running copy at `socketPath`, trying again while it
// may still be starting, sends `request` and waits for the copy to take it, all within
// `timeout`. Whether the copy took it; false at once for a path too long for a socket.
bool handOver(const QString& socketPath, const FileRequest& request,
              std::chrono::milliseconds timeout);

}  // namespace ksynth
