/*
 * Places ruler ticks. roundStep rounds the least spacing a ruler allows up to 1, 2 or 5 times a
 * power of ten, and multiples lists every multiple of that step in range together with its pixel.
 * timeTicks and frequencyTicks supply the range and the mapping to pixels.
 */
#include "view/window/Ruler.h"

#include <algorithm>
#include <cmath>

namespace ksynth::view {
namespace {

// Digits after the point that a multiple of `step` needs.
int decimalsOf(double step) {
    // For 0.05, floor(log10) is -2, giving 2 digits; for 200 it is 2, giving 0. The 1e-9 keeps
    // rounding in log10 of an exact power of ten from costing an extra digit.
    return std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
}

// The multiples of `step` from `from` to `to` (in the ruler's unit), placed by `pixelOf`.
template <class PixelOf>
std::vector<Tick> multiples(double step, double from, double to, PixelOf pixelOf) {
    std::vector<Tick> marks;
    // k counts multiples and each value is k * step, so errors do not build up, and the slack
    // keeps a `from` or `to` that is a multiple up to rounding. A step of 50 from 120 to 260 gives
    // 150, 200 and 250.
    for (double k = std::ceil(from / step - 1e-9); k * step <= to + step * 1e-9; k += 1) {
        const double value = k * step;
        marks.push_back({value, pixelOf(value)});
    }
    return marks;
}

}  // namespace

double roundStep(double least) {
    // For a least of 0.3 the power is 0.1; 0.1 and 0.2 fall short, so the step is 0.5. For 7 the
    // step is 10.
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (double multiple : {1.0, 2.0, 5.0, 10.0}) {
        // A little slack, so that a `least` of exactly 0.2 is not taken for more than 0.2.
        if (multiple * power >= least * (1 - 1e-9)) return multiple * power;
    }
    return 10 * power;
}

Ticks timeTicks(double firstSample, double samplesPerPixel, int width, std::uint32_t sampleRate,
                int leastSpacing) {
    Ticks ticks;
    const double lastSample = firstSample + width * samplesPerPixel;
    if (samplesPerPixel <= kSampleStepZoom) {
        ticks.unit = RulerUnit::Samples;
        // The step is at least one sample, so ticks stand on whole samples, and none is placed
        // before sample 0.
        ticks.step = roundStep(std::max(1.0, samplesPerPixel * leastSpacing));
        ticks.marks =
            multiples(ticks.step, std::max(0.0, firstSample), lastSample,
                      [&](double sample) { return (sample - firstSample) / samplesPerPixel; });
        return ticks;
    }
    const double samplesPerMillisecond = sampleRate / 1000.0;
    ticks.unit = RulerUnit::Milliseconds;
    // At 44100 samples a second and 100 samples a pixel, 70 pixels span 7,000 samples, or 158.7
    // ms, which rounds up to a 200 ms step.
    ticks.step = roundStep(samplesPerPixel * leastSpacing / samplesPerMillisecond);
    ticks.decimals = decimalsOf(ticks.step);
    ticks.marks =
        multiples(ticks.step, std::max(0.0, firstSample) / samplesPerMillisecond,
                  lastSample / samplesPerMillisecond, [&](double milliseconds) {
                      return (milliseconds * samplesPerMillisecond - firstSample) / samplesPerPixel;
                  });
    return ticks;
}

Ticks frequencyTicks(double topHertz, int height, int leastSpacing) {
    Ticks ticks;
    ticks.unit = RulerUnit::Hertz;
    // max(1, height) avoids dividing by zero. At 22050 Hz over 441 rows there are 50 Hz a pixel,
    // so 40 pixels make a 2000 Hz step whose tick sits at row 401.
    const double hertzPerPixel = topHertz / std::max(1, height);
    ticks.step = roundStep(hertzPerPixel * leastSpacing);
    ticks.decimals = decimalsOf(ticks.step);
    ticks.marks = multiples(ticks.step, 0, topHertz,
                            [&](double hertz) { return height - hertz / hertzPerPixel; });
    return ticks;
}

}  // namespace ksynth::view
