#pragma once

#include <memory>
#include <string>

#include "about/AboutWindow.h"
#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"
#include "view/window/SoundViewWindow.h"
#include "view/window/WatchedSoundPlayer.h"

namespace ksynth::testing {

// The synthesizer, sequencer, About and sound view windows joined as the program joins them,
// over recording stand-ins for the sound player, the shell and the dialogs; as in the program,
// the windows play through a watched player, which the sound view follows. Message passes and
// waits return at once. The windows are made, not shown.
class ProgramWindows {
public:
    // `programDir` and `shippedDir`: the program directory and the shipped files' folder, each
    // with one trailing separator; apart as in an installed program, or the same folder (an
    // empty `shippedDir`) as in the build tree. The About window's sounds come from the program
    // directory, not from the machine's.
    explicit ProgramWindows(const std::string& programDir, std::string shippedDir = {});

    RecordingSoundPlayer player;
    view::WatchedSoundPlayer watchedPlayer{player};  // what the windows play through
    RecordingShell shell;
    ScriptedDialogs dialogs;
    std::unique_ptr<SynthesizerWindow> synthesizer;
    std::unique_ptr<SequencerWindow> sequencer;
    std::unique_ptr<AboutWindow> about;
    std::unique_ptr<view::SoundViewWindow> soundView;
};

}  // namespace ksynth::testing
