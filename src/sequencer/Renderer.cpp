#include "Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "PitchTable.h"
#include "platform/FileSystem.h"
#include "text/NumberText.h"
#include "text/Translation.h"
#include "wav/WavFile.h"

namespace ksynth {
namespace {

using text::translated;

constexpr double kLargestCount = std::numeric_limits<std::int32_t>::max();
constexpr std::uint8_t kSilence = 128;
constexpr std::size_t kChunkSize = 64 * 1024;  // bytes read and written at a time
constexpr std::uint64_t kLargestSizeField = std::numeric_limits<std::uint32_t>::max();

static_assert(kChunkSize >= kHeaderSearchSize + 8, "a header fits in one chunk");

// A planned total is at most the largest signed 32-bit integer and a header ends within the
// first kHeaderSearchSize + 8 bytes, so a planned render's RIFF size (H - 8 + N) always fits.
static_assert(std::uint64_t{std::numeric_limits<std::int32_t>::max()} + kHeaderSearchSize <=
              kLargestSizeField);

Error tooLong() {
    return Error{
        translated("The whole sequence is too long. Raise the tempo or shorten the "
                   "lengths.")};
}

Error missingPitchFile(const std::filesystem::path& path) {
    return Error{translated("A file of the pitch table is missing. Make the pitch table first.") +
                 "\n" + files::displayPath(path)};
}

using OpenFiles = std::vector<std::pair<std::filesystem::path, files::InputFile>>;

// The file of `files` opened by `path`; nothing when there is none.
const files::InputFile* findOpenFile(const OpenFiles& files, const std::filesystem::path& path) {
    for (const auto& [opened, file] : files) {
        if (opened == path) return &file;
    }
    return nullptr;
}

// The pitch file at `path`, open for reading; a missing one is named as such.
Result<files::InputFile> openPitchFile(const std::filesystem::path& path) {
    Result<files::InputFile> file = files::InputFile::open(path);
    if (!file && !files::exists(path)) return missingPitchFile(path);
    return file;
}

// Gathers a render in one buffer of kChunkSize bytes that is appended to the sink whenever it
// is full: samples are read straight into place, and the sink sees few, large appends.
class ChunkWriter {
public:
    explicit ChunkWriter(files::ByteSink& sink)
        : m_sink(sink), m_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize)) {}

    // The free part of the buffer; never empty.
    std::span<std::uint8_t> space() { return {m_buffer.get() + m_used, kChunkSize - m_used}; }

    // Takes the first `size` bytes of space() as written; appends the buffer once it is full.
    Status commit(std::size_t size) {
        m_used += size;
        return m_used == kChunkSize ? flush() : success();
    }

    // Appends what the buffer holds.
    Status flush() {
        if (m_used == 0) return success();
        Status appended = m_sink.append({m_buffer.get(), m_used});
        m_used = 0;
        return appended;
    }

private:
    files::ByteSink& m_sink;
    std::unique_ptr<std::uint8_t[]> m_buffer;  // kChunkSize bytes
    std::size_t m_used = 0;
};

// The samples of one pitch file as the steps of a render read them. A file whose steps read
// at most kChunkSize samples each is read once, by its first step, and its later steps copy
// from memory: the initial pattern reads each of its files once instead of once a step. Longer
// steps read from the file each time, so memory stays bounded.
class PitchSamples {
public:
    // `need`: the most samples a step reads; the samples start at `headerLength`.
    PitchSamples(const files::InputFile& file, std::uint64_t headerLength, std::uint64_t need)
        : m_file(file), m_headerLength(headerLength), m_need(need) {}

    // Samples `offset` on into `piece`; how many there are, fewer than its size only where the
    // file ends.
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> piece) {
        if (m_need > kChunkSize) return m_file.readAt(m_headerLength + offset, piece);
        if (!m_read) {
            m_samples.resize(static_cast<std::size_t>(m_need));
            Result<std::size_t> got = m_file.readAt(m_headerLength, m_samples);
            if (!got) return got.error();
            m_samples.resize(*got);
            m_read = true;
        }
        if (offset >= m_samples.size()) return std::size_t{0};
        const std::size_t size =
            std::min(piece.size(), m_samples.size() - static_cast<std::size_t>(offset));
        std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(offset), size, piece.begin());
        return size;
    }

private:
    const files::InputFile& m_file;
    std::uint64_t m_headerLength;
    std::uint64_t m_need;
    bool m_read = false;
    std::vector<std::uint8_t> m_samples;  // the first m_need samples, fewer where the file ends
};

