#pragma once

#include <memory>
#include <string>

#include "about/AboutWindow.h"
#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"

namespace ksynth::testing {

// The synthesizer, sequencer and About windows joined as the program joins them, over recording
// stand-ins for the sound player, the shell and the dialogs; message passes and waits return at
// once. The windows are made, not shown.
class ProgramWindows {
public:
    // `programDir` and `shippedDir`: the program directory and the shipped files' folder, each
    // with one trailing separator; apart as in an installed program, or the same folder (an
    // empty `shippedDir`) as in the build tree. The About window's sounds come from the program
    // directory, not from the machine's.
    explicit ProgramWindows(const std::string& programDir, std::string shippedDir = {});

    RecordingSoundPlayer player;
    RecordingShell shell;
    ScriptedDialogs dialogs;
    std::unique_ptr<SynthesizerWindow> synthesizer;
    std::unique_ptr<SequencerWindow> sequencer;
    std::unique_ptr<AboutWindow> about;
};

}  // namespace ksynth::testing
