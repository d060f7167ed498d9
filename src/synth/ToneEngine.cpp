#include "ToneEngine.h"

#include <algorithm>
#include <bit>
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

bool extensionInRange(const ToneExtension& e) {
    const auto shape = static_cast<int>(e.Shape);
    auto within = [](int value, int lowest, int highest) {
        return value >= lowest && value <= highest;
    };
    return within(shape, 0, kWaveShapeCount - 1) && within(e.Duty, kLowestDuty, kHighestDuty) &&
           within(e.SweepFreq, 0, kHighestExtensionFrequency) &&
           within(e.JumpTime, 0, kHighestExtensionTime) &&
           within(e.JumpSemitones, -kHighestJumpSemitones, kHighestJumpSemitones) &&
           within(e.RepeatTime, 0, kHighestExtensionTime) &&
           within(e.LowPassFreq, 0, kHighestExtensionFrequency) &&
           within(e.LowPassResonance, 0, kHighestResonance) &&
           within(e.LowPassSweepFreq, 0, kHighestExtensionFrequency) &&
           within(e.HighPassFreq, 0, kHighestExtensionFrequency);
}

}  // namespace

std::int64_t toneLastIndex(const ToneParameters& parameters) {
    double seconds =
        (parameters.Attack / 1000.0 + parameters.Hold / 1000.0) + parameters.Release / 1000.0;
    double samples = std::floor(parameters.SampleRate * seconds);
    if (!(samples < 9e18)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(samples);
}

EnvelopeStages envelopeStages(const ToneParameters& parameters) {
    // The engine's own lengths: sample i is in the attack while attackLength > i, and in the
    // release while releaseLength > N - i.
    const ToneOscillators oscillators(parameters);
    const double length = static_cast<double>(oscillators.lastIndex) + 1;
    const double attackEnd = std::clamp<double>(oscillators.attackLength, 0, length);
    const double releaseStart = std::clamp<double>(
        oscillators.lastIndex - static_cast<double>(oscillators.releaseLength), 0, length);
    return {attackEnd, std::max(attackEnd, releaseStart), oscillators.lastIndex + std::int64_t{1}};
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
    if (!extensionInRange(parameters.Extension)) {
        return translated("A value of the shape, sweep, jump, repeat or filters is out of range.");
    }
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
// the samples before `first` left. `base(i, bentTime)` gives the base wave of sample i at its
// time bent by the FM oscillator, single-rounded; it is called for each sample in order.
template <class BaseWave>
void synthesizeSamples(const ToneOscillators& oscillators, std::int32_t first, std::int32_t last,
                       std::uint8_t* out, BaseWave base) {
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
        const double wave = single((amBase + am * amDepth) * base(i, bentTime) * 127);
        *out++ = toSample(128 + (wave * oscillators.volume) * envelope);
    }
}

// The designed engine's samples first .. last.
void synthesizeDesignedSamples(const ToneOscillators& oscillators, std::int32_t first,
                               std::int32_t last, std::uint8_t* out) {
    synthesizeSamples(oscillators, first, last, out, [&oscillators](std::int32_t, double t) {
        return static_cast<double>(single(oscillators.baseWave(t)));
    });
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kLn2 = 0.69314718055994530942;

// The widest share of the sample rate a filter's cutoff takes: the bilinear filter's cutoff
// runs away to infinity at half the rate.
constexpr double kHighestCutoffShare = 0.45;
// The low-pass filter's quality at no resonance (a Butterworth filter: flat, no lift at the
// cutoff) and at full resonance (a lift of some 20 dB at the cutoff).
constexpr double kPlainQuality = 0.70710678118654752440;
constexpr double kResonantQuality = 10;
// Samples between two tunings of a gliding low-pass cutoff.
constexpr std::int32_t kCutoffTuningInterval = 4;

// A finaliser of 64-bit numbers (splitmix64's): every bit of the input moves half the output's.
std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// The noise's seed: every setting of the tone, so that the same settings always make the same
// noise and another tone another noise.
std::uint64_t noiseSeed(const ToneParameters& p) {
    std::uint64_t seed = 0;
    auto add = [&seed](std::uint64_t value) { seed = mixed(seed ^ value); };
    auto addWhole = [&add](std::int64_t value) { add(static_cast<std::uint64_t>(value)); };
    auto addNumber = [&add](double value) { add(std::bit_cast<std::uint64_t>(value)); };
    addWhole(p.SampleRate);
    addNumber(p.BaseFreq);
    addNumber(p.VfoFreq);
    addWhole(p.VfoDepth);
    addNumber(p.VfoPhase);
    addNumber(p.VcoFreq);
    addWhole(p.VcoDepth);
    addWhole(p.Attack);
    addWhole(p.Hold);
    addWhole(p.Release);
    addNumber(p.Volume);
    addWhole(p.Harmonics ? 1 : 0);
    const ToneExtension& e = p.Extension;
    for (int value :
         {static_cast<int>(e.Shape), e.Duty, e.SweepFreq, e.JumpTime, e.JumpSemitones, e.RepeatTime,
          e.LowPassFreq, e.LowPassResonance, e.LowPassSweepFreq, e.HighPassFreq}) {
        addWhole(value);
    }
    return seed;
}

// The base oscillator's phase over (bent) time under the sweep, the jump and their repeats: the
// integral of its frequency, so that the wave runs on without a break wherever the pitch moves.
// Before the tone's start the pitch is the base frequency; after its end, without repeats, the
// pitch it ended on. Without a sweep or a jump the phase is the designed oscillator's.
class PitchPath {
public:
    PitchPath(const ToneParameters& parameters, const ToneOscillators& oscillators)
        : m_omega(oscillators.omegaBase) {
        const ToneExtension& extension = parameters.Extension;
        const double rate = parameters.SampleRate;
        const bool jumps = extension.JumpSemitones != 0;
        const bool sweeps = extension.SweepFreq > 0 && parameters.BaseFreq != 0;
        m_repeats = extension.RepeatTime > 0 && (jumps || sweeps);
        // One sample at least: a repeat shorter than that is no repeat a listener could hear.
        m_period = std::max(
            1.0, m_repeats ? rate * (extension.RepeatTime / 1000.0) : oscillators.lastIndex);
        if (sweeps) {
            m_octavesPerSample =
                std::log2(extension.SweepFreq / std::fabs(parameters.BaseFreq)) / m_period;
        }
        if (jumps) {
            m_jumpAt = rate * (extension.JumpTime / 1000.0);
            m_jumpRatio = std::exp2(extension.JumpSemitones / 12.0);
        }
        m_glideAtJump = glide(std::min(m_jumpAt, m_period));
        m_periodTravel = travel(m_period);
        m_endRatio =
            std::exp2(m_octavesPerSample * m_period) * (m_jumpAt <= m_period ? m_jumpRatio : 1.0);
    }

    // The phase (radians) at time t (samples).
    double phase(double t) const {
        if (!(t > 0)) return m_omega * t;
        if (m_repeats) {
            const double repeat = std::floor(t / m_period);
            return m_omega * (repeat * m_periodTravel + travel(t - repeat * m_period));
        }
        if (t >= m_period) return m_omega * (m_periodTravel + m_endRatio * (t - m_period));
        return m_omega * travel(t);
    }

private:
    // The samples' worth of start-frequency cycles the sweep alone covers in the first tau
    // samples of a period: the integral of 2^(a x) over [0, tau].
    double glide(double tau) const {
        if (m_octavesPerSample == 0) return tau;
        const double exponent = m_octavesPerSample * kLn2;
        return std::expm1(exponent * tau) / exponent;
    }

    // The same with the jump: from the jump on, the sweep's frequency times the jump's ratio.
    double travel(double tau) const {
        if (tau < m_jumpAt) return glide(tau);
        return m_glideAtJump + m_jumpRatio * (glide(tau) - m_glideAtJump);
    }

    double m_omega;                 // radians per sample at the start: the designed omegaBase
    bool m_repeats = false;         // the sweep and the jump start again every m_period
    double m_period;                // samples: the tone, or one repeat
    double m_octavesPerSample = 0;  // the sweep's speed
    double m_jumpAt = std::numeric_limits<double>::infinity();  // samples into each period
    double m_jumpRatio = 1;
    double m_glideAtJump = 0;
    double m_periodTravel = 0;  // travel(m_period)
    double m_endRatio = 1;      // the frequency at the period's end over the start frequency
};

// The smoothing of a step of 2 at cycle position 0, for a wave advancing `step` cycles a sample
// (0 < step <= 1/2): a polynomial band-limited step, the difference between the ideal step and
// one spread over the sample before and after it. x: the cycle position, 0 <= x < 1.
double bandLimitedStep(double x, double step) {
    if (x < step) {
        const double t = x / step;
        return t + t - t * t - 1;
    }
    if (x > 1 - step) {
        const double t = (x - 1) / step;
        return t * t + t + t + 1;
    }
    return 0;
}

double cyclePosition(double phase) {
    const double cycles = phase / kTwoPi;
    return cycles - std::floor(cycles);
}

// A two-pole state-variable filter, trapezoidal integration (the topology-preserving form):
// stable however fast its cutoff moves, exactly 12 dB per octave beyond the cutoff.
class StateVariableFilter {
public:
    // g = tan(pi * cutoff / rate); damping = 1 / quality.
    void tune(double g, double damping) {
        m_a1 = 1 / (1 + g * (g + damping));
        m_a2 = g * m_a1;
        m_a3 = g * m_a2;
        m_damping = damping;
    }

    double lowPass(double input) {
        step(input);
        return m_low;
    }

    double highPass(double input) {
        step(input);
        return input - m_damping * m_band - m_low;
    }

private:
    void step(double input) {
        const double v3 = input - m_state2;
        m_band = m_a1 * m_state1 + m_a2 * v3;
        m_low = m_state2 + m_a2 * m_state1 + m_a3 * v3;
        m_state1 = 2 * m_band - m_state1;
        m_state2 = 2 * m_low - m_state2;
    }

    double m_a1 = 0, m_a2 = 0, m_a3 = 0, m_damping = 0;
    double m_state1 = 0, m_state2 = 0;  // the two integrators
    double m_band = 0, m_low = 0;
};

double cutoffTuning(double frequency, double rate) {
    return std::tan(kPi * std::min(frequency / rate, kHighestCutoffShare));
}

}  // namespace

// The base wave of a tone whose extension changes the sound, sample after sample: the shape at
// the pitch path's phase, then the filters. It remembers the filters' state and the phase of
// the sample before, which the band-limited steps need.
class ExtendedVoice {
public:
    ExtendedVoice(const ToneParameters& parameters, const ToneOscillators& oscillators)
        : m_oscillators(oscillators),
          m_path(parameters, oscillators),
          m_shape(parameters.Extension.Shape),
          m_duty(parameters.Extension.Duty / 100.0),
          m_squareMean(2 * m_duty - 1),
          m_squareScale(1 / (1 + std::fabs(m_squareMean))),
          m_noiseSeed(noiseSeed(parameters)),
          m_rate(parameters.SampleRate) {
        const ToneExtension& extension = parameters.Extension;
        m_lowPass = extension.LowPassFreq > 0;
        m_highPass = extension.HighPassFreq > 0;
        if (m_lowPass) {
            m_lowPassDamping = 1 / (kPlainQuality * std::pow(kResonantQuality / kPlainQuality,
                                                             extension.LowPassResonance / 100.0));
            m_lowPassCutoff = extension.LowPassFreq;
            m_lowPassFilter.tune(cutoffTuning(m_lowPassCutoff, m_rate), m_lowPassDamping);
            if (extension.LowPassSweepFreq > 0 &&
                extension.LowPassSweepFreq != extension.LowPassFreq) {
                m_cutoffOctavesPerSample =
                    std::log2(static_cast<double>(extension.LowPassSweepFreq) /
                              extension.LowPassFreq) /
                    std::max(1, oscillators.lastIndex);
            }
        }
        if (m_highPass) {
            m_highPassFilter.tune(cutoffTuning(extension.HighPassFreq, m_rate), 1 / kPlainQuality);
        }
    }

    // Gets ready to make sample `first` (0..N) next: the filters take in the samples before it.
    void startAt(std::int32_t first) {
        if (m_lowPass || m_highPass) {
            m_previousPhase = m_path.phase(bentTime(-1));
            for (std::int32_t i = 0; i < first; ++i) baseWave(i, bentTime(i));
        } else {
            m_previousPhase = m_path.phase(bentTime(first - 1));
        }
    }

    // The base wave of sample i at its bent time t, single-rounded; i follows the sample before.
    double baseWave(std::int32_t i, double t) {
        const double phase = m_path.phase(t);
        const double step = std::min(std::fabs(phase - m_previousPhase) / kTwoPi, 0.5);
        m_previousPhase = phase;
        double wave = shapeAt(phase, step);
        if (m_oscillators.harmonics) wave = std::pow(wave, 5.0);
        double filtered = single(wave);
        if (m_lowPass) {
            // A gliding cutoff is tuned anew every few samples, counted from the tone's start
            // (the filters always run from there): the steps are far below what is heard, and
            // tan and exp2 at every sample would cost as much as the rest of the voice.
            if (m_cutoffOctavesPerSample != 0 && i % kCutoffTuningInterval == 0) {
                const double cutoff = m_lowPassCutoff * std::exp2(m_cutoffOctavesPerSample * i);
                m_lowPassFilter.tune(cutoffTuning(cutoff, m_rate), m_lowPassDamping);
            }
            filtered = m_lowPassFilter.lowPass(filtered);
        }
        if (m_highPass) filtered = m_highPassFilter.highPass(filtered);
        return single(filtered);
    }

    // The time of sample i bent by the FM oscillator, as the designed engine bends it.
    double bentTime(std::int32_t i) const {
        const double fm = single(m_oscillators.frequencyModulation(i));
        return i + static_cast<double>(m_oscillators.fmScale) * fm;
    }

private:
    double shapeAt(double phase, double step) const {
        switch (m_shape) {
            case WaveShape::Sine:
                return std::sin(phase);
            case WaveShape::Square: {
                const double x = cyclePosition(phase);
                double wave = x < m_duty ? 1.0 : -1.0;
                if (step > 0) {
                    const double fall = x - m_duty;
                    wave += bandLimitedStep(x, step) -
                            bandLimitedStep(fall < 0 ? fall + 1 : fall, step);
                }
                // Without its mean, as a chip's output reaches the speaker: a narrow pulse
                // swings about silence, its taller side at full scale.
                return (wave - m_squareMean) * m_squareScale;
            }
            case WaveShape::Triangle: {
                const double x = cyclePosition(phase);
                if (x < 0.25) return 4 * x;
                if (x < 0.75) return 2 - 4 * x;
                return 4 * x - 4;
            }
            case WaveShape::Sawtooth: {
                // Rising through 0 at the cycle's start, as the sine does: the step at half.
                const double x = cyclePosition(phase + kPi);
                double wave = 2 * x - 1;
                if (step > 0) wave -= bandLimitedStep(x, step);
                return wave;
            }
            case WaveShape::Noise: {
                // A new value every half period, as the noise channels of old sound chips
                // clock their shift registers from the pitch.
                const double halves = std::floor(phase / kPi);
                if (!std::isfinite(halves)) return 0;
                const auto index = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(std::clamp(halves, -9.0e18, 9.0e18)));
                return (mixed(m_noiseSeed + index) >> 63) != 0 ? 1.0 : -1.0;
            }
        }
        return 0;
    }

    const ToneOscillators& m_oscillators;
    PitchPath m_path;
    WaveShape m_shape;
    double m_duty;         // share of the period
    double m_squareMean;   // the mean of a square of that duty
    double m_squareScale;  // brings its taller side to 1
    std::uint64_t m_noiseSeed;
    double m_rate;
    double m_previousPhase = 0;
    bool m_lowPass = false;
    bool m_highPass = false;
    double m_lowPassCutoff = 0;  // Hz at the start
    double m_lowPassDamping = 0;
    double m_cutoffOctavesPerSample = 0;
    StateVariableFilter m_lowPassFilter;
    StateVariableFilter m_highPassFilter;
};

