#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/ProgramDirectory.h"
#include "platform/ProgramSettings.h"
#include "platform/SoundPlayer.h"
#include "sequencer/Playback.h"
#include "sequencer/SequenceFile.h"
#include "sequencer/Step.h"
#include "synth/SequencerLink.h"

class QAction;
class QCheckBox;
class QUrl;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTimer;
class QUndoStack;

namespace ksynth {

class LineControl;
class StepTimer;

// The sequencer window "K Sequencer": 15 steps of pitch, length and on/off over the pitch
// table, played forwards on the step timer or backwards, rendered into Mkfile, saved to and
// loaded from sequence files. The steps live in the controls; every command reads them there
// at the moment of use.
//
// Its Edit menu, in a menu bar above the client area, undoes and redoes the user's changes to
// the controls and copies and pastes the pattern as sequence file text. The history holds the
// values of the steps, the tempo and the output name; a change the user makes is recorded as
// one step when it is complete: a pitch bar's press or key and what it repeats, a text
// committed by Enter or by leaving its box, a switch's click, and each of the random, reset,
// load and paste commands.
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
        // The program's settings file (ProgramSettings::defaultFile() for the user's own), which
        // keeps Loop and "Open the folder and the file after Make"; empty: they start as
        // designed and are not kept.
        std::filesystem::path settingsFile = {};
        // The user's folders, asked only by an installed program (one whose appDir is not its
        // shippedDir): its renders go into the music folder, and its dialogs start there.
        std::function<UserFolders()> userFolders = runningUserFolders;
    };

    // The longest piece of a backward wait slice between two message-loop passes, in ms.
    static constexpr std::int64_t kLongestWaitPiece = 50;

    // The most steps Undo can go back; older ones are forgotten.
    static constexpr int kHistoryLimit = 1000;

    // `synthesizer` is the main window, which owns this one and whose outer height this window
    // takes at load.
    SequencerWindow(Services services, QWidget* synthesizer);
    ~SequencerWindow() override;

    // SequencerLink
    bool sequencerVisible() const override { return isVisible(); }
    void openSequencer(SynthesizerWindow& synthesizer) override;
    void afterMake(SynthesizerWindow& synthesizer) override;

    // The steps as the controls hold them now.
    Step step(int i) const;
    Pattern pattern() const;
    // Puts `step` into the controls of step `i`, as the program does, not as a step of the
    // history: a later step records the change before its own.
    void setStep(int i, const Step& step);
    // Puts a loaded or pasted pattern into the controls, and its tempo, when it has one, into
    // the tempo box, as the program does.
    void setSequenceContent(const SequenceContent& content);

    // Commands, as their buttons and the timer run them.
    // Takes the synthesizer's tone file as the source and builds the pitch table from it.
    void rebuildPitchTableFromTone();
    // Play: starts the steps forwards on the step timer.
    void playForwards();
    // The step timer's tick: plays the next switched-on step, or ends the playback.
    void onStepTimerTick();
    // Revers: plays the switched-on steps from the last to the first, waiting in between.
    void playBackwards();
    // Play > Stop (Esc while playing), and closing the window: ends Play and Revers at once. The
    // sound stops, the step timer stops, a Revers ends at its next pass of the messages, no
    // later step starts, and the mark and Stop go idle. Nothing when nothing plays.
    void stopPlaying();
    // Whether Play or Revers runs: the step timer has a tick to come, or a Revers is waiting.
    bool isPlaying() const;
    // Make: renders the steps into the named file in renderFolder (Mkfile in the build tree), and
    // opens the folder and the file unless the user switched that off.
    void renderPatternToFile();
    void randomizePitches();
    void randomizeLengths();
    void resetPitches();
    void resetLengths();
    // Save: writes the steps and the tempo into a sequence file the user chooses.
    void saveSequenceFile();
    // Loads the sequence file at `path` into the steps, and its tempo when it has one, as one
    // step of the history.
    void loadSequenceFile(const std::string& path);
    // Edit > Undo and Redo: go back or forward one step of the history. A change not yet
    // recorded (a text typed and not committed) is recorded first, so Undo takes it back.
    void undo();
    void redo();
    // Edit > Copy pattern: puts on the clipboard the text that Save writes into a new sequence
    // file for the steps and the tempo now. A length or tempo no file could hold is refused with
    // a message.
    void copyPattern();
    // Edit > Paste pattern: takes the steps, and the tempo when there is one, from the
    // clipboard's text (sequenceContentFromText) as one step of the history; a text without a
    // pattern gets a message and changes nothing.
    void pastePattern();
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

    // The steps Undo and Redo go through; cleared when the window is closed.
    const QUndoStack& history() const { return *m_history; }
    const std::string& sourcePath() const { return m_sourcePath; }
    const LastSequenceFile& lastSequenceFile() const { return m_lastSequenceFile; }
    StepTimer& stepTimer() const { return *m_stepTimer; }
    int playPosition() const { return m_playPosition; }

    // The step Play or Revers is sounding, as the sound device has it: from the moment the
    // device takes the first frames of the step's sound until another sound replaces it (the
    // next step's, the silence at the end, a stop). `frames`: how many of its frames the device
    // has taken.
    struct SoundingStep {
        int step = 0;
        std::size_t frames = 0;
        bool operator==(const SoundingStep&) const = default;
    };
    std::optional<SoundingStep> soundingStep() const;
    // The step whose column is marked as sounding: soundingStep() as of the mark's last refresh,
    // which a timer makes every kMarkRefreshInterval ms while playing; nothing when none is.
    std::optional<int> markedStep() const { return m_markedStep; }
    // Refreshes the mark from soundingStep(), and takes it away when nothing plays.
    void refreshSoundingMark();
    static constexpr int kMarkRefreshInterval = 33;  // ms

