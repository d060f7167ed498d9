#pragma once

#include <QMainWindow>
#include <QUndoStack>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explore/Exploration.h"
#include "platform/Desktop.h"
#include "platform/Language.h"
#include "platform/ProgramSettings.h"
#include "platform/SoundPlayer.h"
#include "synth/SequencerLink.h"
#include "synth/ToneAudition.h"
#include "synth/ToneEngine.h"
#include "synth/ToneFile.h"
#include "wav/WavFile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QUrl;

namespace ksynth {

class ExtensionPanel;
class LineControl;
class LockMarks;

// The synthesizer window "wmake": every tone parameter in a control, seven presets, the
// envelope display, and Make, Sequencer, END, Save, About and Help. It reads its controls
// afresh at each make; besides them it keeps only what the Edit menu needs: the undo history,
// the locks and the source of Random and Mutate.
//
// Undo steps. Every change the user makes to a tone control is one step, named after the
// control ("Undo Attack"): a click on a scroll bar's arrow or track, a key press, a held arrow
// key or arrow button, a drag, or a turn of the wheel over one control; a text typed into a box
// when Enter, Tab or leaving the box commits it (until then Ctrl+Z is the box's own); a tick,
// a rate, a phase. The Load button ("Preset") and a tone file opened, dropped or named on the
// command line ("Open tone") are one step each; Make, Save, Save tone and playing are none. The
// preset list is no tone control: it only chooses what Load applies, and undo leaves it as the
// user left it. At most 1000 steps are kept.
//
// Finding a sound. The Edit menu's Random (Ctrl+R) and Mutate (Ctrl+M) draw every unlocked tone
// control anew or move it a small step, as one undo step each; Copy tone (Ctrl+Shift+C) and Paste
// tone (Ctrl+Shift+V) carry the settings as tone file text through the clipboard, while Ctrl+C and
// Ctrl+V stay with the text boxes. Each tone control's context menu (a right click, the
// context-menu key or Shift+F10) holds "Lock", which Random and Mutate obey; a locked control is
// framed. Edit > Generate draws a sound of a kind (a laser, a coin, …) into the unlocked
// controls as one undo step, named "Generate" and the kind. With "Play on change" (Ctrl+P) ticked,
// every change of the tone by the user plays it from memory at once. The locks and "Play on change"
// are kept in the program's settings file.
//
// The extension. Edit > Extension panel (Ctrl+T) shows and hides a panel of the controls beyond
// the design (wave shape, pitch sweep and jump, filters): the tone is this window's controls and
// the panel's together, in every make, audition, undo step, tone file and copied tone. Random
// leaves the panel's values as they are, as the command's random does; Mutate moves those in use.
//
// Language. Edit > Language chooses the windows' language: the system's (as the environment
// chooses), Japanese or English. The choice is kept in the settings file and takes effect at
// once: every window sets its texts again, and Qt's own texts follow. The designed captions and
// the menus stay as they are in both languages.
class SynthesizerWindow final : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        SoundPlayer& player;
        Shell& shell;
        Dialogs& dialogs;
        std::string appDir;     // program directory with one trailing separator
        HeaderTemplate header;  // loaded from whead.dat before the window is made
        std::function<void()> runPendingMessages = ksynth::runPendingMessages;
        std::function<void()> endProgram = ksynth::endProgram;
        std::function<bool()> programEnding = ksynth::programEnding;  // true once endProgram ran
        std::string shippedDir = appDir;  // folder of KSHelp.htm, with one trailing separator
        // The program's settings file (ProgramSettings::defaultFile() for the user's own), which
        // keeps the locks and "Play on change" across starts; empty: they start off and are not
        // kept.
        std::filesystem::path settingsFile = {};
        // The seed of Random and Mutate; nothing: a seed from std::random_device.
        std::optional<std::uint64_t> randomSeed = std::nullopt;
    };

    explicit SynthesizerWindow(Services services, QWidget* parent = nullptr);
    ~SynthesizerWindow() override;

    void setAboutWindow(QWidget* about) { m_aboutWindow = about; }
    void setSequencerLink(SequencerLink* link) { m_sequencerLink = link; }

    // Sets the controls of preset `index` (0..6); any other index changes nothing. As the
    // program's own change it makes no undo step and no toneChangedByUser; the next step starts
    // from here. The Load button makes the same change as a step.
    void applyPreset(int index);
    // Redraws the envelope display, the total time and the time labels from the attack, hold
    // and release bars.
    void refreshEnvelope();
    // Reads the controls into the parameters of one make: toneParameters(readToneSettings()).
    ToneParameters readToneParameters() const;
    // The settings the controls hold now; while the user drags a scroll bar's thumb, the place
    // of the thumb (the bar takes that value when it is let go).
    ToneSettings readToneSettings() const;
    // Puts every control to `settings`, so that a make then makes the tone they describe. As the
    // program's own change it makes no undo step and no toneChangedByUser; the next step starts
    // from here.
    void applyToneSettings(const ToneSettings& settings);

    // The Edit menu: Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z, Ctrl+Y), whose texts name the step
    // ("Undo Attack"); Copy tone, Paste tone; Random, Mutate; Play on change. Each item's object
    // name is its text without blanks ("CopyTone", "PlayOnChange"). Last, the submenu
    // "Language", whose items "LanguageSystem", "LanguageJapanese" and "LanguageEnglish" choose
    // the windows' language.
    QMenu* editMenu() const { return m_editMenu; }
    // The window's undo history (see the class comment): its steps' names, its index. To take
    // a step back or forward, trigger the Edit menu's items "Undo" and "Redo" (object names):
    // unlike QUndoStack::undo and redo, they first commit a text being typed.
    QUndoStack& undoStack() { return m_undoStack; }
    // Puts `settings` into the controls, as applyToneSettings does, as one undo step named
    // `stepName` ("Random": the Edit menu then offers "Undo Random"), and emits
    // toneChangedByUser. A text typed and not yet committed becomes a step of its own first.
    // Settings the controls hold already make no step and emit nothing.
    void applyAsStep(const ToneSettings& settings, const QString& stepName);

    // Copy tone: puts on the clipboard exactly the text Save tone… writes into a new file. A text
    // that no tone file can carry (a line break or NUL) is refused with a message naming its box.
    void copyTone();
    // Paste tone: puts the settings of the first [Ktone] section in the clipboard's text
    // (findToneSettings: the text around it is ignored) into the controls as one undo step,
    // "Paste tone". Text without such a section, or whose section holds a text no tone file can
    // carry, is refused with a message and changes nothing.
    void pasteTone();
    // Random: draws every unlocked control anew (randomTone); Mutate: moves each a small step
    // (mutateTone). Both draw from the window's one RandomSource and make one undo step, named
    // "Random" and "Mutate".
    void drawRandomTone();
    void mutateCurrentTone();
    // The controls that Random and Mutate leave alone: those whose "Lock" item is ticked. The
    // items are actions named "Lock" and toneControlName ("LockAttack"); ticking one, by its
    // menu or setChecked, marks the control and keeps the locks in the settings file.
    ToneLocks toneLocks() const;
    // The widgets of `control` that carry its context menu and share its mark: the four rate
    // options, the volume's box and bar, one widget for any other control.
    const std::vector<QWidget*>& toneControlWidgets(ToneControl control) const;

    // Make, Save and the Sequencer button, as their clicks run them.
    void makeTone();
    void saveTone();
    void openSequencer();
    // Save tone…: writes the settings into a tone file the user chooses.
    void saveToneSettingsFile();
    // Open tone…: loads a tone file the user chooses.
    void openToneSettingsFile();
    // Puts the settings of the tone file at `path` into the controls as one undo step, "Open
    // tone"; a file that cannot be read as a tone file changes nothing and is reported.
    void loadToneSettingsFile(const std::string& path);
    // Files dropped on the window, in the dropped order: the first is loaded when it is a tone
    // file (by its extension ".kst", in any case); anything else is ignored. Whether the first
    // was a tone file.
    bool dropFiles(const QList<QUrl>& urls);

    // The controls the sequencer window uses during its after-make step.
    QLabel* busyLabel() const { return m_busyLabel; }
    std::string toneFilePath() const;
    const std::string& appDir() const { return m_services.appDir; }

    // The preset names, in list order, in English (the list shows them in the window's
    // language).
    static const std::array<std::string_view, 7>& presetNames();

