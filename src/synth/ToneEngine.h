#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The tone engine: a base oscillator (sine or sine to the fifth) whose time axis is bent by
// a cosine FM oscillator, whose amplitude a cosine AM oscillator swings, shaped by an
// attack-hold-release envelope and scaled by a volume. Output is 8-bit unsigned mono, 128 is
// silence. The engine rounds to single precision at fixed points; those points decide the
// bytes of every tone file and are part of its behaviour.
//
// The extension (ToneExtension) widens the palette beyond that design: other wave shapes, a
// pitch sweep and a jump, both repeated if asked, and a low-pass and a high-pass filter. At its
// start values it changes nothing: the designed engine makes the tone, byte for byte, and no
// work of the extension is done.
namespace ksynth {

// The base oscillator's shape. Sine is the designed oscillator: the sine, or the sine to the
// fifth with Harmonics. Harmonics raises every other shape to the fifth power as well (which
// leaves the square and the noise as they are). Square and sawtooth are band-limited: each
// step is smoothed over the sample before and after it (a polynomial band-limited step), so
// that their harmonics above half the sample rate do not fold back as tones foreign to the
// pitch; the triangle, whose harmonics fall off far faster, and the noise are made as they are.
// A square of another duty than 50 % swings about its mean, not about 0, its taller side at
// full scale.
enum class WaveShape { Sine, Square, Triangle, Sawtooth, Noise };
inline constexpr int kWaveShapeCount = 5;

// The ranges of the extension's values; a 0 in the ranges of SweepFreq, JumpSemitones,
// RepeatTime and the filters' frequencies means "off".
inline constexpr int kLowestDuty = 1, kHighestDuty = 99;  // percent
inline constexpr int kHighestExtensionFrequency = 20000;  // Hz
inline constexpr int kHighestExtensionTime = 7000;        // ms: the longest tone
inline constexpr int kHighestJumpSemitones = 24;          // and -24
inline constexpr int kHighestResonance = 100;             // percent

// The settings beyond the designed engine, as whole numbers that controls can hold. The start
// values are neutral: they leave the tone as the designed engine makes it.
struct ToneExtension {
    WaveShape Shape = WaveShape::Sine;
    int Duty = 50;          // percent of a square's period spent high, 1..99
    int SweepFreq = 0;      // Hz the base frequency glides to, evenly in semitones, over the
                            // tone (or over each repeat); 0..20000, 0: no sweep
    int JumpTime = 0;       // ms after the start (of each repeat) that the pitch jumps, 0..7000
    int JumpSemitones = 0;  // how far it jumps, -24..24; 0: no jump
    int RepeatTime = 0;     // ms after which the sweep and the jump start again, 0..7000; 0: never
    int LowPassFreq = 0;    // Hz, the low-pass filter's cutoff, 0..20000; 0: no low-pass
    int LowPassResonance = 0;  // percent, how much the low-pass lifts its cutoff, 0..100
    int LowPassSweepFreq = 0;  // Hz the cutoff glides to over the tone, 0..20000; 0: it stays
    int HighPassFreq = 0;      // Hz, the high-pass filter's cutoff, 0..20000; 0: no high-pass

    bool operator==(const ToneExtension&) const = default;
};

// Whether `extension` changes the sound: a shape other than the sine, a sweep, a jump or a
// filter. Otherwise (the duty and the repeat alone change nothing heard) the designed engine
// makes the tone.
bool changesSound(const ToneExtension& extension);

// Every input of one synthesis run.
struct ToneParameters {
    std::int32_t SampleRate = 22050;  // samples per second: 8000, 11025, 22050 or 44100
    double BaseFreq = 880;            // Hz
    double VfoFreq = 6;               // Hz, FM oscillator; >= 0
    std::int16_t VfoDepth = 3;        // FM depth, 0..100
    double VfoPhase = 0;              // FM start phase in eighths of a cycle, 0..7
    double VcoFreq = 50;              // Hz, AM oscillator
    std::int16_t VcoDepth = 20;       // AM depth in percent, 0..100
    std::int16_t Attack = 50;         // ms, 1..1000
    std::int16_t Hold = 200;          // ms, 1..4000
    std::int16_t Release = 600;       // ms, 1..2000
    double Volume = 70;               // percent, -100..100
    bool Harmonics = false;           // base waveform is sin^5 instead of sin
    ToneExtension Extension{};        // beyond the design; neutral unless set
};

// Why `parameters` cannot be made into a tone, in the program's words; nothing when they can.
// Refused: a negative FM frequency, a volume beyond -100..100, a sample rate of 0 or less,
// envelope times below 1 ms, numbers that are not finite, and tones longer than the engine's
// sample buffer can hold; and extension values outside their ranges.
std::optional<std::string> toneParameterProblem(const ToneParameters& parameters);

// The values a run derives from its parameters, and the three oscillators that read them.
class ToneOscillators {
public:
    explicit ToneOscillators(const ToneParameters& parameters);

