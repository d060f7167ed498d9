/*
 * Wires the sound view to both windows and to the player with Qt connections and two callbacks. A
 * request from either window opens the view and names which window asked. Tones and renders go
 * straight to the view's display slots. The step query and the play watcher are plain functions
 * that hold references, so the objects they capture must stay alive.
 */
#include "app/SoundViewLink.h"

namespace ksynth {

void linkSoundView(SynthesizerWindow& synthesizer, SequencerWindow& sequencer,
                   view::SoundViewWindow& soundView, view::WatchedSoundPlayer& player) {
    using view::SoundViewWindow;
    QObject::connect(&synthesizer, &SynthesizerWindow::soundViewAsked, &soundView, [&] {
        soundView.openFrom(SoundViewWindow::Origin::Synthesizer, synthesizer);
    });
    QObject::connect(&sequencer, &SequencerWindow::soundViewAsked, &soundView,
                     [&] { soundView.openFrom(SoundViewWindow::Origin::Sequencer, sequencer); });
    QObject::connect(&synthesizer, &SynthesizerWindow::toneSounded, &soundView,
                     &SoundViewWindow::showTone);
    QObject::connect(&sequencer, &SequencerWindow::renderWritten, &soundView,
                     &SoundViewWindow::showRender);
    // Converts the sequencer's sounding step and frame count into the view's own StepSounding;
    // when nothing sounds, the answer is nullopt.
    soundView.setSoundingStep([&sequencer]() -> std::optional<view::StepSounding> {
        const auto sounding = sequencer.soundingStep();
        if (!sounding) return std::nullopt;
        return view::StepSounding{sounding->step, sounding->frames};
    });
    player.setWatcher([&soundView] { soundView.followPlayback(); });
    // A window that plays as it goes (a closing sequencer stops its sound) finds no view gone.
    QObject::connect(&soundView, &QObject::destroyed, [&player] { player.setWatcher({}); });
}

}  // namespace ksynth
