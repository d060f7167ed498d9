/*
 * Checks placeBeside, which takes the anchor window's outer rectangle, the placed window's outer
 * size, the screen's available area and the designed side, and returns the placed window's outer
 * rectangle. Each table row is one call, and expectPlaces checks the corner, that the size is
 * never changed, and containment where the width fits. A window designed on the right tries the
 * left side before below and above. One designed on the left tries below and above before the
 * right side, and it is moved inside only when no side fits.
 */
#include "platform/Placement.h"

#include <gtest/gtest.h>

namespace ksynth {
namespace {

struct PlacementCase {
    const char* situation;
    QRect anchor;     // the synthesizer window, frame included
    QSize size;       // the sequencer window's outer size
    QRect available;  // the screen's area for windows
    QPoint expected;  // the sequencer window's outer top left corner
};

// The synthesizer window and the sequencer window as large as they are at scale 1 and 2.
const QSize kSequencer(377, 373);
// Paired in the scale-2 rows with a 283 by 375 anchor.
const QSize kSequencerAtTwo(377, 375);

// Taking the array by reference with N as its length lets each test pass a brace-built table
// directly.
template <std::size_t N>
void expectPlaces(const PlacementCase (&cases)[N], Side designed) {
    for (const PlacementCase& example : cases) {
        const QRect place = placeBeside(example.anchor, example.size, example.available, designed);
        EXPECT_EQ(place.topLeft(), example.expected) << example.situation;
        EXPECT_EQ(place.size(), example.size) << example.situation;
        // A window wider than the screen cannot lie inside it, so containment is checked only when
        // the width fits; the 700 by 600 row on a 640 by 512 screen checks only that its corner is
        // (0, 0).
        if (example.size.width() <= example.available.width()) {
            EXPECT_TRUE(example.available.contains(place)) << example.situation;
        }
    }
}

TEST(PlaceBeside, TakesTheDesignedPlaceOrTheNearestOneInsideTheScreen) {
    // Worked from the rows: the anchor's right edge 283 plus 377 is 660, so a 660-wide screen just
    // fits; at x 800 the right side would end at 1460, past 1280, so the left side gives 800 - 377
    // = 423; with the anchor's bottom at 1173, past 1024, the window slides up to 1024 - 373 =
    // 651; at scale 2 no side fits (375 + 375 = 750 > 512), so the designed place moves in to 640
    // - 377 = 263; an anchor at (-100, -50) puts x at 183 and y clamped to 0.
    const PlacementCase cases[] = {
        {"room on the right: the designed place",
         {0, 0, 283, 373},
         kSequencer,
         {0, 0, 1280, 1024},
         {283, 0}},
        {"just room on the right", {0, 0, 283, 373}, kSequencer, {0, 0, 660, 373}, {283, 0}},
        {"panels round the screen", {64, 27, 283, 373}, kSequencer, {64, 27, 1216, 997}, {347, 27}},
        {"the right edge too near: the left side",
         {800, 100, 283, 373},
         kSequencer,
         {0, 0, 1280, 1024},
         {423, 100}},
        {"the bottom too near: slid up along the right side",
         {0, 800, 283, 373},
         kSequencer,
         {0, 0, 1280, 1024},
         {283, 651}},
        {"a narrow screen: below", {0, 0, 283, 373}, kSequencer, {0, 0, 500, 900}, {0, 373}},
        {"a narrow screen, no room below: above",
         {0, 500, 283, 373},
         kSequencer,
         {0, 0, 500, 900},
         {0, 127}},
        {"scale 2 on 1280 pixels: inside, over the synthesizer's edge",
         {0, 0, 283, 375},
         kSequencerAtTwo,
         {0, 0, 640, 512},
         {263, 0}},
        {"scale 2 with panels", {32, 14, 283, 375}, kSequencerAtTwo, {32, 14, 608, 498}, {263, 14}},
        {"a second screen to the right of the first",
         {2400, 0, 283, 373},
         kSequencer,
         {1280, 0, 1280, 1024},
         {2023, 0}},
        {"a screen to the left of the first",
         {-400, 0, 283, 373},
         kSequencer,
         {-1280, 0, 1280, 1024},
         {-777, 0}},
        {"larger than the screen: its top left corner inside",
         {0, 0, 283, 373},
         {700, 600},
         {0, 0, 640, 512},
         {0, 0}},
        {"the synthesizer partly off the screen",
         {-100, -50, 283, 373},
         kSequencer,
         {0, 0, 1280, 1024},
         {183, 0}},
    };
    expectPlaces(cases, Side::Right);
}

TEST(PlaceBeside, AWindowDesignedOnTheLeftTakesTheRightSideLast) {
    // The extension panel beside the synthesizer window, whose right side the sequencer takes.
    const QSize panel(377, 320);
    // At x 0 there is no room on the left, so below gives y 373; at y 600 below would end at 973 +
    // 320 = 1293, so above gives 600 - 320 = 280; on a 600-high screen both fail and the right
    // side at 283 is taken; on 500 by 500 even that ends at 660, so the left place at -377 is
    // moved in to 0.
    const PlacementCase cases[] = {
        {"room on the left: the designed place",
         {500, 100, 283, 373},
         panel,
         {0, 0, 1280, 1024},
         {123, 100}},
        {"the synthesizer at the left edge: below, not on the sequencer's side",
         {0, 0, 283, 373},
         panel,
         {0, 0, 1280, 1024},
         {0, 373}},
        {"at the left edge and the bottom: above",
         {0, 600, 283, 373},
         panel,
         {0, 0, 1280, 1024},
         {0, 280}},
        {"no room left, below or above: the right side",
         {0, 0, 283, 373},
         panel,
         {0, 0, 1280, 600},
         {283, 0}},
        {"no room anywhere: the designed place moved inside",
         {0, 0, 283, 373},
         panel,
         {0, 0, 500, 500},
         {0, 0}},
    };
    expectPlaces(cases, Side::Left);
}

}  // namespace
}  // namespace ksynth
