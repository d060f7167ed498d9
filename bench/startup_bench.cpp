// Start-up as a user feels it: the time from starting the program until its synthesizer window
// is mapped on the X display, beside a bare Qt main window started the same way. The program
// waits 200 ms by design while the About window loads, so the goal is the bare window's time
// plus 200 ms, times 1.1.
//
// Uses the X display in DISPLAY, or starts its own Xvfb when there is none. Each iteration
// starts both programs in turns, so a busy machine slows both alike; the counters are medians.
// KSYNTH_PROGRAM names another build of the program to measure instead of this build's.

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kDesignedWaitMs = 200;
constexpr int kTimeoutMs = 30000;

// Starts `program` in `folder` with no arguments; its output goes to /dev/null.
pid_t startProgram(const fs::path& program, const fs::path& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

void endProgram(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// An X server of our own, for runs without a display.
class PrivateServer {
public:
    PrivateServer() {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pipeEnds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(pipeEnds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        char number[32] = {};
        std::size_t got = 0;
        // Xvfb writes the display number and a line break once it accepts connections.
        while (got + 1 < sizeof number) {
            const ssize_t n = ::read(pipeEnds[0], number + got, sizeof number - 1 - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (std::memchr(number, '\n', got) != nullptr) break;
        }
        ::close(pipeEnds[0]);
        if (got > 0) m_display = ":" + std::string(number, std::strcspn(number, "\n"));
    }
    ~PrivateServer() {
        if (m_pid > 0) endProgram(m_pid);
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

int ignoreErrors(Display*, XErrorEvent*) {
    // A window may be gone by the time its name is asked for.
    return 0;
}

// Watches the display for top-level windows being mapped.
class MapWatcher {
public:
    explicit MapWatcher(Display* display) : m_display(display) {
        XSetErrorHandler(ignoreErrors);
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, True);
    }

    // Drops the events of earlier runs.
    void forgetEarlierEvents() { XSync(m_display, True); }

    // Waits until a window titled `title` is mapped; its time, or nothing after kTimeoutMs.
    std::optional<Clock::time_point> waitForWindow(const char* title) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
        while (Clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != MapNotify) continue;
                const auto mappedAt = Clock::now();
                char* name = nullptr;
                const bool matches = XFetchName(m_display, event.xmap.window, &name) != 0 &&
                                     name != nullptr && std::strcmp(name, title) == 0;
                if (name != nullptr) XFree(name);
                if (matches) return mappedAt;
            }
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&connection, 1, 100);
        }
        return std::nullopt;
    }

private:
    Display* m_display;
};

// Empties `folder`, keeping the folder.
void emptyFolder(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry, error);
}

// Milliseconds from starting `program` until its window titled `title` is mapped; nothing when
// it never shows. The program is ended by a signal, which leaves its lock behind in `runtime`:
// that is cleared, so that every start is a user's ordinary one.
std::optional<double> timeToWindow(MapWatcher& watcher, const fs::path& program, const char* title,
                                   const fs::path& runtime) {
    watcher.forgetEarlierEvents();
    const auto start = Clock::now();
    const pid_t pid = startProgram(program, program.parent_path());
    if (pid < 0) return std::nullopt;
    const auto shown = watcher.waitForWindow(title);
    endProgram(pid);
    emptyFolder(runtime);
    if (!shown) return std::nullopt;
    return std::chrono::duration<double, std::milli>(*shown - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void startTheProgramBesideABareWindow(benchmark::State& state) {
    std::optional<PrivateServer> server;
    if (std::getenv("DISPLAY") == nullptr) {
        server.emplace();
        if (server->display().empty()) {
            state.SkipWithError("no DISPLAY, and Xvfb did not start");
            return;
        }
        ::setenv("DISPLAY", server->display().c_str(), 1);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("the X display cannot be opened");
        return;
    }
    // A private runtime folder, so that a copy the user runs does not hold the one-copy lock.
    // In memory, as a desktop session's runtime folder is: the lock is flushed to disk.
    std::string runtime = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    runtime += "/ksynth-startup-XXXXXX";
    if (::mkdtemp(runtime.data()) == nullptr) {
        state.SkipWithError("no runtime folder");
        XCloseDisplay(display);
        return;
    }
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const char* otherProgram = std::getenv("KSYNTH_PROGRAM");
    const fs::path programPath = otherProgram != nullptr ? otherProgram : KSYNTH_PROGRAM_PATH;
    MapWatcher watcher(display);
    std::vector<double> programTimes;
    std::vector<double> bareTimes;
    for (auto _ : state) {
        const auto bare = timeToWindow(watcher, KSYNTH_BARE_WINDOW_PATH, "Bare", runtime);
        const auto program = timeToWindow(watcher, programPath, "KSynthesizer", runtime);
        if (!bare || !program) {
            state.SkipWithError("a window did not show");
            break;
        }
        state.SetIterationTime(*program / 1000);
        programTimes.push_back(*program);
        bareTimes.push_back(*bare);
    }
    XCloseDisplay(display);
    std::error_code error;
    fs::remove_all(runtime, error);

    const double programMs = median(programTimes);
    const double bareMs = median(bareTimes);
    state.counters["program_ms"] = programMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["x_goal"] = programMs / (bareMs + kDesignedWaitMs);
}
BENCHMARK(startTheProgramBesideABareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
