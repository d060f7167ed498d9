#include "Interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <system_error>
#include <thread>

#include "platform/Temporaries.h"

namespace ksynth::cli {
namespace {

constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP};
// Sent by the main thread to the waiting thread when the command is done.
constexpr int kDone = SIGUSR2;

// What the waiting thread and statusUnlessInterrupted share.
struct Waiting {
    pthread_t thread{};
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};  // the command is done: kDone is the main thread's
    std::mutex mutex;
    std::condition_variable cleared;
    bool nothingPending = false;
};
Waiting& waiting() {
    static Waiting* const shared = new Waiting;  // never destroyed: the thread outlives main
    return *shared;
}

bool ignoredAtStart(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Removes the temporaries, then ends the process by `signal`'s default action.
[[noreturn]] void endBy(int signal) {
    files::endTemporaries();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the signal ends the process
}

// Takes the signals one at a time, so that an interruption and the end of the command never
// race: either the interruption is taken first and ends the process, or the command's end finds
// none waiting.
void waitForSignals(sigset_t signals, sigset_t ending) {
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0) continue;
        if (signal != kDone) endBy(signal);
        if (!waiting().done) continue;  // not the main thread's: someone else sent it
        const timespec now{};
        const int pending = ::sigtimedwait(&ending, nullptr, &now);
        if (pending > 0) endBy(pending);
        const std::lock_guard lock(waiting().mutex);
        waiting().nothingPending = true;
        waiting().cleared.notify_all();
        return;
    }
}

// Standard output's buffer: writes to descriptor 1 and tells its failures to the stream; a
// reader that has gone ends the process as SIGPIPE would have, once the temporaries are removed.
class StandardOutputBuffer final : public std::streambuf {
public:
    explicit StandardOutputBuffer(bool brokenPipeEnds) : m_brokenPipeEnds(brokenPipeEnds) {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

protected:
    int_type overflow(int_type c) override {
        if (!writeBuffered()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* data, std::streamsize count) override {
        const auto size = static_cast<std::size_t>(count);
        if (size > static_cast<std::size_t>(epptr() - pptr())) {
            if (!writeBuffered()) return 0;
            // A large piece (a rendered file) goes out as it is, without a copy.
            if (size >= m_buffer.size()) return writeOut(data, size) ? count : 0;
        }
        std::memcpy(pptr(), data, size);
        pbump(static_cast<int>(size));
        return count;
    }

    int sync() override { return writeBuffered() ? 0 : -1; }

private:
    bool writeBuffered() {
        const bool written = writeOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return written;
    }

    bool writeOut(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(STDOUT_FILENO, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                if (errno == EPIPE && m_brokenPipeEnds) endBy(SIGPIPE);
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    std::array<char, 64 * 1024> m_buffer{};
    bool m_brokenPipeEnds;
};

}  // namespace

void endCleanlyWhenInterrupted() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) {
        if (!ignoredAtStart(signal)) sigaddset(&ending, signal);
    }
    sigset_t signals = ending;
    sigaddset(&signals, kDone);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread thread(waitForSignals, signals, ending);
        waiting().thread = thread.native_handle();
        thread.detach();
        waiting().running = true;
    } catch (const std::system_error&) {
        // Without the thread the signals end the process at once, as they did before.
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }

    // A broken pipe then fails the write on the thread that made it, which decides.
    const bool brokenPipeEnds = !ignoredAtStart(SIGPIPE);
    ::signal(SIGPIPE, SIG_IGN);
    // Never destroyed: the stream is flushed once more as the process exits.
    static auto* const buffer = new StandardOutputBuffer(brokenPipeEnds);
    std::cout.flush();
    std::cout.rdbuf(buffer);
}

int statusUnlessInterrupted(int status) {
    Waiting& shared = waiting();
    if (!shared.running) return status;
    shared.done = true;
    if (::pthread_kill(shared.thread, kDone) != 0) return status;
    std::unique_lock lock(shared.mutex);
    shared.cleared.wait(lock, [&shared] { return shared.nothingPending; });
    return status;
}

}  // namespace ksynth::cli