signals:
    // The user changed the tone: after every undo step made or grown (a committed text, a bar
    // step, a preset loaded, a tone file opened, applyAsStep), after Undo and Redo, and for each
    // place of a dragged thumb, so that readToneSettings then gives the newest tone. Emitted only
    // when readToneSettings differs from what it gave at the last emission; never for the
    // program's own changes (the start values, applyToneSettings, applyPreset).
    void toneChangedByUser();
    // View > Sound view was chosen.
    void soundViewAsked();
    // A tone has just begun to play: made into `wavFile` by Make, or played from memory on a
    // change (an empty `wavFile`).
    void toneSounded(const ksynth::ToneParameters& parameters, const QString& wavFile);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls(QWidget* client);
    void buildBaseOscillatorControls(QWidget* client);
    void buildFrequencyModulationControls(QWidget* client);
    void buildAmplitudeModulationControls(QWidget* client);
    void buildEnvelopeControls(QWidget* client);
    void buildOutputControls(QWidget* client);
    void buildMenus();
    void showAboutWindow();
    void onLoad();
    // Sets every text of the window that speaks the window's language: tool tips, preset names
    // and what screen readers read. At start, and again when the language changes.
    void showTexts();
    // The names and descriptions screen readers read for the controls, part of showTexts.
    void showAccessibleTexts();
    // Help > Help: the help page in the window's language.
    void showHelp();
    void onVolumeTextChanged(const QString& text);

    // What the controls hold: the settings, and the volume bar, which stays where it was when
    // the volume text is one it cannot show.
    struct ControlState {
        ToneSettings settings;
        int volumeBar = 0;  // 1..100
        bool operator==(const ControlState&) const = default;
    };
    class Step;

    void buildEditMenu();
    void buildExploreItems();
    // The extension panel (ExtensionPanel): its values are the tone's extension, their changes
    // this window's undo steps; Edit > Extension panel shows and hides it.
    void buildExtensionPanel();
    // Edit > Language: follow the system, 日本語 or English, kept in the settings file.
    void buildLanguageMenu();
    // Makes `choice` the windows' language at once and keeps it in the settings file.
    void chooseLanguage(LanguageChoice choice);
    // The context menus with "Lock", the marks of locked controls, and the locks and "Play on
    // change" as the settings file keeps them.
    void buildLocks(QWidget* client);
    // The events of `control`, a widget of tone control `tone`, that open its context menu;
    // whether `event` was taken.
    bool takeMenuEvent(QWidget* control, ToneControl tone, QEvent* event);
    std::optional<ToneControl> toneControlOf(const QObject* widget) const;
    void refreshLockMarks();
    void onLockToggled();
    // Keeps a setting by `write` in the settings file, if there is one. The first failure of a
    // run is reported and the later ones are not: the setting still holds until the program
    // ends.
    void keepSetting(const std::function<Status(ProgramSettings&)>& write);
    // Where the tone files' dialogs start, and keeping the folder of the file chosen in one.
    QString toneDialogFolder() const;
    void keepToneDialogFolder(const std::filesystem::path& chosen);
    void watchUserChanges();
    void setControls(const ToneSettings& settings);
    void setPresetControls(int index);
    ControlState controlState() const;
    // Runs `change` as the program's own: the changes it makes record no step.
    void changeAsProgram(const std::function<void()>& change);
    // The program's own change is done: the next step starts from the controls as they are.
    void startStepsHere();
    // A user's change of the controls has happened: records it as a step unless the controls
    // hold what the last step left. A `mergeable` change grows the last step when that was one
    // of the same control within the same press of a key or button (a drag, a held key).
    void recordChange(bool mergeable);
    // Runs `change` as one step named `stepName`, after committing a text being typed.
    void changeAsStep(const QString& stepName, const std::function<void()>& change);
    // Puts the controls to `state`, as Undo and Redo do.
    void showControlState(const ControlState& state);
    void emitIfToneChanged();
    // A key or mouse button pressed on a scroll bar or the phase list, or a turn of its wheel:
    // what changes until the next one is one step.
    void startGesture(QObject* control, bool wheel);
    void undo();
    void redo();

    Services m_services;
    QWidget* m_aboutWindow = nullptr;
    SequencerLink* m_sequencerLink = nullptr;

    QLineEdit* m_baseFrequencyBox = nullptr;
    QCheckBox* m_harmonicsBox = nullptr;
    QLabel* m_makeTimeLabel = nullptr;
    QGroupBox* m_presetFrame = nullptr;
    QComboBox* m_presetList = nullptr;
    QPushButton* m_loadPresetButton = nullptr;
    QLabel* m_busyLabel = nullptr;
    QLineEdit* m_fmFrequencyBox = nullptr;
    QScrollBar* m_fmDepthBar = nullptr;
    QLabel* m_fmDepthLabel = nullptr;
    QComboBox* m_phaseList = nullptr;
    QLineEdit* m_amFrequencyBox = nullptr;
    QScrollBar* m_amDepthBar = nullptr;
    QLabel* m_amDepthLabel = nullptr;
    // Attack, hold and release, in that order, with their time labels and pictures.
    std::array<QScrollBar*, 3> m_envelopeBars{};
    std::array<QLabel*, 3> m_envelopeTimeLabels{};
    std::array<QWidget*, 3> m_envelopePictures{};
    QGroupBox* m_envelopeFrame = nullptr;
    LineControl* m_attackLine = nullptr;
    LineControl* m_holdLine = nullptr;
    LineControl* m_releaseLine = nullptr;
    QLineEdit* m_totalTimeBox = nullptr;
    QLineEdit* m_holdCaption = nullptr;
    QLabel* m_attackCaption = nullptr;
    QLabel* m_releaseCaption = nullptr;
    std::array<QRadioButton*, 4> m_sampleRateOptions{};
    QLineEdit* m_volumeBox = nullptr;
    QScrollBar* m_volumeBar = nullptr;
    QPushButton* m_makeButton = nullptr;
    QPushButton* m_sequencerButton = nullptr;
    QPushButton* m_endButton = nullptr;

    QMenu* m_editMenu = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QUndoStack m_undoStack;
    ControlState m_committed;          // what the controls held after the last step
    ToneSettings m_lastEmitted;        // the tone at the last toneChangedByUser
    int m_programChanges = 0;          // nesting depth of changeAsProgram
    std::uint64_t m_gesture = 0;       // counts presses: changes within one press merge
    QObject* m_wheelTurned = nullptr;  // the control the last gesture turned the wheel over

    RandomSource m_random;
    ProgramSettings m_settings;
    ToneAudition m_audition;
    std::array<std::vector<QWidget*>, kToneControlCount> m_toneControlWidgets;
    std::array<QAction*, kToneControlCount> m_lockActions{};
    LockMarks* m_lockMarks = nullptr;
    QAction* m_playOnChangeAction = nullptr;
    bool m_settingsFailureShown = false;
    ExtensionPanel* m_extensionPanel = nullptr;
    QAction* m_extensionPanelAction = nullptr;
};

}  // namespace ksynth
