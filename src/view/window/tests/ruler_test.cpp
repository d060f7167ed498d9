#include "view/window/Ruler.h"

#include <gtest/gtest.h>

namespace ksynth::view {
namespace {

TEST(Ruler, RoundStepIsTheSmallestOneTwoOrFiveTimesAPowerOfTenNotBelowTheLeast) {
    const std::pair<double, double> cases[] = {
        {1, 1},     {1.1, 2},        {2, 2},       {2.01, 5},   {7, 10},       {0.2, 0.2},
        {0.3, 0.5}, {0.0007, 0.001}, {1500, 2000}, {99.2, 100}, {50000, 50000}};
    for (auto [least, step] : cases) EXPECT_DOUBLE_EQ(roundStep(least), step) << least;
}

struct TicksCase {
    const char* name;
    Ticks ticks;
    RulerUnit unit;
    double step;
    int decimals;
    Tick first;
    Tick last;
    std::size_t count;
};

TEST(Ruler, TicksFallOnRoundStepsWithinTheViewInTheUnitItsZoomCallsFor) {
    const TicksCase cases[] = {
        // The start tone whole in 600 pixels: a tick every 100 ms, the last at 800 of 850 ms.
        {"overview",
         timeTicks(0, 18743.0 / 600, 600, 22050, 70),
         RulerUnit::Milliseconds,
         100,
         0,
         {0, 0},
         {800, 17640 / (18743.0 / 600)},
         9},
        // Scrolled: the first tick is the first multiple at or after the view's start.
        {"scrolled",
         timeTicks(1000, 1, 600, 8000, 70),
         RulerUnit::Milliseconds,
         10,
         0,
         {130, 40},
         {200, 600},
         8},
        {"fractions of a ms",
         timeTicks(441, 0.3, 600, 44100, 70),
         RulerUnit::Milliseconds,
         0.5,
         1,
         {10, 0},
         {14, (14 * 44.1 - 441) / 0.3},
         9},
        // Single samples: whole sample numbers, a tick at a sample's left edge.
        {"samples",
         timeTicks(1000, 0.1, 600, 22050, 70),
         RulerUnit::Samples,
         10,
         0,
         {1000, 0},
         {1060, 600},
         7},
        {"closest zoom",
         timeTicks(5, 1.0 / 64, 640, 22050, 70),
         RulerUnit::Samples,
         2,
         0,
         {6, 64},
         {14, 576},
         5},
        // The spectrum's axis: from 0 Hz at the bottom up to half the sample rate.
        {"frequency",
         frequencyTicks(11025, 200, 40),
         RulerUnit::Hertz,
         5000,
         0,
         {0, 200},
         {10000, 200 - 10000 / 55.125},
         3},
    };
    for (const TicksCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ticks.unit, c.unit);
        EXPECT_DOUBLE_EQ(c.ticks.step, c.step);
        EXPECT_EQ(c.ticks.decimals, c.decimals);
        ASSERT_EQ(c.ticks.marks.size(), c.count);
        EXPECT_NEAR(c.ticks.marks.front().value, c.first.value, 1e-9);
        EXPECT_NEAR(c.ticks.marks.front().pixel, c.first.pixel, 1e-6);
        EXPECT_NEAR(c.ticks.marks.back().value, c.last.value, 1e-9);
        EXPECT_NEAR(c.ticks.marks.back().pixel, c.last.pixel, 1e-6);
        for (std::size_t i = 1; i < c.ticks.marks.size(); ++i) {
            EXPECT_NEAR(c.ticks.marks[i].value - c.ticks.marks[i - 1].value, c.step, 1e-9);
        }
    }
}

TEST(Ruler, TicksStayAtLeastTheirSpacingApartAtEveryZoom) {
    for (double samplesPerPixel = 1.0 / 64; samplesPerPixel < 1e6; samplesPerPixel *= 1.7) {
        const Ticks ticks = timeTicks(12345, samplesPerPixel, 600, 22050, 70);
        ASSERT_GE(ticks.marks.size(), 2u) << samplesPerPixel;
        EXPECT_GE(ticks.marks[1].pixel - ticks.marks[0].pixel, 70 - 1e-6) << samplesPerPixel;
        // ...and no more than a 1-2-5 step further apart.
        EXPECT_LT(ticks.marks[1].pixel - ticks.marks[0].pixel, 70 * 2.5 + 1e-6) << samplesPerPixel;
    }
}

}  // namespace
}  // namespace ksynth::view
