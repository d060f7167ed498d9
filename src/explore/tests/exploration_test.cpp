/*
 * Tests the exploration functions by their outcomes: RandomSource against the standard engine,
 * randomTone and mutateTone against the rules in their declarations, the kind generators by what
 * their synthesized bytes sound like, keepLocked, the kind words, and the lock and "Play on
 * change" entries in a settings file. The helpers near the top compare tones by the texts the tone
 * file writes, turn lock masks into ToneLocks and measure a tone by synthesizing it with
 * synthesizeTone(toneParameters(...)). Pinned texts for seeds 7 and 99 guard the promise that a
 * seed gives the same tone on every build, so every test must seed its own RandomSource and draw
 * in a fixed order.
 */
#include "explore/Exploration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>

#include "synth/ToneEngine.h"
#include "testing/SoundAnalysis.h"
#include "testing/TemporaryFolder.h"
#include "text/NumberText.h"

namespace ksynth {
namespace {

using testing::TemporaryFolder;

// The tone's number texts read the way the synthesizer reads them: the leading number, so "440 Hz"
// counts as 440.
double number(const std::string& text) {
    return text::leadingNumber(text);
}

// Loudness is the largest distance of any 8-bit sample from the silent value 128, the measure
// kRandomToneLoudness is stated in; an empty sound gives 0.
int loudness(const ToneSettings& tone) {
    int loudest = 0;
    for (std::uint8_t sample : synthesizeTone(toneParameters(tone))) {
        loudest = std::max(loudest, std::abs(sample - 128));
    }
    return loudest;
}

// The tone's length in ms as the three time bars add up; kRandomToneLongest and the time-bar cases
// are checked against this sum.
int length(const ToneSettings& tone) {
    return tone.Attack + tone.Hold + tone.Release;
}

// Whether `text` is a number as a user types it: plain decimal digits, nothing the number does
// not need ("523.3", not "5.233e2" or "523.30").
bool isTypedNumber(const std::string& text) {
    // The text must pass text::wholeNumber and also equal text::plainDecimal of its own leading
    // number, so any spelling other than the one plainDecimal writes fails.
    return text::wholeNumber(text) && text == text::plainDecimal(number(text));
}

// A control's value as the tone file writes it.
std::string controlValue(const ToneSettings& tone, ToneControl control) {
    // Text controls are returned as typed rather than as numbers, so "440" and "440.0" count as
    // different; a test that a locked text is kept therefore checks every character.
    switch (control) {
        case ToneControl::SampleRate:
            return std::to_string(tone.SampleRate);
        case ToneControl::BaseFreq:
            return tone.BaseFreq;
        case ToneControl::Harmonics:
            return tone.Harmonics ? "1" : "0";
        case ToneControl::VfoFreq:
            return tone.VfoFreq;
        case ToneControl::VfoDepth:
            return std::to_string(tone.VfoDepth);
        case ToneControl::VfoPhase:
            return std::to_string(tone.VfoPhase);
        case ToneControl::VcoFreq:
            return tone.VcoFreq;
        case ToneControl::VcoDepth:
            return std::to_string(tone.VcoDepth);
        case ToneControl::Attack:
            return std::to_string(tone.Attack);
        case ToneControl::Hold:
            return std::to_string(tone.Hold);
        case ToneControl::Release:
            return std::to_string(tone.Release);
        case ToneControl::Volume:
            return tone.Volume;
    }
    // Reached only for a value outside the enum, which the switch does not list.
    return {};
}

// The names of the controls whose values differ between `a` and `b`.
std::set<std::string_view> differing(const ToneSettings& a, const ToneSettings& b) {
    std::set<std::string_view> names;
    // Only the twelve designed controls are compared; a change in the extension never shows in
    // this set.
    for (ToneControl control : kToneControls) {
        if (controlValue(a, control) != controlValue(b, control)) {
            names.insert(toneControlName(control));
        }
    }
    return names;
}

// The names of the designed controls that `locks` locks, for comparison with differing.
std::set<std::string_view> lockedNames(const ToneLocks& locks) {
    std::set<std::string_view> names;
    for (ToneControl control : kToneControls) {
        if (locks.isLocked(control)) names.insert(toneControlName(control));
    }
    return names;
}

// std::includes needs both ranges sorted, which std::set gives; an empty `some` is always within.
bool within(const std::set<std::string_view>& some, const std::set<std::string_view>& all) {
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

// Every lock set whose bits are `mask`.
ToneLocks locksFrom(unsigned mask) {
    ToneLocks locks;
    for (ToneControl control : kToneControls) {
        // Bit i of the mask locks the control whose enum value is i, so 4095 locks all twelve and
        // bits from 12 up have no effect; the extension stays unlocked.
        locks.setLocked(control, (mask >> static_cast<int>(control)) & 1);
    }
    return locks;
}

// Pins the class to the standard engine: if RandomSource used its own generator or a library
// distribution, a kept seed would give other tones on another build.
TEST(RandomSource, IsTheStandardEngineWithValuesDerivedFromItsRawOutput) {
    // The standard fixes this: the 10000th number of a default-seeded mt19937_64.
    RandomSource standard(5489);
    // 5489 is the engine's default seed; this loop takes the first 9999 numbers so the next call
    // returns the 10000th, the value the standard names.
    for (int i = 1; i < 10000; ++i) standard.next();
    EXPECT_EQ(standard.next(), 9981545732273789042u);

    // A bare engine with the same seed runs in step with the source, one raw number per uniform()
    // call.
    std::mt19937_64 engine(42);
    RandomSource random(42);
    EXPECT_EQ(random.seed(), 42u);
    for (int i = 0; i < 1000; ++i) {
        const double value = random.uniform();
        // Shifting right by 11 keeps the top 53 of 64 bits, and dividing by 2^53 maps them to k /
        // 2^53, so 1.0 itself can never come out.
        EXPECT_EQ(value, static_cast<double>(engine() >> 11) / 9007199254740992.0);
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
    }
}

// The six values -2 to 3 each take a sixth of the 60000 draws, about 10000; a biased reduction
// would push some counts outside the bound.
TEST(RandomSource, BetweenGivesEveryWholeNumberOfTheRangeEquallyOften) {
    RandomSource random(1);
    std::map<int, int> counts;
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) ++counts[random.between(-2, 3)];
    ASSERT_EQ(counts.size(), 6u);
    EXPECT_EQ(counts.begin()->first, -2);
    EXPECT_EQ(counts.rbegin()->first, 3);
    for (const auto& [value, count] : counts) {
        // 10000 expected; five standard deviations are 456.
        EXPECT_NEAR(count, draws / 6, 460) << value;
    }
    // These ranges stress the arithmetic: a single value, the full int range (whose width does not
    // fit in an int), two values at each end of int, and 0..1.
    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    const struct {
        int low, high;
    } ranges[] = {{7, 7}, {lowest, highest}, {lowest, lowest + 1}, {highest - 1, highest}, {0, 1}};
    // Only the bounds are checked here, 200 draws per range; an overflow in computing the width
    // would show as a value outside [low, high].
    for (const auto& range : ranges) {
        for (int i = 0; i < 200; ++i) {
            const int value = random.between(range.low, range.high);
            EXPECT_GE(value, range.low);
            EXPECT_LE(value, range.high);
        }
    }
}

// A seed drawn from entropy must be shown to the user and typed back, so it has to fit in 32 bits
// and rebuild the same stream.
TEST(RandomSource, FromEntropyTellsASeedThatGivesTheSameNumbersAgain) {
    RandomSource drawn = RandomSource::fromEntropy();
    EXPECT_LE(drawn.seed(), 0xFFFFFFFFu);
    RandomSource again(drawn.seed());
    // Ten raw numbers in step are taken as proof that the seed alone fixes the stream.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(drawn.next(), again.next());
}

// The names must match the tone file's entry names and order, since settings and kept tones are
// keyed by them.
TEST(ToneControls, AreNamedAsTheToneFileEntriesInTheirOrder) {
    const std::string file = toneFileText(ToneSettings{});
    std::size_t previous = 0;
    std::set<std::string_view> names;
    for (ToneControl control : kToneControls) {
        // The leading newline and trailing '=' make the match a whole entry name, so no name is
        // found inside a longer one.
        const std::size_t at = file.find("\n" + std::string(toneControlName(control)) + "=");
        ASSERT_NE(at, std::string::npos) << toneControlName(control);
        // Each entry must lie after the previous one, which proves kToneControls follows the
        // file's order.
        EXPECT_GT(at, previous) << toneControlName(control);
        previous = at;
        names.insert(toneControlName(control));
    }
    // Twelve distinct names: no two controls share an entry.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kToneControlCount));
    EXPECT_EQ(toneControlName(ToneControl::SampleRate), "SampleRate");
    EXPECT_EQ(toneControlName(ToneControl::Volume), "Volume");
}

// The same seed is the same sound on every build: these are the values this seed gave when
// Random and Mutate were written. A change here changes every seed a user has kept.
TEST(RandomTone, ASeedGivesTheSameToneOnEveryBuild) {
    // Seed 7 with no locks over the default settings; the Mutate below continues with the same
    // source, so its text also depends on how many draws Random used.
    RandomSource random(7);
    const ToneSettings drawn = randomTone(ToneSettings{}, ToneLocks{}, random);
    EXPECT_EQ(toneFileText(drawn),
              "[Ktone]\nversion=1.1.1\nSampleRate=44100\nBaseFreq=2851\nHarmonics=0\n"
              "VfoFreq=717.5\nVfoDepth=2\nVfoPhase=4\nVcoFreq=403.2\nVcoDepth=13\nAttack=33\n"
              "Hold=72\nRelease=23\nVolume=70\n");
    // Mutate starts from the drawn tone, not the defaults, so a change in either function's draws
    // changes this text.
    const ToneSettings mutated = mutateTone(drawn, ToneLocks{}, random);
    EXPECT_EQ(toneFileText(mutated),
              "[Ktone]\nversion=1.1.1\nSampleRate=44100\nBaseFreq=2598\nHarmonics=0\n"
              "VfoFreq=983.9\nVfoDepth=7\nVfoPhase=3\nVcoFreq=356.4\nVcoDepth=17\nAttack=38\n"
              "Hold=88\nRelease=25\nVolume=73\n");
}

// 300 seeds with no locks over the defaults; each tone must pass Make, be loud enough, be short
// enough and keep its texts in typed form.
TEST(RandomTone, IsAUsableAudibleShortEffectForEverySeed) {
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        RandomSource random(seed);
        const ToneSettings tone = randomTone(ToneSettings{}, ToneLocks{}, random);
        const std::string shown = toneFileText(tone);
        EXPECT_EQ(toneParameterProblem(toneParameters(tone)), std::nullopt) << shown;
        EXPECT_GE(loudness(tone), kRandomToneLoudness) << shown;
        EXPECT_LE(length(tone), kRandomToneLongest) << shown;
        for (const std::string* text :
             {&tone.BaseFreq, &tone.VfoFreq, &tone.VcoFreq, &tone.Volume}) {
            EXPECT_TRUE(isTypedNumber(*text)) << *text;
        }
        // A parse of the written file must give back an equal tone, so every drawn value is one
        // the file and the controls can hold.
        EXPECT_EQ(parseToneSettings(shown), tone) << "every value one the controls can take";
        // The base frequency's ceiling is the lower of 3520 Hz and 0.4 of the sample rate: at 8000
        // Hz that is 3200 Hz, at 44100 Hz it is 3520 Hz.
        const double highest = std::min(3520.0, 0.4 * tone.SampleRate);
        EXPECT_GE(number(tone.BaseFreq), 55) << shown;
        EXPECT_LE(number(tone.BaseFreq), highest) << shown;
        for (const std::string* lfo : {&tone.VfoFreq, &tone.VcoFreq}) {
            EXPECT_GE(number(*lfo), 0.125) << shown;
            EXPECT_LE(number(*lfo), 2048) << shown;
        }
        EXPECT_GE(number(tone.Volume), 60) << shown;
    }
}

TEST(RandomTone, DrawsFrequenciesEvenlyInOctavesAndLengthsFromABlipToTwoSeconds) {
    // Locking the sample rate keeps it at ToneSettings' own value in every draw, so the base
    // frequency's ceiling is the same for all 1500 tones and the octave counts can be compared.
    ToneLocks rateLocked;
    rateLocked.setLocked(ToneControl::SampleRate, true);
    const int draws = 1500;
    std::array<int, 6> baseOctaves{};  // 55..110, …, 1760..3520 Hz
    std::array<int, 14> lfoOctaves{};  // 1/8..1/4, …, 1024..2048 Hz
    int shortest = kRandomToneLongest;
    int longest = 0;
    int quickAttacks = 0;
    RandomSource random(3);
    for (int i = 0; i < draws; ++i) {
        const ToneSettings tone = randomTone(ToneSettings{}, rateLocked, random);
        // Octave buckets above 55 Hz: 440 Hz gives log2(8) = 3, bucket 3; 3520 Hz itself gives 6
        // and is clamped into the top bucket 5.
        ++baseOctaves[std::min(5, static_cast<int>(std::log2(number(tone.BaseFreq) / 55)))];
        // 2048 / 0.125 = 2^14, so LFO frequencies fall into 14 octave buckets, with 2048 Hz
        // clamped into bucket 13.
        ++lfoOctaves[std::min(13, static_cast<int>(std::log2(number(tone.VfoFreq) / 0.125)))];
        shortest = std::min(shortest, length(tone));
        longest = std::max(longest, length(tone));
        if (tone.Attack * 10 < length(tone)) ++quickAttacks;
    }
    // Evenly in hertz, the top octave alone would take half of the draws. Five standard
    // deviations either way.
    for (int count : baseOctaves) EXPECT_NEAR(count, draws / 6, 72);
    for (int count : lfoOctaves) EXPECT_NEAR(count, draws / 14, 50);
    EXPECT_GE(shortest, 49);
    EXPECT_LE(shortest, 60);
    EXPECT_GE(longest, 1900);
    // The attack takes under a tenth of the length in nearly half of the tones (√0.2 ≈ 0.45).
    EXPECT_NEAR(quickAttacks, draws * 0.45, 100);
}

// The current texts are ones no draw would give ("880abc", " 1e3", an empty text, "70.5"), so a
// locked control that was rewritten or tidied would show as a difference.
TEST(RandomTone, LeavesLockedControlsAsTheyAreAndDrawsTheOthersAlike) {
    ToneSettings current;
    current.SampleRate = 8000;
    current.BaseFreq = "880abc";
    current.VfoFreq = " 1e3";
    current.VcoFreq = "";
    current.Volume = "70.5";
    current.Harmonics = true;
    // The masks 1, 4, 13, 40, 121, 364, 1093 and 3280 (each three times the last plus one) give
    // eight lock sets of growing size without trying all 4095.
    for (unsigned mask = 1; mask < 4096; mask = mask * 3 + 1) {
        const ToneLocks locks = locksFrom(mask);
        std::set<std::string_view> unlocked;
        for (ToneControl control : kToneControls) {
            if (!locks.isLocked(control)) unlocked.insert(toneControlName(control));
        }
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            RandomSource locked(seed);
            EXPECT_TRUE(within(differing(randomTone(current, locks, locked), current), unlocked))
                << "locks " << mask;
        }
    }
    // A control's draw does not depend on what else is locked: locking one control that is
    // not a time bar changes that control alone.
    for (ToneControl control : {ToneControl::BaseFreq, ToneControl::VfoDepth, ToneControl::VcoFreq,
                                ToneControl::Harmonics}) {
        ToneLocks one;
        one.setLocked(control, true);
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            // Two sources with the same seed: one draws with nothing locked, the other with one
            // control locked, so the results can differ only where the lock acts.
            RandomSource free(seed);
            RandomSource locked(seed);
            const ToneSettings expected = randomTone(current, ToneLocks{}, free);
            EXPECT_TRUE(within(differing(randomTone(current, one, locked), expected),
                               {toneControlName(control)}))
                << toneControlName(control) << " locked, seed " << seed;
        }
    }
}

