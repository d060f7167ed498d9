#include "Exploration.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "synth/ToneEngine.h"
#include "text/NumberText.h"
#include "text/Translation.h"

// The numbers behind Random and Mutate, and why (the README's "Random and Mutate" repeats them
// for users):
//
// Random draws where 8-bit effects live. Frequencies are drawn evenly in octaves, as the ear
// hears pitch: the base from 55 Hz (A1) to 3520 Hz (A7), below 0.4 of the sample rate so that
// 8 kHz reproduces it too (3200 Hz there); both LFOs from 1/8 Hz (less than a cycle over a
// long tone: a slow glide or swell) to 2048 Hz (modulation at audio rate: bells, buzz, noise).
// Depths, the phase, the sample rate and the harmonics box take every value of their control
// equally often: each is a different sound, and the FM depth's effect already grows with its
// square. The tone's length is drawn evenly in octaves from 50 ms (a blip) to 2 s; the attack
// takes the square of an even draw times half of it, so that most effects start at once as a
// hit or a laser does while a swell stays possible, and hold and release share the rest
// evenly. The volume is a whole number from 60 to 100: an 8-bit tone has 256 steps, and a
// quieter one loses them, and with deep amplitude modulation a volume below 60 can miss a
// quarter of full scale. A draw whose loudest sample still misses that is drawn again.
//
// Mutate steps each control by a random amount between a low and a high step, up or down with
// even odds; a step that would leave the range is taken the other way. With even odds the walk
// has no drift, and turning back at the ends keeps it from resting there: in the long run it
// spends its time evenly over the range but for a dip one step wide at each end. Steps: the
// base by 1 to 3 semitones within 27.5 Hz to 14080 Hz (wider than Random's, so that presets
// such as 12345 Hz lie inside); the LFOs by 1/6 to 1/2 octave within Random's range; the time
// bars by 1/8 to 3/8 octave of their length within their bars (at least 1 ms, so that a short
// time never stops moving); depths and the volume by 1 to 5 (the volume within its bar's
// 1..100); the phase by an eighth round the circle; the sample rate to a neighbour and the
// harmonics box flipped, each in one press of four, as either changes the sound more than a
// step should. Each range is some 30 to 55 mean steps wide, so that a few thousand presses
// cross it.
namespace ksynth {
namespace {

constexpr std::array<std::string_view, kToneControlCount> kControlNames = {
    "SampleRate", "BaseFreq", "Harmonics", "VfoFreq", "VfoDepth", "VfoPhase",
    "VcoFreq",    "VcoDepth", "Attack",    "Hold",    "Release",  "Volume"};

// Random's ranges.
constexpr double kRandomBaseLowest = 55;     // Hz
constexpr double kRandomBaseHighest = 3520;  // Hz
constexpr double kBaseShareOfRate = 0.4;     // the base's top below the Nyquist frequency
constexpr double kLfoLowest = 0.125;         // Hz, both LFOs, Random and Mutate
constexpr double kLfoHighest = 2048;         // Hz
constexpr double kShortestLength = 50;       // ms
constexpr int kRandomVolumeLowest = 60;
constexpr int kRandomVolumeHighest = 100;
// Draws of one Random before it settles for the loudest: a draw misses the loudness rarely.
constexpr int kRandomAttempts = 32;

// Mutate's ranges and steps beyond those.
constexpr double kMutateBaseLowest = 27.5;    // Hz, A0
constexpr double kMutateBaseHighest = 14080;  // Hz, A9
constexpr int kSignificantDigits = 4;         // of a frequency's text

struct TimeBar {
    ToneControl control;
    int ToneSettings::*field;
    int shortest, longest;  // ms, the bar's range
};
constexpr std::array<TimeBar, 3> kTimeBars = {{
    {ToneControl::Attack, &ToneSettings::Attack, 1, 1000},
    {ToneControl::Hold, &ToneSettings::Hold, 1, 4000},
    {ToneControl::Release, &ToneSettings::Release, 1, 2000},
}};

constexpr int kDepthLowest = 0;
constexpr int kDepthHighest = 100;
constexpr int kPhaseCount = 8;  // eighths of a cycle
constexpr int kVolumeLowest = 1;
constexpr int kVolumeHighest = 100;

// `value` (> 0) rounded to kSignificantDigits and written as a user types it ("523.3",
// "1760", "0.1234"). The digits are found by IEEE multiplications and divisions by ten, which
// every build does alike, not by log10, which a library may round otherwise.
std::string typedFrequency(double value) {
    double scaled = value;
    int shift = 0;
    double lowest = 1;
    for (int digit = 1; digit < kSignificantDigits; ++digit) lowest *= 10;
    while (scaled < lowest) {
        scaled *= 10;
        ++shift;
    }
    while (scaled >= lowest * 10) {
        scaled /= 10;
        --shift;
    }
    double power = 1;
    for (int i = 0; i < std::abs(shift); ++i) power *= 10;
    const double digits = std::round(scaled);
    return text::plainDecimal(shift >= 0 ? digits / power : digits * power);
}

// A frequency drawn evenly in octaves over [lowest, highest]. exp2 may differ between libraries
// in its last bit; the four digits kept hide that except on a rounding boundary.
std::string randomFrequency(double lowest, double highest, RandomSource& random) {
    const double octaves = std::log2(highest / lowest);
    return typedFrequency(lowest * std::exp2(random.uniform() * octaves));
}

// The draws of one Random for every control, locked or not, so that a control's draw does not
// depend on the locks.
struct Draw {
    int rateIndex;
    double baseFrequency;  // an even draw, scaled to the range once the rate is known
    bool harmonics;
    std::string vfoFrequency;
    int vfoDepth;
    int vfoPhase;
    std::string vcoFrequency;
    int vcoDepth;
    double length;       // ms
    double attackShare;  // of the length
    double holdShare;    // of what the attack leaves
    int volume;
};

Draw drawEveryControl(RandomSource& random) {
    Draw draw{};
    draw.rateIndex = random.between(0, static_cast<int>(kToneSampleRates.size()) - 1);
    draw.baseFrequency = random.uniform();
    draw.harmonics = random.between(0, 1) == 1;
    draw.vfoFrequency = randomFrequency(kLfoLowest, kLfoHighest, random);
    draw.vfoDepth = random.between(kDepthLowest, kDepthHighest);
    draw.vfoPhase = random.between(0, kPhaseCount - 1);
    draw.vcoFrequency = randomFrequency(kLfoLowest, kLfoHighest, random);
    draw.vcoDepth = random.between(kDepthLowest, kDepthHighest);
    draw.length = kShortestLength *
                  std::exp2(random.uniform() * std::log2(kRandomToneLongest / kShortestLength));
    const double attack = random.uniform();
    draw.attackShare = attack * attack / 2;
    draw.holdShare = random.uniform();
    draw.volume = random.between(kRandomVolumeLowest, kRandomVolumeHighest);
    return draw;
}

// Sets the unlocked time bars from `draw` so that the tone lasts at most kRandomToneLongest:
// when locked bars leave less, the unlocked ones shrink in proportion, to 1 ms each at least.
void drawTimes(ToneSettings& tone, const Draw& draw, const ToneLocks& locks) {
    const double shares[] = {draw.attackShare, (1 - draw.attackShare) * draw.holdShare,
                             (1 - draw.attackShare) * (1 - draw.holdShare)};
    int lockedTotal = 0;
    int unlockedTotal = 0;
    std::vector<int*> unlocked;
    for (std::size_t i = 0; i < kTimeBars.size(); ++i) {
        int& time = tone.*kTimeBars[i].field;
        if (locks.isLocked(kTimeBars[i].control)) {
            lockedTotal += time;
            continue;
        }
        time = std::max(1, static_cast<int>(std::lround(draw.length * shares[i])));
        unlockedTotal += time;
        unlocked.push_back(&time);
    }
    const int budget = kRandomToneLongest - lockedTotal;
    if (unlocked.empty() || unlockedTotal <= budget) return;
    if (budget < static_cast<int>(unlocked.size())) {
        for (int* time : unlocked) *time = 1;
        return;
    }
    int total = 0;
    for (int* time : unlocked) {
        *time = std::max(
            1, static_cast<int>(static_cast<std::int64_t>(*time) * budget / unlockedTotal));
        total += *time;
    }
    // The 1 ms floors may overshoot by a few ms: the longest gives them back.
    while (total > budget) {
        int* longest = *std::max_element(unlocked.begin(), unlocked.end(),
                                         [](const int* a, const int* b) { return *a < *b; });
        --*longest;
        --total;
    }
}

ToneSettings randomCandidate(const ToneSettings& current, const ToneLocks& locks,
                             const Draw& draw) {
    ToneSettings tone = current;
    auto unlocked = [&locks](ToneControl control) { return !locks.isLocked(control); };
    if (unlocked(ToneControl::SampleRate)) {
        tone.SampleRate = kToneSampleRates[static_cast<std::size_t>(draw.rateIndex)];
    }
    if (unlocked(ToneControl::BaseFreq)) {
        const double highest =
            std::min(kRandomBaseHighest, kBaseShareOfRate * std::max(tone.SampleRate, 1));
        const double lowest = std::min(kRandomBaseLowest, highest);
        tone.BaseFreq =
            typedFrequency(lowest * std::exp2(draw.baseFrequency * std::log2(highest / lowest)));
    }
    if (unlocked(ToneControl::Harmonics)) tone.Harmonics = draw.harmonics;
    if (unlocked(ToneControl::VfoFreq)) tone.VfoFreq = draw.vfoFrequency;
    if (unlocked(ToneControl::VfoDepth)) tone.VfoDepth = draw.vfoDepth;
    if (unlocked(ToneControl::VfoPhase)) tone.VfoPhase = draw.vfoPhase;
    if (unlocked(ToneControl::VcoFreq)) tone.VcoFreq = draw.vcoFrequency;
    if (unlocked(ToneControl::VcoDepth)) tone.VcoDepth = draw.vcoDepth;
    drawTimes(tone, draw, locks);
    if (unlocked(ToneControl::Volume)) tone.Volume = std::to_string(draw.volume);
    return tone;
}

// How far the loudest sample of `parameters` lies from silence.
int loudness(const ToneParameters& parameters) {
    int loudest = 0;
    for (std::uint8_t sample : synthesizeTone(parameters)) {
        loudest = std::max(loudest, std::abs(static_cast<int>(sample) - 128));
    }
    return loudest;
}

// Whether no draw can reach the loudness: the locked volume or base frequency keep every
// sample too close to silence whatever else is drawn.
bool loudnessOutOfReach(const ToneParameters& parameters, const ToneLocks& locks) {
    const double volume = parameters.Volume / 100;
    const bool quiet =
        locks.isLocked(ToneControl::Volume) && 127 * volume * volume < kRandomToneLoudness - 0.5;
    const bool silent = locks.isLocked(ToneControl::BaseFreq) && parameters.BaseFreq == 0;
    return quiet || silent;
}

// One step of a walk on [lowest, highest] from `position` by `step` (either sign). A step that
// would leave the range is taken the other way (the range is many steps wide), so that every
// press moves by the whole step and none comes back where it started, as a mirror at the end
// would for a step of twice the distance to it. From outside the range the step goes towards
// it, whatever its sign.
double walked(double position, double step, double lowest, double highest) {
    if (position > highest) return position - std::abs(step);
    if (position < lowest) return position + std::abs(step);
    const double moved = position + step;
    return moved > highest || moved < lowest ? position - step : moved;
}

// A random step's size in [low, high] and its sign, drawn for every control alike.
double randomStep(double low, double high, RandomSource& random) {
    const bool up = random.between(0, 1) == 1;
    const double size = low + (high - low) * random.uniform();
    return up ? size : -size;
}

// A frequency text moved by `octaves` within [lowest, highest] Hz. `signless`: the sign of
// the number changes nothing audible (base, AM), so the walk goes by its size. A number Make
// refuses, or one with no place in octaves (0, a negative or infinite one), starts from the
// nearest end.
std::string mutatedFrequency(const std::string& current, double octaves, double lowest,
                             double highest, bool signless) {
    double value = text::leadingNumber(current);
    if (signless) value = std::abs(value);
    double position = std::log2(lowest);
    if (value == std::numeric_limits<double>::infinity()) {
        position = std::log2(highest);
    } else if (value > 0) {
        position = std::log2(value);
    }
    return typedFrequency(
        std::exp2(walked(position, octaves, std::log2(lowest), std::log2(highest))));
}

// A whole number moved by `step` units within [lowest, highest], as walked() moves a position.
int mutatedWhole(int current, int step, int lowest, int highest) {
    return static_cast<int>(walked(current, step, lowest, highest));
}

// A time bar moved by `octaves` of its length within [shortest, longest] ms; at least 1 ms, so
// that the shortest times keep moving too.
int mutatedTime(int current, double octaves, int shortest, int longest) {
    current = std::clamp(current, shortest, longest);
    const double position = std::log2(current);
    const double moved = walked(position, octaves, std::log2(shortest), std::log2(longest));
    int time = std::clamp(static_cast<int>(std::lround(std::exp2(moved))), shortest, longest);
    if (time == current) {
        const int direction = moved >= position ? 1 : -1;
        time = current + direction;
        if (time < shortest || time > longest) time = current - direction;
    }
    return time;
}

std::size_t nearestRateIndex(std::int32_t rate) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < kToneSampleRates.size(); ++i) {
        if (std::abs(static_cast<std::int64_t>(kToneSampleRates[i]) - rate) <
            std::abs(static_cast<std::int64_t>(kToneSampleRates[nearest]) - rate)) {
            nearest = i;
        }
    }
    return nearest;
}

