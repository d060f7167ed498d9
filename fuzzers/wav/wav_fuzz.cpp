// The WAV readers: the header and sample readers (tone files, pitch sources), the header
// template, and the renderer's reading of x0.dat. The input is a whole file: the byte-level
// parsers take it from memory, the file readers from a scratch file that holds it.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "sequencer/PitchTable.h"
#include "sequencer/Renderer.h"
#include "wav/WavFile.h"

namespace {

using namespace ksynth;

// Counts what a render appends, keeping none of it.
class CountingSink final : public files::ByteSink {
public:
    Status append(std::span<const std::uint8_t> bytes) override {
        appended += bytes.size();
        return success();
    }
    std::size_t appended = 0;
};

// The header parser takes a prefix of the file, ends it with a size field after a tag at an even
// offset, and agrees with the file reader.
void checkHeader(std::span<const std::uint8_t> input, const std::filesystem::path& file) {
    const std::optional<WavHeader> parsed = parseWavHeader(input);
    const Result<WavHeader> read = readWavHeader(file);
    FUZZ_CHECK(parsed.has_value() == read.ok());
    if (!parsed) return;
    const std::vector<std::uint8_t>& bytes = parsed->Bytes;
    FUZZ_CHECK(bytes.size() >= 8 && bytes.size() <= kLongestHeader && bytes.size() % 2 == 0);
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), input.begin()));
    FUZZ_CHECK(parsed->DataLength == readLittleEndian32(bytes, bytes.size() - 4));
    FUZZ_CHECK(read->Bytes == bytes && read->DataLength == parsed->DataLength);

    Result<std::vector<std::uint8_t>> samples = readWavSamples(file, *read);
    FUZZ_CHECK(samples.ok() == dataLengthFits(*read, input.size()));
    if (!samples) return;
    FUZZ_CHECK(samples->size() == read->DataLength);
    const std::size_t present = std::min<std::size_t>(
        read->DataLength, input.size() - std::min(input.size(), bytes.size()));
    FUZZ_CHECK(std::equal(samples->begin(), samples->begin() + static_cast<std::ptrdiff_t>(present),
                          input.begin() + static_cast<std::ptrdiff_t>(bytes.size())));
    FUZZ_CHECK(std::all_of(samples->begin() + static_cast<std::ptrdiff_t>(present), samples->end(),
                           [](std::uint8_t sample) { return sample == 0; }));
}

// A pitch source holds its stated samples at a rate that is a sound.
void checkPitchSource(const std::filesystem::path& file) {
    Result<PitchSource> source = readPitchSource(file);
    if (!source) return;
    FUZZ_CHECK(!source->Samples.empty() && source->Samples.size() <= kMaxPitchSourceSamples);
    FUZZ_CHECK(source->Samples.size() == source->Header.DataLength);
    FUZZ_CHECK(readWavSampleRate(file, source->Header).ok());
}

// The template loader agrees with its parser, and a tone written from an accepted template
// reads back as written.
void checkTemplate(std::span<const std::uint8_t> input, const std::filesystem::path& file) {
    std::optional<HeaderTemplate> parsed = parseHeaderTemplate(input);
    FUZZ_CHECK(parsed.has_value() == loadHeaderTemplate(file).ok());
    if (!parsed) return;
    const std::array<std::uint8_t, 5> samples = {128, 0, 255, 1, 127};
    const std::filesystem::path tone = fuzz::scratchFolder() / "WavData" / "Kosc.wav";
    FUZZ_CHECK(writeToneFile(*parsed, samples, 22050, tone).ok());
    Result<WavHeader> header = readWavHeader(tone);
    FUZZ_CHECK(header && header->Bytes.size() == kCanonicalHeaderSize &&
               header->DataLength == samples.size());
    Result<std::vector<std::uint8_t>> read = readWavSamples(tone, *header);
    FUZZ_CHECK(read && std::equal(read->begin(), read->end(), samples.begin(), samples.end()));
    FUZZ_CHECK(*readWavSampleRate(tone, *header) == 22050);
}

// The renderer plans from x0.dat only at a rate that is a sound, and renders what it planned.
void checkRender(const std::filesystem::path& table) {
    Pattern pattern;
    for (Step& step : pattern) step = Step{0, "0", 0};
    pattern[0] = Step{0, "8", 1};
    pattern[1] = Step{0, "1", 2};
    Result<RenderPlan> plan = planRender(pattern, "180", table);
    if (!plan) return;
    FUZZ_CHECK(plan->SampleRate >= 1 && plan->SampleRate <= kMaxSampleRate);
    CountingSink sink;
    FUZZ_CHECK(writeRender(*plan, sink).ok());
    FUZZ_CHECK(sink.appended == plan->HeaderBytes.size() + static_cast<std::size_t>(plan->Total));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    static const std::filesystem::path table = [] {
        const std::filesystem::path folder = fuzz::scratchFolder() / "tonetmp";
        std::filesystem::create_directories(folder);
        return folder;
    }();
    const std::filesystem::path file = pitchFilePath(table, 0);
    fuzz::writeInput(file, input);

    checkHeader(input, file);
    checkPitchSource(file);
    checkTemplate(input, file);
    checkRender(table);
    return 0;
}
