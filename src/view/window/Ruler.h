#pragma once

#include <cstdint>
#include <vector>

// Where the sound view's rulers put their ticks: the time ruler across the view, in milliseconds
// or, zoomed in to single samples, in samples; the frequency axis of the spectrum, in hertz.
namespace ksynth::view {

// From this many samples a pixel down, the view draws each sample as a step of its own and the
// time ruler counts samples.
inline constexpr double kSampleStepZoom = 0.25;

// One tick: its value in the ruler's unit and its distance from the ruler's start, in pixels.
struct Tick {
    double value = 0;
    double pixel = 0;
    bool operator==(const Tick&) const = default;
};

enum class RulerUnit { Milliseconds, Samples, Hertz };

// The ticks of a ruler, every `step` of its unit, each label written with `decimals` digits
// after the point.
struct Ticks {
    RulerUnit unit = RulerUnit::Milliseconds;
    double step = 1;
    int decimals = 0;
    std::vector<Tick> marks;
};

// The smallest of 1, 2 and 5 times a power of ten that is at least `least` (> 0).
double roundStep(double least);

// The time ruler of a view whose pixel 0 starts at `firstSample` and whose pixels stand for
// `samplesPerPixel` samples each (> 0), `width` pixels wide, for a sound of `sampleRate` samples
// per second: ticks at least `leastSpacing` pixels apart, at every multiple of a round step that
// lies in the view. In samples from kSampleStepZoom down (the step a whole number of samples, a
// tick at a sample's left edge), in milliseconds above.
Ticks timeTicks(double firstSample, double samplesPerPixel, int width, std::uint32_t sampleRate,
                int leastSpacing);

// The frequency axis of a spectrum `height` pixels high from 0 Hz at its bottom to `topHertz`
// (> 0) at its top: ticks at least `leastSpacing` pixels apart at multiples of a round step,
// their pixels counted from the top.
Ticks frequencyTicks(double topHertz, int height, int leastSpacing);

}  // namespace ksynth::view
