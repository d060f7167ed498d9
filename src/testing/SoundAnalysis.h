#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Measures of 8-bit unsigned sounds (128 is silence) for the tests of what a tone sounds like:
// its pitch, the strength of one frequency, the power in a band.
namespace ksynth::testing {

// The part of `samples` (at `rate` per second) from `fromSeconds` to `toSeconds`, within the
// sound.
std::span<const std::uint8_t> stretch(std::span<const std::uint8_t> samples, double rate,
                                      double fromSeconds, double toSeconds);

// The frequency (Hz) that the sound's crossings of silence give: half the crossings per second
// from the first crossing to the last, each placed between the samples around it (samples at
// 128 are passed over). 0 with fewer than two crossings.
double crossingFrequency(std::span<const std::uint8_t> samples, double rate);

// The amplitude (in sample steps) of the sound's component at `frequency` Hz: its correlation
// with a sine and a cosine under a Hann window, so that components a few bins away leak little.
double amplitudeAt(std::span<const std::uint8_t> samples, double rate, double frequency);

// The power spectrum of the first power of two samples under a Hann window: bin k holds the
// power at k * rate / size, for k in 0 .. size / 2.
std::vector<double> powerSpectrum(std::span<const std::uint8_t> samples);

// The sum of `spectrum`'s bins from `lowHz` up to below `highHz`, for a spectrum of
// samples at `rate` (powerSpectrum's).
double bandPower(const std::vector<double>& spectrum, double rate, double lowHz, double highHz);

// The loudest sample's distance from silence.
int loudness(std::span<const std::uint8_t> samples);

// 20 * log10(ratio).
double decibels(double ratio);

}  // namespace ksynth::testing
