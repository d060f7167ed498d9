// Speed of building the pitch table, of a whole Make with the sequencer window open and of
// rendering a pattern, each beside its floor: the same bytes written plainly, flushed to disk
// the way files::writeFileAtomically does. And the memory a render takes: the rise of peak
// resident memory while about 1 GB is rendered.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Floors.h"
#include "platform/FileSystem.h"
#include "sequencer/PitchTable.h"
#include "sequencer/Renderer.h"
#include "synth/ToneEngine.h"
#include "wav/WavFile.h"

namespace {

namespace fs = std::filesystem;

fs::path benchFolder() {
    return bench::scratchFolder("sequencer");
}

// The header template as shipped in whead.dat, rate and sizes aside.
ksynth::HeaderTemplate headerTemplate() {
    return {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
            ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0,   0,   0,   0,   0,   0,
            0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
}

// Writes the tone `p` makes as a tone file at `file`.
void writeTone(const ksynth::ToneParameters& p, const fs::path& file) {
    ksynth::HeaderTemplate header = headerTemplate();
    auto status = ksynth::writeToneFile(header, ksynth::synthesizeTone(p), p.SampleRate, file);
    if (!status) std::fprintf(stderr, "%s\n", status.error().message.c_str());
}

// The longest tone the synthesizer makes: 308 701 samples at 44 100/s.
ksynth::ToneParameters longestTone() {
    ksynth::ToneParameters p;
    p.SampleRate = 44100;
    p.Attack = 1000;
    p.Hold = 4000;
    p.Release = 2000;
    return p;
}

// The longest tone as its tone file.
const fs::path& longestToneFile() {
    static const fs::path path = [] {
        auto file = benchFolder() / "Kosc.wav";
        writeTone(longestTone(), file);
        return file;
    }();
    return path;
}

fs::path pitchFolder() {
    return benchFolder() / "tonetmp";
}

// The bytes of the 25 pitch files in `folder`, x-12.dat first.
std::vector<std::vector<std::uint8_t>> pitchFileBytes(const fs::path& folder) {
    std::vector<std::vector<std::uint8_t>> files;
    for (int v = ksynth::kLowestPitch; v <= ksynth::kHighestPitch; ++v) {
        std::ifstream in(ksynth::pitchFilePath(folder, v), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The floor of a pitch table: its 25 files, made beforehand, each replaced plainly in turn.
bool replaceTablePlainly(const fs::path& folder,
                         const std::vector<std::vector<std::uint8_t>>& files) {
    bool ok = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ok = bench::replacePlainly(folder / ("p" + std::to_string(i)), files[i]) && ok;
    }
    return ok;
}

// Sets the counters of a piece of work beside its floor: each one's wall time per iteration,
// and the work's wall and CPU times over the floor's.
void reportAgainstFloor(benchmark::State& state, const bench::Tally& work,
                        const bench::Tally& floor) {
    const double iterations = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["work_ms"] = work.wall * 1e3 / iterations;
    state.counters["floor_ms"] = floor.wall * 1e3 / iterations;
    state.counters["x_floor"] = work.wall / floor.wall;
    state.counters["cpu_x_floor"] = work.cpu / floor.cpu;
}

// The rebuild a Make with the sequencer window open ends with: the longest tone's pitch table,
// on every core. Each iteration also replaces the same 25 files, made beforehand, plainly and
// one after the other, flushed and renamed as the build does: the floor. Taking turns keeps a
// busy disk from favouring either. x_floor is the build's wall time over the floor's, goal 1.5;
// cpu_x_floor the same for the CPU time of all threads.
void rebuildThePitchTableOfTheLongestTone(benchmark::State& state) {
    const fs::path& source = longestToneFile();
    if (auto built = ksynth::buildPitchTable(source, pitchFolder()); !built) {
        state.SkipWithError(built.error().message.c_str());
        return;
    }
    const auto files = pitchFileBytes(pitchFolder());
    const fs::path plain = benchFolder() / "plain-table";
    fs::create_directories(plain);
    bench::Tally build, floor;
    for (auto _ : state) {
        const bench::Stopwatch building;
        const ksynth::Status built = ksynth::buildPitchTable(source, pitchFolder());
        const double seconds = build.add(building);
        const bench::Stopwatch writing;
        const bool written = replaceTablePlainly(plain, files);
        floor.add(writing);
        if (!built || !written) {
            state.SkipWithError(built ? "plain write failed" : built.error().message.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::int64_t bytes = 0;
    for (const auto& file : files) bytes += static_cast<std::int64_t>(file.size());
    state.SetBytesProcessed(state.iterations() * bytes);
    reportAgainstFloor(state, build, floor);
}
BENCHMARK(rebuildThePitchTableOfTheLongestTone)->UseManualTime()->Unit(benchmark::kMillisecond);

// A whole Make of the longest tone with the sequencer window open, without sound: the tone
// made, its tone file written, and the pitch table rebuilt from it. Each iteration also does
// the floors of the three in turn: the libm calls the tone needs, and the tone file and the 25
// pitch files, made beforehand, replaced plainly. x_floor is the Make's wall time over the sum
// of the floors', goal 1.5; cpu_x_floor the same for the CPU time of all threads.
void makeTheLongestToneWithTheSequencerOpen(benchmark::State& state) {
    const ksynth::ToneParameters parameters = longestTone();
    const fs::path toneFile = benchFolder() / "make" / "WavData" / "Kosc.wav";
    const fs::path table = benchFolder() / "make" / "tonetmp";
    ksynth::HeaderTemplate header = headerTemplate();
    const auto samples = ksynth::synthesizeTone(parameters);
    if (auto written = ksynth::writeToneFile(header, samples, parameters.SampleRate, toneFile);
        !written) {
        state.SkipWithError(written.error().message.c_str());
        return;
    }
    if (auto built = ksynth::buildPitchTable(toneFile, table); !built) {
        state.SkipWithError(built.error().message.c_str());
        return;
    }
    std::vector<std::uint8_t> toneBytes(header.begin(), header.end());
    toneBytes.insert(toneBytes.end(), samples.begin(), samples.end());
    const auto files = pitchFileBytes(table);
    const fs::path plain = benchFolder() / "plain-make";
    fs::create_directories(plain);
    bench::Tally make, floor;
    for (auto _ : state) {
        const bench::Stopwatch making;
        const auto tone = ksynth::synthesizeTone(parameters);
        ksynth::Status done = ksynth::writeToneFile(header, tone, parameters.SampleRate, toneFile);
        if (done) done = ksynth::buildPitchTable(toneFile, table);
        const double seconds = make.add(making);
        const bench::Stopwatch flooring;
        benchmark::DoNotOptimize(
            bench::libmCallsOfATone(static_cast<int>(samples.size()), parameters.Harmonics));
        const bool written = bench::replacePlainly(plain / "tone.wav", toneBytes) &&
                             replaceTablePlainly(plain, files);
        floor.add(flooring);
        if (!done || !written) {
            state.SkipWithError(done ? "plain write failed" : done.error().message.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    reportAgainstFloor(state, make, floor);
}
BENCHMARK(makeTheLongestToneWithTheSequencerOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

// 15 steps of length 16 at tempo 30: 176 400 samples each at 44 100/s, 2 646 000 in all.
ksynth::Pattern longestPattern() {
    const std::int16_t pitches[] = {0, -2, -3, -2, 0, 5, 0, -2, -3, -2, 0, -2, 2, 12, -12};
    ksynth::Pattern pattern;
    for (int i = 0; i < ksynth::kStepCount; ++i) pattern[i] = ksynth::Step{pitches[i], "16", 1};
    return pattern;
}

// Plans `pattern` at `tempo` over `folder` and renders it to `output`, as Make does.
bool renderAsMakeDoes(benchmark::State& state, const ksynth::Pattern& pattern, const char* tempo,
                      const fs::path& folder, const fs::path& output) {
    auto plan = ksynth::planRender(pattern, tempo, folder);
    ksynth::Status written = plan ? ksynth::renderToFile(*plan, output) : plan.error();
    if (!written) state.SkipWithError(written.error().message.c_str());
    return written.ok();
}

void renderFifteenLongSteps(benchmark::State& state) {
    if (auto built = ksynth::buildPitchTable(longestToneFile(), pitchFolder()); !built) {
        state.SkipWithError(built.error().message.c_str());
        return;
    }
    const auto pattern = longestPattern();
    const fs::path output = benchFolder() / "Mkfile" / "render.wav";
    fs::create_directories(output.parent_path());
    for (auto _ : state) {
        if (!renderAsMakeDoes(state, pattern, "30", pitchFolder(), output)) break;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(output)));
}
BENCHMARK(renderFifteenLongSteps)->Unit(benchmark::kMillisecond);

// The floor: the same sample bytes read plainly from the same pitch files into one buffer,
// and a file of the rendered size written plainly.
void renderFloor(benchmark::State& state) {
    if (auto built = ksynth::buildPitchTable(longestToneFile(), pitchFolder()); !built) {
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
        if (!bench::writePlainly(output, buffer)) state.SkipWithError("plain write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(renderFloor)->Unit(benchmark::kMillisecond);

// Peak resident memory of this process so far, in kilobytes.
long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lowers the recorded peak to the memory resident now, so that a later peak belongs to what
// runs in between; false where the system cannot.
bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// 15 steps of length 16 at tempo 0.08 over the longest tone's table: 66 150 000 samples each,
// 992 250 000 in all, of which the first 308 701 to 617 402 of each step are read from its
// pitch file and the rest is silence. The counter is how far the render raised the peak
// resident memory; the goal is below 64 MB.
void renderAGigabyteInBoundedMemory(benchmark::State& state) {
    if (auto built = ksynth::buildPitchTable(longestToneFile(), pitchFolder()); !built) {
        state.SkipWithError(built.error().message.c_str());
        return;
    }
    const auto pattern = longestPattern();
    const fs::path output = benchFolder() / "Mkfile" / "gigabyte.wav";
    fs::create_directories(output.parent_path());
    if (!resetPeakResident()) {
        std::fprintf(stderr, "the peak cannot be reset: an earlier peak may hide the rise\n");
    }
    const long before = peakResidentKilobytes();
    for (auto _ : state) {
        if (!renderAsMakeDoes(state, pattern, "0.08", pitchFolder(), output)) break;
    }
    const long after = peakResidentKilobytes();
    std::error_code error;
    const auto size = fs::file_size(output, error);
    fs::remove(output, error);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["output_MB"] = static_cast<double>(size) / 1e6;
    state.counters["peak_rise_MB"] = static_cast<double>(after - before) * 1024 / 1e6;
}
// Once: the peak is reset just before it, so earlier benchmarks' memory does not count.
BENCHMARK(renderAGigabyteInBoundedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The start-values tone (22 050/s) and its pitch table, built once.
const fs::path& startValuesTable() {
    static const fs::path folder = [] {
        const fs::path source = benchFolder() / "start" / "Kosc.wav";
        writeTone(ksynth::ToneParameters{}, source);
        const fs::path table = benchFolder() / "start" / "tonetmp";
        auto built = ksynth::buildPitchTable(source, table);
        if (!built) std::fprintf(stderr, "%s\n", built.error().message.c_str());
        return table;
    }();
    return folder;
}

// The pattern a new sequence starts with.
ksynth::Pattern initialPattern() {
    const std::int16_t pitches[] = {0, -2, -3, -2, 0, 5, 0, -2, -3, -2, 0, -2, 2, 12, 7};
    const char* lengths[] = {"8", "8", "8",  "8",  "16", "16", "8", "8",
                             "8", "8", "16", "16", "16", "16", "16"};
    ksynth::Pattern pattern;
    for (int i = 0; i < ksynth::kStepCount; ++i) {
        pattern[i] = ksynth::Step{pitches[i], lengths[i], static_cast<std::int16_t>(i <= 10)};
    }
    return pattern;
}

// Reads the sample bytes each switched-on step of `pattern` takes from its pitch file in
// `folder` plainly, each distinct file opened once: the least a render must read. Gives the
// number of bytes read.
std::size_t readStepsPlainly(const ksynth::Pattern& pattern, const fs::path& folder,
                             std::vector<std::uint8_t>& buffer) {
    std::vector<int> pitches;
    for (const ksynth::Step& step : pattern) {
        if (ksynth::switchedOn(step) &&
            std::find(pitches.begin(), pitches.end(), step.pitch) == pitches.end()) {
            pitches.push_back(step.pitch);
        }
    }
    std::size_t read = 0;
    for (int pitch : pitches) {
        const int fd = ::open(ksynth::pitchFilePath(folder, pitch).c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), 44);
        ::close(fd);
        read += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    return read;
}

// A normal Make: the initial pattern at tempo 180 (102 944 bytes), planned and rendered.
// Each iteration also writes the same bytes, rendered beforehand, plainly into a temporary
// file that is flushed and renamed over the target: the floor. Taking turns keeps a busy disk
// from favouring either; the counter x_floor is the render's time over the floor's, goal 1.1.
// x_read_floor is the same over a floor that also reads what the steps take from their
// pitch files plainly first, as any render must.
void renderTheInitialPattern(benchmark::State& state) {
    const auto pattern = initialPattern();
    auto rendered = ksynth::renderPattern(pattern, "180", startValuesTable());
    if (!rendered) {
        state.SkipWithError(rendered.error().message.c_str());
        return;
    }
    const fs::path output = benchFolder() / "Mkfile" / "seq.wav";
    fs::create_directories(output.parent_path());
    const fs::path plain = benchFolder() / "plain-seq.wav";
    std::vector<std::uint8_t> buffer(14700);  // the longest step
    bench::Tally render, floor, reading;
    for (auto _ : state) {
        const bench::Stopwatch rendering;
        if (!renderAsMakeDoes(state, pattern, "180", startValuesTable(), output)) break;
        const double seconds = render.add(rendering);
        const bench::Stopwatch writing;
        const bool written = bench::replacePlainly(plain, *rendered);
        floor.add(writing);
        const bench::Stopwatch readingFirst;
        benchmark::DoNotOptimize(readStepsPlainly(pattern, startValuesTable(), buffer));
        const bool writtenAgain = bench::replacePlainly(plain, *rendered);
        reading.add(readingFirst);
        if (!written || !writtenAgain) {
            state.SkipWithError("plain write failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rendered->size()));
    const double iterations = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["floor_us"] = floor.wall * 1e6 / iterations;
    state.counters["x_floor"] = render.wall / floor.wall;
    state.counters["x_read_floor"] = render.wall / reading.wall;
}
BENCHMARK(renderTheInitialPattern)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
