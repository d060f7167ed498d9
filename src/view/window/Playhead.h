#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/SoundPlayer.h"

// Where the playhead of the sound view stands: taken from the sound device's position in what it
// plays, never from a clock of the view's own.
namespace ksynth::view {

// A step of a pattern that the sequencer is sounding: its index (0 for the leftmost) and the
// frames of its sound the device has taken.
struct StepSounding {
    int step = 0;
    std::size_t frames = 0;
};

// What the sound shown is, as far as its playing goes.
struct ShownPlayback {
    // A tone: the player's count of sounds (PlayedPosition::sound) of the play that sounds it.
    std::optional<std::uint64_t> toneSound;
    // A render: the samples each step takes in it, left to right (0 for a step switched off).
    std::vector<std::int64_t> stepLengths;

    // The first sample of step `step` in the render.
    std::int64_t stepStart(std::size_t step) const;
};

// The sample of the shown sound the device is at, or nothing when it plays no part of it. A
// tone's playhead is at the frames the device has taken of the tone's play while it still sounds.
// A render's is, while the sequencer sounds one of its steps (`sounding`), at that step's start
// plus the frames taken, at most the step's length: the step's sound may run on past its place in
// the render until the next replaces it. A step the render left out has none.
std::optional<std::int64_t> playheadSample(const ShownPlayback& shown, const PlayedPosition& device,
                                           const std::optional<StepSounding>& sounding);

}  // namespace ksynth::view
