#include "ToneEngine.h"

#include <cmath>
#include <limits>

namespace ksynth {
namespace {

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

std::int64_t toneLastIndex(const ToneParameters& p) {
    double seconds = (p.Attack / 1000.0 + p.Hold / 1000.0) + p.Release / 1000.0;
    double samples = std::floor(p.SampleRate * seconds);
    if (!(samples < 9e18)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(samples);
}

std::optional<std::string> toneParameterProblem(const ToneParameters& p) {
    if (!std::isfinite(p.BaseFreq) || !std::isfinite(p.VfoFreq) || !std::isfinite(p.VcoFreq) ||
        !std::isfinite(p.VfoPhase) || !std::isfinite(p.Volume)) {
        return "数値が大きすぎます。";
    }
    if (p.VfoFreq < 0) return "f LFO1（変調周波数）は 0 以上にしてください。";
    if (std::fabs(p.Volume) > 100) return "Vol（音量）は -100 から 100 の間にしてください。";
    if (p.SampleRate <= 0) return "サンプリングレートが正しくありません。";
    if (p.Attack < 1 || p.Hold < 1 || p.Release < 1) return "時間は 1 mS 以上にしてください。";
    if (toneLastIndex(p) >= kLongestTone) return "音が長すぎます。";
    return std::nullopt;
}

ToneOscillators::ToneOscillators(const ToneParameters& p)
    : omega(single(kTwoPiApproximation / p.SampleRate)),
      omegaBase(single(p.BaseFreq * omega)),
      omegaFm(single(p.VfoFreq * omega)),
      omegaAm(single(p.VcoFreq * omega)),
      fmPhase(single(p.VfoPhase * kTwoPiApproximation / 8)),
      fmScale(
          single(static_cast<double>(p.VfoDepth) * p.VfoDepth / (std::sqrt(p.VfoFreq) * 100 + 10))),
      amDepth(single(p.VcoDepth / 100.0)),
      volume((p.Volume / 100) * (p.Volume / 100)),
      attackLength(single(p.SampleRate * (p.Attack / 1000.0))),
      releaseLength(single(p.SampleRate * (p.Release / 1000.0))),
      lastIndex(static_cast<std::int32_t>(toneLastIndex(p))),
      harmonics(p.Harmonics) {}

double ToneOscillators::Basewav(double t) const {
    double s = std::sin(omegaBase * t);
    return harmonics ? std::pow(s, 5.0) : s;
}

double ToneOscillators::Vfo(std::int32_t i) const {
    return 100 * std::cos(omegaFm * static_cast<double>(i) + fmPhase);
}

double ToneOscillators::Vco(std::int32_t i) const {
    return std::cos(omegaAm * static_cast<double>(i)) / 2;
}

std::vector<std::uint8_t> SynthesizeTone(const ToneParameters& parameters) {
    const ToneOscillators osc(parameters);
    const std::int32_t n = osc.lastIndex;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(n) + 1);

    const double la = osc.attackLength;
    const double lr = osc.releaseLength;
    const double d = osc.fmScale;
    const double h = osc.amDepth;
    const double amBase = 1 - h / 2;

    float e = 1.0f;  // envelope level; kept from the previous sample between the ramps
    for (std::int32_t i = 0; i <= n; ++i) {
        if (la > i) e = single(std::pow(i / la, 0.5));
        if (lr > n - i) {
            double x = (n - i) / lr;
            e = single(x * x);
        }
        const double f = single(osc.Vfo(i));
        const double a = single(osc.Vco(i));
        const double t = i + d * f;
        const double b = single(osc.Basewav(t));
        const double w = single((amBase + a * h) * b * 127);
        samples[static_cast<std::size_t>(i)] = toSample(128 + (w * osc.volume) * e);
    }
    return samples;
}

}  // namespace ksynth
