// Play on change: the time from a change of the settings (ToneAudition::audition) to the first
// samples of its tone handed to the sound device, for the start tone and for the longest tone,
// beside its floor: the time to synthesize that tone's first device buffer (of the size the
// player uses). Goal: x_floor at most 1.2.
//
// "Handed to the device" is the moment the device's callback returns with the tone's first
// buffer in it. The real SdlSoundPlayer plays through a stand-in for the SDL library
// (sdl_stand_in.cpp) whose device asks for a buffer every time the player lets go of the
// device's lock, and after audition() returns until the tone's first buffer comes: the earliest
// moments any device could take it. A real device asks once per period (about 25 ms), and where
// in its period a change falls is chance, the same for every sound the program plays, a Make's
// included: counting that wait would time the device, not the program. What is timed is the
// whole path of the program to the sound: the check of the settings, the tone's memory, its
// first buffer, the player's hand-over under the device lock and the callback's copy, all on
// the changing thread, so no other thread's scheduling enters the time. What audition() does
// after the hand-over (handing the rest to the worker) holds the caller, not the sound: it is
// in caller_held_us.
//
// Each iteration starts once the tone before has been made whole and silenced, so the worker
// that makes the rest of a tone does not share the cores with the timing, and it times the
// floor too, before or after the change in turns, since whichever goes first finds the caches
// as the wait left them. The counters are medians over the iterations (latency_us, floor_us,
// x_floor their ratio, caller_held_us the time audition() held its caller), so that a moment
// of a busy machine weighs no more than it lasts.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/SdlSoundPlayer.h"
#include "synth/ToneAudition.h"
#include "synth/ToneEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

// The SdlSoundPlayer, noting the stream it was last handed so that the benchmark can wait for
// the tone before to be made whole, outside the timing.
class NotingPlayer final : public ksynth::SoundPlayer {
public:
    explicit NotingPlayer(ksynth::SoundPlayer& player) : m_player(player) {}
    void play(const std::string& path) override { m_player.play(path); }
    // The stream it replaces is let go after the hand-over, as the player lets go of its own.
    void playStream(std::shared_ptr<const ksynth::PcmStream> stream) override {
        const auto replaced = std::exchange(lastStream, stream);
        m_player.playStream(std::move(stream));
    }
    std::size_t deviceBufferFrames(std::int32_t rate) const override {
        return m_player.deviceBufferFrames(rate);
    }
    ksynth::PlayedPosition playedPosition() const override { return m_player.playedPosition(); }
    std::shared_ptr<const ksynth::PcmStream> lastStream;

private:
    ksynth::SoundPlayer& m_player;
};

// The stand-in's device, as the benchmark sees it.
class Device {
public:
    Device() {
        void* library = ::dlopen(KSYNTH_SDL_STAND_IN, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            m_watchFor = reinterpret_cast<void (*)(const std::uint8_t*, int)>(
                ::dlsym(library, "standInWatchFor"));
            m_askForBuffer =
                reinterpret_cast<std::int64_t (*)()>(::dlsym(library, "standInAskForBuffer"));
        }
    }

    bool loaded() const { return m_watchFor != nullptr && m_askForBuffer != nullptr; }

    // From now on, watches for a buffer holding `expected`.
    void watchFor(std::span<const std::uint8_t> expected) {
        m_watchFor(expected.data(), static_cast<int>(expected.size()));
    }

    // When the callback first returned with the watched buffer, asking for buffers until it
    // has; nothing when it has not after 5 s.
    std::optional<Clock::time_point> watchedBufferCame() {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            const std::int64_t came = m_askForBuffer();
            if (came >= 0) return Clock::time_point(std::chrono::nanoseconds(came));
            if (Clock::now() > deadline) return std::nullopt;
        }
    }

private:
    void (*m_watchFor)(const std::uint8_t*, int) = nullptr;
    std::int64_t (*m_askForBuffer)() = nullptr;
};

ksynth::ToneParameters toneOf(std::int64_t which) {
    ksynth::ToneParameters p;  // the start values
    if (which > 0) {
        // The longest tone the window's bars allow: 308 701 samples.
        p.SampleRate = 44100;
        p.Attack = 1000;
        p.Hold = 4000;
        p.Release = 2000;
        p.Harmonics = which == 2;
    }
    return p;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Waits until the tone last handed over is whole: the worker is idle again.
bool waitUntilMade(const NotingPlayer& player) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (player.lastStream && !player.lastStream->complete()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void firstSampleAfterAChange(benchmark::State& state) {
    const ksynth::ToneParameters parameters = toneOf(state.range(0));
    ksynth::SdlSoundPlayer sdlPlayer(KSYNTH_SDL_STAND_IN);
    NotingPlayer player(sdlPlayer);
    ksynth::ToneAudition audition(player);
    Device device;
    if (!device.loaded()) {
        state.SkipWithError("the SDL stand-in did not load");
        return;
    }
    const std::size_t frames = player.deviceBufferFrames(parameters.SampleRate);
    const std::vector<std::uint8_t> tone = ksynth::synthesizeTone(parameters);
    const std::vector<std::uint8_t> firstBuffer(tone.begin(),
                                                tone.begin() + static_cast<long>(frames));
    std::vector<std::uint8_t> floorBuffer(frames);
    audition.audition(parameters);  // opens the device

    std::vector<double> latencies, floors, holds;  // seconds
    bool floorFirst = false;
    const auto timeTheFloor = [&] {
        const auto start = Clock::now();
        ksynth::synthesizeToneRange(parameters, 0, floorBuffer);
        benchmark::DoNotOptimize(floorBuffer.data());
        floors.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    for (auto _ : state) {
        if (!waitUntilMade(player)) {
            state.SkipWithError("a tone was not made within 5 s");
            break;
        }
        player.play("");
        device.watchFor(firstBuffer);
        floorFirst = !floorFirst;
        if (floorFirst) timeTheFloor();

        const auto changed = Clock::now();
        audition.audition(parameters);
        const auto returned = Clock::now();
        const auto handedOver = device.watchedBufferCame();
        if (!handedOver) {
            state.SkipWithError("the tone's first buffer never reached the device");
            break;
        }
        if (!floorFirst) timeTheFloor();

        const double latency = std::chrono::duration<double>(*handedOver - changed).count();
        state.SetIterationTime(latency);
        latencies.push_back(latency);
        holds.push_back(std::chrono::duration<double>(returned - changed).count());
    }
    const double latency = median(latencies);
    const double floor = median(floors);
    state.counters["buffer_frames"] = static_cast<double>(frames);
    state.counters["latency_us"] = latency * 1e6;
    state.counters["floor_us"] = floor * 1e6;
    state.counters["caller_held_us"] = median(holds) * 1e6;
    state.counters["x_floor"] = floor > 0 ? latency / floor : 0;
}
BENCHMARK(firstSampleAfterAChange)
    ->ArgName("tone")  // 0: start values, 1: longest, 2: longest with harmonics
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