// A zero in a case means that bar is unlocked; a locked bar keeps its value and the unlocked ones
// must fit into what is left.
TEST(RandomTone, FitsTheUnlockedTimesIntoWhatLockedTimesLeave) {
    const struct {
        int attack, hold, release;  // 0: unlocked
        int longest;                // the length the tone may have
    } cases[] = {
        {0, 1900, 0, kRandomToneLongest},
        {900, 0, 0, kRandomToneLongest},
        {0, 0, 1998, kRandomToneLongest},
        // Nothing is left: the unlocked bars take 1 ms, the shortest they can.
        {0, 1999, 0, 2001},
        {0, 4000, 0, 4002},
        {1000, 4000, 2000, 7000},
    };
    for (const auto& c : cases) {
        ToneSettings current;
        ToneLocks locks;
        const std::pair<ToneControl, int> times[] = {{ToneControl::Attack, c.attack},
                                                     {ToneControl::Hold, c.hold},
                                                     {ToneControl::Release, c.release}};
        // Unlocked bars start from 50, 200 and 600 ms, values the draw replaces, so only the
        // locked values shape the result.
        current.Attack = c.attack ? c.attack : 50;
        current.Hold = c.hold ? c.hold : 200;
        current.Release = c.release ? c.release : 600;
        // A bar is locked exactly when its case gives it a time.
        for (const auto& [control, time] : times) locks.setLocked(control, time != 0);
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            RandomSource random(seed);
            const ToneSettings tone = randomTone(current, locks, random);
            EXPECT_LE(length(tone), c.longest) << c.attack << "/" << c.hold << "/" << c.release;
            // Every bar keeps at least 1 ms even when the locked ones leave nothing; in the case
            // 0/1999/0 the two free bars take 1 ms each, so the length is 2001.
            EXPECT_GE(std::min({tone.Attack, tone.Hold, tone.Release}), 1);
            EXPECT_EQ(toneParameterProblem(toneParameters(tone)), std::nullopt);
        }
    }
}

