#pragma once

#include <cstdint>

namespace ksynth::clock {

// Milliseconds on a steady clock since an arbitrary start, for measuring elapsed time.
std::uint64_t tickCount();

// Blocks the calling thread for `milliseconds` (nothing for 0 or less).
void sleepFor(std::int64_t milliseconds);

}  // namespace ksynth::clock
