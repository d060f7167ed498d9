/*
 * Opens an 8-bit or 16-bit mono PCM WAV file and answers a waveform view's queries about it.
 * openSound is the only way to make a Sound: it checks the header, then summarize reads every
 * sample once, piece by piece, into the finest zoom's bins, builds each coarser zoom from the one
 * below, and takes the peak from the coarsest. columns answers from those bins when a column spans
 * at least one finest bin, and otherwise from one exact read through readLevels, which samples
 * also uses. Every query relies on the summary being complete, and it never changes after that.
 */
#include "Sound.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/Translation.h"
#include "wav/WavFile.h"

namespace ksynth::view {
namespace {

using text::translated;

constexpr std::int64_t kFinestBin = kBinSizes[0];
// 16384 / 1024 = 16 finer bins make one coarser bin. The assert below checks the same factor holds
// at the next zoom, so one factor serves summarize and columnOfBins.
constexpr std::int64_t kZoomFactor = kBinSizes[1] / kBinSizes[0];
static_assert(kBinSizes[2] / kBinSizes[1] == kZoomFactor);
// 2^20 is a multiple of 2 * 262144, so every piece but the last ends on a bin boundary at every
// zoom, for both sample widths. Only the last piece can leave a partial bin.
static_assert(kPieceBytes % (2 * kBinSizes.back()) == 0, "pieces hold whole bins of 16-bit sound");

// The message is two translated lines with the displayed path between them.
Error refusedFormat(const std::filesystem::path& path) {
    return Error{translated("Cannot show the WAV file.") + "\n" + files::displayPath(path) + "\n" +
                 translated("Only 8-bit or 16-bit mono PCM WAV files can be shown.")};
}

// Rounds toward minus infinity for a positive divisor, where C++ division truncates toward zero.
// For -1 / 1024 the quotient is 0, and 0 > -1, so the result is -1. For 5 / 1024 it stays 0.
// Columns may start before the sound, so this matters.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

// The first sample of column `column`: firstSample + floor(column * samplesPerColumn).
std::int64_t columnStart(std::int64_t firstSample, double samplesPerColumn, std::size_t column) {
    return firstSample +
           static_cast<std::int64_t>(std::floor(static_cast<double>(column) * samplesPerColumn));
}

// Where the compiler can, the summary's loops come in a second version for processors with
// AVX2, chosen when the program loads: with twice as wide vectors they keep up with the read.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KSYNTH_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define KSYNTH_WIDE_VECTORS
#endif

// The least and greatest of `count` 8-bit samples, as levels. Written for the compiler to
// vectorize: the summary's build is bound by these loops and the read.
Bin binOf8Bit(const std::uint8_t* bytes, std::size_t count) {
    // Both start at the far ends, so the first sample replaces each. A count of 0 would give low
    // 127 and high -128, but callers pass kFinestBin or a leftover greater than 0.
    std::uint8_t low = 255;
    std::uint8_t high = 0;
    for (std::size_t k = 0; k < count; ++k) {
        low = std::min(low, bytes[k]);
        high = std::max(high, bytes[k]);
    }
    // The subtraction happens in int: byte 0 gives -128, byte 255 gives 127.
    return Bin{static_cast<Level>(low - 128), static_cast<Level>(high - 128)};
}

// The same for `count` 16-bit little-endian samples.
Bin binOf16Bit(const std::uint8_t* bytes, std::size_t count) {
    Level low = std::numeric_limits<Level>::max();
    Level high = std::numeric_limits<Level>::min();
    for (std::size_t k = 0; k < count; ++k) {
        // Low byte first. Converting to int16_t wraps values from 0x8000 up, so bytes 00 80 give
        // -32768 and FF FF give -1.
        const auto level = static_cast<Level>(bytes[2 * k] | bytes[2 * k + 1] << 8);
        low = std::min(low, level);
        high = std::max(high, level);
    }
    return Bin{low, high};
}

// bins[b] for the b-th whole finest bin of `bytes`, for `count` bins.
KSYNTH_WIDE_VECTORS void binsOf8Bit(const std::uint8_t* bytes, std::size_t count, Bin* bins) {
    constexpr auto kSize = static_cast<std::size_t>(kFinestBin);
    // Bin b starts b * 1024 bytes in for 8-bit sound, and b * 2048 bytes in below for 16-bit.
    for (std::size_t b = 0; b < count; ++b) bins[b] = binOf8Bit(bytes + b * kSize, kSize);
}

KSYNTH_WIDE_VECTORS void binsOf16Bit(const std::uint8_t* bytes, std::size_t count, Bin* bins) {
    constexpr auto kSize = static_cast<std::size_t>(kFinestBin);
    for (std::size_t b = 0; b < count; ++b) bins[b] = binOf16Bit(bytes + b * 2 * kSize, kSize);
}

}  // namespace

Sound::Sound(files::InputFile file, std::uint64_t dataOffset, std::int64_t length,
             std::uint32_t sampleRate, int bitsPerSample)
    : m_file(std::move(file)),
      m_dataOffset(dataOffset),
      m_length(length),
      m_sampleRate(sampleRate),
      m_bitsPerSample(bitsPerSample) {}

Result<std::optional<Sound>> openSound(const std::filesystem::path& path, const Progress& progress,
                                       std::stop_token stop) {
    Result<files::InputFile> file = files::InputFile::open(path);
    // The checks run in order: open, header, format, rate, data length. The first failure is
    // returned.
    if (!file) return file.error();
    Result<WavHeader> header = readWavHeader(*file);
    if (!header) return header.error();
    const std::optional<WavFormat> format = parseWavFormat(*header);
    // An unparseable format is a broken header; a parseable but unsupported one is refused
    // separately below.
    if (!format) return brokenHeader(path);
    if (format->FormatCode != kPcmFormat || format->Channels != 1 ||
        (format->BitsPerSample != 8 && format->BitsPerSample != 16)) {
        return refusedFormat(path);
    }
    Result<std::uint32_t> rate = readWavSampleRate(path, *header);
    if (!rate) return rate.error();
    // The data length is checked against the file's length before any sample is read.
    if (!dataLengthFits(*header, file->length())) return brokenDataLength(path);
    // A 16-bit file's odd last byte is half a sample, which no one plays.
    const std::int64_t length = header->DataLength / (format->BitsPerSample / 8);
    // The samples are taken to begin right after the header's bytes.
    Sound sound(std::move(file).value(), header->Bytes.size(), length, *rate,
                format->BitsPerSample);
    // An error passes through as an error, a stop gives an empty optional, and only a finished
    // summary gives the Sound.
    Result<bool> done = sound.summarize(progress, stop);
    if (!done) return done.error();
    if (!*done) return std::optional<Sound>();
    return std::optional<Sound>(std::move(sound));
}

Result<bool> Sound::summarize(const Progress& progress, const std::stop_token& stop) {
    const int bytesPerSample = m_bitsPerSample / 8;
    // A finest bin is 1024 bytes for 8-bit sound and 2048 for 16-bit. dataBytes leaves out a
    // 16-bit file's odd last byte.
    const auto binBytes = static_cast<std::size_t>(kFinestBin * bytesPerSample);
    const auto dataBytes = static_cast<std::uint64_t>(m_length * bytesPerSample);
    std::vector<Bin>& finest = m_zooms[0];
    // Made whole at once: no doubling on the way, which would raise the peak of memory.
    finest.resize(static_cast<std::size_t>((m_length + kFinestBin - 1) / kFinestBin));
    std::size_t filled = 0;
    // The buffer is never larger than the data, and never empty. An empty sound skips the loop and
    // keeps no finest bins.
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(
        std::min<std::uint64_t>(kPieceBytes, std::max<std::uint64_t>(dataBytes, 1))));
    for (std::uint64_t offset = 0; offset < dataBytes; offset += kPieceBytes) {
        // The stop is checked once per piece, before its read, so a stop waits at most for one
        // piece.
        if (stop.stop_requested()) return false;
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), dataBytes - offset));
        const std::span<std::uint8_t> bytes = std::span(piece).first(size);
        Result<std::size_t> got = m_file.readAt(m_dataOffset + offset, bytes);
        if (!got) return got.error();
        // Bytes the file lacks read as zeros, as the program's other readers take them.
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(*got), bytes.end(), 0);
        // Because pieces end on bin boundaries, rest is non-zero only in the last piece and filled
        // stays equal to the next bin's index. For 16-bit sound of 2500 samples, size 5000 gives
        // whole = 2 and rest = 904 / 2 = 452, so 3 bins are filled.
        const std::size_t whole = size / binBytes;
        const std::size_t rest = size % binBytes / static_cast<std::size_t>(bytesPerSample);
        Bin* bins = finest.data() + filled;
        if (m_bitsPerSample == 8) {
            binsOf8Bit(bytes.data(), whole, bins);
            if (rest > 0) bins[whole] = binOf8Bit(bytes.data() + whole * binBytes, rest);
        } else {
            binsOf16Bit(bytes.data(), whole, bins);
            if (rest > 0) bins[whole] = binOf16Bit(bytes.data() + whole * binBytes, rest);
        }
        filled += whole + (rest > 0 ? 1 : 0);
        if (progress) {
            // Reports samples done, not bytes.
            progress(static_cast<std::int64_t>((offset + size) / bytesPerSample), m_length);
        }
    }
    // Each coarser bin folds up to 16 finer ones, and the last group may be shorter: 3 finest bins
    // make 1 bin at zoom 1.
    for (std::size_t zoom = 1; zoom < m_zooms.size(); ++zoom) {
        const std::vector<Bin>& finer = m_zooms[zoom - 1];
        std::vector<Bin>& coarser = m_zooms[zoom];
        coarser.reserve((finer.size() + kZoomFactor - 1) / kZoomFactor);
        for (std::size_t first = 0; first < finer.size(); first += kZoomFactor) {
            const std::size_t end = std::min(finer.size(), first + kZoomFactor);
            Bin bin = finer[first];
            for (std::size_t k = first + 1; k < end; ++k) {
                bin.minimum = std::min(bin.minimum, finer[k].minimum);
                bin.maximum = std::max(bin.maximum, finer[k].maximum);
            }
            coarser.push_back(bin);
        }
    }
    // The coarsest zoom covers every sample, so its bins are enough. Negating as int turns -32768
    // into 32768, which a Level could not hold. With no bins, the peak stays 0.
    for (const Bin& bin : m_zooms.back()) {
        m_peak = std::max({m_peak, -static_cast<int>(bin.minimum), static_cast<int>(bin.maximum)});
    }
    return true;
}

