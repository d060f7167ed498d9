// The sound view on a render of a gigabyte: opening it (the summary built by reading the file
// in pieces) beside its floor, reading the file once plainly; how far opening raises the peak
// resident memory; the columns and the spectrogram of a 600-pixel view at several zooms and
// scroll positions, each of which a repaint asks for; and the whole repaint of the view window's
// picture of the sound, waveform and spectrum, drawn offscreen.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "Floors.h"
#include "view/Sound.h"
#include "view/Spectrogram.h"
#include "view/window/SoundView.h"
#include "wav/WavFile.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRenderSamples = 1'000'000'000;
constexpr std::size_t kViewWidth = 600;  // pixels

// An 8-bit render of a gigabyte at 44 100/s, written once into the scratch folder and removed
// when the benchmarks end: steps of a decaying tone at changing pitches with silence between.
class GigabyteRender {
public:
    GigabyteRender() : m_path(bench::scratchFolder("view") / "gigabyte.wav") {
        std::vector<std::uint8_t> header = {
            'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
            ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0x44, 0xAC, 0,   0,   0x44, 0xAC,
            0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
        ksynth::setWavSizes(header, kRenderSamples);
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        bool ok = file && std::fwrite(header.data(), 1, header.size(), file) == header.size();
        constexpr std::size_t kStep = 1 << 20;
        std::vector<std::uint8_t> step(kStep);
        for (std::uint32_t written = 0, index = 0; ok && written < kRenderSamples; ++index) {
            const double period = 20.0 + (index * 7 % 25);
            for (std::size_t i = 0; i < kStep; ++i) {
                const double envelope = i < kStep * 3 / 4 ? std::exp(-3.0 * i / kStep) : 0.0;
                step[i] = static_cast<std::uint8_t>(std::lround(
                    128 + 127 * envelope * std::sin(2 * std::numbers::pi * i / period)));
            }
            const std::size_t count = std::min<std::size_t>(kStep, kRenderSamples - written);
            ok = std::fwrite(step.data(), 1, count, file) == count;
            written += static_cast<std::uint32_t>(count);
        }
        if (file) ok = std::fclose(file) == 0 && ok;
        if (!ok) std::fprintf(stderr, "cannot write %s\n", m_path.c_str());
    }
    ~GigabyteRender() {
        std::error_code error;
        fs::remove(m_path, error);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

const fs::path& gigabyteRender() {
    static const GigabyteRender render;
    return render.path();
}

// The floor of opening: the file read once from start to end in the pieces the summary reads.
bool readPlainly(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<std::uint8_t> piece(ksynth::view::kPieceBytes);
    std::uint64_t offset = 0;
    ssize_t got = 0;
    while ((got = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(offset))) > 0) {
        benchmark::DoNotOptimize(piece.data());
        offset += static_cast<std::uint64_t>(got);
    }
    return ::close(fd) == 0 && got == 0;
}

// Opens the render, or tells the benchmark why not.
std::optional<ksynth::view::Sound> openRender(benchmark::State& state) {
    auto sound = ksynth::view::openSound(gigabyteRender());
    if (!sound) {
        state.SkipWithError(sound.error().message.c_str());
        return std::nullopt;
    }
    return std::move(sound).value();
}

// The peak resident memory of this process (VmHWM), in kilobytes.
long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// Lowers the recorded peak to the memory resident now; false where the system cannot.
bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// How far opening the render raises the peak resident memory, the sound kept open with its
// summary: peak_rise_MB, goal at most 64. First of all, before other benchmarks leave freed
// memory in the process for it to take again unseen.
void openTheGigabyteRenderInBoundedMemory(benchmark::State& state) {
    gigabyteRender();
    if (!resetPeakResident()) {
        std::fprintf(stderr, "the peak cannot be reset: an earlier peak may hide the rise\n");
    }
    const long before = peakResidentKilobytes();
    std::optional<ksynth::view::Sound> sound;
    for (auto _ : state) {
        sound = openRender(state);
        if (!sound) break;
    }
    const long after = peakResidentKilobytes();
    state.counters["peak_rise_MB"] = static_cast<double>(after - before) * 1024 / 1e6;
}
BENCHMARK(openTheGigabyteRenderInBoundedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Opening the render as the view does: the summary built from every sample. Each iteration also
// reads the file once plainly: the floor. Taking turns keeps a busy disk or a full page cache
// from favouring either. x_floor is the open's wall time over the floor's, goal 1.5.
void openTheGigabyteRender(benchmark::State& state) {
    gigabyteRender();
    bench::Tally open, floor;
    for (auto _ : state) {
        const bench::Stopwatch opening;
        std::optional<ksynth::view::Sound> sound = openRender(state);
        const double seconds = open.add(opening);
        if (!sound) break;
        const bench::Stopwatch reading;
        const bool read = readPlainly(gigabyteRender());
        floor.add(reading);
        if (!read) {
            state.SkipWithError("plain read failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    const double iterations = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.SetBytesProcessed(state.iterations() * kRenderSamples);
    state.counters["open_ms"] = open.wall * 1e3 / iterations;
    state.counters["floor_ms"] = floor.wall * 1e3 / iterations;
    state.counters["x_floor"] = open.wall / floor.wall;
    state.counters["cpu_x_floor"] = open.cpu / floor.cpu;
}
BENCHMARK(openTheGigabyteRender)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The render, opened once for the queries.
const ksynth::view::Sound* openedRender() {
    static std::optional<ksynth::view::Sound> sound = [] {
        auto opened = ksynth::view::openSound(gigabyteRender());
        if (!opened) std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return opened ? std::move(opened).value() : std::nullopt;
    }();
    return sound ? &*sound : nullptr;
}

// Samples per pixel of the zooms of a view 600 pixels wide: the whole render, a summary bin and
// below, down to four pixels a sample.
double samplesPerColumn(std::int64_t zoom) {
    switch (zoom) {
        case 0:
            return static_cast<double>(kRenderSamples) / kViewWidth;
        case 1:
            return 100'000.5;
        case 2:
            return 4'096;
        case 3:
            return 1'200.3;
        case 4:  // the most samples one repaint reads
            return 1'000;
        case 5:
            return 7.5;
        default:
            return 0.25;
    }
}

// The first sample of a view at `zoom` scrolled to the start (0), the middle (1) or the end (2).
std::int64_t firstSampleOf(std::int64_t zoom, std::int64_t scroll) {
    const double span = samplesPerColumn(zoom) * kViewWidth;
    const double start = scroll == 0   ? 0.0
                         : scroll == 1 ? (kRenderSamples - span) / 2
                                       : kRenderSamples - span;
    return static_cast<std::int64_t>(start) + (scroll == 1 ? 12'345 : 0);
}

void setViewLabel(benchmark::State& state) {
    const char* scrolls[] = {"start", "middle", "end"};
    state.SetLabel(std::to_string(samplesPerColumn(state.range(0))) + " samples/px at " +
                   scrolls[state.range(1)]);
}

// The columns one repaint of the waveform asks for; goal at most 16 ms.
void columnsOfAView(benchmark::State& state) {
    const ksynth::view::Sound* sound = openedRender();
    if (!sound) {
        state.SkipWithError("the render cannot be opened");
        return;
    }
    const double perColumn = samplesPerColumn(state.range(0));
    const std::int64_t first = firstSampleOf(state.range(0), state.range(1));
    for (auto _ : state) {
        auto columns = sound->columns(first, perColumn, kViewWidth);
        if (!columns) {
            state.SkipWithError(columns.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(columns->data());
    }
    setViewLabel(state);
}
BENCHMARK(columnsOfAView)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The spectrogram one repaint of the spectrum asks for, 1024-sample transforms; goal at most
// 16 ms.
void spectrogramOfAView(benchmark::State& state) {
    const ksynth::view::Sound* sound = openedRender();
    if (!sound) {
        state.SkipWithError("the render cannot be opened");
        return;
    }
    const double perColumn = samplesPerColumn(state.range(0));
    const std::int64_t first = firstSampleOf(state.range(0), state.range(1));
    for (auto _ : state) {
        auto spectra = ksynth::view::spectrogram(*sound, first, perColumn, kViewWidth, 1024);
        if (!spectra) {
            state.SkipWithError(spectra.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(spectra->Amplitudes.data());
    }
    setViewLabel(state);
}
BENCHMARK(spectrogramOfAView)->ArgsProduct({{0, 2, 5}, {0, 1}})->Unit(benchmark::kMillisecond);

// A whole repaint of the view window's picture of the render, 600 by 300 pixels, as the window
// draws it after a zoom or a scroll: the ruler, the markers' lines, the silence line and the
// waveform or, with the third argument 1, the spectrum, which is computed afresh since the view
// moved by a sample between repaints. Goal at most 16 ms, one frame.
void repaintOfTheSoundView(benchmark::State& state) {
    const ksynth::view::Sound* opened = openedRender();
    if (!opened) {
        state.SkipWithError("the render cannot be opened");
        return;
    }
    // The view shares the sound without owning it: the render stays open for the others.
    const std::shared_ptr<const ksynth::view::Sound> sound(opened, [](const auto*) {});
    ksynth::view::SoundView view;
    view.resize(static_cast<int>(kViewWidth), 300);
    view.setSound(sound);
    std::vector<ksynth::view::Marker> steps;
    for (int i = 0; i < 15; ++i) {
        steps.push_back({static_cast<double>(kRenderSamples) / 15 * i, QString::number(i + 1)});
    }
    view.setMarkers(std::move(steps));
    view.setMode(state.range(2) != 0 ? ksynth::view::ViewMode::Spectrum
                                     : ksynth::view::ViewMode::Waveform);
    view.zoomBy(view.fittedSamplesPerPixel() / samplesPerColumn(state.range(0)), 0);
    const std::int64_t first = firstSampleOf(state.range(0), state.range(1));
    std::int64_t nudge = 0;
    for (auto _ : state) {
        view.scrollTo(first + nudge);
        nudge = 1 - nudge;
        QImage picture = view.picture();
        benchmark::DoNotOptimize(picture.constBits());
    }
    setViewLabel(state);
    state.counters["samples_per_px"] = view.samplesPerPixel();
}
// The spectrum at the fitted zoom is left out: its view cannot scroll, so it would be drawn
// from the spectrum kept; each column transforms as many samples at every zoom.
BENCHMARK(repaintOfTheSoundView)
    ->ArgsProduct({{0, 2, 4, 5, 6}, {0, 1}, {0}})
    ->ArgsProduct({{2, 4, 5, 6}, {0, 1}, {1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The view's repaint needs an application; without a display it draws offscreen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
