// What the extension of the tone sounds like, measured on the bytes: shapes by their spectra,
// sweeps and jumps by their pitch, filters by their attenuation, the noise by its spectrum. And
// that at its start values nothing changes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "synth/ToneEngine.h"
#include "testing/SoundAnalysis.h"

namespace ksynth {
namespace {

using testing::amplitudeAt;
using testing::bandPower;
using testing::crossingFrequency;
using testing::decibels;
using testing::powerSpectrum;
using testing::stretch;

// The engine's cycle is 6.283 radians, not 2 pi: its tones lie a hair below the frequency asked.
constexpr double kEngineTuning = 6.283 / (2 * 3.14159265358979323846);

// A steady tone for measuring: no FM or AM, an attack and release of 1 ms, full volume.
ToneParameters steady(double base, std::int32_t rate = 44100, std::int16_t hold = 1000) {
    ToneParameters p;
    p.SampleRate = rate;
    p.BaseFreq = base;
    p.VfoDepth = 0;
    p.VcoDepth = 0;
    p.Attack = 1;
    p.Hold = hold;
    p.Release = 1;
    p.Volume = 100;
    return p;
}

std::uint32_t crc32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The designed engine's golden tones (as in tone_engine_test), made with every value of the
// extension that changes no sound set otherwise than at the start: the duty and the repeat
// alone, and the ends of ranges whose 0 means off.
TEST(ToneExtension, DesignedTonesWithTheExtensionNeutralAreTheDesignedBytes) {
    struct Case {
        const char* name;
        ToneParameters parameters;
        std::uint32_t crc;
    };
    auto make = [](std::int32_t rate, double base, double vfoFreq, std::int16_t vfoDepth,
                   double phase, double vcoFreq, std::int16_t vcoDepth, std::int16_t attack,
                   std::int16_t hold, std::int16_t release, double volume, bool harmonics) {
        return ToneParameters{rate,     base,   vfoFreq, vfoDepth, phase,  vcoFreq,
                              vcoDepth, attack, hold,    release,  volume, harmonics};
    };
    const Case cases[] = {
        {"start values", make(22050, 880, 6, 3, 0, 50, 20, 50, 200, 600, 70, false), 0xf582e2fe},
        {"start values, sine to the fifth",
         make(22050, 880, 6, 3, 0, 50, 20, 50, 200, 600, 70, true), 0xad80a3de},
        {"falling at 8 kHz", make(8000, 880, 0.35, 100, 6, 0, 70, 100, 700, 200, 40, true),
         0x6cc0cfa0},
        {"noise at 44.1 kHz", make(44100, 12345, 321, 100, 3, 330, 0, 100, 700, 200, 100, false),
         0x2d8f47bd},
        {"bell at 11 kHz, fractional volume",
         make(11025, 880, 1320, 9, 0, 15, 2, 1, 10, 989, 70.5, false), 0x7d24d300},
    };
    ToneExtension silentChanges;
    silentChanges.Duty = 1;
    silentChanges.RepeatTime = kHighestExtensionTime;
    silentChanges.JumpTime = 300;  // with no semitones: no jump
    silentChanges.LowPassResonance = 100;
    silentChanges.LowPassSweepFreq = 200;  // with no low-pass: nothing to sweep
    for (const ToneExtension& extension : {ToneExtension{}, silentChanges}) {
        EXPECT_EQ(changesSound(extension), false);
        for (const Case& c : cases) {
            ToneParameters p = c.parameters;
            p.Extension = extension;
            EXPECT_EQ(crc32(synthesizeTone(p)), c.crc) << c.name;
        }
    }
}

ToneParameters shaped(WaveShape shape, int duty = 50) {
    ToneParameters p = steady(441);
    p.Extension.Shape = shape;
    p.Extension.Duty = duty;
    return p;
}

// The amplitudes of the first harmonics relative to the fundamental follow each shape's series:
// a square of duty d has |sin(pi n d)| / n (no even harmonics at 50 %), a triangle the odd ones
// at 1 / n^2, a sawtooth every one at 1 / n.
TEST(ToneExtension, EachShapeHoldsItsHarmonics) {
    struct Case {
        const char* name;
        ToneParameters parameters;
        double relative[5];  // harmonics 1 to 5
    };
    const double third = 1.0 / 3;
    const Case cases[] = {
        {"square", shaped(WaveShape::Square), {1, 0, third, 0, 0.2}},
        {"square, duty 25 %", shaped(WaveShape::Square, 25), {1, 0.7071, third, 0, 0.2}},
        {"square, duty 75 %", shaped(WaveShape::Square, 75), {1, 0.7071, third, 0, 0.2}},
        {"triangle", shaped(WaveShape::Triangle), {1, 0, 1.0 / 9, 0, 1.0 / 25}},
        {"sawtooth", shaped(WaveShape::Sawtooth), {1, 0.5, third, 0.25, 0.2}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> tone = synthesizeTone(c.parameters);
        const auto hold = stretch(tone, 44100, 0.1, 0.9);
        const double fundamental = 441 * kEngineTuning;
        const double first = amplitudeAt(hold, 44100, fundamental);
        for (int n = 1; n <= 5; ++n) {
            EXPECT_NEAR(amplitudeAt(hold, 44100, n * fundamental) / first, c.relative[n - 1], 0.02)
                << c.name << ", harmonic " << n;
        }
    }
}

// Band-limited steps: a square high in a low sample rate folds little of its harmonics back
// below half the rate, where a raw square's fifth harmonic (a fifth of the fundamental) would
// come back whole.
TEST(ToneExtension, SquareAndSawtoothFoldLittleBackBelowHalfTheRate) {
    for (WaveShape shape : {WaveShape::Square, WaveShape::Sawtooth}) {
        ToneParameters p = steady(2940, 22050);
        p.Extension.Shape = shape;
        const std::vector<std::uint8_t> tone = synthesizeTone(p);
        const auto hold = stretch(tone, 22050, 0.1, 0.9);
        const double fundamental = 2940 * kEngineTuning;
        // Harmonics 5 and 7 come back at the rate less them: between the true harmonics.
        for (int n : {5, 7}) {
            const double folded = 22050 - n * fundamental;
            EXPECT_LT(amplitudeAt(hold, 22050, folded) / amplitudeAt(hold, 22050, fundamental),
                      0.25 / n)
                << static_cast<int>(shape) << ", harmonic " << n;
        }
    }
}

// The pitch at a time of a sweep from `from` to `to` Hz over `seconds`: evenly in semitones.
double sweptPitch(double from, double to, double seconds, double at) {
    return from * std::pow(to / from, at / seconds);
}

TEST(ToneExtension, SweepGlidesEvenlyInSemitonesFromTheBaseToTheEndFrequency) {
    struct Case {
        WaveShape shape;
        double from;
        int to;
    };
    const Case cases[] = {{WaveShape::Sine, 440, 1760},
                          {WaveShape::Square, 1760, 220},
                          {WaveShape::Sawtooth, 300, 330},
                          {WaveShape::Triangle, 2000, 100}};
    for (const Case& c : cases) {
        ToneParameters p = steady(c.from);
        p.Extension.Shape = c.shape;
        p.Extension.SweepFreq = c.to;
        const std::vector<std::uint8_t> tone = synthesizeTone(p);
        const double seconds = static_cast<double>(tone.size() - 1) / 44100;
        // The engine's tuning scales the start frequency; the sweep ends where it was asked.
        const double start = c.from * kEngineTuning;
        for (double at : {0.05, 0.5, 0.95}) {
            const double measured =
                crossingFrequency(stretch(tone, 44100, at - 0.02, at + 0.02), 44100);
            const double expected = sweptPitch(start, c.to, seconds, at);
            EXPECT_NEAR(12 * std::log2(measured / expected), 0, 0.25)
                << c.from << " to " << c.to << " at " << at << " s: " << measured << " Hz";
        }
    }
}

TEST(ToneExtension, JumpLandsOnItsSemitoneAtItsTime) {
    for (int semitones : {7, -12, 24, -5, 1}) {
        ToneParameters p = steady(440);
        p.Extension.Shape = WaveShape::Square;
        p.Extension.JumpTime = 400;
        p.Extension.JumpSemitones = semitones;
        const std::vector<std::uint8_t> tone = synthesizeTone(p);
        const double before = crossingFrequency(stretch(tone, 44100, 0.1, 0.39), 44100);
        const double after = crossingFrequency(stretch(tone, 44100, 0.41, 0.9), 44100);
        EXPECT_NEAR(before, 440 * kEngineTuning, 2) << semitones;
        EXPECT_NEAR(12 * std::log2(after / before), semitones, 0.05) << semitones;
    }
}

// The wave runs on through the jump: no step larger than the higher pitch's own.
TEST(ToneExtension, JumpKeepsTheWaveWhole) {
    ToneParameters p = steady(440);
    p.Extension.JumpTime = 333;
    p.Extension.JumpSemitones = 12;
    const std::vector<std::uint8_t> tone = synthesizeTone(p);
    const double slope = 127 * 2 * 3.1416 * 880 / 44100;  // the steepest step of the higher sine
    const auto at = static_cast<std::size_t>(0.333 * 44100);
    for (std::size_t i = at - 50; i < at + 50; ++i) {
        EXPECT_LE(std::abs(tone[i + 1] - tone[i]), slope + 1) << "sample " << i;
    }
}

TEST(ToneExtension, RepeatStartsTheSweepAndTheJumpAgain) {
    ToneParameters sweep = steady(440);
    sweep.Extension.SweepFreq = 880;
    sweep.Extension.RepeatTime = 250;
    ToneParameters jump = steady(440);
    jump.Extension.JumpTime = 125;
    jump.Extension.JumpSemitones = 12;
    jump.Extension.RepeatTime = 250;
    for (const ToneParameters& p : {sweep, jump}) {
        const std::vector<std::uint8_t> tone = synthesizeTone(p);
        for (double repeat : {0.0, 0.25, 0.5, 0.75}) {
            const double early =
                crossingFrequency(stretch(tone, 44100, repeat + 0.01, repeat + 0.05), 44100);
            const double late =
                crossingFrequency(stretch(tone, 44100, repeat + 0.2, repeat + 0.24), 44100);
            // A sweep over each repeat of 250 ms: 0.03 s in, 2^(0.12); 0.22 s in, 2^(0.88).
            const double lift = p.Extension.JumpSemitones != 0 ? 1 : 0.76;
            EXPECT_NEAR(std::log2(late / early), lift, 0.05) << "repeat at " << repeat;
            EXPECT_NEAR(early, 440 * kEngineTuning * (p.Extension.JumpSemitones != 0 ? 1 : 1.087),
                        8)
                << "repeat at " << repeat;
        }
    }
}

// The FM bend and the AM swing act on every shape: the pitch wavers with FM, the loudness with
// AM.
TEST(ToneExtension, FmAndAmActOnEveryShape) {
    for (WaveShape shape : {WaveShape::Square, WaveShape::Triangle, WaveShape::Sawtooth}) {
        ToneParameters fm = shaped(shape);
        fm.VfoFreq = 2;
        fm.VfoDepth = 60;
        const std::vector<std::uint8_t> bent = synthesizeTone(fm);
        // FM at 2 Hz: the pitch is highest and lowest a quarter period apart.
        const double a = crossingFrequency(stretch(bent, 44100, 0.10, 0.15), 44100);
        const double b = crossingFrequency(stretch(bent, 44100, 0.35, 0.40), 44100);
        EXPECT_GT(std::abs(std::log2(a / b)), 0.1) << static_cast<int>(shape);

        ToneParameters am = shaped(shape);
        am.VcoFreq = 4;
        am.VcoDepth = 100;
        const std::vector<std::uint8_t> swung = synthesizeTone(am);
        const int loud = testing::loudness(stretch(swung, 44100, 0.24, 0.26));
        const int quiet = testing::loudness(stretch(swung, 44100, 0.115, 0.135));
        EXPECT_GT(loud, 4 * quiet) << static_cast<int>(shape);
    }
}

// The gain of a two-pole Butterworth filter made by the bilinear transform at `frequency`.
double butterworthGain(double frequency, double cutoff, double rate, bool lowPass) {
    const double ratio =
        std::tan(3.14159265358979 * frequency / rate) / std::tan(3.14159265358979 * cutoff / rate);
    const double power = std::pow(lowPass ? ratio : 1 / ratio, 4);
    return 1 / std::sqrt(1 + power);
}

// A sine through a filter, against the same sine without it: the gain in dB.
double filterGain(const ToneParameters& filtered, double frequency) {
    ToneParameters plain = filtered;
    plain.Extension = ToneExtension{};
    const double rate = filtered.SampleRate;
    const std::vector<std::uint8_t> with = synthesizeTone(filtered);
    const std::vector<std::uint8_t> without = synthesizeTone(plain);
    return decibels(amplitudeAt(stretch(with, rate, 0.1, 0.5), rate, frequency) /
                    amplitudeAt(stretch(without, rate, 0.1, 0.5), rate, frequency));
}

TEST(ToneExtension, LowPassAndHighPassFallTwelveDecibelsAnOctaveBeyondTheirCutoff) {
    struct Case {
        bool lowPass;
        double cutoff;
        double frequency;
    };
    const Case cases[] = {{true, 1000, 250},   {true, 1000, 1000},  {true, 1000, 2000},
                          {true, 1000, 4000},  {true, 1000, 8000},  {false, 2000, 8000},
                          {false, 2000, 2000}, {false, 2000, 1000}, {false, 2000, 500}};
    for (const Case& c : cases) {
        ToneParameters p = steady(c.frequency / kEngineTuning, 44100, 500);
        (c.lowPass ? p.Extension.LowPassFreq : p.Extension.HighPassFreq) =
            static_cast<int>(c.cutoff);
        EXPECT_NEAR(filterGain(p, c.frequency),
                    decibels(butterworthGain(c.frequency, c.cutoff, 44100, c.lowPass)), 0.5)
            << (c.lowPass ? "low-pass " : "high-pass ") << c.cutoff << " at " << c.frequency;
    }
    // The slope itself, an octave further out: 12 dB.
    ToneParameters twice = steady(2000 / kEngineTuning, 44100, 500);
    twice.Extension.LowPassFreq = 500;
    ToneParameters fourTimes = steady(4000 / kEngineTuning, 44100, 500);
    fourTimes.Extension.LowPassFreq = 500;
    EXPECT_NEAR(filterGain(twice, 2000) - filterGain(fourTimes, 4000), 12, 0.6);
}

// Resonance lifts the cutoff region: by the filter's quality, from 1/sqrt(2) (-3 dB, no lift)
// to 10 (+20 dB), while an octave above the lift is gone.
TEST(ToneExtension, ResonanceLiftsTheCutoffRegion) {
    struct Case {
        int resonance;
        double gainAtCutoff;  // dB
    };
    const Case cases[] = {{0, -3.01}, {50, 8.51}, {100, 20}};
    for (const Case& c : cases) {
        ToneParameters p = steady(1000 / kEngineTuning, 44100, 500);
        p.Volume = 30;  // room for the lift inside the byte
        p.Extension.LowPassFreq = 1000;
        p.Extension.LowPassResonance = c.resonance;
        EXPECT_NEAR(filterGain(p, 1000), c.gainAtCutoff, 0.7) << c.resonance;
        ToneParameters above = p;
        above.BaseFreq = 4000 / kEngineTuning;
        EXPECT_LT(filterGain(above, 4000), -20) << c.resonance;
    }
}

TEST(ToneExtension, LowPassCutoffGlidesToItsEndValue) {
    ToneParameters p = steady(1000 / kEngineTuning, 44100, 2000);
    p.Extension.LowPassFreq = 8000;
    p.Extension.LowPassSweepFreq = 125;
    const std::vector<std::uint8_t> tone = synthesizeTone(p);
    ToneParameters plain = p;
    plain.Extension = ToneExtension{};
    const std::vector<std::uint8_t> reference = synthesizeTone(plain);
    const double seconds = static_cast<double>(tone.size() - 1) / 44100;
    for (double at : {0.2, 1.0, 1.5, 1.9}) {
        const double cutoff = sweptPitch(8000, 125, seconds, at);
        const double gain =
            decibels(amplitudeAt(stretch(tone, 44100, at - 0.02, at + 0.02), 44100, 1000) /
                     amplitudeAt(stretch(reference, 44100, at - 0.02, at + 0.02), 44100, 1000));
        EXPECT_NEAR(gain, decibels(butterworthGain(1000, cutoff, 44100, true)), 1.0)
            << "at " << at << " s, cutoff " << cutoff;
    }
}

TEST(ToneExtension, NoiseIsTheSameForTheSameSettingsAndAnotherForOthers) {
    ToneParameters p = steady(5000, 22050, 300);
    p.Extension.Shape = WaveShape::Noise;
    const std::vector<std::uint8_t> tone = synthesizeTone(p);
    EXPECT_EQ(synthesizeTone(p), tone);
    ToneParameters other = p;
    other.Hold = 301;
    const std::vector<std::uint8_t> otherTone = synthesizeTone(other);
    int same = 0;
    for (std::size_t i = 0; i < tone.size(); ++i) same += tone[i] == otherTone[i];
    // Two independent noises of two levels agree on about half their samples.
    EXPECT_NEAR(same / static_cast<double>(tone.size()), 0.5, 0.05);
}

// Noise clocked at every sample (a base frequency of half the rate) is white: flat up to half
// the rate. Clocked at twice a lower base frequency, its power lies mostly below that frequency
// (held values: sin(x)^2 / x^2, 77 % below the base, its first null at twice the base).
TEST(ToneExtension, NoiseIsFlatAcrossItsBandAndItsBandFollowsThePitch) {
    ToneParameters white = steady(11025 / kEngineTuning, 22050, 2000);
    white.Extension.Shape = WaveShape::Noise;
    const std::vector<double> spectrum = powerSpectrum(stretch(synthesizeTone(white), 22050, 0, 2));
    double total = bandPower(spectrum, 22050, 0, 11026);
    for (int band = 0; band < 8; ++band) {
        const double power =
            bandPower(spectrum, 22050, 11025.0 * band / 8, 11025.0 * (band + 1) / 8);
        EXPECT_NEAR(10 * std::log10(power * 8 / total), 0, 1.0) << "band " << band;
    }
    ToneParameters low = steady(1000 / kEngineTuning, 22050, 2000);
    low.Extension.Shape = WaveShape::Noise;
    const std::vector<double> lowSpectrum =
        powerSpectrum(stretch(synthesizeTone(low), 22050, 0, 2));
    total = bandPower(lowSpectrum, 22050, 0, 11026);
    EXPECT_NEAR(bandPower(lowSpectrum, 22050, 0, 1000) / total, 0.77, 0.04);
    EXPECT_LT(bandPower(lowSpectrum, 22050, 1900, 2100) / total, 0.002);
}

// Tones of the extension made in pieces, by ranges and by a cursor, are the whole tone: the
// filters' memory and the band-limited steps carry across every cut.
TEST(ToneExtension, TonesMadeInPiecesAreTheWholeTone) {
    std::vector<ToneParameters> cases;
    ToneParameters everything = steady(660, 11025, 100);
    everything.VfoDepth = 20;
    everything.VcoDepth = 30;
    everything.Attack = 40;
    everything.Release = 200;
    everything.Harmonics = true;
    everything.Extension = {WaveShape::Square, 30, 200, 100, 5, 150, 3000, 60, 300, 100};
    cases.push_back(everything);
    for (WaveShape shape : {WaveShape::Sawtooth, WaveShape::Noise, WaveShape::Triangle}) {
        ToneParameters p = everything;
        p.Extension.Shape = shape;
        cases.push_back(p);
    }
    ToneParameters unfiltered = everything;
    unfiltered.Extension.LowPassFreq = 0;
    unfiltered.Extension.HighPassFreq = 0;
    cases.push_back(unfiltered);
    for (const ToneParameters& p : cases) {
        const std::vector<std::uint8_t> whole = synthesizeTone(p);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            std::vector<std::uint8_t> ranges(whole.size() + 20, 0);
            std::vector<std::uint8_t> cursorPieces(whole.size() + 20, 0);
            ToneCursor cursor(p, -10);
            for (std::size_t at = 0; at < ranges.size(); at += piece) {
                const std::size_t length = std::min(piece, ranges.size() - at);
                if (piece > 1 || at % 97 == 0) {
                    synthesizeToneRange(p, static_cast<std::int64_t>(at) - 10,
                                        std::span(ranges).subspan(at, length));
                }
                cursor.make(std::span(cursorPieces).subspan(at, length));
            }
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                const std::int64_t index = static_cast<std::int64_t>(i) - 10;
                const std::uint8_t expected = index < 0 || index >= std::ssize(whole)
                                                  ? 128
                                                  : whole[static_cast<std::size_t>(index)];
                ASSERT_EQ(cursorPieces[i], expected)
                    << "cursor, pieces of " << piece << ", " << index;
                if (piece > 1 || i % 97 == 0) {
                    ASSERT_EQ(ranges[i], expected) << "ranges of " << piece << ", " << index;
                }
            }
        }
    }
}

TEST(ToneExtension, ValuesOutsideTheirRangesAreRefused) {
    const std::vector<std::pair<int ToneExtension::*, std::vector<int>>> fields = {
        {&ToneExtension::Duty, {0, 100}},
        {&ToneExtension::SweepFreq, {-1, 20001}},
        {&ToneExtension::JumpTime, {-1, 7001}},
        {&ToneExtension::JumpSemitones, {-25, 25}},
        {&ToneExtension::RepeatTime, {-1, 7001}},
        {&ToneExtension::LowPassFreq, {-1, 20001}},
        {&ToneExtension::LowPassResonance, {-1, 101}},
        {&ToneExtension::LowPassSweepFreq, {-1, 20001}},
        {&ToneExtension::HighPassFreq, {-1, 20001}},
    };
    ToneParameters p;
    p.Extension = {WaveShape::Noise, 99, 20000, 7000, -24, 7000, 20000, 100, 20000, 20000};
    EXPECT_FALSE(toneParameterProblem(p));
    for (const auto& [field, values] : fields) {
        for (int value : values) {
            ToneParameters wrong = p;
            wrong.Extension.*field = value;
            EXPECT_TRUE(toneParameterProblem(wrong)) << value;
        }
    }
    ToneParameters shape = p;
    shape.Extension.Shape = static_cast<WaveShape>(kWaveShapeCount);
    EXPECT_TRUE(toneParameterProblem(shape));
}

// Every extreme the ranges allow still gives bytes, and sound where there should be some.
TEST(ToneExtension, ExtremeValuesStillGiveSound) {
    for (std::int32_t rate : {8000, 44100}) {
        for (WaveShape shape : {WaveShape::Sine, WaveShape::Square, WaveShape::Noise}) {
            ToneParameters p = steady(20, rate, 300);
            p.Extension = {shape, 1, 20000, 0, 24, 1, 20000, 100, 1, 1};
            const std::vector<std::uint8_t> tone = synthesizeTone(p);
            EXPECT_GT(testing::loudness(tone), 10) << rate << " " << static_cast<int>(shape);
        }
    }
}

}  // namespace
}  // namespace ksynth
