/*
 * Checks spectrogram on WAV files of pure sines written to a temporary folder. It tests that the
 * loudest bin sits at the sine's frequency. It tests that a sine on a bin centre reads back its
 * amplitude as a fraction of full scale. It tests that columns whose windows lie wholly beside the
 * sound are exactly silent.
 */
#include "view/Spectrogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "testing/TemporaryFolder.h"
#include "wav/WavFile.h"

namespace ksynth::view {
namespace {

using testing::canonicalHeader;
using testing::TemporaryFolder;
using testing::writeBytes;

// A WAV file of `count` samples of a sine of `frequency` Hz at `amplitude` (a fraction of full
// scale).
std::vector<std::uint8_t> sineFile(int bits, std::uint32_t rate, double frequency, double amplitude,
                                   std::size_t count) {
    const int bytesPerSample = bits / 8;
    std::vector<std::uint8_t> bytes =
        canonicalHeader(rate, static_cast<std::uint32_t>(count * bytesPerSample));
    bytes[32] = static_cast<std::uint8_t>(bytesPerSample);
    bytes[34] = static_cast<std::uint8_t>(bits);
    // Full scale depends on the depth, so an amplitude of 0.75 reaches level 96 at 8 bits and
    // 24576 at 16 bits.
    const double fullScale = bits == 8 ? 128 : 32768;
    for (std::size_t i = 0; i < count; ++i) {
        const auto level = static_cast<int>(std::lround(
            amplitude * fullScale *
            std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate)));
        if (bits == 8) {
            bytes.push_back(static_cast<std::uint8_t>(level + 128));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(level & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((level >> 8) & 0xFF));
        }
    }
    return bytes;
}

TEST(Spectrogram, PeaksAtTheFrequencyOfASine) {
    struct Case {
        int bits;
        std::uint32_t rate;
        double frequency;  // Hz
        std::size_t transformSize;
        std::size_t peakBin;
        double hertzPerBin;
    };
    // peakBin is the frequency divided by hertzPerBin, rounded: 1000 / 31.25 gives 32, 3000 /
    // 43.07 = 69.7 gives 70, and 440 / 5.38 = 81.7 gives 82.
    const Case cases[] = {{8, 8000, 1000, 256, 32, 31.25},
                          {16, 44100, 3000, 1024, 70, 44100.0 / 1024},
                          {8, 22050, 440, 4096, 82, 22050.0 / 4096}};
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz at " + std::to_string(c.rate));
        writeBytes(folder / "sine.wav", sineFile(c.bits, c.rate, c.frequency, 0.75, 50'000));
        auto sound = openSound(folder / "sine.wav");
        ASSERT_TRUE(sound && sound->has_value());
        // 40 columns of 1,250 samples cover the 50,000 samples. With a 4096 transform, column 1's
        // window, centred at 1,875, still starts before sample 0, so the loop below skips two
        // columns at each end.
        auto spectra = spectrogram(**sound, 0, 50'000 / 40.0, 40, c.transformSize);
        ASSERT_TRUE(spectra) << spectra.error().message;
        ASSERT_EQ(spectra->Bins, c.transformSize / 2 + 1);
        EXPECT_DOUBLE_EQ(spectra->HertzPerBin, c.hertzPerBin);
        EXPECT_NEAR(spectra->frequency(c.peakBin), c.frequency, c.hertzPerBin / 2);
        // Columns whose window lies wholly in the sound: the first and the last reach past it.
        for (std::size_t column = 2; column + 2 < spectra->Columns; ++column) {
            float loudest = 0;
            std::size_t peak = 0;
            for (std::size_t bin = 0; bin < spectra->Bins; ++bin) {
                if (spectra->amplitude(column, bin) > loudest) {
                    loudest = spectra->amplitude(column, bin);
                    peak = bin;
                }
            }
            ASSERT_EQ(peak, c.peakBin) << "column " << column;
            // A sine between two bins loses up to half its height under a Hann window.
            EXPECT_GT(loudest, 0.75 * 0.5);
            // The loudest bin may exceed the sine's amplitude by at most 2%.
            EXPECT_LT(loudest, 0.75 * 1.02);
        }
    }
}

TEST(Spectrogram, SineOnABinCentreHasItsAmplitudeThere) {
    TemporaryFolder folder;
    writeBytes(folder / "sine.wav", sineFile(16, 8000, 1000, 0.5, 8'000));
    auto sound = openSound(folder / "sine.wav");
    ASSERT_TRUE(sound && sound->has_value());
    // One column, one sample wide, at 4,000. The 256-sample window from 3,872 to 4,128 lies inside
    // the sound, and 1000 Hz falls exactly on bin 32 at 31.25 Hz a bin.
    auto spectra = spectrogram(**sound, 4'000, 1, 1, 256);
    ASSERT_TRUE(spectra);
    EXPECT_NEAR(spectra->amplitude(0, 32), 0.5, 0.005);
    // Bin 40 is 1250 Hz, far enough from the sine to pick up almost nothing under the Hann window.
    EXPECT_LT(spectra->amplitude(0, 40), 0.001);
}

TEST(Spectrogram, BesideTheSoundIsSilence) {
    TemporaryFolder folder;
    writeBytes(folder / "sine.wav", sineFile(8, 8000, 1000, 0.9, 1'000));
    auto sound = openSound(folder / "sine.wav");
    ASSERT_TRUE(sound && sound->has_value());
    // Column c starts at -5,000 + 1,000c. The 512-sample windows of column 0 (around -4,500) and
    // column 11 (around 6,500) lie wholly beside the 1,000-sample sound. Column 5's bin 64 is 64 ×
    // 15.625 = 1000 Hz.
    auto spectra = spectrogram(**sound, -5'000, 1'000, 12, 512);
    ASSERT_TRUE(spectra);
    for (std::size_t column : {std::size_t{0}, std::size_t{11}}) {
        const float loudest = *std::max_element(
            spectra->Amplitudes.begin() + static_cast<std::ptrdiff_t>(column * spectra->Bins),
            spectra->Amplitudes.begin() +
                static_cast<std::ptrdiff_t>((column + 1) * spectra->Bins));
        EXPECT_EQ(loudest, 0.0F) << "column " << column;
    }
    // The column over the sound (from 0 to 1000) hears it.
    EXPECT_GT(spectra->amplitude(5, 64), 0.3F);
}

}  // namespace
}  // namespace ksynth::view
