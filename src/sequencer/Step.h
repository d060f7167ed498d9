#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ksynth {

// One of the 15 steps of a pattern, as the sequencer window's controls hold it.
struct Step {
    std::int16_t pitch = 0;    // -12..12: the step sounds -pitch semitones from the source
    std::string length;        // the length text as typed; 8 is one beat
    std::int16_t enabled = 0;  // 0 off, 1 on, 2 a greyed box (counts as on, twice in renders)
};

inline constexpr int kStepCount = 15;
inline constexpr int kLowestPitch = -12;
inline constexpr int kHighestPitch = 12;

using Pattern = std::array<Step, kStepCount>;

// Whether a step sounds at all.
inline bool switchedOn(const Step& step) {
    return step.enabled != 0;
}

}  // namespace ksynth