// Each case locks one control at a value that rules out an audible usable tone (silence, a volume
// too low or one Make refuses, a base at 0 Hz, a negative LFO1), and randomTone must still return.
TEST(RandomTone, EndsWhenTheLockedControlsMakeAUsableAudibleToneImpossible) {
    const struct {
        ToneControl control;
        std::function<void(ToneSettings&)> set;
        bool usable;  // whether Make still accepts the result
    } cases[] = {
        {ToneControl::Volume, [](ToneSettings& t) { t.Volume = "0"; }, true},
        {ToneControl::Volume, [](ToneSettings& t) { t.Volume = "49"; }, true},
        {ToneControl::Volume, [](ToneSettings& t) { t.Volume = "150"; }, false},
        {ToneControl::BaseFreq, [](ToneSettings& t) { t.BaseFreq = "0"; }, true},
        {ToneControl::VfoFreq, [](ToneSettings& t) { t.VfoFreq = "-1"; }, false},
    };
    for (const auto& c : cases) {
        ToneSettings current;
        c.set(current);
        ToneLocks locks;
        // Only the control the case sets is locked; all the others are drawn.
        locks.setLocked(c.control, true);
        for (std::uint64_t seed = 0; seed < 10; ++seed) {
            RandomSource random(seed);
            const ToneSettings tone = randomTone(current, locks, random);
            EXPECT_EQ(controlValue(tone, c.control), controlValue(current, c.control));
            // Make's verdict is decided by the locked value alone: 0, 49 and a 0 Hz base are
            // accepted, 150 and -1 refused.
            EXPECT_EQ(!toneParameterProblem(toneParameters(tone)), c.usable);
            // The length limit holds even when loudness cannot be reached, which shows the draws
            // still stop after a bounded number.
            EXPECT_LE(length(tone), kRandomToneLongest);
        }
    }
    // A volume just loud enough is reached by the draws that allow it.
    ToneSettings quiet;
    // Volume 51, locked, just above 49, which the cases above treat as unable to reach the
    // loudness; every seed must still reach kRandomToneLoudness.
    quiet.Volume = "51";
    ToneLocks volume;
    volume.setLocked(ToneControl::Volume, true);
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        RandomSource random(seed);
        EXPECT_GE(loudness(randomTone(quiet, volume, random)), kRandomToneLoudness) << seed;
    }
}

