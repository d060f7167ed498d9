#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>

// Ways for tests to make the file system fail: a file size limit, a small file system that
// fills up, and a user who lacks root's permissions.
namespace ksynth::testing {

// Files this process writes may not grow beyond `limit` bytes while it lives: a write past it
// fails with EFBIG (SIGXFSZ is ignored meanwhile), as a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

// A small file system of `bytes` (tmpfs, counted in whole pages per file) mounted on the folder
// `mountPoint` and unmounted at the end. Only root may mount: mounted() tells whether it is.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& mountPoint, std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }

private:
    std::filesystem::path m_mountPoint;
    bool m_mounted = false;
};

// Runs `check` as a user without root's permissions: in a child process that has given up root
// for the user "nobody" when this process runs as root, here otherwise. The child cannot report
// through GoogleTest, so `check` gives "" for a pass or what went wrong, which this returns.
std::string asOrdinaryUser(const std::function<std::string()>& check);

// Runs `read` while a watchdog stands by: should `read` wait on the named pipe `pipe` for more
// than ten seconds, the watchdog opens the pipe for writing and closes it, which ends the wait.
// So a reader that blocks finishes instead of hanging the test. True when `read` never waited
// for the watchdog.
bool withWatchdogOn(const std::filesystem::path& pipe, const std::function<void()>& read);

}  // namespace ksynth::testing
