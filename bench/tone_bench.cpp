// Speed of the tone engine and of writing the tone file, each beside its floor.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "synth/ToneEngine.h"
#include "wav/WavFile.h"

namespace {

ksynth::ToneParameters longestTone(bool harmonics) {
    ksynth::ToneParameters p;
    p.SampleRate = 44100;
    p.Attack = 1000;
    p.Hold = 4000;
    p.Release = 2000;
    p.Harmonics = harmonics;
    return p;
}

// Times making the tone of `parameters`, counting its samples.
void timeSynthesis(benchmark::State& state, const ksynth::ToneParameters& parameters) {
    std::size_t samples = 0;
    for (auto _ : state) {
        auto tone = ksynth::synthesizeTone(parameters);
        samples = tone.size();
        benchmark::DoNotOptimize(tone.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
}

void synthesizeLongestTone(benchmark::State& state) {
    timeSynthesis(state, longestTone(state.range(0) != 0));
}
BENCHMARK(synthesizeLongestTone)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("harmonics")
    ->Unit(benchmark::kMillisecond);

// The longest tone with every feature of the extension on: a shape, a sweep, a jump, their
// repeat, the resonant low-pass with its cutoff sweep and the high-pass. Its target: within 2x
// synthesizeLongestTone. The argument picks the shape: 1 square, 3 sawtooth, 4 noise.
void synthesizeLongestToneEveryFeature(benchmark::State& state) {
    auto parameters = longestTone(false);
    parameters.Extension = {
        static_cast<ksynth::WaveShape>(state.range(0)), 30, 220, 120, 7, 400, 6000, 60, 300, 80};
    timeSynthesis(state, parameters);
}
BENCHMARK(synthesizeLongestToneEveryFeature)
    ->Arg(1)
    ->Arg(3)
    ->Arg(4)
    ->ArgName("shape")
    ->Unit(benchmark::kMillisecond);

// The floor: only the libm calls the engine needs per sample (two cosines, one sine, and the
// fifth power with harmonics), with the same arguments' shapes.
void libmFloor(benchmark::State& state) {
    const bool harmonics = state.range(0) != 0;
    const int count = 308701;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            double f = std::cos(0.000854 * i + 0.1);
            double a = std::cos(0.00712 * i);
            double s = std::sin(0.12534 * (i + 0.035 * f));
            sum += harmonics ? std::pow(s, 5.0) + a : s + a;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(libmFloor)->Arg(0)->Arg(1)->ArgName("harmonics")->Unit(benchmark::kMillisecond);

// The header template as shipped in whead.dat.
ksynth::HeaderTemplate shippedHeader() {
    return {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
            ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0x22, 0x56, 0,   0,   0x22, 0x56,
            0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
}

std::filesystem::path benchFolder() {
    auto folder = std::filesystem::temp_directory_path() / "ksynth-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

void writeLongestToneFile(benchmark::State& state) {
    const auto tone = ksynth::synthesizeTone(longestTone(false));
    ksynth::HeaderTemplate header = shippedHeader();
    const auto path = benchFolder() / "WavData" / "Kosc.wav";
    for (auto _ : state) {
        auto status = ksynth::writeToneFile(header, tone, 44100, path);
        if (!status) state.SkipWithError(status.error().message.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (tone.size() + 44)));
}
BENCHMARK(writeLongestToneFile)->Unit(benchmark::kMillisecond);

// The floor: the same bytes written plainly, flushed to disk the same way.
void plainWriteFloor(benchmark::State& state) {
    const std::vector<char> bytes(308701 + 44, 'x');
    const auto path = benchFolder() / "plain.wav";
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(plainWriteFloor)->Unit(benchmark::kMillisecond);

// A whole make of the longest tone, without sound: compute and write.
void wholeMakeOfTheLongestTone(benchmark::State& state) {
    const auto parameters = longestTone(false);
    ksynth::HeaderTemplate header = shippedHeader();
    const auto path = benchFolder() / "WavData" / "Kosc.wav";
    for (auto _ : state) {
        auto tone = ksynth::synthesizeTone(parameters);
        auto status = ksynth::writeToneFile(header, tone, parameters.SampleRate, path);
        if (!status) state.SkipWithError(status.error().message.c_str());
    }
}
BENCHMARK(wholeMakeOfTheLongestTone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