// Where a control stands in its walk, from 0 (the lowest end of Mutate's range) to 1.
double walkPosition(const ToneSettings& tone, ToneControl control) {
    // The place of `value` between `lowest` and `highest` measured in octaves: BaseFreq spans 27.5
    // to 14080 Hz, nine octaves, so 440 Hz gives log2(16) / 9, about 0.44.
    const auto octaves = [](double value, double lowest, double highest) {
        return std::log2(value / lowest) / std::log2(highest / lowest);
    };
    switch (control) {
        case ToneControl::SampleRate:
            // The rate's index in kToneSampleRates divided by 3.
            return static_cast<double>(std::find(kToneSampleRates.begin(), kToneSampleRates.end(),
                                                 tone.SampleRate) -
                                       kToneSampleRates.begin()) /
                   3;
        case ToneControl::BaseFreq:
            return octaves(number(tone.BaseFreq), 27.5, 14080);
        case ToneControl::Harmonics:
            return tone.Harmonics ? 1 : 0;
        case ToneControl::VfoFreq:
            return octaves(number(tone.VfoFreq), 0.125, 2048);
        case ToneControl::VfoDepth:
            return tone.VfoDepth / 100.0;
        case ToneControl::VfoPhase:
            return tone.VfoPhase / 7.0;
        case ToneControl::VcoFreq:
            return octaves(number(tone.VcoFreq), 0.125, 2048);
        case ToneControl::VcoDepth:
            return tone.VcoDepth / 100.0;
        case ToneControl::Attack:
            return octaves(tone.Attack, 1, 1000);
        case ToneControl::Hold:
            return octaves(tone.Hold, 1, 4000);
        case ToneControl::Release:
            return octaves(tone.Release, 1, 2000);
        case ToneControl::Volume:
            // Volume 1 maps to 0 and 100 to 1; volumes outside that range fall outside [0, 1].
            return (number(tone.Volume) - 1) / 99;
    }
    return -1;
}

// +1 for a step up, -1 for one down, 0 for none; the phase steps round its circle.
int direction(const ToneSettings& before, const ToneSettings& after, ToneControl control) {
    // Positions are compared rather than raw values so the texts are read as numbers and the
    // switches count too.
    const double from = walkPosition(before, control);
    const double to = walkPosition(after, control);
    // Equal positions mean the control did not move this press.
    if (from == to) return 0;
    if (control == ToneControl::VfoPhase) {
        // The phase counts as a step up when it moved one place forward round the eight places: 7
        // to 0 gives (0 - 7 + 8) % 8 = 1, up, and 0 to 7 gives 7, down.
        return (after.VfoPhase - before.VfoPhase + 8) % 8 == 1 ? 1 : -1;
    }
    return to > from ? 1 : -1;
}

// Ten seeds of 10000 presses each from the defaults; every press's result feeds the next, as when
// a user keeps pressing Mutate.
TEST(MutateTone, TenThousandPressesKeepEveryControlMovingBothWaysOverMostOfItsRange) {
    const int presses = 10000;
    std::array<double, kToneControlCount> meanPosition{};
    const int seeds = 10;
    for (std::uint64_t seed = 0; seed < seeds; ++seed) {
        RandomSource random(seed);
        ToneSettings tone;
        std::array<int, kToneControlCount> ups{}, downs{}, lateMoves{};
        std::array<double, kToneControlCount> lowest, highest;
        // Starting outside [0, 1] (2 and -1) makes the first press's position replace both.
        lowest.fill(2);
        highest.fill(-1);
        for (int press = 0; press < presses; ++press) {
            const ToneSettings next = mutateTone(tone, ToneLocks{}, random);
            ASSERT_EQ(toneParameterProblem(toneParameters(next)), std::nullopt)
                << toneFileText(next);
            for (ToneControl control : kToneControls) {
                const auto c = static_cast<std::size_t>(control);
                const int moved = direction(tone, next, control);
                (moved > 0 ? ups : downs)[c] += moved != 0;
                // The last 1000 presses count apart, to show controls still move late and have not
                // settled at an end.
                if (press >= presses - 1000) lateMoves[c] += moved != 0;
                const double position = walkPosition(next, control);
                lowest[c] = std::min(lowest[c], position);
                highest[c] = std::max(highest[c], position);
                // Each position is divided by presses and seeds as it is added, so the sum over
                // every press of every seed is the mean.
                meanPosition[c] += position / presses / seeds;
            }
            tone = next;
        }
        for (ToneControl control : kToneControls) {
            const auto c = static_cast<std::size_t>(control);
            const std::string name(toneControlName(control));
            const int moves = ups[c] + downs[c];
            const bool switches =
                control == ToneControl::SampleRate || control == ToneControl::Harmonics;
            // Every press moves a control, the two switches one press in four.
            EXPECT_GE(moves, switches ? presses / 5 : presses) << name;
            // Harmonics is a single box that only flips, so its ups and downs are not compared.
            if (control != ToneControl::Harmonics) {
                EXPECT_GE(ups[c], moves / 3) << name;
                EXPECT_GE(downs[c], moves / 3) << name;
            }
            EXPECT_GE(lateMoves[c], switches ? 150 : 1000) << name << ": no longer moving";
            // Each control must reach within a tenth of both ends of its range in every seed.
            EXPECT_LE(lowest[c], 0.1) << name << " seed " << seed;
            EXPECT_GE(highest[c], 0.9) << name << " seed " << seed;
        }
    }
    // No drift: averaged over the seeds, each control spends its time about the middle.
    for (ToneControl control : kToneControls) {
        EXPECT_NEAR(meanPosition[static_cast<std::size_t>(control)], 0.5, 0.15)
            << toneControlName(control);
    }
}

