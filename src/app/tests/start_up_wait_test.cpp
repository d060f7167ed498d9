/*
 * Checks firstWaitCountedFrom, which combines a sleep function and a clock into a Sleep. Its first
 * call subtracts the time already spent since `start`, and later calls sleep in full.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "app/WarmUp.h"

namespace ksynth {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(FirstWaitCountedFrom, TheFirstWaitSleepsWhatIsLeftOfItAndLaterWaitsAreWhole) {
    struct Case {
        const char* what;
        std::int64_t elapsedBeforeFirst;  // ms from the start to the first wait
        std::vector<std::int64_t> slept;  // the waits of 200, 200 and 100 ms, as slept
    };
    // 130 ms already gone leaves 70 of the first 200. At 200 or 450 ms nothing is left, and no
    // sleep is made for the first wait at all.
    const Case cases[] = {
        {"nothing built meanwhile", 0, {200, 200, 100}},
        {"windows built in 130 ms", 130, {70, 200, 100}},
        {"building took the whole wait", 200, {200, 100}},
        {"building took longer than the wait", 450, {200, 100}},
    };
    for (const Case& c : cases) {
        // A fake clock starting at the epoch: `now` moves only by what the sleep function is
        // given.
        const Clock::time_point start{};
        Clock::time_point now = start + milliseconds(c.elapsedBeforeFirst);
        std::vector<std::int64_t> slept;
        Sleep wait = firstWaitCountedFrom(
            start,
            [&](std::int64_t ms) {
                slept.push_back(ms);
                now += milliseconds(ms);
            },
            [&] { return now; });
        wait(200);
        wait(200);
        wait(100);
        EXPECT_EQ(slept, c.slept) << c.what;
    }
}

}  // namespace
}  // namespace ksynth