signals:
    // View > Sound view was chosen.
    void soundViewAsked();
    // Make has written a render into `wavFile`, its steps `stepLengths` samples long, left to
    // right (0 for a step left out).
    void renderWritten(const QString& wavFile, const std::vector<std::int64_t>& stepLengths);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ControlEdit;

    // A control whose value the history keeps: a step's pitch bar, length box or switch (with
    // the step's index), the tempo box or the output name box.
    enum class ControlKind { Pitch, Length, Switch, Tempo, OutputName };
    struct ControlId {
        ControlKind kind;
        int step = 0;  // 0..14 for a step's controls
        bool operator==(const ControlId&) const = default;
    };
    // A bar's or switch's number, or a box's text.
    struct ControlValue {
        std::int16_t number = 0;
        std::string text;
        bool operator==(const ControlValue&) const = default;
    };
    struct ControlChange {
        ControlId control;
        ControlValue before;
        ControlValue after;
    };
    // The values of every control the history keeps.
    struct ControlValues {
        Pattern steps;
        std::string tempo;
        std::string outputName;
    };

    void buildControls();
    void buildFileControls();
    void buildStepControls();
    void buildPatternButtons();
    void buildHiddenMenus();
    void buildEditMenu();
    // The Play menu: Stop, Loop and whether Make opens what it made.
    void buildPlayMenu();
    // Sets every text of the window that speaks the window's language: the tool tips and what
    // screen readers read. At start, and again when the language changes.
    void showTexts();
    // The names and descriptions screen readers read for the controls, part of showTexts.
    void showAccessibleTexts();
    void onLoad();
    void resetToDesign();
    void setSource(const std::string& path, bool showName);
    void rebuildPitchTable();
    void playStep(int i);
    // The step timer's work for one tick: the next switched-on step, or the end.
    void playNextStep();
    // Waits `milliseconds` (none for 0 or less) in pieces of at most kLongestWaitPiece, letting
    // pending messages run after each piece, or once when there is no wait. False as soon as
    // the program is ending or playback has been ended (Stop, closing) more than `endings` times.
    bool waitLettingMessagesRun(std::int64_t milliseconds, std::uint64_t endings);
    // Stop's state and the mark follow whether anything plays; run wherever that may change.
    void followPlayingState();
    void markStep(std::optional<int> step);
    // Keeps what `write` writes in the program's settings, when the window has a settings file;
    // a failure is told once.
    void keepSetting(const std::function<Status(ProgramSettings&)>& write);
    std::string tempoText() const;
    std::string pitchFolder() const;

    // The history: recording the user's changes and the program's steps, and putting them back.
    static std::vector<ControlId> keptControls();
    static QString stepName(ControlKind kind);
    static ControlValue valueIn(const ControlValues& values, ControlId control);
    static void setValueIn(ControlValues& values, ControlId control, const ControlValue& value);
    ControlValues controlValues() const;
    void setControl(ControlId control, const ControlValue& value);
    // Records the change of `control` since the last step as a step of its own, unless it has
    // not changed. A repeatable change (a pitch bar's) joins the step before it when both come
    // from the same press of a key or a mouse button on that control, or the same turn of the
    // wheel.
    void recordUserChange(ControlId control, bool repeatable);
    // Records every control changed since the last step, each as a step of its own.
    void recordPendingChanges();
    // Runs `change`, which sets controls as the program does, and records what it changed as one
    // step named `name`; nothing when it changed nothing.
    void changeAsOneStep(const QString& name, const std::function<void()>& change);
    void applyChanges(const std::vector<ControlChange>& changes, bool toBefore);
    // Ends the press that repeatable changes join; see recordUserChange.
    void endGesture();
    void forgetHistory();

    Services m_services;
    QWidget* m_synthesizer;
    ProgramSettings m_settings;
    bool m_settingsFailureShown = false;
    bool m_loaded = false;

    QMenuBar* m_menuBar = nullptr;
    QWidget* m_client = nullptr;  // the designed client area, below the menu bar
    QUndoStack* m_history = nullptr;
    QAction* m_undoItem = nullptr;
    QAction* m_redoItem = nullptr;
    ControlValues m_recorded;        // the controls' values as of the history's current step
    bool m_settingControls = false;  // the program is setting controls: not the user's changes
    std::uint64_t m_gesture = 0;     // counts presses and releases; see recordUserChange
    bool m_wheelTurning = false;     // the wheel has turned a pitch bar since the last press

    QPlainTextEdit* m_sourceBox = nullptr;
    QLineEdit* m_outputNameBox = nullptr;
    QLineEdit* m_tempoBox = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_reverseButton = nullptr;
    QPushButton* m_renderButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_randomLengthsButton = nullptr;
    QPushButton* m_randomPitchesButton = nullptr;
    QPushButton* m_resetPitchesButton = nullptr;
    QPushButton* m_resetLengthsButton = nullptr;
    std::array<QLineEdit*, kStepCount> m_stepLengthBoxes{};
    std::array<QScrollBar*, kStepCount> m_stepPitchBars{};
    std::array<QLabel*, kStepCount> m_pitchLabels{};
    std::array<QCheckBox*, kStepCount> m_stepSwitches{};
    std::array<LineControl*, 25> m_gridLines{};  // one per semitone, the highest first
    LineControl* m_defaultColorLine = nullptr;   // hidden; keeps the default line colour
    StepTimer* m_stepTimer = nullptr;
    QMenu* m_playMenu = nullptr;
    QAction* m_stopItem = nullptr;
    QAction* m_loopItem = nullptr;
    QAction* m_openAfterMakeItem = nullptr;
    QTimer* m_markTimer = nullptr;  // refreshes the mark while playing
    std::optional<int> m_markedStep;

    std::string m_sourcePath;  // the source box's Tag
    std::array<std::int16_t, kStepCount> m_initialPitches{};
    std::array<std::string, kStepCount> m_initialLengths{};
    std::int16_t m_playPosition = 0;
    // The step playStep played last and the player's count of sounds that its sound got.
    struct StepSound {
        int step = 0;
        std::uint64_t sound = 0;
    };
    std::optional<StepSound> m_lastStepSound;
    std::uint64_t m_playbackEndings = 0;  // how often Stop or closing the window ended playback
    int m_backwardPlaybacks = 0;  // Revers loops running now and not ended, nested ones included
    RandomNumbers m_random;
    LastSequenceFile m_lastSequenceFile;  // the sequence file saved or loaded last
};

}  // namespace ksynth