// Each case sets one or two unusual or edge values over the defaults and checks the first Mutate
// from them over 40 seeds; every result must also pass Make.
TEST(MutateTone, StepsSmallWithinTheRangeAndBringsOtherValuesTowardsIt) {
    const struct {
        const char* name;
        std::function<void(ToneSettings&)> set;
        std::function<bool(const ToneSettings& before, const ToneSettings& after)> holds;
    } cases[] = {
        {"a base frequency moves by 1 to 3 semitones", [](ToneSettings& t) { t.BaseFreq = "880"; },
         [](const ToneSettings&, const ToneSettings& t) {
             // Semitones from 880 Hz: one is 880 · 2^(1/12), about 932 Hz, three about 1047 Hz;
             // the margin of 0.01 allows for the rounding of the written text.
             const double semitones = std::abs(12 * std::log2(number(t.BaseFreq) / 880));
             return semitones >= 0.99 && semitones <= 3.01;
         }},
        {"a base frequency above the range steps down towards it",
         [](ToneSettings& t) { t.BaseFreq = "20000"; },
         [](const ToneSettings&, const ToneSettings& t) {
             // Above the range's top of 14080 Hz the value must fall, but by less than a factor of
             // 1.2 from that top, about 11733 Hz.
             return number(t.BaseFreq) < 20000 && number(t.BaseFreq) > 14080 / 1.2;
         }},
        {"a base frequency typed with words is written as a number",
         [](ToneSettings& t) { t.BaseFreq = "440 Hz"; },
         [](const ToneSettings&, const ToneSettings& t) { return isTypedNumber(t.BaseFreq); }},
        {"a negative LFO1 frequency, which Make refuses, starts from the range's bottom",
         [](ToneSettings& t) { t.VfoFreq = "-5"; },
         [](const ToneSettings&, const ToneSettings& t) {
             // A refused value is first replaced by the bottom of the range, 0.125 Hz, then
             // stepped up by at most half an octave, about 0.177 Hz.
             return number(t.VfoFreq) >= 0.125 && number(t.VfoFreq) <= 0.125 * std::sqrt(2.0);
         }},
        {"an LFO at 0 Hz starts from the range's bottom", [](ToneSettings& t) { t.VcoFreq = "0"; },
         [](const ToneSettings&, const ToneSettings& t) {
             // Unlike the negative LFO1 case, the result must lie strictly above 0.125 Hz.
             return number(t.VcoFreq) > 0.125 && number(t.VcoFreq) <= 0.125 * std::sqrt(2.0);
         }},
        {"a volume Make refuses becomes one it takes", [](ToneSettings& t) { t.Volume = "150"; },
         [](const ToneSettings&, const ToneSettings& t) {
             // 150 becomes the top, 100, and then steps in to 95 at least but never stays at 100.
             return number(t.Volume) >= 95 && number(t.Volume) < 100;
         }},
        {"a silent volume steps up", [](ToneSettings& t) { t.Volume = "0"; },
         [](const ToneSettings&, const ToneSettings& t) {
             return number(t.Volume) >= 1 && number(t.Volume) <= 5;
         }},
        {"a negative volume moves by its size", [](ToneSettings& t) { t.Volume = "-70"; },
         [](const ToneSettings&, const ToneSettings& t) {
             // -70 ends within 5 of 70 and never at 70 itself.
             return std::abs(number(t.Volume) - 70) <= 5 && number(t.Volume) != 70;
         }},
        {"the shortest attack lengthens", [](ToneSettings& t) { t.Attack = 1; },
         [](const ToneSettings&, const ToneSettings& t) { return t.Attack == 2; }},
        {"the longest hold shortens by at most 3/8 octave", [](ToneSettings& t) { t.Hold = 4000; },
         [](const ToneSettings&, const ToneSettings& t) {
             // 4000 / 2^0.375 is about 3084, less 1 ms for rounding.
             return t.Hold < 4000 && t.Hold >= 4000 / std::exp2(0.375) - 1;
         }},
        {"a depth at an end moves inwards by 1 to 5",
         [](ToneSettings& t) {
             t.VfoDepth = 100;
             t.VcoDepth = 0;
         },
         [](const ToneSettings&, const ToneSettings& t) {
             return t.VfoDepth >= 95 && t.VfoDepth < 100 && t.VcoDepth >= 1 && t.VcoDepth <= 5;
         }},
        {"the phase turns round its circle", [](ToneSettings& t) { t.VfoPhase = 7; },
         [](const ToneSettings&, const ToneSettings& t) {
             // From 7 the phase steps forward round to 0 or back to 6.
             return t.VfoPhase == 0 || t.VfoPhase == 6;
         }},
    };
    // Each case starts from fresh defaults and its own seed, so cases do not affect each other.
    for (const auto& c : cases) {
        for (std::uint64_t seed = 0; seed < 40; ++seed) {
            ToneSettings current;
            c.set(current);
            RandomSource random(seed);
            const ToneSettings mutated = mutateTone(current, ToneLocks{}, random);
            EXPECT_TRUE(c.holds(current, mutated)) << c.name << ": " << toneFileText(mutated);
            EXPECT_EQ(toneParameterProblem(toneParameters(mutated)), std::nullopt) << c.name;
        }
    }
}

// Every bar value from 1 to its top must move on every press and stay in [1, top], including
// values that rounding could leave in place.
TEST(MutateTone, NeverLeavesATimeBarWhereItWasWhateverItsValue) {
    const struct {
        int ToneSettings::*field;
        int longest;
    } bars[] = {
        {&ToneSettings::Attack, 1000}, {&ToneSettings::Hold, 4000}, {&ToneSettings::Release, 2000}};
    RandomSource random(11);
    for (const auto& bar : bars) {
        // Every value from 1 to 40, where a small fraction of the length would round to nothing,
        // then every 97th: 137, 234, and so on.
        for (int value = 1; value <= bar.longest; value += value < 40 ? 1 : 97) {
            for (int press = 0; press < 4; ++press) {
                ToneSettings tone;
                tone.*bar.field = value;
                const ToneSettings mutated = mutateTone(tone, ToneLocks{}, random);
                EXPECT_NE(mutated.*bar.field, value);
                EXPECT_GE(mutated.*bar.field, 1);
                EXPECT_LE(mutated.*bar.field, bar.longest);
            }
        }
    }
}

// Two sources share each mask as seed; both mutate the same locked tone every press, one with the
// locks and one without.
TEST(MutateTone, LeavesLockedControlsAloneAndMovesTheOthersAsWithoutLocks) {
    // The masks 1, 8, 43, 218 and 1093 (five times the last plus three).
    for (unsigned mask = 1; mask < 4096; mask = mask * 5 + 3) {
        const ToneLocks locks = locksFrom(mask);
        RandomSource free(mask);
        RandomSource locked(mask);
        ToneSettings freeTone;
        ToneSettings lockedTone;
        for (int press = 0; press < 50; ++press) {
            // Both calls start from lockedTone, so any difference comes from this press's locks
            // only, not from earlier presses.
            freeTone = mutateTone(lockedTone, ToneLocks{}, free);
            lockedTone = mutateTone(lockedTone, locks, locked);
            // Locked controls start at the defaults and must stay there across all 50 presses.
            const std::set<std::string_view> moved = differing(lockedTone, ToneSettings{});
            for (std::string_view name : lockedNames(locks)) EXPECT_FALSE(moved.contains(name));
            // Apart from the locked controls the two results agree, which shows locked controls
            // still take their draws.
            EXPECT_TRUE(within(differing(lockedTone, freeTone), lockedNames(locks)))
                << "locks " << mask;
        }
    }
}