// The volume a mutation starts from: the bar's position for the text, its size (the sign
// changes nothing audible), 100 for a volume Make refuses.
int volumeToMutate(const std::string& text) {
    const double number = std::abs(text::leadingNumber(text));
    if (!(number <= kVolumeHighest)) return kVolumeHighest;
    return static_cast<int>(text::roundHalfEven(number));
}

// Mutate's step sizes: octaves for frequencies and times, units for depths and the volume.
constexpr double kBaseStepLow = 1.0 / 12;
constexpr double kBaseStepHigh = 3.0 / 12;
constexpr double kLfoStepLow = 1.0 / 6;
constexpr double kLfoStepHigh = 1.0 / 2;
constexpr double kTimeStepLow = 1.0 / 8;
constexpr double kTimeStepHigh = 3.0 / 8;
constexpr int kUnitStepHigh = 5;
// One press in this many changes the sample rate or the harmonics box.
constexpr int kSwitchOdds = 4;

int randomUnits(RandomSource& random) {
    const bool up = random.between(0, 1) == 1;
    const int size = random.between(1, kUnitStepHigh);
    return up ? size : -size;
}

// The extension's ranges for Mutate: a frequency of the extension stays audible.
constexpr int kExtensionFrequencyLowest = 20;  // Hz
constexpr int kExtensionTimeLowest = 1;        // ms

