/*
 * Builds the program's four windows, wired as in the program, over the fake shell and dialogs and
 * the watched player. The synthesizer is made first because the sequencer, About and sound view
 * windows each take it. The synthesizer then gets links back to the sequencer and About windows,
 * and linkSoundView joins the sound view once every window exists.
 */
#include "testing/ProgramWindows.h"

#include <algorithm>
#include <utility>

#include "app/SoundViewLink.h"
#include "testing/TemporaryFolder.h"

namespace ksynth::testing {

ProgramWindows::ProgramWindows(const std::string& programDir, std::string shippedDir) {
    // An empty shippedDir means the build-tree layout, with shipped files in the program directory
    // itself.
    if (shippedDir.empty()) shippedDir = programDir;
    HeaderTemplate header{};
    // A canonical header at 22050 Hz with no samples, copied byte for byte into the start of the
    // template.
    const auto bytes = canonicalHeader(22050, 0);
    std::copy(bytes.begin(), bytes.end(), header.begin());
    // Message passes and sleeps do nothing, and programEnding always answers false, so window code
    // that pumps events or waits runs straight through.
    synthesizer = std::make_unique<SynthesizerWindow>(
        SynthesizerWindow::Services{.player = watchedPlayer,
                                    .shell = shell,
                                    .dialogs = dialogs,
                                    .appDir = programDir,
                                    .header = header,
                                    .runPendingMessages = [] {},
                                    .endProgram = [] {},
                                    .programEnding = [] { return false; },
                                    .shippedDir = shippedDir});
    sequencer = std::make_unique<SequencerWindow>(
        SequencerWindow::Services{.player = watchedPlayer,
                                  .shell = shell,
                                  .dialogs = dialogs,
                                  .appDir = programDir,
                                  .runPendingMessages = [] {},
                                  .sleep = [](std::int64_t) {},
                                  .programEnding = [] { return false; },
                                  .shippedDir = shippedDir},
        synthesizer.get());
    synthesizer->setSequencerLink(sequencer.get());
    // systemFolder captures programDir by value, so the lambda stays valid after this constructor
    // returns.
    about = std::make_unique<AboutWindow>(
        AboutWindow::Services{.player = watchedPlayer,
                              .dialogs = dialogs,
                              .appDir = programDir,
                              .sleepFor = [](std::int64_t) {},
                              .runPendingMessages = [] {},
                              .systemFolder = [programDir] { return programDir; },
                              .shippedDir = shippedDir},
        synthesizer.get());
    synthesizer->setAboutWindow(about.get());
    // The sound view's scratch files go to programDir, keeping them in the test's folder.
    soundView = std::make_unique<view::SoundViewWindow>(
        view::SoundViewWindow::Services{
            .player = watchedPlayer, .dialogs = dialogs, .scratchFolder = programDir},
        synthesizer.get());
    linkSoundView(*synthesizer, *sequencer, *soundView, watchedPlayer);
}

}  // namespace ksynth::testing