// The extension in Mutate: the designed controls move as they would without it (its draws come
// after theirs), the parts in use move, and none is turned on or off.
TEST(MutateTone, MovesTheExtensionsPartsInUseAfterTheDesignedControls) {
    ToneSettings extended;
    // The values go in ToneExtension's declaration order; the high-pass is off, and must stay off
    // since Mutate turns nothing on.
    extended.Extension = {WaveShape::Square, 30, 300, 100, 5, 200, 2000, 40, 500, 0};
    std::map<std::string, std::set<int>> seen;
    for (std::uint64_t press = 0; press < 2000; ++press) {
        // A copy without the extension, mutated with a source of the same seed, gives what the
        // designed controls must become.
        ToneSettings designed = extended;
        designed.Extension = ToneExtension{};
        RandomSource alone(press);
        RandomSource beside(press);
        designed = mutateTone(designed, ToneLocks{}, alone);
        ToneSettings next = mutateTone(extended, ToneLocks{}, beside);
        ToneSettings withoutExtension = next;
        withoutExtension.Extension = ToneExtension{};
        // With the extension removed from the result, the two must be equal: the extension's draws
        // come after the designed ones and change nothing before them.
        ASSERT_EQ(withoutExtension, designed) << "press " << press;
        const ToneExtension& e = next.Extension;
        ASSERT_FALSE(toneParameterProblem(toneParameters(next))) << "press " << press;
        EXPECT_EQ(e.Shape, WaveShape::Square);
        // The jump's semitones may never step to 0, and the sweeps stay above 0, which would turn
        // those parts off.
        EXPECT_NE(e.JumpSemitones, 0);
        EXPECT_EQ(e.HighPassFreq, 0);
        EXPECT_GT(e.SweepFreq, 0);
        EXPECT_GT(e.LowPassSweepFreq, 0);
        for (auto [name, value] : {std::pair{"Duty", e.Duty},
                                   {"SweepFreq", e.SweepFreq},
                                   {"JumpTime", e.JumpTime},
                                   {"JumpSemitones", e.JumpSemitones},
                                   {"RepeatTime", e.RepeatTime},
                                   {"LowPassFreq", e.LowPassFreq},
                                   {"LowPassResonance", e.LowPassResonance},
                                   {"LowPassSweepFreq", e.LowPassSweepFreq}}) {
            // Every value each part took across the 2000 presses is kept, to measure how far it
            // wandered.
            seen[name].insert(value);
        }
        extended = next;
    }
    // Each part wandered widely: a good share of its range, both signs for the jump.
    EXPECT_GT(seen["Duty"].size(), 60u);
    // The counts are distinct values seen, not presses.
    EXPECT_GT(seen["SweepFreq"].size(), 300u);
    EXPECT_GT(seen["JumpTime"].size(), 300u);
    // From +5 the jump must reach below -5 and above +5, so its semitones cross zero without
    // stopping at it.
    EXPECT_LT(*seen["JumpSemitones"].begin(), -5);
    EXPECT_GT(*seen["JumpSemitones"].rbegin(), 5);
    EXPECT_GT(seen["RepeatTime"].size(), 300u);
    EXPECT_GT(seen["LowPassFreq"].size(), 300u);
    EXPECT_GT(seen["LowPassResonance"].size(), 60u);
    EXPECT_GT(seen["LowPassSweepFreq"].size(), 300u);
}

// The extension's values by control, in the order of kExtensionControls.
std::array<int, kExtensionControlCount> extensionValues(const ToneExtension& e) {
    // Shape is read as its enum's integer so all ten values fit in one array of ints.
    return {static_cast<int>(e.Shape), e.Duty,        e.SweepFreq,   e.JumpTime,
            e.JumpSemitones,           e.RepeatTime,  e.LowPassFreq, e.LowPassResonance,
            e.LowPassSweepFreq,        e.HighPassFreq};
}

// Each control of the extension locked alone keeps its value press after press; every other
// value moves as it does without the lock.
TEST(MutateTone, LeavesLockedControlsOfTheExtensionAlone) {
    // Each of the ten extension controls is locked alone over 200 presses, with the high-pass on
    // at 150 this time so every part is in use.
    for (ExtensionControl control : kExtensionControls) {
        const auto index = static_cast<std::size_t>(control);
        ToneLocks locks;
        locks.setLocked(control, true);
        ToneSettings tone;
        tone.Extension = {WaveShape::Square, 30, 300, 100, 5, 200, 2000, 40, 500, 150};
        const int kept = extensionValues(tone.Extension)[index];
        // Both sources are seeded with the control's index, so the two runs draw the same numbers.
        RandomSource free(index);
        RandomSource locked(index);
        for (int press = 0; press < 200; ++press) {
            const ToneSettings freeTone = mutateTone(tone, ToneLocks{}, free);
            // The locked run's result is the tone both runs mutate on the next press.
            tone = mutateTone(tone, locks, locked);
            std::array<int, kExtensionControlCount> lockedValues = extensionValues(tone.Extension);
            std::array<int, kExtensionControlCount> freeValues =
                extensionValues(freeTone.Extension);
            ASSERT_EQ(lockedValues[index], kept) << extensionControlName(control);
            // Zeroing the locked control's slot in both arrays compares every other value; they
            // stay equal only if the locked control's draws are still made.
            lockedValues[index] = freeValues[index] = 0;
            ASSERT_EQ(lockedValues, freeValues) << extensionControlName(control);
        }
    }
}

// The drawn Laser tone replaces every unlocked control; locked designed and extension controls
// come from the window's settings.
TEST(KeepLocked, TakesTheLockedControlsFromTheWindowAndTheRestAsDrawn) {
    ToneSettings current;
    current.BaseFreq = "123";
    current.Volume = "40";
    current.Hold = 999;
    current.Extension.Shape = WaveShape::Triangle;
    current.Extension.HighPassFreq = 300;
    RandomSource random(7);
    const ToneSettings drawn = generateTone(ToneKind::Laser, random);
    ToneLocks locks;
    locks.setLocked(ToneControl::BaseFreq, true);
    locks.setLocked(ToneControl::Volume, true);
    locks.setLocked(ToneControl::Hold, true);
    locks.setLocked(ExtensionControl::Shape, true);
    locks.setLocked(ExtensionControl::HighPassFreq, true);
    ToneSettings expected = drawn;
    expected.BaseFreq = "123";
    expected.Volume = "40";
    expected.Hold = 999;
    expected.Extension.Shape = WaveShape::Triangle;
    expected.Extension.HighPassFreq = 300;
    EXPECT_EQ(keepLocked(drawn, current, locks), expected);
    // With no locks the drawn tone comes back unchanged.
    EXPECT_EQ(keepLocked(drawn, current, ToneLocks{}), drawn);
}