// A whole frequency of the extension (Hz) moved by `octaves` within the extension's range, by
// one Hz at least.
int mutatedWholeFrequency(int current, double octaves) {
    const double lowest = std::log2(kExtensionFrequencyLowest);
    const double highest = std::log2(kHighestExtensionFrequency);
    const double position = std::log2(std::max(current, 1));
    const double moved = walked(position, octaves, lowest, highest);
    int frequency =
        std::clamp(static_cast<int>(std::lround(std::exp2(moved))), 1, kHighestExtensionFrequency);
    if (frequency == current) frequency += moved >= position ? 1 : -1;
    return std::clamp(frequency, 1, kHighestExtensionFrequency);
}

constexpr std::array<std::string_view, kExtensionControlCount> kExtensionControlNames = {
    "Shape",      "Duty",        "SweepFreq",        "JumpTime",         "JumpSemitones",
    "RepeatTime", "LowPassFreq", "LowPassResonance", "LowPassSweepFreq", "HighPassFreq"};

// Moves the parts of `extension` in use and not locked; the draws are made whatever is in use or
// locked, so that a part moves alike whatever else is.
void mutateExtension(ToneExtension& extension, const ToneLocks& locks, RandomSource& random) {
    auto unlocked = [&locks](ExtensionControl control) { return !locks.isLocked(control); };
    const int dutyStep = randomUnits(random);
    if (extension.Shape == WaveShape::Square && unlocked(ExtensionControl::Duty)) {
        extension.Duty = mutatedWhole(std::clamp(extension.Duty, kLowestDuty, kHighestDuty),
                                      dutyStep, kLowestDuty, kHighestDuty);
    }
    const double sweepStep = randomStep(kBaseStepLow, kBaseStepHigh, random);
    if (extension.SweepFreq > 0 && unlocked(ExtensionControl::SweepFreq)) {
        extension.SweepFreq = mutatedWholeFrequency(extension.SweepFreq, sweepStep);
    }
    const bool semitonesMove = random.between(1, kSwitchOdds) == 1;
    const int semitoneStep = random.between(0, 1) == 1 ? 1 : -1;
    const double jumpTimeStep = randomStep(kTimeStepLow, kTimeStepHigh, random);
    if (extension.JumpSemitones != 0) {
        if (semitonesMove && unlocked(ExtensionControl::JumpSemitones)) {
            // A jump of 0 is no jump: the step passes over it.
            auto moved = [&](int step) {
                const int to = extension.JumpSemitones + step;
                return to == 0 ? to + step : to;
            };
            int semitones = moved(semitoneStep);
            if (std::abs(semitones) > kHighestJumpSemitones) semitones = moved(-semitoneStep);
            extension.JumpSemitones =
                std::clamp(semitones, -kHighestJumpSemitones, kHighestJumpSemitones);
        }
        if (unlocked(ExtensionControl::JumpTime)) {
            extension.JumpTime = mutatedTime(extension.JumpTime, jumpTimeStep, kExtensionTimeLowest,
                                             kHighestExtensionTime);
        }
    }
    const double repeatStep = randomStep(kTimeStepLow, kTimeStepHigh, random);
    if (extension.RepeatTime > 0 && unlocked(ExtensionControl::RepeatTime)) {
        extension.RepeatTime = mutatedTime(extension.RepeatTime, repeatStep, kExtensionTimeLowest,
                                           kHighestExtensionTime);
    }
    const double lowPassStep = randomStep(kLfoStepLow, kLfoStepHigh, random);
    const int resonanceStep = randomUnits(random);
    const double cutoffSweepStep = randomStep(kLfoStepLow, kLfoStepHigh, random);
    if (extension.LowPassFreq > 0) {
        if (unlocked(ExtensionControl::LowPassFreq)) {
            extension.LowPassFreq = mutatedWholeFrequency(extension.LowPassFreq, lowPassStep);
        }
        if (unlocked(ExtensionControl::LowPassResonance)) {
            extension.LowPassResonance =
                mutatedWhole(std::clamp(extension.LowPassResonance, 0, kHighestResonance),
                             resonanceStep, 0, kHighestResonance);
        }
        if (extension.LowPassSweepFreq > 0 && unlocked(ExtensionControl::LowPassSweepFreq)) {
            extension.LowPassSweepFreq =
                mutatedWholeFrequency(extension.LowPassSweepFreq, cutoffSweepStep);
        }
    }
    const double highPassStep = randomStep(kLfoStepLow, kLfoStepHigh, random);
    if (extension.HighPassFreq > 0 && unlocked(ExtensionControl::HighPassFreq)) {
        extension.HighPassFreq = mutatedWholeFrequency(extension.HighPassFreq, highPassStep);
    }
}