Status Sound::readLevels(std::int64_t first, std::span<Level> levels) const {
    const auto bytesPerSample = static_cast<std::size_t>(m_bitsPerSample / 8);
    // The bytes are zeroed before the read, so any byte the read does not fill stays 0. The offset
    // is not checked against the sound here; callers keep it inside.
    std::vector<std::uint8_t> bytes(levels.size() * bytesPerSample, 0);
    Result<std::size_t> got =
        m_file.readAt(m_dataOffset + static_cast<std::uint64_t>(first) * bytesPerSample, bytes);
    if (!got) return got.error();
    for (std::size_t k = 0; k < levels.size(); ++k) {
        levels[k] = m_bitsPerSample == 8 ? static_cast<Level>(bytes[k] - 128)
                                         : static_cast<Level>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    }
    return success();
}

Result<std::vector<Level>> Sound::samples(std::int64_t first, std::size_t count) const {
    // An out-of-range start gives an empty vector, not an error, and count is cut to the samples
    // left.
    if (first < 0 || first >= m_length) return std::vector<Level>();
    std::vector<Level> levels(static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), m_length - first)));
    if (Status read = readLevels(first, levels); !read) return read.error();
    return levels;
}

// The least and greatest of the finest bins from firstBin up to endBin, taking whole bins of the
// coarsest zoom that fits and finer ones only at the edges.
Column Sound::columnOfBins(std::int64_t firstBin, std::int64_t endBin) const {
    Column column;
    auto take = [&column](const Bin& bin) {
        // The first bin taken sets both ends; later bins only widen them.
        column.minimum = column.hasSamples ? std::min(column.minimum, bin.minimum) : bin.minimum;
        column.maximum = column.hasSamples ? std::max(column.maximum, bin.maximum) : bin.maximum;
        column.hasSamples = true;
    };
    auto takeRange = [&](std::size_t zoom, std::int64_t from, std::int64_t to) {
        for (std::int64_t b = from; b < to; ++b) take(m_zooms[zoom][static_cast<std::size_t>(b)]);
    };
    for (std::size_t zoom = 0; firstBin < endBin; ++zoom) {
        const std::int64_t coarseFirst = (firstBin + kZoomFactor - 1) / kZoomFactor;
        const std::int64_t coarseEnd = endBin / kZoomFactor;
        // The last zoom, or a range too short for a whole coarser bin, is taken bin by bin at the
        // current zoom.
        if (zoom + 1 == m_zooms.size() || coarseFirst >= coarseEnd) {
            takeRange(zoom, firstBin, endBin);
            break;
        }
        takeRange(zoom, firstBin, coarseFirst * kZoomFactor);
        takeRange(zoom, coarseEnd * kZoomFactor, endBin);
        firstBin = coarseFirst;
        endBin = coarseEnd;
    }
    return column;
}

