#include "PitchTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "Step.h"
#include "platform/FileSystem.h"
#include "text/NumberText.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translated;

// text::roundHalfEven for 0 <= value < 2^51, inline for the resampling loop: a sum near
// 1.5 * 2^52 has no fraction bits, so adding and taking away the shifter rounds like
// nearbyint in the round-to-nearest-even mode the program always runs in. Without fast-math
// the compiler keeps both operations.
double roundHalfEvenSmall(double value) {
    constexpr double shifter = 6755399441055744.0;  // 1.5 * 2^52
    return (value + shifter) - shifter;
}

// The threads that stage a table of a source of `samples` samples: two a core, since a thread
// waiting for its file to reach the disk leaves its core to the other; but no more than the
// buffers of kThreadBuffers allow, each of them twice the source.
unsigned pitchTableThreads(std::size_t samples) {
    constexpr std::size_t kThreadBuffers = 256u << 20;  // bytes
    const std::size_t byMemory = std::max<std::size_t>(1, kThreadBuffers / (2 * samples + 1));
    const std::size_t byCores = 2 * std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min(byCores, byMemory));
}

Error tableInUse(const std::filesystem::path& pitchFolder) {
    return Error{translated("Cannot make the pitch table.") + "\n" +
                 files::displayPath(pitchFolder) + "\n" +
                 translated("Another ksynth is making a pitch table in this folder. Try again "
                            "when it has finished.")};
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
    // Opened once: the header, the length and the samples all come from the same file.
    // Anything but a regular file is refused here, with the reader's message.
    Result<files::InputFile> file = files::InputFile::open(sourcePath);
    if (!file) {
        if (files::exists(sourcePath)) return file.error();
        return Error{translated("The WAV file to make the pitch table from does not exist.") +
                     "\n" + shownPath};
    }
    Result<WavHeader> header = readWavHeader(*file);
    if (!header) return header.error();
    if (Result<std::uint32_t> rate = readWavSampleRate(sourcePath, *header); !rate) {
        return rate.error();
    }
    if (header->DataLength == 0) {
        return Error{translated("The WAV file to make the pitch table from holds no sound.") +
                     "\n" + shownPath};
    }
    // A length the file cannot hold is broken, whether or not it is also beyond the limit.
    if (!dataLengthFits(*header, file->length())) return brokenDataLength(sourcePath);
    if (header->DataLength > kMaxPitchSourceSamples) {
        return Error{translated("The WAV file to make the pitch table from is too long. A table "
                                "can be made from a sound of up to 16 MiB.") +
                     "\n" + shownPath};
    }
    Result<std::vector<std::uint8_t>> samples = readWavSamples(*file, *header);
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

    // The samples are made a block at a time in three loops: positions and fractions, then the
    // two neighbouring source samples of each position, then the interpolation. The first and
    // the last do the arithmetic and run over whole blocks, past the end of the last one too:
    // a fixed count is what lets the compiler turn them into vector instructions at every
    // optimisation level. Only the middle one, which reads the source by index, stays scalar.
    // Counts stay below 2^31 at the source limit, block included.
    constexpr std::size_t kBlock = 256;
    std::int32_t index[kBlock];
    double fraction[kBlock];
    std::int32_t lower[kBlock] = {};
    std::int32_t upper[kBlock] = {};
    std::uint8_t made[kBlock];
    for (std::size_t start = 0; start < count; start += kBlock) {
        const std::size_t size = std::min(kBlock, count - start);
        const auto first = static_cast<double>(start);
        for (std::size_t b = 0; b < kBlock; ++b) {
            const double x = (first + static_cast<double>(static_cast<std::int32_t>(b))) / ratio;
            // x >= 0, so truncation is the floor
            const auto below = static_cast<std::int32_t>(x);
            index[b] = below;
            fraction[b] = static_cast<float>(x - static_cast<double>(below));
        }
        for (std::size_t b = 0; b < size; ++b) {
            // i < U * ratio keeps the index below U; the bound only guards the reads
            const std::int32_t below = std::min(index[b], lastPair);
            lower[b] = from[below];
            upper[b] = from[below + 1];
        }
        for (std::size_t b = 0; b < kBlock; ++b) {
            const double part = fraction[b];
            const double low = lower[b] - 127.0;
            const double high = upper[b] - 127.0;
            made[b] = static_cast<std::uint8_t>(static_cast<std::int32_t>(
                roundHalfEvenSmall(low * (1 - part) + high * part + 127)));
        }
        std::copy_n(made, size, target + start);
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
        return Error{done.error().message + "\n" +
                     translated("Only part of the pitch table was renewed. Make it again.")};
    }
    return done;
}

