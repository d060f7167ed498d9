#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "platform/Desktop.h"
#include "platform/SoundPlayer.h"
#include "sequencer/Playback.h"
#include "sequencer/SequenceFile.h"
#include "sequencer/Step.h"
#include "synth/SequencerLink.h"

class QCheckBox;
class QUrl;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace ksynth {

class LineControl;
class StepTimer;

// The sequencer window "K Sequencer": 15 steps of pitch, length and on/off over the pitch
// table, played forwards on the step timer or backwards, rendered into Mkfile, saved to and
// loaded from sequence files. The steps live in the controls; every command reads them there
// at the moment of use.
class SequencerWindow final : public QWidget, public SequencerLink {
    Q_OBJECT
public:
    struct Services {
        SoundPlayer& player;
        Shell& shell;
        Dialogs& dialogs;
        std::string appDir;  // program directory with one trailing separator
        std::function<void()> runPendingMessages = ksynth::runPendingMessages;
        std::function<void(std::int64_t)> sleep;  // ms; default: block the thread
        std::function<bool()> programEnding = ksynth::programEnding;  // true once it is ending
        std::string shippedDir = appDir;  // folder of null.dat, with one trailing separator
    };

    // The longest piece of a backward wait slice between two message-loop passes, in ms.
    static constexpr std::int64_t kLongestWaitPiece = 50;

    // `synthesizer` is the main window, which owns this one and whose outer height this window
    // takes at load.
    SequencerWindow(Services services, QWidget* synthesizer);

    // SequencerLink
    bool sequencerVisible() const override { return isVisible(); }
    void openSequencer(SynthesizerWindow& synthesizer) override;
    void afterMake(SynthesizerWindow& synthesizer) override;

    // The steps as the controls hold them now.
    Step step(int i) const;
    Pattern pattern() const;
    void setStep(int i, const Step& step);

    // Commands, as their buttons and the timer run them.
    // Takes the synthesizer's tone file as the source and builds the pitch table from it.
    void rebuildPitchTableFromTone();
    // Play: starts the steps forwards on the step timer.
    void playForwards();
    // The step timer's tick: plays the next switched-on step, or ends the playback.
    void onStepTimerTick();
    // Revers: plays the switched-on steps from the last to the first, waiting in between.
    void playBackwards();
    // Make: renders the steps into the named file in Mkfile.
    void renderPatternToFile();
    void randomizePitches();
    void randomizeLengths();
    void resetPitches();
    void resetLengths();
    // Save: writes the steps into a sequence file the user chooses.
    void saveSequenceFile();
    // Loads the sequence file at `path` into the steps.
    void loadSequenceFile(const std::string& path);
    // Files dropped on the source box, in the dropped order: the first is used. A sequence file
    // (isSequenceFileName) loads into the steps; any other file becomes the source once the
    // pitch table is built from it. A file that is refused, or from which the table cannot be
    // built, is reported and leaves the source, its box and the table as they were.
    void dropFiles(const QList<QUrl>& urls);
    // Opens the window for files named when the program starts: shows it against the
    // synthesizer window's right edge as the Sequencer button does and drops `urls` on its
    // source box. A window that opens without a source from them (a sequence file, or a file
    // that is refused) builds the pitch table from the tone file when there is one, and
    // otherwise leaves it as it is.
    void openWithFiles(SynthesizerWindow& synthesizer, const QList<QUrl>& urls);

    const std::string& sourcePath() const { return m_sourcePath; }
    const LastSequenceFile& lastSequenceFile() const { return m_lastSequenceFile; }
    StepTimer& stepTimer() const { return *m_stepTimer; }
    int playPosition() const { return m_playPosition; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildFileControls();
    void buildStepControls();
    void buildPatternButtons();
    void buildHiddenMenus();
    void onLoad();
    void resetToDesign();
    void setSource(const std::string& path, bool showName);
    void rebuildPitchTable();
    void playStep(int i);
    // Waits `milliseconds` (none for 0 or less) in pieces of at most kLongestWaitPiece, letting
    // pending messages run after each piece, or once when there is no wait. False as soon as
    // the program is ending or the window has been closed more than `closings` times.
    bool waitLettingMessagesRun(std::int64_t milliseconds, std::uint64_t closings);
    std::string tempoText() const;
    std::string pitchFolder() const;

    Services m_services;
    QWidget* m_synthesizer;
    bool m_loaded = false;

    QPlainTextEdit* m_sourceBox = nullptr;
    QLineEdit* m_outputNameBox = nullptr;
    QLineEdit* m_tempoBox = nullptr;
    QPushButton* m_renderButton = nullptr;
    std::array<QLineEdit*, kStepCount> m_stepLengthBoxes{};
    std::array<QScrollBar*, kStepCount> m_stepPitchBars{};
    std::array<QLabel*, kStepCount> m_pitchLabels{};
    std::array<QCheckBox*, kStepCount> m_stepSwitches{};
    std::array<LineControl*, 25> m_gridLines{};  // one per semitone, the highest first
    LineControl* m_defaultColorLine = nullptr;   // hidden; keeps the default line colour
    StepTimer* m_stepTimer = nullptr;

    std::string m_sourcePath;  // the source box's Tag
    std::array<std::int16_t, kStepCount> m_initialPitches{};
    std::array<std::string, kStepCount> m_initialLengths{};
    std::int16_t m_playPosition = 0;
    std::uint64_t m_closings = 0;  // how often the window has been closed
    int m_backwardPlaybacks = 0;   // Revers loops running now, nested ones included
    RandomNumbers m_random;
    LastSequenceFile m_lastSequenceFile;  // the sequence file saved or loaded last
};

}  // namespace ksynth
