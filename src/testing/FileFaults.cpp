/*
 * Implements the file system faults as scoped guards and wrappers. FileSizeLimit lowers
 * RLIMIT_FSIZE and ignores SIGXFSZ until it is destroyed. SmallFileSystem mounts a sized tmpfs
 * only as root. asOrdinaryUser forks a child that drops to nobody and pipes back its verdict.
 * withWatchdogOn runs a read beside a thread that nudges a named pipe every ten seconds until the
 * read ends.
 */
#include "FileFaults.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace ksynth::testing {

FileSizeLimit::FileSizeLimit(rlim_t limit) {
    // By default SIGXFSZ ends the process when a write crosses the limit. Ignoring it turns the
    // overrun into a write that fails with EFBIG.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit lowered = m_old;
    // Only the soft limit changes; the hard limit stays as saved in m_old for the destructor to
    // restore.
    lowered.rlim_cur = limit;
    m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

SmallFileSystem::SmallFileSystem(const std::filesystem::path& mountPoint, std::size_t bytes)
    : m_mountPoint(mountPoint) {
    // Without root the mount would fail, so m_mounted stays false and the test can skip.
    if (::geteuid() != 0) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    m_mounted = ::mount("ksynth-test", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH unmounts lazily, so files a test still holds open do not stop the unmount.
    if (m_mounted) ::umount2(m_mountPoint.c_str(), MNT_DETACH);
}

std::string asOrdinaryUser(const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    std::array<int, 2> channel{};
    if (::pipe(channel.data()) != 0) return "cannot make a pipe";
    const pid_t child = ::fork();
    if (child < 0) return "cannot fork";
    if (child == 0) {
        ::close(channel[0]);
        constexpr uid_t kNobody = 65534;
        // setgid comes first because after setuid the process could no longer change its group.
        std::string outcome = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0
                                  ? check()
                                  : std::string("cannot become the user nobody");
        // _exit ends the child without running exit handlers or flushing stdio buffers copied from
        // the parent; code 2 marks a failed report.
        if (::write(channel[1], outcome.data(), outcome.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string outcome;
    std::array<char, 512> chunk{};
    ssize_t count;
    // Reads until end of file, which comes only once every write end is closed. The parent closed
    // its own copy first, or this loop would never end.
    while ((count = ::read(channel[0], chunk.data(), chunk.size())) > 0) {
        outcome.append(chunk.data(), static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal or exiting nonzero gives this message instead of a partial
    // outcome.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the check as nobody broke off";
    return outcome;
}

bool withWatchdogOn(const std::filesystem::path& pipe, const std::function<void()>& read) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool intervened = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // With a predicate, wait_for returns false only when ten seconds pass with done still
        // false. Each such lapse marks an intervention and briefly opens the pipe's write end,
        // without blocking.
        while (!finished.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            intervened = true;
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    });
    read();
    {
        std::lock_guard lock(mutex);
        // done is set under the mutex so the watchdog cannot miss it between testing the predicate
        // and waiting.
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    return !intervened;
}

}  // namespace ksynth::testing
