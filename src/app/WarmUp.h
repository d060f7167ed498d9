#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace ksynth {

// Work the hidden windows would otherwise wait for while they are built behind the splash, done
// on threads of their own beside them:
// - the font configuration (some sixty files and the font caches), the larger part of the font
//   database that the first text a window lays out waits for;
// - the image format plugins, which Qt loads, every one of them, the first time it recognises a
//   picture by its content, as it does for the menu bar's icons.
// Where the font configuration library is not in the program, its reading is left to Qt. The
// threads are joined on destruction.
// Started any earlier, the threads take the cores from what the user waits for: the application
// and the splash.
class StartUpWarmUp {
public:
    // Starts both threads. Call once the application is made and the splash shows.
    StartUpWarmUp();
    ~StartUpWarmUp();
    StartUpWarmUp(const StartUpWarmUp&) = delete;
    StartUpWarmUp& operator=(const StartUpWarmUp&) = delete;

private:
    std::thread m_fontConfiguration;
    std::thread m_imagePlugins;
};

// A wait of so many milliseconds, like `sleep`, except that the first wait counts from `start`
// and sleeps only what is left of it. At start-up the About window's load step waits while the
// splash shows; the hidden windows are built in that time, and take their time out of the wait
// instead of adding to it. Every later wait is whole.
using Sleep = std::function<void(std::int64_t)>;
using Now = std::function<std::chrono::steady_clock::time_point()>;
Sleep firstWaitCountedFrom(std::chrono::steady_clock::time_point start, Sleep sleep,
                           Now now = std::chrono::steady_clock::now);

}  // namespace ksynth
