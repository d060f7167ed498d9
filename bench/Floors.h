#pragma once

// The floors the benchmarks measure the program against: the least the same work can cost,
// written without the program's code. And the clocks that time a piece of work both ways, and
// the folder the benchmarks write in.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>

namespace bench {

// The scratch folder `name` of the benchmarks that write files, made when missing. TMPDIR
// chooses the disk.
inline std::filesystem::path scratchFolder(const char* name) {
    auto folder = std::filesystem::temp_directory_path() / "ksynth-bench" / name;
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes `bytes` to `path` plainly: create or truncate, write, fsync, close.
inline bool writePlainly(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// Replaces `path` plainly the way the program replaces a file: the bytes written plainly into a
// temporary file beside it, flushed, and renamed over it.
inline bool replacePlainly(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string());
    return writePlainly(temporary, bytes) && ::rename(temporary.c_str(), path.c_str()) == 0;
}

// The libm calls the tone engine makes for `samples` samples (two cosines and one sine each, and
// the fifth power with harmonics), with the same arguments' shapes: the floor of making a tone.
inline double libmCallsOfATone(int samples, bool harmonics) {
    double sum = 0;
    for (int i = 0; i < samples; ++i) {
        const double f = std::cos(0.000854 * i + 0.1);
        const double a = std::cos(0.00712 * i);
        const double s = std::sin(0.12534 * (i + 0.035 * f));
        sum += harmonics ? std::pow(s, 5.0) + a : s + a;
    }
    return sum;
}

// The wall time and the CPU time of the whole process, all its threads, since a start.
class Stopwatch {
public:
    Stopwatch() : m_wallStart(std::chrono::steady_clock::now()), m_cpuStart(processCpuSeconds()) {}

    double wallSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wallStart)
            .count();
    }
    double cpuSeconds() const { return processCpuSeconds() - m_cpuStart; }

private:
    static double processCpuSeconds() {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    std::chrono::steady_clock::time_point m_wallStart;
    double m_cpuStart;
};

// Sums of the time a piece of work and its floor took, over a benchmark's iterations.
struct Tally {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds, all threads

    // Adds the time since `watch` started; returns the wall time added.
    double add(const Stopwatch& watch) {
        const double seconds = watch.wallSeconds();
        wall += seconds;
        cpu += watch.cpuSeconds();
        return seconds;
    }
};

}  // namespace bench
