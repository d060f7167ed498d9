#pragma once

#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"
#include "view/window/SoundViewWindow.h"
#include "view/window/WatchedSoundPlayer.h"

namespace ksynth {

// Connects the sound view to the windows whose sounds it shows: View > Sound view in either
// window opens it, the synthesizer's tones and the sequencer's renders reach it as they sound or
// are written, the sequencer tells it which step sounds, and every play through `player` (the
// one the windows play through) makes it follow the device. All four must outlive the link's use.
void linkSoundView(SynthesizerWindow& synthesizer, SequencerWindow& sequencer,
                   view::SoundViewWindow& soundView, view::WatchedSoundPlayer& player);

}  // namespace ksynth