// The generators' recipes. Each draws whole numbers and frequencies in the ranges where its
// kind of sound lives; the designed controls not named keep the start values but for the FM and
// AM depths, 0 (a steady note that the extension shapes).
struct KindInfo {
    std::string_view name;
    std::string_view otherName;  // empty: none
    std::string_view caption;
};

constexpr std::array<KindInfo, 7> kKindInfo = {{
    {"pickup", "coin", text::translatable("Pickup/Coin")},
    {"laser", "shoot", text::translatable("Laser/Shoot")},
    {"explosion", "", text::translatable("Explosion")},
    {"powerup", "power-up", text::translatable("Power-up")},
    {"hit", "hurt", text::translatable("Hit/Hurt")},
    {"jump", "", text::translatable("Jump")},
    {"blip", "select", text::translatable("Blip/Select")},
}};

// A number drawn evenly in [low, high).
double drawn(double low, double high, RandomSource& random) {
    return low + (high - low) * random.uniform();
}

// A frequency drawn evenly in octaves over [lowest, highest] Hz.
double drawnFrequency(double lowest, double highest, RandomSource& random) {
    return lowest * std::exp2(random.uniform() * std::log2(highest / lowest));
}

int wholeHertz(double frequency) {
    return std::clamp(static_cast<int>(std::lround(frequency)), kExtensionFrequencyLowest,
                      kHighestExtensionFrequency);
}

