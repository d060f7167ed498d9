/*
 * Implements the tone measures on 8-bit samples, each taken as level = sample - 128, from -128 to
 * 127. stretch slices by time. crossingFrequency finds pitch from zero crossings, and amplitudeAt
 * measures one frequency by windowed correlation. powerSpectrum runs a Hann-windowed radix-2 FFT
 * whose bins bandPower sums.
 */
#include "SoundAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>

namespace ksynth::testing {

std::span<const std::uint8_t> stretch(std::span<const std::uint8_t> samples, double rate,
                                      double fromSeconds, double toSeconds) {
    // Seconds become sample indices by rounding, clamped to the sound. For example, rate 8000 and
    // 0.5 s give 4000, and any time past the end gives size().
    const auto clamp = [&](double seconds) {
        return static_cast<std::size_t>(
            std::clamp(std::lround(seconds * rate), 0L, static_cast<long>(samples.size())));
    };
    const std::size_t from = clamp(fromSeconds);
    // An end before the start gives an empty span at from instead of a negative length.
    const std::size_t to = std::max(from, clamp(toSeconds));
    return samples.subspan(from, to - from);
}

double crossingFrequency(std::span<const std::uint8_t> samples, double rate) {
    // Each crossing's time, between the samples on either side of it in proportion to their
    // distances from silence; then the crossings per second from the first to the last, which
    // counts whole half periods only.
    int side = 0;
    std::size_t lastOnSide = 0;  // the last sample off silence
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int level = samples[i] - 128;
        // Samples at silence are skipped, so a run of 128s between a positive and a negative
        // sample still counts as one crossing.
        if (level == 0) continue;
        const int now = level > 0 ? 1 : -1;
        if (side != 0 && now != side) {
            const double before = std::abs(samples[lastOnSide] - 128);
            // For example, lastOnSide 10 at level +3 and i 11 at level -1 put the crossing at 10 +
            // 1 * 3 / 4 = 10.75, nearer the quieter sample.
            const double at =
                static_cast<double>(lastOnSide) +
                static_cast<double>(i - lastOnSide) * before / (before + std::abs(level));
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
        side = now;
        lastOnSide = i;
    }
    if (crossings < 2) return 0;
    // n crossings span n - 1 half periods. For example, 5 crossings from sample 0 to 40 at rate
    // 8000 make 2 periods in 40 samples, which is 400 Hz.
    return (crossings - 1) / 2.0 * rate / (last - first);
}

namespace {

double hann(std::size_t i, std::size_t count) {
    // Divides by count, not count - 1, so the window is 0 at i = 0 and peaks at count / 2.
    return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                static_cast<double>(count));
}

}  // namespace

double amplitudeAt(std::span<const std::uint8_t> samples, double rate, double frequency) {
    double cosine = 0;
    double sine = 0;
    double weights = 0;
    const double step = 2 * std::numbers::pi * frequency / rate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double weight = hann(i, samples.size());
        const double value = (samples[i] - 128.0) * weight;
        cosine += value * std::cos(step * static_cast<double>(i));
        sine += value * std::sin(step * static_cast<double>(i));
        weights += weight;
    }
    // Dividing by the window's sum and doubling for the negative-frequency half makes a pure sine
    // of amplitude A read about A.
    return 2 * std::hypot(cosine, sine) / weights;
}

std::vector<double> powerSpectrum(std::span<const std::uint8_t> samples) {
    std::size_t size = 1;
    while (size * 2 <= samples.size()) size *= 2;
    std::vector<std::complex<double>> bins(size);
    for (std::size_t i = 0; i < size; ++i) bins[i] = (samples[i] - 128.0) * hann(i, size);
    // An iterative radix-2 transform: bit-reversed order, then butterflies.
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        // Adds one to j in bit-reversed order: it clears the top set bits, then sets the first
        // clear one.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once.
        if (i < j) std::swap(bins[i], bins[j]);
    }
    for (std::size_t length = 2; length <= size; length *= 2) {
        // turn is the length-th root of unity, and factor steps through its powers across each
        // half block.
        const std::complex<double> turn =
            std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < size; start += length) {
            std::complex<double> factor = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = bins[start + k];
                const std::complex<double> odd = bins[start + k + length / 2] * factor;
                bins[start + k] = even + odd;
                bins[start + k + length / 2] = even - odd;
                factor *= turn;
            }
        }
    }
    // A real input's spectrum mirrors around size / 2, so bins 0 to size / 2 hold all of it.
    std::vector<double> power(size / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(bins[k]);
    return power;
}

double bandPower(const std::vector<double>& spectrum, double rate, double lowHz, double highHz) {
    // size / 2 + 1 bins means size = 2 * (bins - 1). For example, 1025 bins at rate 8000 are 8000
    // / 2048 = 3.906 Hz apart.
    const double binWidth = rate / (2.0 * static_cast<double>(spectrum.size() - 1));
    double sum = 0;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double frequency = static_cast<double>(k) * binWidth;
        // The band is half-open, so adjacent bands share no bin.
        if (frequency >= lowHz && frequency < highHz) sum += spectrum[k];
    }
    return sum;
}

int loudness(std::span<const std::uint8_t> samples) {
    int loudest = 0;
    // The int difference gives 0 to 128, where sample 0 gives 128.
    for (std::uint8_t sample : samples) loudest = std::max(loudest, std::abs(sample - 128));
    return loudest;
}

double decibels(double ratio) {
    // For a ratio of amplitudes, 0.5 gives about -6.02 dB and 0 gives negative infinity.
    return 20 * std::log10(ratio);
}

}  // namespace ksynth::testing
