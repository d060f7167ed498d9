#include "ToneEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translatable;
using text::translated;

constexpr double kTwoPiApproximation = 6.283;  // the engine's constant, not 2 * pi

float single(double value) {
    return static_cast<float>(value);
}

// The longest tone the engine makes: 10 minutes at the highest common rate, far beyond what
// the window's scroll bars allow (7 s), and well inside a 32-bit index.
constexpr std::int64_t kLongestTone = 192000LL * 600;

std::uint8_t toSample(double value) {
    // With valid parameters value lies in 1..255; the guard only keeps a NaN or an extreme
    // value from becoming an undefined conversion.
    if (!(value >= 0.0)) return value < 0.0 ? 0 : 128;
    if (value > 255.0) return 255;
    return static_cast<std::uint8_t>(std::nearbyint(value));
}

}  // namespace

std::int64_t toneLastIndex(const ToneParameters& parameters) {
    double seconds =
        (parameters.Attack / 1000.0 + parameters.Hold / 1000.0) + parameters.Release / 1000.0;
    double samples = std::floor(parameters.SampleRate * seconds);
    if (!(samples < 9e18)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(samples);
}

std::optional<std::string> toneParameterProblem(const ToneParameters& parameters) {
    // Each box by the caption the window shows beside it, and what it sets.
    const std::pair<double, std::string_view> boxes[] = {
        {parameters.BaseFreq, translatable("fBase OSC (oscillator frequency)")},
        {parameters.VfoFreq, translatable("f LFO1 (modulation frequency)")},
        {parameters.VcoFreq, translatable("f LFO2 (modulation frequency)")},
        {parameters.Volume, translatable("Vol (volume)")},
    };
    for (const auto& [number, box] : boxes) {
        if (!std::isfinite(number)) {
            // TRANSLATORS: %1 is a box of the synthesizer window, such as "Vol (volume)".
            return translated("The number in %1 is too large.", translated(box));
        }
    }
    if (!std::isfinite(parameters.VfoPhase)) return translated("The number is too large.");
    if (parameters.VfoFreq < 0) {
        return translated("Set f LFO1 (modulation frequency) to 0 or more.");
    }
    if (std::fabs(parameters.Volume) > 100) {
        return translated("Set Vol (volume) between -100 and 100.");
    }
    if (parameters.SampleRate <= 0) return translated("The sample rate is not valid.");
    if (parameters.Attack < 1 || parameters.Hold < 1 || parameters.Release < 1) {
        return translated("Set every time to 1 mS or more.");
    }
    if (toneLastIndex(parameters) >= kLongestTone) return translated("The sound is too long.");
    return std::nullopt;
}

ToneOscillators::ToneOscillators(const ToneParameters& parameters)
    : omega(single(kTwoPiApproximation / parameters.SampleRate)),
      omegaBase(single(parameters.BaseFreq * omega)),
      omegaFm(single(parameters.VfoFreq * omega)),
      omegaAm(single(parameters.VcoFreq * omega)),
      fmPhase(single(parameters.VfoPhase * kTwoPiApproximation / 8)),
      fmScale(single(static_cast<double>(parameters.VfoDepth) * parameters.VfoDepth /
                     (std::sqrt(parameters.VfoFreq) * 100 + 10))),
      amDepth(single(parameters.VcoDepth / 100.0)),
      volume((parameters.Volume / 100) * (parameters.Volume / 100)),
      attackLength(single(parameters.SampleRate * (parameters.Attack / 1000.0))),
      releaseLength(single(parameters.SampleRate * (parameters.Release / 1000.0))),
      lastIndex(static_cast<std::int32_t>(toneLastIndex(parameters))),
      harmonics(parameters.Harmonics) {}

double ToneOscillators::baseWave(double t) const {
    double sine = std::sin(omegaBase * t);
    return harmonics ? std::pow(sine, 5.0) : sine;
}

double ToneOscillators::frequencyModulation(std::int32_t i) const {
    return 100 * std::cos(omegaFm * static_cast<double>(i) + fmPhase);
}

double ToneOscillators::amplitudeModulation(std::int32_t i) const {
    return std::cos(omegaAm * static_cast<double>(i)) / 2;
}

namespace {

constexpr std::uint8_t kSilence = 128;

// The envelope level the engine carries into sample `index`. Samples of the attack (those with
// attackLength > i, a run from 0) and of the release (a run to N) set their own level; the hold
// between them keeps the level the last attack sample set, and a tone without attack samples
// would keep 1. So the level before `index` is that of the last attack sample before it.
float envelopeBefore(const ToneOscillators& oscillators, std::int32_t index) {
    const double attackLength = oscillators.attackLength;
    if (!(attackLength > 0) || index <= 0) return 1.0f;
    // The last i with attackLength > i: ceil(attackLength) - 1, or index - 1 inside the attack.
    std::int32_t lastAttack = index - 1;
    if (!(attackLength > lastAttack)) {
        lastAttack = static_cast<std::int32_t>(std::ceil(attackLength)) - 1;
    }
    return single(std::pow(lastAttack / attackLength, 0.5));
}

// Samples first .. last (0 <= first <= last <= N) into `out`, starting from the envelope level
// the samples before `first` left.
void synthesizeSamples(const ToneOscillators& oscillators, std::int32_t first, std::int32_t last,
                       std::uint8_t* out) {
    const std::int32_t lastIndex = oscillators.lastIndex;
    const double attackLength = oscillators.attackLength;
    const double releaseLength = oscillators.releaseLength;
    const double fmScale = oscillators.fmScale;
    const double amDepth = oscillators.amDepth;
    const double amBase = 1 - amDepth / 2;

    float envelope = envelopeBefore(oscillators, first);  // kept from sample to sample in the hold
    for (std::int32_t i = first; i <= last; ++i) {
        if (attackLength > i) envelope = single(std::pow(i / attackLength, 0.5));
        if (releaseLength > lastIndex - i) {
            double remaining = (lastIndex - i) / releaseLength;
            envelope = single(remaining * remaining);
        }
        const double fm = single(oscillators.frequencyModulation(i));
        const double am = single(oscillators.amplitudeModulation(i));
        const double bentTime = i + fmScale * fm;
        const double base = single(oscillators.baseWave(bentTime));
        const double wave = single((amBase + am * amDepth) * base * 127);
        *out++ = toSample(128 + (wave * oscillators.volume) * envelope);
    }
}

}  // namespace

std::vector<std::uint8_t> synthesizeTone(const ToneParameters& parameters) {
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(toneLastIndex(parameters)) + 1);
    synthesizeToneRange(parameters, 0, samples);
    return samples;
}

void synthesizeToneRange(const ToneParameters& parameters, std::int64_t first,
                         std::span<std::uint8_t> out) {
    const ToneOscillators oscillators(parameters);
    const std::int64_t lastIndex = oscillators.lastIndex;
    const auto count = static_cast<std::int64_t>(out.size());
    if (count == 0 || first > lastIndex || first + count <= 0) {
        std::fill(out.begin(), out.end(), kSilence);
        return;
    }
    // The part of the range inside the tone; silence before and after it.
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    const std::int64_t to = std::min(first + count - 1, lastIndex);
    const auto inside = out.subspan(static_cast<std::size_t>(from - first),
                                    static_cast<std::size_t>(to - from + 1));
    std::fill(out.begin(), out.begin() + (from - first), kSilence);
    std::fill(inside.end(), out.end(), kSilence);
    synthesizeSamples(oscillators, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to),
                      inside.data());
}

}  // namespace ksynth