Result<std::vector<files::StagedFile>> stagePitchTable(const PitchSource& source,
                                                       const std::filesystem::path& pitchFolder,
                                                       unsigned threads) {
    constexpr int kPitchCount = kHighestPitch - kLowestPitch + 1;
    // Slot v - kLowestPitch holds pitch v's outcome; each slot is written by one thread only.
    std::vector<std::optional<Result<files::StagedFile>>> outcomes(kPitchCount);
    std::atomic<int> taken{0};
    auto stageUntilAllTaken = [&] {
        // One buffer per thread, sized for the longest pitch, x12, from the start: growing it
        // as the pitches change would copy what it holds.
        std::vector<std::uint8_t> buffer;
        try {
            buffer.reserve(2 * source.Samples.size());
        } catch (const std::bad_alloc&) {
            // It grows as the pitches need it, or fails below.
        }
        // The longest pitches first, so that the threads end close together.
        for (int next = taken++; next < kPitchCount; next = taken++) {
            const int pitch = kHighestPitch - next;
            auto& outcome = outcomes[static_cast<std::size_t>(pitch - kLowestPitch)];
            try {
                outcome = stagePitchFile(source, pitch, pitchFolder, buffer);
            } catch (const std::bad_alloc&) {
                // Fails this pitch as a failed write would; the build goes on to report it.
                outcome = Error{translated("Not enough memory. The pitch table was not made.")};
            }
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < std::min(threads, static_cast<unsigned>(kPitchCount)); ++i) {
        try {
            helpers.emplace_back(stageUntilAllTaken);
        } catch (const std::system_error&) {
            break;  // the threads there are share the pitches
        }
    }
    stageUntilAllTaken();
    for (std::thread& helper : helpers) helper.join();

    std::vector<files::StagedFile> staged;
    staged.reserve(kPitchCount);
    for (std::optional<Result<files::StagedFile>>& outcome : outcomes) {
        // Returning drops the files staged so far and those after: the old table stays whole.
        if (!*outcome) return outcome->error();
        staged.push_back(std::move(*outcome).value());
    }
    return staged;
}

Status buildPitchTable(const std::filesystem::path& sourcePath,
                       const std::filesystem::path& pitchFolder,
                       const std::function<void()>& waiting) {
    // Everything is read before the first write: the source may be one of the pitch files.
    Result<PitchSource> source = readPitchSource(sourcePath);
    if (!source) return source.error();
    if (Status folder = files::ensureFolder(pitchFolder); !folder) return folder;
    // Where nothing may be written no build can write either, and the first file staged says why.
    std::optional<files::FolderLock> lock;
    if (files::mayWriteIn(pitchFolder)) {
        Result<std::optional<files::FolderLock>> taken =
            files::lockFolder(pitchFolder, kPitchTableLockName, waiting);
        if (!taken) return taken.error();
        if (!taken->has_value()) return tableInUse(pitchFolder);
        lock = std::move(taken).value();
    }
    Result<std::vector<files::StagedFile>> staged =
        stagePitchTable(*source, pitchFolder, pitchTableThreads(source->Samples.size()));
    if (!staged) return staged.error();
    return commitPitchTable(staged.value());
}

}  // namespace ksynth
