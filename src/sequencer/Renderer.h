#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "Step.h"
#include "platform/Result.h"

// The renderer: turns a pattern of 15 steps into one 8-bit WAV file, each switched-on step
// a stretch of its pitch file from the pitch table, cut or padded with silence to the step's
// length. Steps are numbered from 1 (the leftmost) in messages, as the window shows them.
namespace ksynth {

// Samples per step, left to right.
using StepCounts = std::array<std::int32_t, kStepCount>;

// The tempo typed into the tempo box: its leading number. Refuses a text that starts with no
// number, a tempo of 0 or less and one too large to be finite.
Result<double> readTempo(std::string_view tempoText);

// The sample count of each step at `tempo` (> 0, beats per minute, a step of length 8 is one
// beat) and `rate` (samples per second): floor(length * rate * 7.5 / tempo) times the step's
// enabled value (0 off, 1 on, 2 greyed and counted twice), in double and in that order.
// A switched-off step counts 0 whatever its length. Refuses a switched-on step with a negative
// length, and counts or a total beyond a signed 32-bit integer.
Result<StepCounts> stepSampleCounts(const Pattern& pattern, double tempo, std::uint32_t rate);

// What a render is made of before any sample is read: x0.dat's header and rate, and the counts.
struct RenderPlan {
    std::vector<std::uint8_t> HeaderBytes;  // x0.dat's header as ReadWavHeader finds it
    std::uint32_t SampleRate = 0;           // bytes 24..27 of x0.dat, samples per second
    StepCounts Counts{};
    std::int32_t Total = 0;  // the sum of Counts
};

// Reads the tempo, x0.dat's header and rate from `pitchFolder`, and works out the counts.
// Refusals as readTempo and stepSampleCounts; a missing or broken x0.dat is named.
Result<RenderPlan> planRender(const Pattern& pattern, std::string_view tempoText,
                              const std::filesystem::path& pitchFolder);

// The whole rendered file: x0.dat's header with sizes for the total, then each step's samples.
// Sample p of a step is byte H + p of its pitch file (H = x0.dat's header length) while the
// file lasts, 128 (silence) after it. Reads only the bytes the steps need and writes nothing;
// the caller asks about overwriting and writes the bytes with files::writeFileAtomically.
// A missing pitch file a step needs is named.
Result<std::vector<std::uint8_t>> renderPattern(const Pattern& pattern, std::string_view tempoText,
                                                const std::filesystem::path& pitchFolder);

// Whether `name` may name a rendered file in the Mkfile folder: refuses an empty name, "." and
// "..", separators ('/' and '\\'), the wildcards * ? [ ] and control characters, so nothing
// outside that folder is ever read, replaced or removed under this name.
Status checkOutputName(std::string_view name);

}  // namespace ksynth
