#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace ksynth {

// Work the start of the windows would otherwise wait for, done ahead on threads of their own so
// that it overlaps the rest of the start-up instead of adding to the time before the
// synthesizer window shows:
// - the font configuration (some sixty files and the font caches), the larger part of the font
//   database that the first text a window lays out waits for;
// - the image format plugins, which Qt loads, every one of them, the first time it recognises a
//   picture by its content, as it does for the menu bar's icons.
// Where the font configuration library is not in the program, its reading is left to Qt. The
// threads are joined on destruction.
class StartUpWarmUp {
public:
    // Starts reading the font configuration. Call before the application is made.
    StartUpWarmUp();
    // Starts loading the image format plugins. Call once, after the application is made.
    void applicationMade();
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
