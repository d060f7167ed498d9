#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The tone engine: a base oscillator (sine or sine to the fifth) whose time axis is bent by
// a cosine FM oscillator, whose amplitude a cosine AM oscillator swings, shaped by an
// attack-hold-release envelope and scaled by a volume. Output is 8-bit unsigned mono, 128 is
// silence. The engine rounds to single precision at fixed points; those points decide the
// bytes of every tone file and are part of its behaviour.
namespace ksynth {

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
};

// Why `parameters` cannot be made into a tone, in the program's words; nothing when they can.
// Refused: a negative FM frequency, a volume beyond -100..100, a sample rate of 0 or less,
// envelope times below 1 ms, numbers that are not finite, and tones longer than the engine's
// sample buffer can hold.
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

// The N + 1 samples of the tone. Parameters must pass toneParameterProblem.
std::vector<std::uint8_t> synthesizeTone(const ToneParameters& parameters);

// Writes samples `first` .. `first + out.size() - 1` of the tone into `out`: the bytes
// synthesizeTone gives at those indices, so a tone made in pieces, in any order, is the same
// tone. Indices outside 0..N are silence (128). Parameters must pass toneParameterProblem.
void synthesizeToneRange(const ToneParameters& parameters, std::int64_t first,
                         std::span<std::uint8_t> out);

}  // namespace ksynth
