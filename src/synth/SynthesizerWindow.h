#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>

#include "platform/Desktop.h"
#include "platform/SoundPlayer.h"
#include "synth/SequencerLink.h"
#include "synth/ToneEngine.h"
#include "synth/ToneFile.h"
#include "wav/WavFile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QUrl;

namespace ksynth {

class LineControl;

// The synthesizer window "wmake": every tone parameter in a control, seven presets, the
// envelope display, and Make, Sequencer, END, Save, About and Help. It keeps no data besides
// its controls and reads them afresh at each make.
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
    };

    explicit SynthesizerWindow(Services services, QWidget* parent = nullptr);

    void setAboutWindow(QWidget* about) { m_aboutWindow = about; }
    void setSequencerLink(SequencerLink* link) { m_sequencerLink = link; }

    // Sets the controls of preset `index` (0..6); any other index changes nothing.
    void applyPreset(int index);
    // Redraws the envelope display, the total time and the time labels from the attack, hold
    // and release bars.
    void refreshEnvelope();
    // Reads the controls into the parameters of one make: toneParameters(readToneSettings()).
    ToneParameters readToneParameters() const;
    // The settings the controls hold now.
    ToneSettings readToneSettings() const;
    // Puts every control to `settings`, so that a make then makes the tone they describe.
    void applyToneSettings(const ToneSettings& settings);

    // Make, Save and the Sequencer button, as their clicks run them.
    void makeTone();
    void saveTone();
    void openSequencer();
    // Save tone…: writes the settings into a tone file the user chooses.
    void saveToneSettingsFile();
    // Open tone…: loads a tone file the user chooses.
    void openToneSettingsFile();
    // Puts the settings of the tone file at `path` into the controls; a file that cannot be
    // read as a tone file changes nothing and is reported.
    void loadToneSettingsFile(const std::string& path);
    // Files dropped on the window, in the dropped order: the first is loaded when it is a tone
    // file (by its extension ".kst", in any case); anything else is ignored. Whether the first
    // was a tone file.
    bool dropFiles(const QList<QUrl>& urls);

    // The controls the sequencer window uses during its after-make step.
    QLabel* busyLabel() const { return m_busyLabel; }
    std::string toneFilePath() const;
    const std::string& appDir() const { return m_services.appDir; }

    // The preset names, in list order.
    static const std::array<const char*, 7>& presetNames();

protected:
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
    void showHelp();
    void onVolumeTextChanged(const QString& text);

    Services m_services;
    QWidget* m_aboutWindow = nullptr;
    SequencerLink* m_sequencerLink = nullptr;

    QLineEdit* m_baseFrequencyBox = nullptr;
    QCheckBox* m_harmonicsBox = nullptr;
    QLabel* m_makeTimeLabel = nullptr;
    QGroupBox* m_presetFrame = nullptr;
    QComboBox* m_presetList = nullptr;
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
};

}  // namespace ksynth