// One of `shapes`, each equally likely.
template <std::size_t Count>
WaveShape drawnShape(const std::array<WaveShape, Count>& shapes, RandomSource& random) {
    return shapes[static_cast<std::size_t>(random.between(0, static_cast<int>(Count) - 1))];
}

// A steady note at `base` Hz with the times given, at 22050 samples a second and a volume of 80
// to 100.
ToneSettings steadyNote(double base, int attack, int hold, int release, RandomSource& random) {
    ToneSettings tone;
    tone.BaseFreq = typedFrequency(base);
    tone.VfoDepth = 0;
    tone.VcoDepth = 0;
    tone.Attack = attack;
    tone.Hold = hold;
    tone.Release = release;
    tone.Volume = std::to_string(random.between(80, 100));
    return tone;
}

ToneSettings pickupRecipe(RandomSource& random) {
    constexpr std::array<int, 5> kIntervals = {3, 4, 5, 7, 12};  // semitones
    const double base = drawnFrequency(700, 1800, random);
    const int jumpTime = random.between(40, 110);
    ToneSettings tone = steadyNote(base, random.between(1, 3), jumpTime + random.between(60, 150),
                                   random.between(100, 400), random);
    tone.Extension.Shape = drawnShape(
        std::array{WaveShape::Square, WaveShape::Square, WaveShape::Triangle, WaveShape::Sine},
        random);
    tone.Extension.Duty = random.between(0, 1) == 1 ? 50 : 25;
    tone.Extension.JumpTime = jumpTime;
    tone.Extension.JumpSemitones = kIntervals[static_cast<std::size_t>(random.between(0, 4))];
    return tone;
}

ToneSettings laserRecipe(RandomSource& random) {
    const double base = drawnFrequency(800, 3000, random);
    ToneSettings tone = steadyNote(base, random.between(1, 5), random.between(40, 150),
                                   random.between(80, 300), random);
    tone.Extension.Shape =
        drawnShape(std::array{WaveShape::Square, WaveShape::Sawtooth, WaveShape::Triangle}, random);
    tone.Extension.Duty = random.between(10, 50);
    tone.Extension.SweepFreq = wholeHertz(base / std::exp2(drawn(1.5, 3, random)));
    if (random.between(1, 3) == 1) tone.Extension.LowPassFreq = random.between(3000, 8000);
    return tone;
}

