// Speed of the command line's batch loop beside its floor.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Floors.h"
#include "cli/Batch.h"
#include "synth/ToneEngine.h"
#include "synth/ToneFile.h"
#include "wav/WavFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kToneCount = 100;

fs::path benchFolder() {
    return bench::scratchFolder("cli");
}

// The header template as shipped in whead.dat.
ksynth::HeaderTemplate shippedHeader() {
    return {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
            ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0x22, 0x56, 0,   0,   0x22, 0x56,
            0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
}

// Writes `bytes` to `path` plainly: create or truncate, write, fsync, close.
bool writePlainly(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// `ksynth tone` over 100 tone files of the start values, all in one call of the batch loop:
// each file read, its tone made and written atomically into a folder. Each iteration also makes
// the same 100 tones with the engine and writes each plainly, flushed to disk the same way: the
// floor. Taking turns keeps a busy disk from favouring either; the counter x_floor is the
// batch's time over the floor's, goal 1.3.
void makeAHundredToneFilesInOneCall(benchmark::State& state) {
    const fs::path folder = benchFolder();
    std::vector<fs::path> inputs;
    for (int i = 0; i < kToneCount; ++i) {
        inputs.push_back(folder / "in" / ("tone" + std::to_string(i) + ".kst"));
    }
    fs::create_directories(folder / "in");
    fs::create_directories(folder / "out");
    fs::create_directories(folder / "plain");
    for (const fs::path& input : inputs) {
        if (!ksynth::saveToneFile(input, ksynth::ToneSettings{})) {
            state.SkipWithError("the tone files could not be written");
            return;
        }
    }
    const ksynth::HeaderTemplate header = shippedHeader();
    const ksynth::cli::Output output{ksynth::cli::Output::Kind::Folder, folder / "out", nullptr};

    using Clock = std::chrono::steady_clock;
    Clock::duration batchTime{}, floorTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!ksynth::cli::makeTones(inputs, output, header).empty()) {
            state.SkipWithError("the batch failed");
            break;
        }
        const auto madeAt = Clock::now();
        for (int i = 0; i < kToneCount; ++i) {
            const std::vector<std::uint8_t> tone = ksynth::synthesizeTone(ksynth::ToneParameters{});
            std::vector<std::uint8_t> bytes(header.begin(), header.end());
            bytes.insert(bytes.end(), tone.begin(), tone.end());
            if (!writePlainly(folder / "plain" / ("tone" + std::to_string(i) + ".wav"), bytes)) {
                state.SkipWithError("plain write failed");
                break;
            }
        }
        const auto floorAt = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(madeAt - start).count());
        batchTime += madeAt - start;
        floorTime += floorAt - madeAt;
    }
    const double iterations = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * kToneCount);
    state.counters["floor_ms"] =
        std::chrono::duration<double, std::milli>(floorTime).count() / iterations;
    state.counters["x_floor"] =
        std::chrono::duration<double>(batchTime) / std::chrono::duration<double>(floorTime);
}
BENCHMARK(makeAHundredToneFilesInOneCall)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
