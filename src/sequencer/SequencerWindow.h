#pragma once

#include <QWidget>

#include "synth/SequencerLink.h"

namespace ksynth {

// The sequencer window "K Sequencer". It opens against the synthesizer window's right edge.
class SequencerWindow final : public QWidget, public SequencerLink {
    Q_OBJECT
public:
    explicit SequencerWindow(QWidget* parent = nullptr);

    bool sequencerVisible() const override { return isVisible(); }
    void openSequencer(SynthesizerWindow& synthesizer) override;
    void afterMake(SynthesizerWindow& synthesizer) override;
};

}  // namespace ksynth