// Words are matched in any ASCII case, but as whole words only.
TEST(ToneKinds, AreNamedByTheirWordsAndTheOtherWordsForThem) {
    const std::pair<const char*, ToneKind> words[] = {{"pickup", ToneKind::Pickup},
                                                      {"coin", ToneKind::Pickup},
                                                      {"laser", ToneKind::Laser},
                                                      {"Shoot", ToneKind::Laser},
                                                      {"EXPLOSION", ToneKind::Explosion},
                                                      {"powerup", ToneKind::PowerUp},
                                                      {"power-up", ToneKind::PowerUp},
                                                      {"hit", ToneKind::Hit},
                                                      {"hurt", ToneKind::Hit},
                                                      {"jump", ToneKind::Jump},
                                                      {"blip", ToneKind::Blip},
                                                      {"select", ToneKind::Blip}};
    for (auto [word, kind] : words) EXPECT_EQ(toneKindNamed(word), kind) << word;
    // An empty word, a plural, a prefix, a trailing space and an unlisted spelling each name no
    // kind.
    for (const char* word : {"", "coins", "power", "laser ", "pick-up"}) {
        EXPECT_EQ(toneKindNamed(word), std::nullopt) << word;
    }
    // Each kind's own name reads back as that kind.
    for (ToneKind kind : kToneKinds) EXPECT_EQ(toneKindNamed(toneKindName(kind)), kind);
}

// What a generated sound is like, measured on its bytes.
struct Heard {
    // The 8-bit bytes synthesizeTone makes for the tone.
    std::vector<std::uint8_t> samples;
    // Samples per second, taken from the tone's sample rate.
    double rate;
    double seconds;

    // Members are initialized in declaration order, so `seconds` can use `samples` and `rate`
    // already set.
    explicit Heard(const ToneSettings& tone)
        : samples(synthesizeTone(toneParameters(tone))),
          rate(tone.SampleRate),
          seconds(static_cast<double>(samples.size()) / rate) {}

    // The pitch in Hz over [from, to) seconds, from testing::crossingFrequency on that stretch of
    // samples.
    double pitch(double from, double to) const {
        return testing::crossingFrequency(testing::stretch(samples, rate, from, to), rate);
    }
    // The highest pitch of 15 ms windows over the first `until` seconds.
    double highestPitch(double until) const {
        double highest = 0;
        // Windows start every 5 ms and must end within both `until` and the sound, so a sound
        // shorter than 15 ms gives 0.
        for (double at = 0; at + 0.015 <= std::min(until, seconds); at += 0.005) {
            highest = std::max(highest, pitch(at, at + 0.015));
        }
        return highest;
    }
    // The share of the power of [from, to) seconds above `hz`.
    double shareAbove(double hz, double from, double to) const {
        // The band above `hz` goes up to the sample rate, and the ratio divides it by the power of
        // the whole band from 0.
        const auto spectrum = testing::powerSpectrum(testing::stretch(samples, rate, from, to));
        return testing::bandPower(spectrum, rate, hz, rate) /
               testing::bandPower(spectrum, rate, 0, rate);
    }
};

// Every kind over many seeds: usable and audible, and what the kind promises by its sound.
TEST(GenerateTone, EachKindSoundsAsItsKindForEverySeed) {
    // Sixty seeds per kind; each tone must pass Make and reach kRandomToneLoudness before the
    // kind's own checks are made.
    for (ToneKind kind : kToneKinds) {
        for (std::uint64_t seed = 0; seed < 60; ++seed) {
            RandomSource random(seed);
            const ToneSettings tone = generateTone(kind, random);
            const std::string name = std::string(toneKindName(kind)) + " " + std::to_string(seed);
            ASSERT_FALSE(toneParameterProblem(toneParameters(tone))) << name;
            const Heard heard(tone);
            ASSERT_GE(testing::loudness(heard.samples), kRandomToneLoudness) << name;
            // Effects start at once: loud within their first 10 ms.
            EXPECT_GE(testing::loudness(testing::stretch(heard.samples, heard.rate, 0, 0.01)),
                      testing::loudness(heard.samples) / 4)
                << name;
            // The start pitch skips the first 2 ms; the end pitch is measured from 40 to 20 ms
            // before the end, leaving out the release's last moments.
            const double start = heard.pitch(0.002, 0.02);
            const double end = heard.pitch(heard.seconds - 0.04, heard.seconds - 0.02);
            switch (kind) {
                case ToneKind::Pickup:
                    // An upward jump: the note after 0.15 s lies a minor third (3 semitones, less
                    // what the measure misses on a short stretch) or more above the first.
                    EXPECT_GT(std::log2(heard.pitch(0.15, 0.19) / start), 2.5 / 12) << name;
                    EXPECT_LT(heard.seconds, 0.7) << name;
                    break;
                case ToneKind::Laser:
                    EXPECT_LT(heard.seconds, 0.6) << name;
                    EXPECT_LT(end, start / 2) << name;
                    break;
                case ToneKind::Explosion: {
                    EXPECT_EQ(tone.Extension.Shape, WaveShape::Noise) << name;
                    // The high frequencies fade: their share falls to a quarter or less.
                    const double early = heard.shareAbove(1000, 0, 0.1);
                    const double late =
                        heard.shareAbove(1000, heard.seconds * 0.6, heard.seconds * 0.6 + 0.1);
                    EXPECT_LT(late, early / 4) << name << ": " << early << " then " << late;
                    EXPECT_GT(heard.seconds, 0.35) << name;
                    break;
                }
                case ToneKind::PowerUp:
                    EXPECT_GT(std::log2(heard.highestPitch(0.8) / start), 0.6) << name;
                    break;
                case ToneKind::Hit:
                    EXPECT_LT(heard.seconds, 0.3) << name;
                    break;
                case ToneKind::Jump:
                    EXPECT_GT(std::log2(end / start), 0.4) << name;
                    EXPECT_LT(heard.seconds, 0.45) << name;
                    break;
                case ToneKind::Blip:
                    EXPECT_LT(heard.seconds, 0.15) << name;
                    EXPECT_NEAR(std::log2(heard.pitch(heard.seconds / 2, heard.seconds - 0.01) /
                                          heard.pitch(0.002, heard.seconds / 2)),
                                0, 0.06)
                        << name;
                    break;
            }
        }
    }
}

