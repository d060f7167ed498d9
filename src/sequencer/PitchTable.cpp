#include "PitchTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Step.h"
#include "platform/FileSystem.h"
#include "text/NumberText.h"

namespace ksynth {
namespace {

// text::roundHalfEven for 0 <= value < 2^51, inline for the resampling loop: a sum near
// 1.5 * 2^52 has no fraction bits, so adding and taking away the shifter rounds like
// nearbyint in the round-to-nearest-even mode the program always runs in. Without fast-math
// the compiler keeps both operations.
double roundHalfEvenSmall(double value) {
    constexpr double shifter = 6755399441055744.0;  // 1.5 * 2^52
    return (value + shifter) - shifter;
}

}  // namespace

std::string pitchFileName(int pitch) {
    return "x" + std::to_string(pitch) + ".dat";
}

std::filesystem::path pitchFilePath(const std::filesystem::path& pitchFolder, int pitch) {
    return pitchFolder / pitchFileName(pitch);
}

Result<PitchSource> readPitchSource(const std::filesystem::path& sourcePath) {
    const std::string shownPath = files::displayPath(sourcePath);
    if (!files::exists(sourcePath)) {
        return Error{"音程表の元になる WAV ファイルがありません。\n" + shownPath};
    }
    // Anything but a regular file is refused here, with the reader's message.
    Result<WavHeader> header = readWavHeader(sourcePath);
    if (!header) return header.error();
    if (Result<std::uint32_t> rate = readWavSampleRate(sourcePath, *header); !rate) {
        return rate.error();
    }
    if (header->DataLength == 0) {
        return Error{"音程表の元になる WAV ファイルに音がありません。\n" + shownPath};
    }
    // A length the file cannot hold is broken, whether or not it is also beyond the limit.
    Result<std::uint64_t> length = files::fileLength(sourcePath);
    if (!length) return length.error();
    if (!dataLengthFits(*header, *length)) return brokenDataLength(sourcePath);
    if (header->DataLength > kMaxPitchSourceSamples) {
        return Error{"音程表の元になる WAV ファイルが長すぎます。16 MiB までの音から作れます。\n" +
                     shownPath};
    }
    Result<std::vector<std::uint8_t>> samples = readWavSamples(sourcePath, *header);
    if (!samples) return samples.error();
    return PitchSource{std::move(header).value(), std::move(samples).value()};
}

float pitchRatio(int pitch) {
    return static_cast<float>(std::pow(2.0, static_cast<double>(pitch) / 12.0));
}

void resamplePitchInto(std::span<const std::uint8_t> source, int pitch,
                       std::vector<std::uint8_t>& out) {
    if (source.empty() || source.size() > kMaxPitchSourceSamples) {
        out.clear();
        return;
    }
    const std::size_t last = source.size() - 1;  // U
    const double ratio = pitchRatio(pitch);
    const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(last) * ratio));
    out.resize(count + 1);
    std::uint8_t* target = out.data();
    const std::uint8_t* from = source.data();
    const auto lastPair = static_cast<std::int32_t>(last) - 1;  // the last k with a k + 1

    // Positions and fractions are worked out a block at a time in a loop of their own, which
    // the compiler turns into vector divisions; the interpolation reads the source by index
    // and stays scalar. Counts stay below 2^31 at the source limit.
    constexpr std::size_t kBlock = 256;
    std::int32_t index[kBlock];
    double fraction[kBlock];
    for (std::size_t start = 0; start < count; start += kBlock) {
        const std::size_t size = std::min(kBlock, count - start);
        const auto first = static_cast<double>(start);
        for (std::size_t b = 0; b < size; ++b) {
            const double x = (first + static_cast<double>(static_cast<std::int32_t>(b))) / ratio;
            // x >= 0, so truncation is the floor
            const auto below = static_cast<std::int32_t>(x);
            index[b] = below;
            fraction[b] = static_cast<float>(x - static_cast<double>(below));
        }
        for (std::size_t b = 0; b < size; ++b) {
            // i < U * ratio keeps the index below U; the bound only guards the reads
            const std::int32_t below = std::min(index[b], lastPair);
            const double part = fraction[b];
            const double low = from[below] - 127.0;
            const double high = from[below + 1] - 127.0;
            target[start + b] =
                static_cast<std::uint8_t>(roundHalfEvenSmall(low * (1 - part) + high * part + 127));
        }
    }
    const double nearest = text::roundHalfEven(static_cast<double>(count) / ratio);
    const std::size_t nearestIndex =
        nearest <= 0 ? 0 : std::min(static_cast<std::size_t>(nearest), last);
    target[count] = from[nearestIndex];
}

std::vector<std::uint8_t> resamplePitch(std::span<const std::uint8_t> source, int pitch) {
    std::vector<std::uint8_t> out;
    resamplePitchInto(source, pitch, out);
    return out;
}

Result<files::StagedFile> stagePitchFile(const PitchSource& source, int pitch,
                                         const std::filesystem::path& pitchFolder,
                                         std::vector<std::uint8_t>& buffer) {
    resamplePitchInto(source.Samples, pitch, buffer);
    std::vector<std::uint8_t> header = source.Header.Bytes;
    setWavSizes(header, static_cast<std::uint32_t>(buffer.size()));
    return files::stageFile(pitchFilePath(pitchFolder, pitch), [&](files::ByteSink& sink) {
        if (Status appended = sink.append(header); !appended) return appended;
        return sink.append(buffer);
    });
}

Status commitPitchTable(std::span<files::StagedFile> staged) {
    std::size_t committed = 0;
    Status done = files::commitFiles(staged, &committed);
    if (!done && committed > 0) {
        return Error{done.error().message +
                     "\n音程表の一部だけが新しくなりました。もう一度作り直してください。"};
    }
    return done;
}

Status buildPitchTable(const std::filesystem::path& sourcePath,
                       const std::filesystem::path& pitchFolder) {
    // Everything is read before the first write: the source may be one of the pitch files.
    Result<PitchSource> source = readPitchSource(sourcePath);
    if (!source) return source.error();
    if (Status folder = files::ensureFolder(pitchFolder); !folder) return folder;

    // One buffer holds the longest pitch, x12, from the start: growing it as the pitches
    // lengthen would copy what it holds each time.
    std::vector<std::uint8_t> resampled;
    resampled.reserve(2 * source->Samples.size());
    std::vector<files::StagedFile> staged;
    staged.reserve(kHighestPitch - kLowestPitch + 1);
    for (int pitch = kLowestPitch; pitch <= kHighestPitch; ++pitch) {
        Result<files::StagedFile> file = stagePitchFile(*source, pitch, pitchFolder, resampled);
        // Returning drops the files staged so far: the old table stays whole.
        if (!file) return file.error();
        staged.push_back(std::move(file).value());
    }
    return commitPitchTable(staged);
}

}  // namespace ksynth
