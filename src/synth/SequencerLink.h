#pragma once

namespace ksynth {

class SynthesizerWindow;

// What the synthesizer window asks of the sequencer window, which lives above it.
class SequencerLink {
public:
    virtual ~SequencerLink() = default;
    // Whether the sequencer window is on screen.
    virtual bool sequencerVisible() const = 0;
    // The Sequencer button: places the sequencer window against the synthesizer window's right
    // edge, top edges level; when it was not visible, also builds its pitch table and shows it.
    virtual void openSequencer(SynthesizerWindow& synthesizer) = 0;
    // Runs after each make while the sequencer window is visible: refreshes its pitch table.
    virtual void afterMake(SynthesizerWindow& synthesizer) = 0;
};

}  // namespace ksynth