// The readers of a render's pitch files, one for each distinct file, made as the steps reach
// them. Steps of one pitch share a reader and an open file: the plan's, or one opened here.
class PitchReaders {
public:
    explicit PitchReaders(const RenderPlan& plan) : m_plan(plan) {
        // At most one entry a step: references to the entries stay valid.
        m_opened.reserve(kStepCount);
        m_readers.reserve(kStepCount);
    }

    // The reader of step `i`'s pitch file. A file that cannot be opened fails here, after the
    // header: the caller's atomic write then keeps the old file.
    Result<PitchSamples*> forStep(std::size_t i) {
        const std::filesystem::path& path = m_plan.PitchFiles[i];
        for (auto& [readerPath, reader] : m_readers) {
            if (readerPath == path) return &reader;
        }
        const files::InputFile* file = findOpenFile(m_plan.OpenFiles, path);
        if (!file) {
            Result<files::InputFile> opened = openPitchFile(path);
            if (!opened) return opened.error();
            m_opened.emplace_back(path, std::move(opened).value());
            file = &m_opened.back().second;
        }
        std::uint64_t need = 0;  // the most samples a step reads from this file
        for (std::size_t j = i; j < m_plan.Counts.size(); ++j) {
            if (m_plan.Counts[j] > 0 && m_plan.PitchFiles[j] == path) {
                need = std::max(need, static_cast<std::uint64_t>(m_plan.Counts[j]));
            }
        }
        // Every pitch file shares x0.dat's header length: its samples start at H.
        m_readers.emplace_back(path, PitchSamples(*file, m_plan.HeaderBytes.size(), need));
        return &m_readers.back().second;
    }

private:
    const RenderPlan& m_plan;
    OpenFiles m_opened;
    std::vector<std::pair<std::filesystem::path, PitchSamples>> m_readers;
};

// Appends `count` samples of a step to `writer`: the pitch file's samples while they last, then
// silence.
Status writeStep(ChunkWriter& writer, PitchSamples& reader, std::uint64_t count) {
    bool fileEnded = false;
    for (std::uint64_t done = 0; done < count;) {
        const std::span<std::uint8_t> space = writer.space();
        const std::span<std::uint8_t> piece = space.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(space.size(), count - done)));
        std::size_t read = 0;
        if (!fileEnded) {
            Result<std::size_t> got = reader.readAt(done, piece);
            if (!got) return got.error();
            read = *got;
            fileEnded = read < piece.size();
        }
        std::fill(piece.begin() + static_cast<std::ptrdiff_t>(read), piece.end(), kSilence);
        if (Status taken = writer.commit(piece.size()); !taken) return taken;
        done += piece.size();
    }
    return success();
}

// Collects a render in memory.
class BufferSink final : public files::ByteSink {
public:
    explicit BufferSink(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    Status append(std::span<const std::uint8_t> bytes) override {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return success();
    }

private:
    std::vector<std::uint8_t>& m_bytes;
};

}  // namespace

Result<double> readTempo(std::string_view tempoText) {
    const double tempo = text::leadingNumber(tempoText);
    if (std::isinf(tempo)) return Error{translated("The number in Tempo is too large.")};
    if (!(tempo > 0)) return Error{translated("Enter a tempo above 0.")};
    return tempo;
}

Result<StepCounts> stepSampleCounts(const Pattern& pattern, double tempo, std::uint32_t rate) {
    StepCounts counts{};
    std::int64_t total = 0;
    bool sounding = false;  // a switched-on step has a length above 0
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const Step& step = pattern[i];
        if (!switchedOn(step)) continue;
        const double length = text::leadingNumber(step.length);
        // The user counts the steps from 1.
        const std::size_t stepNumber = i + 1;
        if (length < 0) return Error{translated("The length of step %1 is negative.", stepNumber)};
        sounding = sounding || length > 0;
        const double count =
            std::floor(length * static_cast<double>(rate) * 7.5 / tempo) * step.enabled;
        if (count > kLargestCount) return Error{translated("Step %1 is too long.", stepNumber)};
        if (!(count >= 0)) {
            return Error{translated("The length of step %1 is not valid.", stepNumber)};
        }
        counts[i] = static_cast<std::int32_t>(count);
        total += counts[i];
        if (total > std::numeric_limits<std::int32_t>::max()) return tooLong();
    }
    // Steps that should sound but all round down to nothing would make a file without a
    // sample, reported as made.
    if (sounding && total == 0) {
        return Error{
            translated("Every step would be shorter than 1 sample. Lower the tempo or "
                       "lengthen the steps.")};
    }
    return counts;
}

