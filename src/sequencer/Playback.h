#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sequencer/Step.h"

// Timing of step playback: forwards on the step timer, backwards in wait slices.
namespace ksynth {

// The longest interval the step timer takes, in ms.
inline constexpr int kLongestTimerInterval = 65535;

// A step's forward interval in ms: length * 7500 / tempo rounded halves-to-even, where the
// length is the leading number of its text. Clamped into 0..65535; 0 leaves the timer silent.
int forwardInterval(std::string_view lengthText, double tempo);

// One of a step's five backward wait slices in ms: length * 1500 / tempo rounded
// halves-to-even, where the length text must be a number as a whole. Nothing when it is not,
// or when the wait would be negative: the step then plays without waiting.
std::optional<std::int64_t> backwardSlice(std::string_view lengthText, double tempo);

// A pseudo-random generator that starts from the same state in every run, so the same presses
// give the same patterns. Its argument decides: above 0 the next number of the sequence, 0 the
// last number again, below 0 a reseed from the argument and the number that seed gives.
// Numbers r satisfy 0 <= r < 1.
class RandomNumbers {
public:
    float next(float argument);

private:
    std::uint32_t m_state = 0x50000;  // 24-bit state
    float m_last = 0;

    float advance();
};

}  // namespace ksynth