bool changesSound(const ToneExtension& extension) {
    return extension.Shape != WaveShape::Sine || extension.SweepFreq != 0 ||
           extension.JumpSemitones != 0 || extension.LowPassFreq != 0 ||
           extension.HighPassFreq != 0;
}

ToneCursor::ToneCursor(const ToneParameters& parameters, std::int64_t first)
    : m_oscillators(parameters), m_next(first) {
    if (!changesSound(parameters.Extension)) return;
    m_voice = std::make_unique<ExtendedVoice>(parameters, m_oscillators);
    const std::int64_t lastIndex = m_oscillators.lastIndex;
    m_voice->startAt(static_cast<std::int32_t>(std::clamp<std::int64_t>(first, 0, lastIndex + 1)));
}

ToneCursor::~ToneCursor() = default;

void ToneCursor::make(std::span<std::uint8_t> out) {
    const std::int64_t first = m_next;
    const std::int64_t lastIndex = m_oscillators.lastIndex;
    const auto count = static_cast<std::int64_t>(out.size());
    // Past the largest index the tone is silence still; the cursor stops counting there.
    m_next = first > std::numeric_limits<std::int64_t>::max() - count
                 ? std::numeric_limits<std::int64_t>::max()
                 : first + count;
    if (count == 0 || first > lastIndex || m_next <= 0) {
        std::fill(out.begin(), out.end(), kSilence);
        return;
    }
    // The part of the range inside the tone; silence before and after it.
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    const std::int64_t to = std::min(m_next - 1, lastIndex);
    const auto inside = out.subspan(static_cast<std::size_t>(from - first),
                                    static_cast<std::size_t>(to - from + 1));
    std::fill(out.begin(), out.begin() + (from - first), kSilence);
    std::fill(inside.end(), out.end(), kSilence);
    const auto begin = static_cast<std::int32_t>(from);
    const auto end = static_cast<std::int32_t>(to);
    if (!m_voice) {
        synthesizeDesignedSamples(m_oscillators, begin, end, inside.data());
        return;
    }
    ExtendedVoice& voice = *m_voice;
    synthesizeSamples(m_oscillators, begin, end, inside.data(),
                      [&voice](std::int32_t i, double t) { return voice.baseWave(i, t); });
}

std::vector<std::uint8_t> synthesizeTone(const ToneParameters& parameters) {
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(toneLastIndex(parameters)) + 1);
    synthesizeToneRange(parameters, 0, samples);
    return samples;
}

void synthesizeToneRange(const ToneParameters& parameters, std::int64_t first,
                         std::span<std::uint8_t> out) {
    ToneCursor(parameters, first).make(out);
}

}  // namespace ksynth
