#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/Desktop.h"
#include "platform/SoundPlayer.h"
#include "synth/ToneEngine.h"
#include "view/window/Playhead.h"
#include "view/window/SoundView.h"

class QAction;
class QLabel;
class QScrollBar;
class QTimer;

namespace ksynth::view {

// The sound view window: the last tone the synthesizer made or played, the last render of the
// sequencer, or a WAV file dropped on it, as a waveform or a spectrogram (SoundView) with a
// scroll bar and a line that describes it. Sounds are read on a worker thread, the view showing
// how far; a newer sound or closing the window stops the reading. While the device plays what
// the view shows, a timer moves the playhead to where the device is.
//
// Menus: File > Save picture… (Ctrl+S) writes the view as a PNG picture, Close (Ctrl+W); View >
// Waveform (Ctrl+1), Spectrum (Ctrl+2), Zoom in (Ctrl++), Zoom out (Ctrl+−), Fit (Ctrl+0).
class SoundViewWindow final : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        SoundPlayer& player;
        Dialogs& dialogs;
        // Where a tone played from memory is written to be read (a temporary file, removed once
        // it is open); empty: the system's temporary folder.
        std::filesystem::path scratchFolder = {};
    };

    // The window whose View menu opened the view.
    enum class Origin { Synthesizer, Sequencer };

    // How often the playhead follows the device while something plays.
    static constexpr int kPlayheadInterval = 33;  // ms

    SoundViewWindow(Services services, QWidget* owner);
    ~SoundViewWindow() override;

    // The step the sequencer is sounding (SequencerWindow::soundingStep), for the playhead of a
    // render; none: no playhead in renders.
    void setSoundingStep(std::function<std::optional<StepSounding>()> soundingStep);

    // View > Sound view: shows the window (beside `caller` when it was hidden) with the last tone
    // (from the synthesizer) or the last render (from the sequencer), when there is one.
    void openFrom(Origin origin, QWidget& caller);
    // A tone has just begun to play: made into `wavFile` by Make, or from memory (an empty
    // `wavFile`), whose samples the window then makes itself. It becomes the last tone, shown at
    // once while the window is open, with its envelope's stages; its playhead follows the play
    // the player started last.
    void showTone(const ToneParameters& parameters, const QString& wavFile);
    // The sequencer has written a render into `wavFile`, its steps `stepLengths` samples long
    // (left to right, 0 for a step left out): it becomes the last render, shown at once while the
    // window is open, with its steps numbered.
    void showRender(const QString& wavFile, const std::vector<std::int64_t>& stepLengths);
    // Shows the WAV file at `path` (8-bit or 16-bit mono PCM); one that cannot be read is
    // reported and the view stays as it was.
    void openFile(const std::filesystem::path& path);
    // Something began to play: while the window is open, the playhead follows the device until
    // it plays nothing of the sound shown.
    void followPlayback();
    // A tick of the playhead's timer: the playhead where the device is, or none.
    void refreshPlayhead();
    // File > Save picture…: writes what the view shows into a PNG file the user chooses.
    void savePicture();
    // Writes what the view shows into `path` as PNG, replacing it whole.
    Status writePicture(const std::filesystem::path& path) const;

    SoundView& view() const { return *m_view; }
    bool followingPlayback() const;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A sound to show and what belongs to it.
    struct Shown {
        enum class Kind { Tone, Render, File } kind = Kind::File;
        std::filesystem::path path;  // empty: a tone made from its parameters
        ToneParameters tone;
        ShownPlayback playback;
        std::uint64_t serial = 0;  // tells sounds apart
    };

    void buildMenus();
    void showTexts();
    void describe();
    void startReading(const Shown& shown);
    void finishOpening(std::uint64_t generation,
                       const std::shared_ptr<Result<std::optional<Sound>>>& opened);
    std::vector<Marker> markersOf(const Shown& shown) const;
    void refreshScrollBar();

    Services m_services;
    std::function<std::optional<StepSounding>()> m_soundingStep;
    SoundView* m_view = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QAction* m_waveformItem = nullptr;
    QAction* m_spectrumItem = nullptr;
    QTimer* m_playheadTimer = nullptr;
    std::int64_t m_scrollScale = 1;  // samples a step of the scroll bar

    std::uint64_t m_serials = 0;
    std::optional<Shown> m_lastTone;
    std::optional<Shown> m_lastRender;
    std::optional<Shown> m_shown;    // the sound in the view
    std::optional<Shown> m_opening;  // the sound being read
    std::optional<std::int64_t> m_pointedSample;
    std::uint64_t m_generation = 0;  // of the reading in progress; older results are dropped
    std::jthread m_reader;           // last: stopped and joined before anything else goes
};

}  // namespace ksynth::view