ToneSettings explosionRecipe(RandomSource& random) {
    const double base = drawnFrequency(1500, 6000, random);
    ToneSettings tone = steadyNote(base, random.between(1, 10), random.between(50, 300),
                                   random.between(350, 1200), random);
    tone.Extension.Shape = WaveShape::Noise;
    tone.Extension.SweepFreq = wholeHertz(base / std::exp2(drawn(1, 3, random)));
    tone.Extension.LowPassFreq = random.between(2500, 8000);
    tone.Extension.LowPassSweepFreq = random.between(60, 250);
    tone.Extension.LowPassResonance = random.between(0, 30);
    return tone;
}

ToneSettings powerUpRecipe(RandomSource& random) {
    const double base = drawnFrequency(150, 500, random);
    ToneSettings tone = steadyNote(base, random.between(1, 5), random.between(200, 500),
                                   random.between(100, 300), random);
    tone.Extension.Shape =
        drawnShape(std::array{WaveShape::Square, WaveShape::Triangle, WaveShape::Sine}, random);
    tone.Extension.Duty = random.between(25, 50);
    tone.Extension.SweepFreq = wholeHertz(base * std::exp2(drawn(1, 2, random)));
    if (random.between(1, 3) != 1) tone.Extension.RepeatTime = random.between(60, 150);
    return tone;
}

ToneSettings hitRecipe(RandomSource& random) {
    const WaveShape shape =
        drawnShape(std::array{WaveShape::Noise, WaveShape::Square, WaveShape::Sawtooth}, random);
    const double base = shape == WaveShape::Noise ? drawnFrequency(1000, 4000, random)
                                                  : drawnFrequency(200, 800, random);
    ToneSettings tone = steadyNote(base, random.between(1, 3), random.between(10, 80),
                                   random.between(50, 200), random);
    tone.Extension.Shape = shape;
    tone.Extension.SweepFreq = wholeHertz(base / std::exp2(drawn(1, 2, random)));
    if (random.between(0, 1) == 1) tone.Extension.HighPassFreq = random.between(100, 400);
    return tone;
}

ToneSettings jumpRecipe(RandomSource& random) {
    const double base = drawnFrequency(150, 500, random);
    ToneSettings tone = steadyNote(base, random.between(1, 5), random.between(80, 200),
                                   random.between(60, 200), random);
    tone.Extension.Shape =
        drawnShape(std::array{WaveShape::Square, WaveShape::Triangle, WaveShape::Sine}, random);
    tone.Extension.Duty = random.between(25, 50);
    tone.Extension.SweepFreq = wholeHertz(base * std::exp2(drawn(0.8, 1.5, random)));
    return tone;
}

ToneSettings blipRecipe(RandomSource& random) {
    const double base = drawnFrequency(400, 1800, random);
    ToneSettings tone = steadyNote(base, random.between(1, 2), random.between(20, 60),
                                   random.between(20, 70), random);
    tone.Extension.Shape =
        drawnShape(std::array{WaveShape::Square, WaveShape::Triangle, WaveShape::Sine}, random);
    tone.Extension.Duty = random.between(0, 1) == 1 ? 50 : 25;
    return tone;
}

ToneSettings recipe(ToneKind kind, RandomSource& random) {
    switch (kind) {
        case ToneKind::Pickup:
            return pickupRecipe(random);
        case ToneKind::Laser:
            return laserRecipe(random);
        case ToneKind::Explosion:
            return explosionRecipe(random);
        case ToneKind::PowerUp:
            return powerUpRecipe(random);
        case ToneKind::Hit:
            return hitRecipe(random);
        case ToneKind::Jump:
            return jumpRecipe(random);
        case ToneKind::Blip:
            return blipRecipe(random);
    }
    return blipRecipe(random);
}

}  // namespace

RandomSource::RandomSource(std::uint64_t seed) : m_seed(seed), m_engine(seed) {}

RandomSource RandomSource::fromEntropy() {
    std::random_device device;
    return RandomSource(device());
}

std::uint64_t RandomSource::next() {
    return m_engine();
}

double RandomSource::uniform() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

int RandomSource::between(int low, int high) {
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) -
                                                          static_cast<std::int64_t>(low)) +
                               1;
    // Raw numbers at or above the last whole multiple of `span` would favour the low results.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                std::numeric_limits<std::uint64_t>::max() % span;
    std::uint64_t raw = next();
    while (raw >= limit) raw = next();
    return static_cast<int>(static_cast<std::int64_t>(low) + static_cast<std::int64_t>(raw % span));
}

std::string_view toneControlName(ToneControl control) {
    return kControlNames[static_cast<std::size_t>(control)];
}

std::string_view extensionControlName(ExtensionControl control) {
    return kExtensionControlNames[static_cast<std::size_t>(control)];
}

