#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Result.h"

// A sound to look at: a WAV file kept open and read in pieces, never whole, and a summary of
// its least and greatest levels at a few zooms, so that a view of any part at any zoom is
// answered from the summary, or at high zoom from a bounded read of the samples themselves.
// Whatever the file's length, the summary takes about 4 bytes per 1024 samples.
namespace ksynth::view {

// A sample's distance from silence in the sound's own steps: an 8-bit sample's byte less 128
// (-128 to 127), a 16-bit sample as it is (-32768 to 32767).
using Level = std::int16_t;

// The least and the greatest level of the samples a column of a view stands for; a column
// beside the sound, or between two samples, has none.
struct Column {
    Level minimum = 0;
    Level maximum = 0;
    bool hasSamples = false;

    friend bool operator==(const Column&, const Column&) = default;
};

// The least and the greatest level of a bin of the summary.
struct Bin {
    Level minimum = 0;
    Level maximum = 0;
};

// The summary's zooms: bins of this many samples, each 16 of one zoom making one of the next.
// The finest is 1024 samples: with bins of 256 the end of each bin's loop (folding a vector into
// one number) cost as much as reading the file, and a view zoomed in closer than 1024 samples a
// pixel reads at most 600 KB for 600 pixels.
inline constexpr std::array<std::int64_t, 3> kBinSizes = {1024, 16384, 262144};

// How many bytes of the file the summary is built from at a time: whole bins of every zoom.
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Told after each piece: samples summarized so far, and the sound's length in samples.
using Progress = std::function<void(std::int64_t done, std::int64_t length)>;

// A WAV file of 8-bit or 16-bit mono PCM samples, open, with its summary. Queries are const and
// may run on any thread; the file stays open (and so readable as it was when opened, even if it
// is replaced) until the sound ends.
class Sound {
public:
    Sound(Sound&&) noexcept = default;
    Sound& operator=(Sound&&) noexcept = default;

    const std::filesystem::path& path() const { return m_file.path(); }
    std::int64_t length() const { return m_length; }           // samples
    std::uint32_t sampleRate() const { return m_sampleRate; }  // samples per second
    int bitsPerSample() const { return m_bitsPerSample; }      // 8 or 16
    // A level's distance from silence at full scale: 128 for 8 bits, 32768 for 16.
    int fullScale() const { return m_bitsPerSample == 8 ? 128 : 32768; }
    // The greatest distance of a sample from silence (0 to fullScale()), 0 for an empty sound.
    int peak() const { return m_peak; }

    // The least and greatest levels of `count` columns side by side, column c standing for the
    // samples from x(c) = firstSample + floor(c * samplesPerColumn) up to x(c + 1), within the
    // sound (firstSample may lie before it). samplesPerColumn > 0; a column narrower than one
    // sample shows the sample at x(c).
    // Below kBinSizes[0] samples per column the answer is exact, from one read of at most
    // count * kBinSizes[0] samples. From there on it comes from the summary alone, without a
    // read: each x(c) is rounded down to a multiple of kBinSizes[0], which moves a column's
    // edges by less than a column's width, and a column reaching the sound's end takes the last
    // samples. Fails only when the file cannot be read.
    Result<std::vector<Column>> columns(std::int64_t firstSample, double samplesPerColumn,
                                        std::size_t count) const;

    // The levels of the samples from `first` (0 or more) on, at most `count` of them: fewer where
    // the sound ends. Bytes the header claims but the file lacks read as 0, as the program plays
    // them. Fails only when the file cannot be read.
    Result<std::vector<Level>> samples(std::int64_t first, std::size_t count) const;

private:
    friend Result<std::optional<Sound>> openSound(const std::filesystem::path& path,
                                                  const Progress& progress, std::stop_token stop);
    Sound(files::InputFile file, std::uint64_t dataOffset, std::int64_t length,
          std::uint32_t sampleRate, int bitsPerSample);
    // Reads every sample once, piece by piece, into the finest zoom, then makes the others.
    // False when `stop` was asked for.
    Result<bool> summarize(const Progress& progress, const std::stop_token& stop);
    Status readLevels(std::int64_t first, std::span<Level> levels) const;
    Column columnOfBins(std::int64_t firstBin, std::int64_t endBin) const;

    files::InputFile m_file;
    std::uint64_t m_dataOffset = 0;  // bytes before the first sample
    std::int64_t m_length = 0;       // samples
    std::uint32_t m_sampleRate = 0;
    int m_bitsPerSample = 8;
    int m_peak = 0;
    // m_zooms[z][b] covers the samples from b * kBinSizes[z] on, kBinSizes[z] of them or as many
    // as the sound has left.
    std::array<std::vector<Bin>, kBinSizes.size()> m_zooms;
};

// Opens the WAV file at `path` and summarizes it: its header read and checked, then every sample
// read once, kPieceBytes at a time, telling `progress` (when given) after each piece. Refuses a
// file that cannot be read, a broken header (the program's readers' messages) and a file that is
// not 8-bit or 16-bit mono PCM. Gives nothing when `stop` is asked for before the end. Memory
// stays bounded by the summary and one piece whatever the file's length. Meant to run on a worker
// thread; the sound is then handed over whole.
Result<std::optional<Sound>> openSound(const std::filesystem::path& path,
                                       const Progress& progress = {}, std::stop_token stop = {});

}  // namespace ksynth::view