    // Base oscillator at time index t (samples, not necessarily whole).
    double baseWave(double t) const;
    // FM oscillator at sample index i: 100 * cos(omegaFm * i + phase).
    double frequencyModulation(std::int32_t i) const;
    // AM oscillator at sample index i: cos(omegaAm * i) / 2.
    double amplitudeModulation(std::int32_t i) const;

    float omega;             // angular step per sample: single(6.283 / SampleRate)
    float omegaBase;         // single(BaseFreq * omega)
    float omegaFm;           // single(VfoFreq * omega)
    float omegaAm;           // single(VcoFreq * omega)
    float fmPhase;           // single(VfoPhase * 6.283 / 8)
    float fmScale;           // D = single(VfoDepth^2 / (sqrt(VfoFreq) * 100 + 10))
    float amDepth;           // h = single(VcoDepth / 100)
    double volume;           // V = (Volume / 100)^2
    float attackLength;      // LA, samples
    float releaseLength;     // LR, samples
    std::int32_t lastIndex;  // N: the tone has N + 1 samples
    bool harmonics;
};

// N for these parameters: the tone has N + 1 samples.
std::int64_t toneLastIndex(const ToneParameters& parameters);

// Where the envelope's stages meet in the tone of `parameters`, in samples from its first (not
// necessarily whole): the attack rises over the samples before attackEnd, the release falls over
// those after releaseStart, and the hold lies between. Both lie within 0..length, the release's
// start never before the attack's end; a release longer than the tone starts at 0. Parameters
// must pass toneParameterProblem.
struct EnvelopeStages {
    double attackEnd = 0;     // samples
    double releaseStart = 0;  // samples
    std::int64_t length = 0;  // samples of the tone: N + 1
};
EnvelopeStages envelopeStages(const ToneParameters& parameters);

// The N + 1 samples of the tone. Parameters must pass toneParameterProblem.
std::vector<std::uint8_t> synthesizeTone(const ToneParameters& parameters);

// Writes samples `first` .. `first + out.size() - 1` of the tone into `out`: the bytes
// synthesizeTone gives at those indices, so a tone made in pieces, in any order, is the same
// tone. Indices outside 0..N are silence (128). Parameters must pass toneParameterProblem.
// With a filter, the filter's memory of the samples before `first` is made again first (work
// in proportion to `first`): to make a tone in pieces in order, a ToneCursor does that once.
void synthesizeToneRange(const ToneParameters& parameters, std::int64_t first,
                         std::span<std::uint8_t> out);

class ExtendedVoice;

// Makes a tone's samples in order, piece after piece, from any index on: the bytes
// synthesizeTone gives at those indices. It carries from piece to piece what the extension's
// filters and band-limited steps remember, so that a tone made in pieces costs what the whole
// tone costs.
class ToneCursor {
public:
    // Parameters must pass toneParameterProblem; the first piece starts at sample `first`.
    ToneCursor(const ToneParameters& parameters, std::int64_t first);
    ~ToneCursor();
    ToneCursor(const ToneCursor&) = delete;
    ToneCursor& operator=(const ToneCursor&) = delete;

    // Writes the next out.size() samples into `out`; indices outside 0..N are silence (128).
    void make(std::span<std::uint8_t> out);

private:
    ToneOscillators m_oscillators;
    std::unique_ptr<ExtendedVoice> m_voice;  // none when the extension changes nothing
    std::int64_t m_next;                     // the index of the next sample
};

}  // namespace ksynth