ToneSettings randomTone(const ToneSettings& current, const ToneLocks& locks, RandomSource& random) {
    std::optional<ToneSettings> loudest;
    int loudestLevel = -1;
    for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
        ToneSettings candidate = randomCandidate(current, locks, drawEveryControl(random));
        const ToneParameters parameters = toneParameters(candidate);
        // Drawn values are always usable: a problem comes from a locked control, and no draw
        // mends it.
        if (toneParameterProblem(parameters) || loudnessOutOfReach(parameters, locks)) {
            return candidate;
        }
        const int level = loudness(parameters);
        if (level >= kRandomToneLoudness) return candidate;
        if (level > loudestLevel) {
            loudestLevel = level;
            loudest = std::move(candidate);
        }
    }
    return *loudest;
}

ToneSettings mutateTone(const ToneSettings& current, const ToneLocks& locks, RandomSource& random) {
    ToneSettings tone = current;
    // Every control's draws are made, locked or not, so that a control moves alike whatever
    // else is locked.
    auto unlocked = [&locks](ToneControl control) { return !locks.isLocked(control); };

    const bool rateMoves = random.between(1, kSwitchOdds) == 1;
    const bool rateUp = random.between(0, 1) == 1;
    if (unlocked(ToneControl::SampleRate) && rateMoves) {
        const int index = static_cast<int>(nearestRateIndex(tone.SampleRate));
        const int last = static_cast<int>(kToneSampleRates.size()) - 1;
        int moved = index + (rateUp ? 1 : -1);
        if (moved < 0 || moved > last) moved = index - (rateUp ? 1 : -1);
        tone.SampleRate = kToneSampleRates[static_cast<std::size_t>(moved)];
    }

    const double baseStep = randomStep(kBaseStepLow, kBaseStepHigh, random);
    if (unlocked(ToneControl::BaseFreq)) {
        tone.BaseFreq =
            mutatedFrequency(tone.BaseFreq, baseStep, kMutateBaseLowest, kMutateBaseHighest, true);
    }

    const bool harmonicsFlips = random.between(1, kSwitchOdds) == 1;
    if (unlocked(ToneControl::Harmonics) && harmonicsFlips) tone.Harmonics = !tone.Harmonics;

    const double vfoStep = randomStep(kLfoStepLow, kLfoStepHigh, random);
    if (unlocked(ToneControl::VfoFreq)) {
        // A negative LFO1 frequency is refused by Make: it is not taken by its size.
        tone.VfoFreq = mutatedFrequency(tone.VfoFreq, vfoStep, kLfoLowest, kLfoHighest, false);
    }
    const int vfoDepthStep = randomUnits(random);
    if (unlocked(ToneControl::VfoDepth)) {
        tone.VfoDepth = mutatedWhole(std::clamp(tone.VfoDepth, kDepthLowest, kDepthHighest),
                                     vfoDepthStep, kDepthLowest, kDepthHighest);
    }
    const bool phaseUp = random.between(0, 1) == 1;
    if (unlocked(ToneControl::VfoPhase)) {
        const int phase = std::clamp(tone.VfoPhase, 0, kPhaseCount - 1);
        tone.VfoPhase = (phase + (phaseUp ? 1 : kPhaseCount - 1)) % kPhaseCount;
    }

    const double vcoStep = randomStep(kLfoStepLow, kLfoStepHigh, random);
    if (unlocked(ToneControl::VcoFreq)) {
        tone.VcoFreq = mutatedFrequency(tone.VcoFreq, vcoStep, kLfoLowest, kLfoHighest, true);
    }
    const int vcoDepthStep = randomUnits(random);
    if (unlocked(ToneControl::VcoDepth)) {
        tone.VcoDepth = mutatedWhole(std::clamp(tone.VcoDepth, kDepthLowest, kDepthHighest),
                                     vcoDepthStep, kDepthLowest, kDepthHighest);
    }

    for (const TimeBar& bar : kTimeBars) {
        const double step = randomStep(kTimeStepLow, kTimeStepHigh, random);
        if (unlocked(bar.control)) {
            tone.*bar.field = mutatedTime(tone.*bar.field, step, bar.shortest, bar.longest);
        }
    }

    const int volumeStep = randomUnits(random);
    if (unlocked(ToneControl::Volume)) {
        tone.Volume = std::to_string(
            mutatedWhole(volumeToMutate(tone.Volume), volumeStep, kVolumeLowest, kVolumeHighest));
    }
    // Last, so that the designed controls' draws are those of a tone without the extension.
    if (tone.Extension != ToneExtension{}) mutateExtension(tone.Extension, locks, random);
    return tone;
}

std::string_view toneKindName(ToneKind kind) {
    return kKindInfo[static_cast<std::size_t>(kind)].name;
}

