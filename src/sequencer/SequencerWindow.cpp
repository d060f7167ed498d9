#include "SequencerWindow.h"

#include "platform/Controls.h"
#include "synth/SynthesizerWindow.h"

namespace ksynth {

SequencerWindow::SequencerWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("Form1");
    setWindowTitle("K Sequencer");
    resize(pixels(5655), pixels(5235));
}

void SequencerWindow::openSequencer(SynthesizerWindow& synthesizer) {
    const QRect outer = synthesizer.frameGeometry();
    move(outer.x() + outer.width(), outer.y());
    if (!isVisible()) {
        setWindowState(Qt::WindowNoState);
        show();
    }
}

void SequencerWindow::afterMake(SynthesizerWindow&) {}

}  // namespace ksynth
