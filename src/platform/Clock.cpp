/*
 * Reads the steady clock as whole milliseconds for timing, and sleeps the calling thread for a
 * given number of milliseconds.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

namespace ksynth::clock {

std::uint64_t tickCount() {
    using namespace std::chrono;
    // The count drops any part of a millisecond, and the steady clock's start is unspecified, so
    // only differences between two ticks mean anything.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepFor(std::int64_t milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ksynth::clock