Result<RenderPlan> planRender(const Pattern& pattern, std::string_view tempoText,
                              const std::filesystem::path& pitchFolder) {
    Result<double> tempo = readTempo(tempoText);
    if (!tempo) return tempo.error();

    const std::filesystem::path reference = pitchFilePath(pitchFolder, 0);
    Result<files::InputFile> referenceFile = openPitchFile(reference);
    if (!referenceFile) return referenceFile.error();
    Result<WavHeader> header = readWavHeader(*referenceFile);
    if (!header) return header.error();
    Result<std::uint32_t> rate = readWavSampleRate(reference, *header);
    if (!rate) return rate.error();

    Result<StepCounts> counts = stepSampleCounts(pattern, *tempo, *rate);
    if (!counts) return counts.error();
    RenderPlan plan;
    plan.HeaderBytes = std::move(header).value().Bytes;
    plan.SampleRate = *rate;
    plan.Counts = *counts;
    plan.OpenFiles.emplace_back(reference, std::move(referenceFile).value());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (plan.Counts[i] == 0) continue;
        plan.Total += plan.Counts[i];
        const std::filesystem::path path = pitchFilePath(pitchFolder, pattern[i].pitch);
        // Opened now, so that a missing file is refused before anything is asked or written.
        if (!findOpenFile(plan.OpenFiles, path)) {
            Result<files::InputFile> file = openPitchFile(path);
            if (!file) return file.error();
            plan.OpenFiles.emplace_back(path, std::move(file).value());
        }
        plan.PitchFiles[i] = path;
    }
    return plan;
}

Status writeRender(const RenderPlan& plan, files::ByteSink& sink) {
    std::uint64_t total = 0;
    for (std::int32_t count : plan.Counts) total += static_cast<std::uint64_t>(std::max(count, 0));
    const std::size_t headerLength = plan.HeaderBytes.size();
    if (headerLength < 8) return Error{translated("Cannot read the header of the WAV file.")};
    if (headerLength - 8 + total > kLargestSizeField) return tooLong();

    ChunkWriter writer(sink);
    const std::span<std::uint8_t> header = writer.space().first(headerLength);
    std::copy(plan.HeaderBytes.begin(), plan.HeaderBytes.end(), header.begin());
    setWavSizes(header, static_cast<std::uint32_t>(total));
    if (Status taken = writer.commit(headerLength); !taken) return taken;

    PitchReaders readers(plan);
    for (std::size_t i = 0; i < plan.Counts.size(); ++i) {
        if (plan.Counts[i] <= 0) continue;
        Result<PitchSamples*> reader = readers.forStep(i);
        if (!reader) return reader.error();
        if (Status written =
                writeStep(writer, **reader, static_cast<std::uint64_t>(plan.Counts[i]));
            !written) {
            return written;
        }
    }
    return writer.flush();
}

Status renderToFile(const RenderPlan& plan, const std::filesystem::path& output) {
    return files::writeFileAtomically(
        output, [&plan](files::ByteSink& sink) { return writeRender(plan, sink); });
}

Result<std::vector<std::uint8_t>> renderPattern(const Pattern& pattern, std::string_view tempoText,
                                                const std::filesystem::path& pitchFolder) {
    Result<RenderPlan> plan = planRender(pattern, tempoText, pitchFolder);
    if (!plan) return plan.error();
    std::vector<std::uint8_t> out;
    try {
        out.reserve(plan->HeaderBytes.size() + static_cast<std::size_t>(plan->Total));
    } catch (const std::bad_alloc&) {
        return Error{translated("Not enough memory. Shorten the sequence.")};
    }
    BufferSink sink(out);
    if (Status written = writeRender(*plan, sink); !written) return written.error();
    return out;
}

Status checkOutputName(std::string_view name) {
    if (name.empty()) return Error{translated("Enter a file name.")};
    if (name == "." || name == "..") {
        return Error{translated("This file name cannot be used.") + "\n" + std::string(name)};
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool control = byte < 0x20 || byte == 0x7F;
        const bool reserved = c == '/' || c == '\\' || c == '*' || c == '?' || c == '[' || c == ']';
        if (control || reserved) {
            return Error{translated("A file name cannot hold / \\ * ? [ ] or control characters.")};
        }
    }
    return success();
}

Status checkOutputTarget(const std::filesystem::path& output) {
    std::error_code error;
    if (std::filesystem::is_directory(output, error)) {
        return Error{translated("Cannot save, as a folder of the same name exists. Change the "
                                "name in Make as.") +
                     "\n" + output.string()};
    }
    return success();
}

}  // namespace ksynth
