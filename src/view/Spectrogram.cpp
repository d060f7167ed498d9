/*
 * Computes a spectrogram for a row of view columns. Each column's spectrum comes from
 * transformSize samples centred on the column's middle, weighted by a Hann window and passed
 * through a real FFT. The magnitude of each bin is scaled so a full-scale sine at a bin's centre
 * reads 1. Samples before the sound or past its end count as zero. Amplitudes holds the columns
 * one after another, with column c's bins starting at c * Bins.
 */
#include "Spectrogram.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <memory>
#include <numbers>

namespace ksynth::view {
namespace {

// Frees the FFT state on every way out of spectrogram, including an error returned from inside its
// loop.
struct TransformDeleter {
    void operator()(kiss_fftr_state* state) const { kiss_fftr_free(state); }
};
using Transform = std::unique_ptr<kiss_fftr_state, TransformDeleter>;

std::int64_t columnStart(std::int64_t firstSample, double samplesPerColumn, std::size_t column) {
    return firstSample +
           static_cast<std::int64_t>(std::floor(static_cast<double>(column) * samplesPerColumn));
}

// Dividing by size, not size - 1, gives a weight of 0 at k = 0 and 1 at k = size / 2. The weights
// of such a window sum to size / 2.
std::vector<float> hannWindow(std::size_t size) {
    std::vector<float> window(size);
    for (std::size_t k = 0; k < size; ++k) {
        window[k] =
            static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) /
                                                    static_cast<double>(size)));
    }
    return window;
}

}  // namespace

Result<Spectrogram> spectrogram(const Sound& sound, std::int64_t firstSample,
                                double samplesPerColumn, std::size_t count,
                                std::size_t transformSize) {
    // The transform must be a power of two between the two limits.
    assert(std::has_single_bit(transformSize) && transformSize >= kSmallestTransform &&
           transformSize <= kLargestTransform);
    Spectrogram result;
    result.Columns = count;
    // A real transform of N samples gives N / 2 + 1 bins: 513 for 1024. At 44100 Hz, each bin is
    // then 44100 / 1024 ≈ 43.07 Hz wide.
    result.Bins = transformSize / 2 + 1;
    result.HertzPerBin =
        static_cast<double>(sound.sampleRate()) / static_cast<double>(transformSize);
    result.Amplitudes.assign(count * result.Bins, 0.0F);
    // Columns are asked for but nothing can be computed, so every amplitude is zero.
    if (count == 0 || !(samplesPerColumn > 0)) return result;

    const Transform transform(
        kiss_fftr_alloc(static_cast<int>(transformSize), 0, nullptr, nullptr));
    const std::vector<float> window = hannWindow(transformSize);
    double windowSum = 0;
    for (float weight : window) windowSum += weight;
    // A full-scale sine at a bin's centre gives fullScale * windowSum / 2 there; the bins at 0 Hz
    // and at half the rate have no mirror image, so they are not doubled.
    const double scale = 2.0 / (windowSum * sound.fullScale());

    std::vector<float> input(transformSize);
    std::vector<kiss_fft_cpx> output(result.Bins);
    const auto half = static_cast<std::int64_t>(transformSize / 2);
    for (std::size_t c = 0; c < count; ++c) {
        const std::int64_t from = columnStart(firstSample, samplesPerColumn, c);
        const std::int64_t to = columnStart(firstSample, samplesPerColumn, c + 1);
        // The window is centred on the column's middle. A column from 1000 to 2000 with a
        // 1024-sample transform starts at 1500 - 512 = 988.
        const std::int64_t start = from + (to - from) / 2 - half;
        const std::int64_t readFrom = std::max<std::int64_t>(0, start);
        // Slots before sample 0 stay zero, and so do slots past the end where samples gives fewer.
        // A window wholly before the sound reads nothing.
        const std::int64_t skipped = readFrom - start;
        std::fill(input.begin(), input.end(), 0.0F);
        if (skipped < static_cast<std::int64_t>(transformSize)) {
            Result<std::vector<Level>> levels =
                sound.samples(readFrom, transformSize - static_cast<std::size_t>(skipped));
            if (!levels) return levels.error();
            for (std::size_t k = 0; k < levels->size(); ++k) {
                const std::size_t at = static_cast<std::size_t>(skipped) + k;
                input[at] = static_cast<float>((*levels)[k]) * window[at];
            }
        }
        kiss_fftr(transform.get(), input.data(), output.data());
        float* amplitudes = result.Amplitudes.data() + c * result.Bins;
        for (std::size_t bin = 0; bin < result.Bins; ++bin) {
            // The 0 Hz bin and the half-rate bin are halved to undo the scale's doubling. Tracing
            // a full-scale sine at a bin's centre: fullScale * windowSum / 2 * 2 / (windowSum *
            // fullScale) = 1.
            const double edge = bin == 0 || bin + 1 == result.Bins ? 0.5 : 1.0;
            amplitudes[bin] =
                static_cast<float>(std::hypot(output[bin].r, output[bin].i) * scale * edge);
        }
    }
    return result;
}

}  // namespace ksynth::view
