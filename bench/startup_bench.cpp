// Start-up as a user feels it: the time from starting the command `ksynth` until its synthesizer
// window is mapped on the X display, beside a bare Qt main window started the same way. The
// program waits 200 ms by design while the About window loads, so the goal is the bare window's
// time plus 200 ms, times 1.1.
//
// Every start is a user's first: the program's folder for the user's files is new and empty each
// time (a fresh copy of the build's program folder, or a fresh $XDG_DATA_HOME for an installed
// program), so whatever a first start makes is counted. Both programs run in a Japanese locale
// when the system has one, as the windows' captions are Japanese and the locale decides which
// fonts are looked for; otherwise in the environment's.
//
// Uses the X display in DISPLAY, or starts its own Xvfb when there is none. Each iteration
// starts both programs in turns, so a busy machine slows both alike; the counters are medians.
// KSYNTH_PROGRAM names another program to measure instead of this build's (an installed
// `bin/ksynth`, say).

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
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
            // -noreset: each start is the server's only client; a reset after each would
            // refuse the next start's connection on a busy machine.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                     "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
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

// Where a start of the program keeps the user's files: a new, empty folder for each start.
class FirstStartFolders {
public:
    // `program` is the command to start; when its folder holds the shipped files (a build's
    // program folder), that folder is where the program keeps the user's files, and each start
    // runs from a fresh copy of it.
    explicit FirstStartFolders(fs::path program) : m_program(std::move(program)) {
        std::string base = (fs::temp_directory_path() / "ksynth-first-start-XXXXXX").string();
        if (::mkdtemp(base.data()) != nullptr) m_base = base;
        m_copiesProgramFolder = fs::exists(m_program.parent_path() / "whead.dat");
    }
    ~FirstStartFolders() {
        std::error_code error;
        if (!m_base.empty()) fs::remove_all(m_base, error);
    }
    FirstStartFolders(const FirstStartFolders&) = delete;
    FirstStartFolders& operator=(const FirstStartFolders&) = delete;

    bool ready() const { return !m_base.empty(); }

    // Makes the folders of the next start, sets $XDG_DATA_HOME to its empty data folder and gives
    // the program to start; empty when they cannot be made.
    fs::path prepareNextStart() {
        std::error_code error;
        fs::remove_all(m_base / "start", error);
        const fs::path data = m_base / "start" / "data";
        fs::create_directories(data, error);
        if (error) return {};
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        if (!m_copiesProgramFolder) return m_program;
        const fs::path copy = m_base / "start" / "program";
        fs::copy(m_program.parent_path(), copy,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        // Only what a first start finds: the programs and the shipped files.
        for (const char* made : {"WavData", "tonetmp", "Mkfile"})
            fs::remove_all(copy / made, error);
        return error ? fs::path() : copy / m_program.filename();
    }

private:
    fs::path m_program;
    fs::path m_base;
    bool m_copiesProgramFolder = false;
};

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

// Chooses a Japanese locale for the programs started from now on when the system has one.
void preferJapaneseLocale() {
    for (const char* name : {"ja_JP.UTF-8", "ja_JP.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            std::setlocale(LC_ALL, "C");
            ::setenv("LC_ALL", name, 1);
            return;
        }
    }
    std::fprintf(stderr, "startup_bench: no Japanese locale; the environment's is used\n");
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
    FirstStartFolders firstStarts(otherProgram != nullptr ? otherProgram : KSYNTH_PROGRAM_PATH);
    preferJapaneseLocale();
    MapWatcher watcher(display);
    std::vector<double> programTimes;
    std::vector<double> bareTimes;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path programPath = firstStarts.ready() ? firstStarts.prepareNextStart() : "";
        state.ResumeTiming();
        if (programPath.empty()) {
            state.SkipWithError("the folders of a first start cannot be made");
            break;
        }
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
