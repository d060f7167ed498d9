#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Result.h"
#include "wav/WavFile.h"

// The pitch table: 25 copies of one source sound, x-12.dat .. x12.dat in the pitch folder
// (tonetmp), copy v resampled by linear interpolation to 2^(v/12) times the source's length.
// The renderer reads its steps from these files; x0.dat holds the source's samples unchanged.
namespace ksynth {

// The largest source the table is built from: 16 MiB of samples. The 25 files together are
// about 27.2 times the source (about 456 MB at this limit); the longest tone the synthesizer
// makes is 308 701 samples.
inline constexpr std::uint32_t kMaxPitchSourceSamples = 16u << 20;

// The file name of `pitch` (-12..12): "x" and the pitch in plain decimal and ".dat" ("x-12.dat",
// "x0.dat", "x7.dat").
std::string pitchFileName(int pitch);

// The path of `pitch`'s file in `pitchFolder`.
std::filesystem::path pitchFilePath(const std::filesystem::path& pitchFolder, int pitch);

// A source sound as read once, before any pitch file is written.
struct PitchSource {
    WavHeader Header;                   // copied into every pitch file, sizes patched
    std::vector<std::uint8_t> Samples;  // Header.DataLength bytes, at least one
};

// Reads the header and samples of `sourcePath`. Refuses a missing or unreadable file, anything
// but a regular file, a file the WAV reader refuses (no "data" tag, a data length the file
// cannot hold, a sample rate of 0 or above kMaxSampleRate), no samples, and more than
// kMaxPitchSourceSamples samples.
Result<PitchSource> readPitchSource(const std::filesystem::path& sourcePath);

// The length factor of `pitch`: 2^(num / 12) rounded to single precision (0.5 at -12,
// 1 at 0, 2 at 12).
float pitchRatio(int pitch);

// The samples of `pitch` (-12..12) made from `source` (1..kMaxPitchSourceSamples samples;
// any other source gives none): with U = source.size() - 1 and count = floor(U * ratio),
// samples 0..count-1 interpolate linearly around 127 between neighbouring source samples at
// i / ratio, halves rounded to even, and sample count repeats the source sample nearest
// count / ratio. Gives count + 1 samples.
std::vector<std::uint8_t> resamplePitch(std::span<const std::uint8_t> source, int pitch);

// Same as resamplePitch, into `out` (resized to count + 1), so that a caller making many pitches
// reuses one buffer.
void resamplePitchInto(std::span<const std::uint8_t> source, int pitch,
                       std::vector<std::uint8_t>& out);

// Writes the pitch file of `pitch` from `source` beside its place in `pitchFolder`, not yet in
// it: the source's header (extra chunks kept, sizes patched) and the samples of resamplePitch,
// made in `buffer`. Calls with different buffers may run at once.
Result<files::StagedFile> stagePitchFile(const PitchSource& source, int pitch,
                                         const std::filesystem::path& pitchFolder,
                                         std::vector<std::uint8_t>& buffer);

// Puts the staged pitch files in place, in order (files::commitFiles). A failure at the first
// leaves the old table whole; a failure at a later one (a rename the system refuses, which
// a full disk does not cause) leaves the files before it new and says that the table must be
// built again.
Status commitPitchTable(std::span<files::StagedFile> staged);

// Stages all 25 pitch files of `source` in `pitchFolder` (stagePitchFile) on `threads` threads,
// the calling one among them (0 counts as 1), each taking the longest pitch not yet taken and
// writing its file as soon as its samples are made. Returns once all are written: the staged
// files in ascending order of pitch, or, when any failed, the failure of the lowest pitch that
// failed, with every staged file removed.
Result<std::vector<files::StagedFile>> stagePitchTable(const PitchSource& source,
                                                       const std::filesystem::path& pitchFolder,
                                                       unsigned threads);

// The lock file that the builds of one folder share (buildPitchTable); the build that holds it
// removes it again.
inline constexpr std::string_view kPitchTableLockName = ".ksynth-table.lock";

// Builds the pitch table from `sourcePath` in `pitchFolder` (created when missing): reads the
// source once, writes all 25 pitch files x-12.dat .. x12.dat beside their places on two threads
// a core, fewer for a very long source (stagePitchTable), then puts them in place together
// (commitPitchTable). A refused source or a failed write (a full disk) leaves every old file as
// it was and is reported, with no file left behind. The source may itself be one of the pitch
// files.
//
// From the first file written to the last one put in place the build holds the folder's lock
// (files::lockFolder), which every build takes, in this process or another, so that two builds
// never mix their files. When another build holds it: without `waiting`, the build is refused at
// once with a message and changes nothing; with it, `waiting` is called once and the build goes
// on when the other ends.
Status buildPitchTable(const std::filesystem::path& sourcePath,
                       const std::filesystem::path& pitchFolder,
                       const std::function<void()>& waiting = {});

}  // namespace ksynth
