// Speed of building the pitch table and of rendering a pattern, each beside its floor: the
// same bytes read and written plainly, flushed to disk the way files::writeFileAtomically does.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/FileSystem.h"
#include "sequencer/PitchTable.h"
#include "sequencer/Renderer.h"
#include "synth/ToneEngine.h"
#include "synth/WavFile.h"

namespace {

namespace fs = std::filesystem;

fs::path benchFolder() {
    auto folder = fs::temp_directory_path() / "ksynth-bench" / "sequencer";
    fs::create_directories(folder);
    return folder;
}

// The longest tone the synthesizer makes (308 701 samples at 44 100/s), as its tone file.
const fs::path& longestToneFile() {
    static const fs::path path = [] {
        ksynth::ToneParameters p;
        p.SampleRate = 44100;
        p.Attack = 1000;
        p.Hold = 4000;
        p.Release = 2000;
        ksynth::HeaderTemplate header{'R', 'I', 'F', 'F', 0,   0,   0,   0, 'W', 'A', 'V',
                                      'E', 'f', 'm', 't', ' ', 16,  0,   0, 0,   1,   0,
                                      1,   0,   0,   0,   0,   0,   0,   0, 0,   0,   1,
                                      0,   8,   0,   'd', 'a', 't', 'a', 0, 0,   0,   0};
        auto file = benchFolder() / "Kosc.wav";
        auto status = ksynth::WriteToneFile(header, ksynth::SynthesizeTone(p), p.SampleRate, file);
        if (!status) std::fprintf(stderr, "%s\n", status.error().message.c_str());
        return file;
    }();
    return path;
}

fs::path pitchFolder() {
    return benchFolder() / "tonetmp";
}

// Writes `bytes` to `path` plainly: create or truncate, write, fsync, close.
bool writePlainly(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

void BuildPitchTableOfTheLongestTone(benchmark::State& state) {
    const fs::path& source = longestToneFile();
    for (auto _ : state) {
        auto status = ksynth::BuildPitchTable(source, pitchFolder());
        if (!status) state.SkipWithError(status.error().message.c_str());
    }
    std::int64_t bytes = 0;
    for (int v = ksynth::kLowestPitch; v <= ksynth::kHighestPitch; ++v) {
        bytes += static_cast<std::int64_t>(fs::file_size(ksynth::pitchFilePath(pitchFolder(), v)));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BuildPitchTableOfTheLongestTone)->Unit(benchmark::kMillisecond);

// The floor: 25 files of the table's sizes, written plainly from bytes made beforehand.
void PitchTableWriteFloor(benchmark::State& state) {
    const fs::path& source = longestToneFile();
    const auto sourceLength = fs::file_size(source);
    const auto last = static_cast<double>(sourceLength - 44 - 1);
    std::vector<std::vector<std::uint8_t>> files;
    for (int v = ksynth::kLowestPitch; v <= ksynth::kHighestPitch; ++v) {
        const auto count = static_cast<std::size_t>(last * ksynth::pitchRatio(v));
        files.emplace_back(44 + count + 1, static_cast<std::uint8_t>(v + 128));
    }
    const fs::path folder = benchFolder() / "plain";
    fs::create_directories(folder);
    std::int64_t bytes = 0;
    for (const auto& file : files) bytes += static_cast<std::int64_t>(file.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!writePlainly(folder / ("p" + std::to_string(i)), files[i])) {
                state.SkipWithError("plain write failed");
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(PitchTableWriteFloor)->Unit(benchmark::kMillisecond);

// 15 steps of length 16 at tempo 30: 176 400 samples each at 44 100/s, 2 646 000 in all.
ksynth::Pattern longestPattern() {
    const std::int16_t pitches[] = {0, -2, -3, -2, 0, 5, 0, -2, -3, -2, 0, -2, 2, 12, -12};
    ksynth::Pattern pattern;
    for (int i = 0; i < ksynth::kStepCount; ++i) pattern[i] = ksynth::Step{pitches[i], "16", 1};
    return pattern;
}

void RenderFifteenLongSteps(benchmark::State& state) {
    if (auto built = ksynth::BuildPitchTable(longestToneFile(), pitchFolder()); !built) {
        state.SkipWithError(built.error().message.c_str());
        return;
    }
    const auto pattern = longestPattern();
    const fs::path output = benchFolder() / "Mkfile" / "render.wav";
    fs::create_directories(output.parent_path());
    std::size_t size = 0;
    for (auto _ : state) {
        auto rendered = ksynth::renderPattern(pattern, "30", pitchFolder());
        if (!rendered) {
            state.SkipWithError(rendered.error().message.c_str());
            break;
        }
        size = rendered->size();
        auto written = ksynth::files::writeFileAtomically(output, {*rendered});
        if (!written) state.SkipWithError(written.error().message.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(RenderFifteenLongSteps)->Unit(benchmark::kMillisecond);

// The floor: the same sample bytes read plainly from the same pitch files into one buffer,
// and a file of the rendered size written plainly.
void RenderFloor(benchmark::State& state) {
    if (auto built = ksynth::BuildPitchTable(longestToneFile(), pitchFolder()); !built) {
        state.SkipWithError(built.error().message.c_str());
        return;
    }
    const auto pattern = longestPattern();
    const std::size_t stepCount = 176400;
    const std::size_t total = 44 + ksynth::kStepCount * stepCount;
    const fs::path output = benchFolder() / "plain-render.wav";
    for (auto _ : state) {
        std::vector<std::uint8_t> buffer(total, 128);
        std::size_t at = 44;
        for (const ksynth::Step& step : pattern) {
            int fd = ::open(ksynth::pitchFilePath(pitchFolder(), step.pitch).c_str(), O_RDONLY);
            ssize_t got = ::pread(fd, buffer.data() + at, stepCount, 44);
            benchmark::DoNotOptimize(got);
            ::close(fd);
            at += stepCount;
        }
        if (!writePlainly(output, buffer)) state.SkipWithError("plain write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(RenderFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