std::optional<ToneKind> toneKindNamed(std::string_view word) {
    auto same = [word](std::string_view name) {
        return !name.empty() && name.size() == word.size() &&
               std::equal(name.begin(), name.end(), word.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (ToneKind kind : kToneKinds) {
        const KindInfo& info = kKindInfo[static_cast<std::size_t>(kind)];
        if (same(info.name) || same(info.otherName)) return kind;
    }
    return std::nullopt;
}

std::string_view toneKindCaption(ToneKind kind) {
    return kKindInfo[static_cast<std::size_t>(kind)].caption;
}

ToneSettings generateTone(ToneKind kind, RandomSource& random) {
    std::optional<ToneSettings> loudest;
    int loudestLevel = -1;
    for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
        ToneSettings candidate = recipe(kind, random);
        const int level = loudness(toneParameters(candidate));
        if (level >= kRandomToneLoudness) return candidate;
        if (level > loudestLevel) {
            loudestLevel = level;
            loudest = std::move(candidate);
        }
    }
    return *loudest;
}

ToneSettings keepLocked(const ToneSettings& drawn, const ToneSettings& current,
                        const ToneLocks& locks) {
    ToneSettings tone = drawn;
    auto keep = [&](auto control, auto field) {
        if (locks.isLocked(control)) tone.*field = current.*field;
    };
    keep(ToneControl::SampleRate, &ToneSettings::SampleRate);
    keep(ToneControl::BaseFreq, &ToneSettings::BaseFreq);
    keep(ToneControl::Harmonics, &ToneSettings::Harmonics);
    keep(ToneControl::VfoFreq, &ToneSettings::VfoFreq);
    keep(ToneControl::VfoDepth, &ToneSettings::VfoDepth);
    keep(ToneControl::VfoPhase, &ToneSettings::VfoPhase);
    keep(ToneControl::VcoFreq, &ToneSettings::VcoFreq);
    keep(ToneControl::VcoDepth, &ToneSettings::VcoDepth);
    for (const TimeBar& bar : kTimeBars) keep(bar.control, bar.field);
    keep(ToneControl::Volume, &ToneSettings::Volume);
    auto keepExtension = [&](ExtensionControl control, auto field) {
        if (locks.isLocked(control)) tone.Extension.*field = current.Extension.*field;
    };
    keepExtension(ExtensionControl::Shape, &ToneExtension::Shape);
    keepExtension(ExtensionControl::Duty, &ToneExtension::Duty);
    keepExtension(ExtensionControl::SweepFreq, &ToneExtension::SweepFreq);
    keepExtension(ExtensionControl::JumpTime, &ToneExtension::JumpTime);
    keepExtension(ExtensionControl::JumpSemitones, &ToneExtension::JumpSemitones);
    keepExtension(ExtensionControl::RepeatTime, &ToneExtension::RepeatTime);
    keepExtension(ExtensionControl::LowPassFreq, &ToneExtension::LowPassFreq);
    keepExtension(ExtensionControl::LowPassResonance, &ToneExtension::LowPassResonance);
    keepExtension(ExtensionControl::LowPassSweepFreq, &ToneExtension::LowPassSweepFreq);
    keepExtension(ExtensionControl::HighPassFreq, &ToneExtension::HighPassFreq);
    return tone;
}

ToneLocks readToneLocks(const ProgramSettings& settings) {
    ToneLocks locks;
    auto isOn = [](const std::string& value) {
        return text::roundHalfEven(text::leadingNumber(value)) >= 1;
    };
    for (ToneControl control : kToneControls) {
        locks.setLocked(control,
                        isOn(settings.value(kLocksSection, toneControlName(control), "0")));
    }
    for (ExtensionControl control : kExtensionControls) {
        locks.setLocked(control,
                        isOn(settings.value(kLocksSection, extensionControlName(control), "0")));
    }
    return locks;
}

Status writeToneLocks(ProgramSettings& settings, const ToneLocks& locks) {
    std::vector<ProfileEntry> entries;
    for (ToneControl control : kToneControls) {
        entries.push_back({toneControlName(control), locks.isLocked(control) ? "1" : "0"});
    }
    bool extensionKept = locks.extensionLocked != decltype(locks.extensionLocked){};
    for (ExtensionControl control : kExtensionControls) {
        // No value holds a line break: the fallback tells a missing entry.
        extensionKept = extensionKept ||
                        settings.value(kLocksSection, extensionControlName(control), "\n") != "\n";
    }
    if (extensionKept) {
        for (ExtensionControl control : kExtensionControls) {
            entries.push_back({extensionControlName(control), locks.isLocked(control) ? "1" : "0"});
        }
    }
    return settings.setValues(kLocksSection, entries);
}

bool readPlayOnChange(const ProgramSettings& settings) {
    const std::string value = settings.value(kSynthesizerSection, kPlayOnChangeKey, "0");
    return text::roundHalfEven(text::leadingNumber(value)) >= 1;
}

Status writePlayOnChange(ProgramSettings& settings, bool on) {
    return settings.setValue(kSynthesizerSection, kPlayOnChangeKey, on ? "1" : "0");
}

}  // namespace ksynth
