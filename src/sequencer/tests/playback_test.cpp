/*
 * Tests the playback helpers: how a step's length text and the tempo give the forward timer
 * interval and the backward slice, and the repeatable random numbers. RandomNumbers starts from
 * one fixed state, repeats its last value on 0, and reseeds on a negative argument.
 */
#include "sequencer/Playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace ksynth {
namespace {

TEST(ForwardInterval, RoundsHalvesToEvenAndStaysInTheTimersRange) {
    struct Case {
        const char* length;
        double tempo;
        int interval;
    };
    // The cases fit length * 7500 / tempo: 8 at 180 is 333.3; 1 at 3000 is 2.5, to even 2; 1 at
    // 1000 is 7.5, to even 8; 16 at 1 is held at 65535.
    const Case cases[] = {
        {"8", 180, 333},  {"16", 180, 667},    {"2", 180, 83},        {"1", 3000, 2},  // 2.5 -> 2
        {"1", 1000, 8},   {"0", 180, 0},       {"abc", 180, 0},       {"-8", 180, 0},
        {"16", 1, 65535}, {"16", 1.84, 65217}, {"8 beats", 180, 333},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forwardInterval(c.length, c.tempo), c.interval) << c.length << " @ " << c.tempo;
    }
}

TEST(BackwardSlice, NeedsTheWholeTextToBeANumber) {
    // Here length * 1500 / tempo: 8 at 180 is 66.7, giving 67.
    EXPECT_EQ(backwardSlice("8", 180), 67);
    EXPECT_EQ(backwardSlice("16", 180), 133);
    EXPECT_EQ(backwardSlice("2", 180), 17);
    EXPECT_EQ(backwardSlice("1", 3000), 0);  // 0.5 -> 0
    EXPECT_EQ(backwardSlice("0", 180), 0);
    for (const char* refused : {"", "abc", "8 beats", "-8"}) {
        EXPECT_FALSE(backwardSlice(refused, 180)) << refused;
    }
}

TEST(RandomNumbers, StartsFromTheSameStateInEveryRun) {
    RandomNumbers first, second;
    for (int i = 0; i < 100; ++i) {
        const float r = first.next(1);
        // Advanced with 3 it still matches, so a positive argument only steps the state.
        EXPECT_EQ(r, second.next(3));
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
}

TEST(RandomNumbers, ZeroRepeatsAndNegativeReseeds) {
    RandomNumbers random;
    const float a = random.next(1);
    EXPECT_EQ(random.next(0), a);
    EXPECT_EQ(random.next(0), a);
    const float seeded = random.next(-5);
    random.next(1);
    EXPECT_EQ(random.next(-5), seeded);
    const float afterSeed = random.next(1);
    RandomNumbers other;
    other.next(-5);
    EXPECT_EQ(other.next(1), afterSeed);  // later calls go on from the seed
    EXPECT_NE(random.next(-6), seeded);
}

TEST(RandomNumbers, CoverEveryPitchAndLength) {
    RandomNumbers random;
    std::set<int> pitches, lengths;
    for (int i = 0; i < 5000; ++i) {
        pitches.insert(static_cast<int>(std::nearbyint(random.next(1) * 24.0 - 12)));
        lengths.insert(1 << static_cast<int>(std::floor(random.next(3) * 3.0 + 1)));
    }
    EXPECT_EQ(pitches.size(), 25u);
    EXPECT_EQ(*pitches.begin(), -12);
    EXPECT_EQ(*pitches.rbegin(), 12);
    EXPECT_EQ(lengths, (std::set<int>{2, 4, 8}));
}

}  // namespace
}  // namespace ksynth
