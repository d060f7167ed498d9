#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>

#include "platform/Desktop.h"
#include "platform/SoundPlayer.h"
#include "synth/SequencerLink.h"
#include "synth/ToneEngine.h"
#include "synth/WavFile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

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
    };

    explicit SynthesizerWindow(Services services, QWidget* parent = nullptr);

    void setAboutWindow(QWidget* about) { m_about = about; }
    void setSequencerLink(SequencerLink* link) { m_sequencer = link; }

    // Sets the controls of preset k (0..6); any other k changes nothing.
    void ApplyPreset(int k);
    // Redraws the envelope display, the total time and the time labels from vasd(0..2).
    void RefreshEnvelope();
    // Reads the controls into the parameters of one make.
    ToneParameters readToneParameters() const;

    // Make, Save and the Sequencer button, as their clicks run them.
    void make();
    void save();
    void openSequencer();

    // The controls the sequencer window uses during its after-make step.
    QLabel* busyLabel() const { return m_label5; }
    std::string toneFilePath() const;
    const std::string& appDir() const { return m_services.appDir; }

    // The preset names, in list order.
    static const std::array<const char*, 7>& presetNames();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(QWidget* client);
    void buildMenus();
    void loadStep();
    void showHelp();
    void onVolumeTextChanged(const QString& text);

    Services m_services;
    QWidget* m_about = nullptr;
    SequencerLink* m_sequencer = nullptr;

    QLineEdit* m_text1 = nullptr;
    QCheckBox* m_cbp = nullptr;
    QLabel* m_label10 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QLabel* m_label5 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QScrollBar* m_vfoval = nullptr;
    QLabel* m_dipsf = nullptr;
    QComboBox* m_cvfp = nullptr;
    QLineEdit* m_text3 = nullptr;
    QScrollBar* m_vcoval = nullptr;
    QLabel* m_dipsc = nullptr;
    std::array<QScrollBar*, 3> m_vasd{};
    std::array<QLabel*, 3> m_label9{};
    std::array<QWidget*, 3> m_picture1{};
    LineControl* m_line1 = nullptr;
    LineControl* m_line2 = nullptr;
    LineControl* m_line3 = nullptr;
    QLineEdit* m_stime = nullptr;
    QLineEdit* m_hold = nullptr;
    std::array<QLabel*, 3> m_label8{};
    std::array<QRadioButton*, 4> m_option1{};
    QLineEdit* m_text5 = nullptr;
    QScrollBar* m_hscroll1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command2 = nullptr;
};

}  // namespace ksynth
