/*
 * Tests the tone engine. It checks ToneOscillators' derived constants, synthesizeTone's length and
 * golden bytes, and the envelope's stage bounds. It also checks symmetries under negated inputs,
 * that synthesizeToneRange agrees with the whole tone for any piece or index, and
 * toneParameterProblem's refusals and messages. Whole tones are compared with a local CRC-32 and
 * short sample windows; ranges are checked by making each sample or piece on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "synth/ToneEngine.h"
#include "testing/TestLanguage.h"

namespace ksynth {
namespace {

// Bitwise reflected CRC-32 with polynomial 0xEDB88320 and inversion before and after. The mask 0u
// - (crc & 1u) is all ones only when the low bit is set, so the polynomial is XORed in only then.
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The start values are simply the defaults of ToneParameters.
ToneParameters startValues() {
    return ToneParameters{};
}

ToneParameters withTimes(std::int32_t rate, std::int16_t attack, std::int16_t hold,
                         std::int16_t release) {
    ToneParameters p;
    p.SampleRate = rate;
    p.Attack = attack;
    p.Hold = hold;
    p.Release = release;
    return p;
}

// The start values are 22050 Hz, 50/200/600 ms and volume 70. attackLength is 22050 × 0.05 =
// 1102.5, releaseLength is 22050 × 0.6 = 13230, and lastIndex 18742 is 22050 × 0.85 = 18742.5 with
// the fraction dropped. amDepth is 20 / 100, and volume 0.49 is (70 / 100)².
TEST(ToneEngine, DerivesTheStartValuesSingleRoundedConstants) {
    ToneOscillators osc(startValues());
    EXPECT_FLOAT_EQ(osc.omega, 0.00028494332f);
    // The float must be the double quotient rounded once, exactly.
    EXPECT_EQ(osc.omega, static_cast<float>(6.283 / 22050));
    EXPECT_EQ(osc.fmScale, 0.035301182f);
    EXPECT_EQ(osc.attackLength, 1102.5f);
    EXPECT_EQ(osc.releaseLength, 13230.0f);
    EXPECT_EQ(osc.lastIndex, 18742);
    EXPECT_EQ(osc.amDepth, 0.2f);
    EXPECT_DOUBLE_EQ(osc.volume, 0.49);
}

// Length is lastIndex + 1 and both ends are silence (128). Each lastIndex matches rate × total ms
// / 1000 with the fraction dropped: 11025 × 0.85 = 9371.25 gives 9371, and 8000 × 0.003 = 24 gives
// 25 samples.
TEST(ToneEngine, LastIndexFollowsRateAndTimes) {
    struct Case {
        std::int32_t rate;
        std::int16_t attack, hold, release;
        std::int32_t lastIndex;
    };
    const Case cases[] = {
        {22050, 50, 200, 600, 18742}, {8000, 50, 200, 600, 6800}, {44100, 50, 200, 600, 37485},
        {11025, 50, 200, 600, 9371},  {8000, 1, 1, 1, 24},        {44100, 1000, 4000, 2000, 308700},
    };
    for (const Case& c : cases) {
        auto samples = synthesizeTone(withTimes(c.rate, c.attack, c.hold, c.release));
        EXPECT_EQ(samples.size(), static_cast<std::size_t>(c.lastIndex) + 1) << c.rate;
        EXPECT_EQ(samples.front(), 128);
        EXPECT_EQ(samples.back(), 128);
    }
}

// Golden tones, computed independently from the engine's definition.
TEST(ToneEngine, MatchesGoldenTonesByteForByte) {
    // The CRC checks the whole tone; the six bytes from index 1100 show concretely where a
    // mismatch lies.
    struct Case {
        const char* name;
        ToneParameters parameters;
        std::uint32_t crc;
        std::uint8_t samples1100to1105[6];
    };
    // Arguments follow ToneParameters' aggregate order: rate, base, FM frequency, FM depth, phase,
    // AM frequency, AM depth, attack, hold, release, volume, harmonics.
    auto make = [](std::int32_t rate, double base, double vfoFreq, std::int16_t vfoDepth,
                   double phase, double vcoFreq, std::int16_t vcoDepth, std::int16_t attack,
                   std::int16_t hold, std::int16_t release, double volume, bool harmonics) {
        return ToneParameters{rate,     base,   vfoFreq, vfoDepth, phase,  vcoFreq,
                              vcoDepth, attack, hold,    release,  volume, harmonics};
    };
    const Case cases[] = {
        {"start values",
         make(22050, 880, 6, 3, 0, 50, 20, 50, 200, 600, 70, false),
         0xf582e2fe,
         {89, 98, 108, 120, 133, 145}},
        {"start values, sine to the fifth",
         make(22050, 880, 6, 3, 0, 50, 20, 50, 200, 600, 70, true),
         0xad80a3de,
         {113, 124, 128, 128, 128, 128}},
        {"falling at 8 kHz",
         make(8000, 880, 0.35, 100, 6, 0, 70, 100, 700, 200, 40, true),
         0x6cc0cfa0,
         {130, 128, 128, 128, 128, 128}},
        {"noise at 44.1 kHz",
         make(44100, 12345, 321, 100, 3, 330, 0, 100, 700, 200, 100, false),
         0x2d8f47bd,
         {84, 189, 146, 177, 127, 177}},
        {"bell at 11 kHz, fractional volume",
         make(11025, 880, 1320, 9, 0, 15, 2, 1, 10, 989, 70.5, false),
         0x7d24d300,
         {77, 112, 163, 177, 176, 169}},
    };
    for (const Case& c : cases) {
        auto samples = synthesizeTone(c.parameters);
        EXPECT_EQ(crc32(samples), c.crc) << c.name;
        // Samples 1100 to 1105 must exist before they are compared.
        ASSERT_GT(samples.size(), 1106u);
        EXPECT_TRUE(
            std::equal(c.samples1100to1105, c.samples1100to1105 + 6, samples.begin() + 1100))
            << c.name;
    }
}

TEST(ToneEngine, AttackAndReleaseCoverTheirSampleRangesAndTheHoldLevelStaysBelowOne) {
    ToneOscillators osc(startValues());
    // Attack: samples 0..1102 (LA > i); release: 5513..18742 (LR > N - i).
    EXPECT_TRUE(osc.attackLength > 1102 && !(osc.attackLength > 1103));
    EXPECT_TRUE(osc.releaseLength > 18742 - 5513 && !(osc.releaseLength > 18742 - 5512));
    // The level at the last attack sample, i = 1102, is (1102 / 1102.5)^0.5 ≈ 0.99977, just under
    // one.
    const float hold = static_cast<float>(std::pow(1102 / 1102.5, 0.5));
    EXPECT_FLOAT_EQ(hold, 0.99977320f);
    EXPECT_LT(hold, 1.0f);
}

// The stages' places measured on the tone itself: a plain sine at full volume swings wide in the
// hold (every two samples reach at least cos(45°) of full scale), and stays near silence at the
// start of the attack and the end of the release.
TEST(EnvelopeStages, BoundTheAttackHoldAndReleaseTheEngineMakes) {
    struct Case {
        std::int32_t rate;
        std::int16_t attack, hold, release;  // ms
    };
    for (const Case c : {Case{22050, 50, 200, 600}, Case{8000, 1, 10, 1},
                         Case{44100, 1000, 5, 2000}, Case{11025, 300, 1, 30}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " " << c.attack << "/" << c.hold << "/" << c.release);
        ToneParameters p = withTimes(c.rate, c.attack, c.hold, c.release);
        // At a quarter of the rate the period is 4 samples.
        p.BaseFreq = c.rate / 4.0;  // a period of 4 samples: every other sample is a peak
        p.VfoDepth = 0;
        p.VcoDepth = 0;
        p.Volume = 100;
        const std::vector<std::uint8_t> tone = synthesizeTone(p);
        const EnvelopeStages stages = envelopeStages(p);
        ASSERT_EQ(stages.length, static_cast<std::int64_t>(tone.size()));
        // attackEnd must be within half a sample of rate × attack / 1000, for example 22050 × 50 /
        // 1000 = 1102.5.
        EXPECT_NEAR(stages.attackEnd, c.rate * c.attack / 1000.0, 0.5);
        EXPECT_NEAR(stages.releaseStart,
                    static_cast<double>(tone.size()) - c.rate * c.release / 1000.0, 1.5);
        // The largest |sample − 128| over indices from ceil(from) while the index is below to.
        auto peak = [&](double from, double to) {
            int most = 0;
            for (auto i = static_cast<std::int64_t>(std::ceil(from)); i < to; ++i) {
                most = std::max(most, std::abs(tone[static_cast<std::size_t>(i)] - 128));
            }
            return most;
        };
        // 88 is just under 127 × cos 45° ≈ 89.8.
        EXPECT_GE(peak(stages.attackEnd, stages.releaseStart + 1), 88);
        // 127 × √0.1 + 1 ≈ 41.2 bounds the first tenth of the attack; this fits a level that rises
        // as the square root of the elapsed fraction.
        EXPECT_LE(peak(0, stages.attackEnd * 0.1), 127 * std::sqrt(0.1) + 1);
        const double releaseLength = static_cast<double>(stages.length) - stages.releaseStart;
        // The last tenth of the release stays within 3 of silence.
        EXPECT_LE(peak(stages.length - releaseLength * 0.1, static_cast<double>(stages.length)), 3);
    }
}

// A zero base frequency or zero volume must give 128 at every sample.
TEST(ToneEngine, SilentInputsGiveAllSilence) {
    ToneParameters zeroBase = startValues();
    zeroBase.BaseFreq = 0;
    ToneParameters zeroVolume = startValues();
    zeroVolume.Volume = 0;
    for (const ToneParameters& p : {zeroBase, zeroVolume}) {
        auto samples = synthesizeTone(p);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](auto s) { return s == 128; }));
    }
}

// Negating the base must map every byte a to 256 − a, so 128 stays 128 and, for example, 89
// becomes 167.
TEST(ToneEngine, NegativeBaseFrequencyMirrorsEverySampleAroundSilence) {
    for (bool harmonics : {false, true}) {
        ToneParameters up = startValues();
        up.Harmonics = harmonics;
        ToneParameters down = up;
        down.BaseFreq = -up.BaseFreq;
        auto a = synthesizeTone(up);
        auto b = synthesizeTone(down);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(b[i], 256 - a[i]) << "sample " << i << " harmonics " << harmonics;
        }
    }
}

// A negative AM frequency, or a negative volume, gives exactly the reference bytes.
TEST(ToneEngine, NegativeAmFrequencyOrVolumeGiveTheSameTone) {
    auto reference = synthesizeTone(startValues());
    ToneParameters negativeAm = startValues();
    negativeAm.VcoFreq = -50;
    ToneParameters negativeVolume = startValues();
    negativeVolume.Volume = -70;
    EXPECT_EQ(synthesizeTone(negativeAm), reference);
    EXPECT_EQ(synthesizeTone(negativeVolume), reference);
}

// Even with volume and both depths at 100, the lowest byte stays at least 1 while both extremes
// come within 10 of the byte's ends.
TEST(ToneEngine, FullVolumeStaysInsideTheByteRangeAndNeverReachesZero) {
    ToneParameters p = startValues();
    p.Volume = 100;
    p.VcoDepth = 100;
    p.VfoDepth = 100;
    for (bool harmonics : {false, true}) {
        p.Harmonics = harmonics;
        auto samples = synthesizeTone(p);
        auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        EXPECT_GE(*low, 1);
        EXPECT_LE(*high, 255);
        EXPECT_LT(*low, 10);
        EXPECT_GT(*high, 245);
    }
}

// With FM frequency 0 the modulation is the same at every sample (100.0), so only the tone's
// timing can change.
TEST(ToneEngine, ZeroFmFrequencyOnlyShiftsTheToneInTime) {
    ToneParameters p = startValues();
    p.VfoFreq = 0;
    ToneOscillators osc(p);
    EXPECT_EQ(osc.frequencyModulation(0), osc.frequencyModulation(12345));
    EXPECT_DOUBLE_EQ(osc.frequencyModulation(7), 100.0);
}

// Tones whose pieces meet the envelope's carried level in every way: a hold that starts after
// a fractional or a whole attack length, a hold of a few samples, the longest tone.
struct RangeCase {
    const char* name;
    ToneParameters parameters;
};

// The rate 1 and rate 3 cases make tones only a few samples long, so the attack ends on a whole
// sample index.
std::vector<RangeCase> rangeCases() {
    ToneParameters harmonics = startValues();
    harmonics.Harmonics = true;
    ToneParameters fractionalAttack = withTimes(11025, 50, 200, 600);  // 551.25 samples
    fractionalAttack.VfoPhase = 5;
    ToneParameters longest = withTimes(44100, 1000, 4000, 2000);
    longest.Harmonics = true;
    return {
        {"start values", startValues()},
        {"start values, sine to the fifth", harmonics},
        {"fractional attack length", fractionalAttack},
        {"attack of a whole 3 samples, rate 3", withTimes(3, 1000, 4000, 2000)},
        {"attack of one sample, rate 1", withTimes(1, 1000, 4000, 2000)},
        {"shortest times at 8 kHz", withTimes(8000, 1, 1, 1)},
        {"attack as long as hold and release", withTimes(22050, 1000, 1, 1000)},
        {"longest tone, sine to the fifth", longest},
    };
}

// Each index is made alone into a one-byte span, and must equal the whole tone's byte there.
TEST(ToneEngineRange, EverySampleMadeAloneIsTheWholeTonesSample) {
    for (const RangeCase& c : rangeCases()) {
        const std::vector<std::uint8_t> whole = synthesizeTone(c.parameters);
        // This byte is reused, and each call overwrites it.
        std::uint8_t sample = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            synthesizeToneRange(c.parameters, static_cast<std::int64_t>(i), {&sample, 1});
            ASSERT_EQ(sample, whole[i]) << c.name << ", sample " << i;
        }
    }
}

// The pieces are 2, 7, 512, 1103 (samples 0 to 1102, the start values' attack), 4096 and the whole
// length. The last piece is cut short by min(piece, remaining).
TEST(ToneEngineRange, TonesMadeInPiecesOfAnySizeAreTheWholeTone) {
    for (const RangeCase& c : rangeCases()) {
        const std::vector<std::uint8_t> whole = synthesizeTone(c.parameters);
        for (std::size_t piece : {std::size_t{2}, std::size_t{7}, std::size_t{512},
                                  std::size_t{1103}, std::size_t{4096}, whole.size()}) {
            std::vector<std::uint8_t> pieces(whole.size(), 0);
            for (std::size_t at = 0; at < pieces.size(); at += piece) {
                const std::size_t length = std::min(piece, pieces.size() - at);
                synthesizeToneRange(c.parameters, static_cast<std::int64_t>(at),
                                    std::span(pieces).subspan(at, length));
            }
            // Every byte matches only when mismatch stops at the end; otherwise the reported
            // offset is the first differing sample.
            const auto differs = std::mismatch(pieces.begin(), pieces.end(), whole.begin());
            EXPECT_EQ(differs.first - pieces.begin(), std::ssize(pieces))
                << c.name << ", pieces of " << piece << ": the first differing sample";
        }
    }
}

// The windows straddle the start, the end, lie wholly before or after the tone, or start at int64
// min. Every index outside 0 to size − 1 must be 128.
TEST(ToneEngineRange, IndicesOutsideTheToneAreSilence) {
    const ToneParameters p = withTimes(8000, 1, 1, 1);
    const std::vector<std::uint8_t> whole = synthesizeTone(p);
    const auto size = static_cast<std::int64_t>(whole.size());
    struct Case {
        std::int64_t first;
        std::size_t length;
    };
    const Case cases[] = {{-5, 10},        {-5, whole.size() + 10},
                          {size - 3, 10},  {size, 4},
                          {-20, 7},        {std::numeric_limits<std::int64_t>::min(), 3},
                          {size + 1000, 1}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(c.length, 0);
        synthesizeToneRange(p, c.first, out);
        for (std::size_t k = 0; k < out.size(); ++k) {
            const std::int64_t i = c.first + static_cast<std::int64_t>(k);
            const std::uint8_t expected =
                i >= 0 && i < size ? whole[static_cast<std::size_t>(i)] : 128;
            ASSERT_EQ(out[k], expected) << "from " << c.first << ", index " << i;
        }
    }
}

// Refused: a negative FM frequency, volume 100.5, an infinite base and a zero rate. Volume −100 is
// accepted, as negative volume plays like its magnitude.
TEST(ToneParameterProblem, RefusesWhatTheEngineCannotMake) {
    // An empty optional means no problem was found.
    EXPECT_FALSE(toneParameterProblem(startValues()));
    ToneParameters negativeFm = startValues();
    negativeFm.VfoFreq = -0.5;
    ToneParameters loud = startValues();
    loud.Volume = 100.5;
    ToneParameters quietNegative = startValues();
    quietNegative.Volume = -100;
    ToneParameters huge = startValues();
    huge.BaseFreq = std::numeric_limits<double>::infinity();
    ToneParameters noRate = startValues();
    noRate.SampleRate = 0;
    EXPECT_TRUE(toneParameterProblem(negativeFm));
    EXPECT_TRUE(toneParameterProblem(loud));
    EXPECT_FALSE(toneParameterProblem(quietNegative));
    EXPECT_TRUE(toneParameterProblem(huge));
    EXPECT_TRUE(toneParameterProblem(noRate));
}

// For +∞ and −∞ in each field, the message must begin with that field's caption; rfind(caption, 0)
// == 0 is a prefix test.
TEST(ToneParameterProblem, NamesTheBoxOfANumberTooLargeByItsCaption) {
    const double huge = std::numeric_limits<double>::infinity();
    const std::pair<double ToneParameters::*, const char*> boxes[] = {
        {&ToneParameters::BaseFreq, "fBase OSC"},
        {&ToneParameters::VfoFreq, "f LFO1"},
        {&ToneParameters::VcoFreq, "f LFO2"},
        {&ToneParameters::Volume, "Vol"}};
    for (auto [field, caption] : boxes) {
        for (double number : {huge, -huge}) {
            ToneParameters p = startValues();
            p.*field = number;
            auto problem = toneParameterProblem(p);
            ASSERT_TRUE(problem) << caption;
            EXPECT_EQ(problem->rfind(caption, 0), 0u) << *problem;
        }
    }
}

// The exact message is checked in the language in force outside LanguageForTest, then in English.
// The guard is destroyed at the end of each iteration, so the next iteration starts in the default
// again.
TEST(ToneParameterProblem, SaysWhatTheBoxOfANumberTooLargeSetsInEitherLanguage) {
    const struct {
        double ToneParameters::*field;
        const char* japanese;
        const char* english;
    } boxes[] = {
        {&ToneParameters::BaseFreq, "fBase OSC（源発振周波数）の数値が大きすぎます。",
         "The number in fBase OSC (oscillator frequency) is too large."},
        {&ToneParameters::VfoFreq, "f LFO1（変調周波数）の数値が大きすぎます。",
         "The number in f LFO1 (modulation frequency) is too large."},
        {&ToneParameters::VcoFreq, "f LFO2（変調周波数）の数値が大きすぎます。",
         "The number in f LFO2 (modulation frequency) is too large."},
        {&ToneParameters::Volume, "Vol（音量）の数値が大きすぎます。",
         "The number in Vol (volume) is too large."},
    };
    for (const auto& box : boxes) {
        ToneParameters p = startValues();
        p.*box.field = std::numeric_limits<double>::infinity();
        EXPECT_EQ(toneParameterProblem(p), box.japanese);
        const testing::LanguageForTest english(text::Language::English);
        EXPECT_EQ(toneParameterProblem(p), box.english);
    }
}

// The length still follows rate and times (18742 + 1), and a hold sample comes out as silence,
// 128.
TEST(ToneEngine, ExtremeFiniteFrequenciesStillGiveValidBytes) {
    ToneParameters p = startValues();
    p.BaseFreq = 1e300;  // overflows the single-precision step: the oscillator gives NaN
    auto samples = synthesizeTone(p);
    EXPECT_EQ(samples.size(), 18743u);
    EXPECT_EQ(samples[5000], 128);
}

}  // namespace
}  // namespace ksynth
