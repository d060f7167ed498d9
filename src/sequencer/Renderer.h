#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "Step.h"
#include "platform/FileSystem.h"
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
// length, counts or a total beyond a signed 32-bit integer, and a tempo so high (or lengths so
// short) that every switched-on step with a length above 0 counts 0 samples. A pattern with no
// such step (all switched off, or all lengths 0) gives counts of 0.
Result<StepCounts> stepSampleCounts(const Pattern& pattern, double tempo, std::uint32_t rate);

// What a render is made of before any sample is read: x0.dat's header and rate, the counts
// and the pitch file each counted step reads.
struct RenderPlan {
    std::vector<std::uint8_t> HeaderBytes;  // x0.dat's header as readWavHeader finds it
    std::uint32_t SampleRate = 0;           // bytes 24..27 of x0.dat, samples per second
    StepCounts Counts{};
    std::int32_t Total = 0;  // the sum of Counts
    // The pitch file of each step whose count is above 0; empty for the others.
    std::array<std::filesystem::path, kStepCount> PitchFiles;
    // x0.dat and each other file of PitchFiles, opened once while planning; writeRender reads
    // them from here and opens any file missing here (in a plan made by hand) itself.
    std::vector<std::pair<std::filesystem::path, files::InputFile>> OpenFiles;
};

// Reads the tempo, x0.dat's header and rate from `pitchFolder`, works out the counts and opens
// the pitch file of each counted step. Refusals as readTempo and stepSampleCounts; a missing or
// broken x0.dat, one whose sample rate is 0 or above kMaxSampleRate, and a pitch file a step
// needs that is missing or cannot be opened are named. Nothing is written.
Result<RenderPlan> planRender(const Pattern& pattern, std::string_view tempoText,
                              const std::filesystem::path& pitchFolder);

// Appends the rendered file to `sink` in chunks of at most 64 KiB, so memory stays bounded
// whatever the counts: the plan's header with sizes for the sum of its counts, then each step's
// samples. Sample p of a step is byte H + p of its pitch file (H = the header's length, at
// least 8) while the file lasts, 128 (silence) after it. Refuses, before appending anything,
// counts whose sizes do not fit the header's 32-bit size fields (H - 8 + N for the RIFF size).
// A pitch file that cannot be read any more is named; a failure of `sink` is returned as is.
Status writeRender(const RenderPlan& plan, files::ByteSink& sink);

// Replaces `output` atomically with the rendered file, as writeRender makes it. On any failure
// `output` keeps its old bytes and nothing else is left behind. The caller asks about
// overwriting first.
Status renderToFile(const RenderPlan& plan, const std::filesystem::path& output);

// The whole rendered file in memory, for renders known to be small; planRender then
// writeRender into a buffer. Writes nothing.
Result<std::vector<std::uint8_t>> renderPattern(const Pattern& pattern, std::string_view tempoText,
                                                const std::filesystem::path& pitchFolder);

// Whether `name` may name a rendered file in the Mkfile folder: refuses an empty name, "." and
// "..", separators ('/' and '\\'), the wildcards * ? [ ] and control characters, so nothing
// outside that folder is ever read, replaced or removed under this name.
Status checkOutputName(std::string_view name);

// Whether the rendered file may replace what stands at `output`: nothing, or a file (the caller
// asks the user first). Refuses a folder of that name, which no answer to that question could
// replace.
Status checkOutputTarget(const std::filesystem::path& output);

}  // namespace ksynth