Result<std::vector<Column>> Sound::columns(std::int64_t firstSample, double samplesPerColumn,
                                           std::size_t count) const {
    std::vector<Column> result(count);
    // `!(samplesPerColumn > 0)` also catches NaN. Each of these gives count columns without
    // samples.
    if (count == 0 || !(samplesPerColumn > 0) || m_length == 0) return result;
    if (samplesPerColumn >= static_cast<double>(kFinestBin)) {
        const auto bins = static_cast<std::int64_t>(m_zooms[0].size());
        for (std::size_t c = 0; c < count; ++c) {
            const std::int64_t start = columnStart(firstSample, samplesPerColumn, c);
            const std::int64_t end = columnStart(firstSample, samplesPerColumn, c + 1);
            // Rounding down can give a negative index for a column before the sound; it is clamped
            // to the first bin.
            const std::int64_t firstBin = std::max<std::int64_t>(0, floorDivide(start, kFinestBin));
            const std::int64_t endBin =
                end >= m_length ? bins : std::max<std::int64_t>(0, floorDivide(end, kFinestBin));
            // A column wholly before the sound has endBin 0 and stays empty.
            if (firstBin < endBin) result[c] = columnOfBins(firstBin, endBin);
        }
        return result;
    }
    // Zoomed in: every sample the columns show, read at once.
    const std::int64_t start = std::max<std::int64_t>(0, firstSample);
    // The read reaches the last column's end, but at least one sample past its start, so a last
    // column narrower than a sample still has its sample. It is cut at the sound's end. With spc
    // 0.5 and count 4, x(4) = 2 and x(3) + 1 = 2.
    const std::int64_t end =
        std::min(m_length, std::max(columnStart(firstSample, samplesPerColumn, count),
                                    columnStart(firstSample, samplesPerColumn, count - 1) + 1));
    if (start >= end) return result;
    std::vector<Level> levels(static_cast<std::size_t>(end - start));
    if (Status read = readLevels(start, levels); !read) return read.error();
    for (std::size_t c = 0; c < count; ++c) {
        const std::int64_t from = columnStart(firstSample, samplesPerColumn, c);
        // A column narrower than one sample gets the one sample at x(c). With spc 0.5, columns 0
        // and 1 both show sample 0.
        const std::int64_t to =
            std::max(columnStart(firstSample, samplesPerColumn, c + 1), from + 1);
        // Clamping to the read range makes a column outside the sound empty, so it is skipped.
        const auto first = levels.begin() + (std::clamp(from, start, end) - start);
        const auto last = levels.begin() + (std::clamp(to, start, end) - start);
        if (first == last) continue;
        const auto [minimum, maximum] = std::minmax_element(first, last);
        result[c] = Column{*minimum, *maximum, true};
    }
    return result;
}

}  // namespace ksynth::view
