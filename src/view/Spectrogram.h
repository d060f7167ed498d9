#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Result.h"
#include "view/Sound.h"

// The spectrum of a sound over time: time across, frequency up, as the view draws it.
namespace ksynth::view {

// The amplitudes of `Columns` spectra side by side, each of `Bins` frequency bins from 0 Hz up
// to half the sample rate.
struct Spectrogram {
    std::size_t Columns = 0;
    std::size_t Bins = 0;
    double HertzPerBin = 0;  // bin k is centred on k * HertzPerBin Hz
    // Column by column, each column's bins from the lowest frequency up. An amplitude is a
    // fraction of full scale: a full-scale sine at a bin's frequency gives about 1 there.
    std::vector<float> Amplitudes;

    float amplitude(std::size_t column, std::size_t bin) const {
        return Amplitudes[column * Bins + bin];
    }
    // The frequency (Hz) at the centre of `bin`.
    double frequency(std::size_t bin) const { return static_cast<double>(bin) * HertzPerBin; }
};

// The smallest and largest transform the spectrogram takes (samples, powers of two).
inline constexpr std::size_t kSmallestTransform = 16;
inline constexpr std::size_t kLargestTransform = 65536;

// The spectrogram of `count` columns of `sound`, laid out as Sound::columns lays them out
// (column c from firstSample + floor(c * samplesPerColumn), samplesPerColumn > 0): each column's
// spectrum is that of `transformSize` samples centred on the column's middle under a Hann window,
// samples beside the sound counting as silence; a column wider than that samples its middle.
// transformSize is a power of two from kSmallestTransform to kLargestTransform, giving
// transformSize / 2 + 1 bins of sampleRate / transformSize Hz. Reads at most count *
// transformSize samples. Fails only when the file cannot be read.
Result<Spectrogram> spectrogram(const Sound& sound, std::int64_t firstSample,
                                double samplesPerColumn, std::size_t count,
                                std::size_t transformSize);

}  // namespace ksynth::view