// Seed 99 drawn twice gives equal tones for every kind, and seed 100 a different one.
TEST(GenerateTone, ASeedGivesTheSameSoundAndOtherSeedsOthers) {
    for (ToneKind kind : kToneKinds) {
        RandomSource first(99);
        RandomSource again(99);
        RandomSource other(100);
        const ToneSettings tone = generateTone(kind, first);
        EXPECT_EQ(generateTone(kind, again), tone);
        EXPECT_NE(generateTone(kind, other), tone);
    }
    // Pins a Laser from seed 7 to its full file text, extension entries included; a change here
    // changes every generated sound a user has kept by its seed.
    RandomSource random(7);
    EXPECT_EQ(toneFileText(generateTone(ToneKind::Laser, random)),
              "[Ktone]\nversion=1.1.1\nSampleRate=22050\nBaseFreq=2168\nHarmonics=0\nVfoFreq=6\n"
              "VfoDepth=0\nVfoPhase=0\nVcoFreq=50\nVcoDepth=0\nAttack=2\nHold=64\nRelease=198\n"
              "Volume=99\nShape=1\nDuty=36\nSweepFreq=301\nJumpTime=0\nJumpSemitones=0\n"
              "RepeatTime=0\nLowPassFreq=3416\nLowPassResonance=0\nLowPassSweepFreq=0\n"
              "HighPassFreq=0\n");
}

// Locks and "Play on change" go to one settings file and must read back; an empty set of locks
// must be written as zeros and read as unlocked.
TEST(ToneLocksSettings, AreKeptInTheLocksSectionAndReadBack) {
    TemporaryFolder folder;
    // The file lies in a subfolder the test has not made, so the reads below find no file and the
    // first write has to make it.
    ProgramSettings settings(folder / "config" / "ksynth.ini");
    // Without a file every control reads as unlocked and "Play on change" as off.
    EXPECT_EQ(readToneLocks(settings), ToneLocks{});
    EXPECT_FALSE(readPlayOnChange(settings));

    ToneLocks locks;
    locks.setLocked(ToneControl::BaseFreq, true);
    locks.setLocked(ToneControl::Volume, true);
    ASSERT_TRUE(writeToneLocks(settings, locks));
    ASSERT_TRUE(writePlayOnChange(settings, true));
    EXPECT_EQ(readToneLocks(settings), locks);
    EXPECT_TRUE(readPlayOnChange(settings));
    // No extension entries are written, because none is locked and the section had none before.
    const auto bytes = testing::readAll(settings.file());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "[Locks]\nSampleRate=0\nBaseFreq=1\nHarmonics=0\nVfoFreq=0\nVfoDepth=0\n"
              "VfoPhase=0\nVcoFreq=0\nVcoDepth=0\nAttack=0\nHold=0\nRelease=0\nVolume=1\n"
              "[Synthesizer]\nPlayOnChange=1\n");

    // Writing no locks and "off" must read back as unlocked and off.
    ASSERT_TRUE(writeToneLocks(settings, ToneLocks{}));
    ASSERT_TRUE(writePlayOnChange(settings, false));
    EXPECT_EQ(readToneLocks(settings), ToneLocks{});
    EXPECT_FALSE(readPlayOnChange(settings));
}

// The extension's locks are written once one is locked, and kept (as 0) once they are there.
TEST(ToneLocksSettings, KeepTheExtensionsLocksOnceOneIsLocked) {
    // The extension's entries appear only once one of them is locked, and stay once the section
    // has them.
    TemporaryFolder folder;
    ProgramSettings settings(folder / "ksynth.ini");
    ToneLocks locks;
    locks.setLocked(ToneControl::Hold, true);
    locks.setLocked(ExtensionControl::Duty, true);
    locks.setLocked(ExtensionControl::HighPassFreq, true);
    ASSERT_TRUE(writeToneLocks(settings, locks));
    EXPECT_EQ(readToneLocks(settings), locks);
    const std::string designed =
        "[Locks]\nSampleRate=0\nBaseFreq=0\nHarmonics=0\nVfoFreq=0\nVfoDepth=0\n"
        "VfoPhase=0\nVcoFreq=0\nVcoDepth=0\nAttack=0\nHold=%1\nRelease=0\nVolume=0\n";
    auto file = [&settings] {
        const auto bytes = testing::readAll(settings.file());
        return std::string(bytes.begin(), bytes.end());
    };
    // The %1 in the expected text is replaced with the Hold lock's value, 1 here and 0 below, so
    // the two checks share one copy of the twelve designed entries.
    EXPECT_EQ(file(), designed.substr(0, designed.find("%1")) + "1" +
                          designed.substr(designed.find("%1") + 2) +
                          "Shape=0\nDuty=1\nSweepFreq=0\nJumpTime=0\nJumpSemitones=0\n"
                          "RepeatTime=0\nLowPassFreq=0\nLowPassResonance=0\n"
                          "LowPassSweepFreq=0\nHighPassFreq=1\n");
    // No control is locked now, yet the extension's ten entries are still written, as zeros,
    // because the section already has them.
    ASSERT_TRUE(writeToneLocks(settings, ToneLocks{}));
    EXPECT_EQ(readToneLocks(settings), ToneLocks{});
    EXPECT_EQ(file(), designed.substr(0, designed.find("%1")) + "0" +
                          designed.substr(designed.find("%1") + 2) +
                          "Shape=0\nDuty=0\nSweepFreq=0\nJumpTime=0\nJumpSemitones=0\n"
                          "RepeatTime=0\nLowPassFreq=0\nLowPassResonance=0\n"
                          "LowPassSweepFreq=0\nHighPassFreq=0\n");
}

TEST(ToneLocksSettings, ReadEntriesAsTheToneFileReadsItsHarmonics) {
    TemporaryFolder folder;
    const auto path = folder / "ksynth.ini";
    // A hand-edited file: a comment line, CRLF endings, a lower-case section and key, and spaces
    // around '='.
    const std::string text =
        "; edited by hand\r\n[locks]\r\nbasefreq = 1\r\nVfoDepth=1.0\r\nVcoDepth=0.5\r\n"
        "Hold=yes\r\nRelease=7\r\n[Synthesizer]\r\nPlayOnChange=2\r\n";
    testing::writeBytes(path,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ProgramSettings settings(path);
    ToneLocks expected;
    expected.setLocked(ToneControl::BaseFreq, true);
    expected.setLocked(ToneControl::VfoDepth, true);
    expected.setLocked(ToneControl::Release, true);
    // 1.0 and 7 read as locked; 0.5 and "yes", which has no leading number, read as not locked.
    EXPECT_EQ(readToneLocks(settings), expected);
    // PlayOnChange=2 reads as on.
    EXPECT_TRUE(readPlayOnChange(settings));
}

}  // namespace
}  // namespace ksynth
