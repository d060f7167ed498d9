#include "SequencerWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "platform/Placement.h"
#include "platform/ProgramDirectory.h"
#include "platform/ProgramSettings.h"
#include "sequencer/PitchTable.h"
#include "sequencer/Renderer.h"
#include "sequencer/SourceFormat.h"
#include "sequencer/StepTimer.h"
#include "synth/SynthesizerWindow.h"
#include "text/NumberText.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translated;

constexpr int kClientWidth = 5655;   // twips
constexpr int kClientHeight = 5235;  // twips

struct InitialStep {
    std::int16_t pitch;
    const char* length;
    std::int16_t enabled;
};
constexpr std::array<InitialStep, kStepCount> kInitialPattern = {{
    {0, "8", 1},
    {-2, "8", 1},
    {-3, "8", 1},
    {-2, "8", 1},
    {0, "16", 1},
    {5, "16", 1},
    {0, "8", 1},
    {-2, "8", 1},
    {-3, "8", 1},
    {-2, "8", 1},
    {0, "16", 1},
    {-2, "16", 0},
    {2, "16", 0},
    {12, "16", 0},
    {7, "16", 0},
}};

// The save dialog lists sequence files, or every file on request. A desktop's own dialog may
// match extensions by case, so both cases are named.
QString sequenceFileFilter() {
    return QString::fromStdString(translated("Sequence files") + " (*.SQF *.sqf);;" +
                                  translated("All files") + " (*)");
}

const QColor kTeal(0, 128, 128);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);

// A step's on/off box. Only a sequence file sets the greyed state; a click switches between
// off and on.
class StepCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {
        setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    }
};

std::int16_t enabledValue(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

void setEnabledValue(QCheckBox* box, std::int16_t value) {
    box->setCheckState(value == 2 ? Qt::PartiallyChecked
                                  : (value == 0 ? Qt::Unchecked : Qt::Checked));
}

// Gives a pitch bar the arrows and thumb that put the thumb's centre for each value on that
// value's grid line. The lines lie d = H / 28.8 apart for a bar H tall (see onLoad), so from
// the lowest value to the highest the centre runs over 24 d: the thumb is about d long and the
// two arrows share what is left.
void fitPitchBarToGrid(QScrollBar* bar) {
    const double spacing = bar->height() / 28.8;  // pixels
    const int thumb = static_cast<int>(std::lround(spacing));
    const int arrow = static_cast<int>(std::lround((bar->height() - 24 * spacing - thumb) / 2));
    setScrollBarParts(bar, arrow, thumb);
}

// The window's switches kept in the program's settings, as 1 or 0.
constexpr std::string_view kSettingsSection = "Sequencer";
constexpr std::string_view kLoopKey = "Loop";
constexpr std::string_view kOpenAfterMakeKey = "OpenAfterMake";

bool readSwitch(const ProgramSettings& settings, std::string_view key, bool fallback) {
    const std::string value = settings.value(kSettingsSection, key, fallback ? "1" : "0");
    return text::roundHalfEven(text::leadingNumber(value)) >= 1;
}

// Sets `flag` for as long as it lives, and puts back what it was.
class FlagSetter {
public:
    explicit FlagSetter(bool& flag) : m_flag(flag), m_was(std::exchange(flag, true)) {}
    ~FlagSetter() { m_flag = m_was; }
    FlagSetter(const FlagSetter&) = delete;
    FlagSetter& operator=(const FlagSetter&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

}  // namespace

// One step of the window's history: the values some controls had before it and after it.
class SequencerWindow::ControlEdit final : public QUndoCommand {
public:
    // `gesture`, for a repeatable change, is the press it belongs to.
    ControlEdit(SequencerWindow& window, const QString& name, std::vector<ControlChange> changes,
                std::optional<std::uint64_t> gesture)
        : QUndoCommand(name), m_window(window), m_changes(std::move(changes)), m_gesture(gesture) {}

    void undo() override { m_window.applyChanges(m_changes, true); }

    void redo() override {
        // A step is recorded once its change is made: pushing it finds the controls done.
        if (std::exchange(m_pushing, false)) return;
        m_window.applyChanges(m_changes, false);
    }

    int id() const override { return m_gesture ? 1 : -1; }

    // A repeated change of one control within one press joins this step.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const ControlEdit*>(other);  // the only kind with id 1
        if (next->m_gesture != m_gesture || m_changes.size() != 1 || next->m_changes.size() != 1 ||
            !(next->m_changes[0].control == m_changes[0].control)) {
            return false;
        }
        m_changes[0].after = next->m_changes[0].after;
        // Back where it started: there is nothing to undo.
        setObsolete(m_changes[0].before == m_changes[0].after);
        return true;
    }

private:
    SequencerWindow& m_window;
    std::vector<ControlChange> m_changes;
    std::optional<std::uint64_t> m_gesture;
    bool m_pushing = true;
};

// A window owned by the synthesizer window, which stays out of the task bar: on X11 a dialog
// window is transient for its owner, and task bars leave such windows out. It keeps a sizable
// frame, a minimise button and a close box.
SequencerWindow::SequencerWindow(Services services, QWidget* synthesizer)
    : QWidget(synthesizer, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_services(std::move(services)),
      m_synthesizer(synthesizer),
      m_settings(m_services.settingsFile) {
    if (!m_services.sleep)
        m_services.sleep = [](std::int64_t milliseconds) { clock::sleepFor(milliseconds); };
    reportAsWindow(this);
    setObjectName("Form1");
    setWindowTitle("K Sequencer");
    setFont(designFont("MS UI Gothic", 9));
    // The Edit menu's bar lies above the designed client area, which keeps its size and places:
    // the window is taller by the bar.
    m_menuBar = named(new QMenuBar(this), "menuBar");
    m_client = named(new QWidget(this), "client");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The frame stays sizable down to nothing, as designed.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_client);
    m_history = new QUndoStack(this);
    m_history->setUndoLimit(kHistoryLimit);
    buildControls();
    resize(pixels(kClientWidth), pixels(kClientHeight) + m_menuBar->sizeHint().height());
    finishControls(this);
    // After finishControls, so that a bar sees a key before the keyboard handling takes it.
    for (QScrollBar* bar : m_stepPitchBars) bar->installEventFilter(this);
    onLoad();
}

SequencerWindow::~SequencerWindow() {
    // The controls go after this part of the window, and what they signal on the way (a text
    // box losing the focus commits its text) must not reach it.
    for (QObject* control : m_client->findChildren<QObject*>()) control->disconnect(this);
}

void SequencerWindow::buildControls() {
    buildFileControls();
    buildStepControls();
    buildPatternButtons();
    m_stepTimer = named(new StepTimer(this), "Timer1");
    connect(m_stepTimer, &StepTimer::tick, this, &SequencerWindow::onStepTimerTick);
    buildHiddenMenus();
    buildEditMenu();
    buildPlayMenu();
    QMenu* viewMenu = named(m_menuBar->addMenu("View"), "View");
    connect(named(viewMenu->addAction("Sound view"), "SoundView"), &QAction::triggered, this,
            &SequencerWindow::soundViewAsked);
    resetToDesign();
    showTexts();
}

void SequencerWindow::showTexts() {
    setTextBoxToolTip(m_sourceBox,
                      QString::fromStdString(translated("Drop a settings file or a WAV file")));
    m_playButton->setToolTip(QString::fromStdString(translated("Play the steps")));
    m_reverseButton->setToolTip(QString::fromStdString(translated("Play the steps backwards")));
    m_renderButton->setToolTip(QString::fromStdString(translated("Make a WAV file")));
    m_saveButton->setToolTip(
        QString::fromStdString(translated("Save the current settings to a file")));
    showAccessibleTexts();
}

// The boxes and bars have no captions of their own, a step's switch and the pattern buttons only
// their designed names: each is named by what it sets, with its unit. A pitch bar tells its
// value, in semitones from the tone, and its range itself.
void SequencerWindow::showAccessibleTexts() {
    const std::string source = translated("Source sound");
    setAccessibleTexts(m_sourceBox, source);
    // Its bars show while a long path fills more than the box.
    setAccessibleTexts(m_sourceBox->verticalScrollBar(), source);
    setAccessibleTexts(m_sourceBox->horizontalScrollBar(), source);
    setAccessibleTexts(m_outputNameBox, translated("Name of the file to make"));
    setAccessibleTexts(m_tempoBox, translated("Tempo in beats per minute"));
    for (int i = 0; i < kStepCount; ++i) {
        const int step = i + 1;
        setAccessibleTexts(m_stepLengthBoxes[i], translated("Length of step %1", step),
                           translated("8 is one beat, 16 two beats"));
        const std::string pitch = translated("Pitch of step %1 in semitones", step);
        setAccessibleTexts(m_stepPitchBars[i], pitch,
                           translated("From -12, an octave down, to 12, an octave up"));
        setAccessibleTexts(m_pitchLabels[i], {}, pitch);
        setAccessibleTexts(m_stepSwitches[i], translated("Play step %1", step));
    }
    setAccessibleTexts(m_randomLengthsButton, translated("Random lengths"));
    setAccessibleTexts(m_randomPitchesButton, translated("Random pitches"),
                       translated("The number in the tempo box steers the draw"));
    setAccessibleTexts(m_resetPitchesButton, translated("Reset the pitches"));
    setAccessibleTexts(m_resetLengthsButton, translated("Reset the lengths"));
}

void SequencerWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) showTexts();
    QWidget::changeEvent(event);
}

// The source box, the output name and tempo boxes, and Play, Revers, Make and Save.
void SequencerWindow::buildFileControls() {
    m_sourceBox = makeMultiLineTextBox(m_client, "Text1", 120, 0, 1695, 615);
    // Files dropped from the desktop go to dropFiles, not into the text. The other text boxes
    // take no drops at all.
    m_sourceBox->setAcceptDrops(true);
    m_sourceBox->viewport()->installEventFilter(this);
    makeLabel(m_client, "Label3", "Make as", 1935, 30, 720, 255);
    m_outputNameBox = makeTextBox(m_client, "Text3", "seq.wav", 2640, 0, 975, 270);
    m_outputNameBox->setAcceptDrops(false);
    makeLabel(m_client, "Label2", "Tempo", 2025, 375, 615, 255);
    m_tempoBox = makeTextBox(m_client, "Text2", "180", 2640, 360, 375, 270);
    m_tempoBox->setAcceptDrops(false);
    m_tempoBox->setAlignment(Qt::AlignRight);
    makeLabel(m_client, "Label1", "/min", 3000, 480, 375, 255);
    // A typed text becomes a step of the history when it is committed: by Enter, Tab or leaving
    // the box.
    connect(m_outputNameBox, &QLineEdit::editingFinished, this,
            [this] { recordUserChange({ControlKind::OutputName}, false); });
    connect(m_tempoBox, &QLineEdit::editingFinished, this,
            [this] { recordUserChange({ControlKind::Tempo}, false); });

    m_playButton = makeButton(m_client, "Command3", "Play", 3720, 0, 735, 255);
    connect(m_playButton, &QPushButton::clicked, this, &SequencerWindow::playForwards);
    m_reverseButton = makeButton(m_client, "Command4", "Revers", 3720, 360, 735, 255);
    connect(m_reverseButton, &QPushButton::clicked, this, &SequencerWindow::playBackwards);
    m_renderButton = makeButton(m_client, "Command1", "Make", 4560, 0, 855, 255);
    connect(m_renderButton, &QPushButton::clicked, this, &SequencerWindow::renderPatternToFile);
    m_saveButton = makeButton(m_client, "Command2", "Save", 4560, 360, 855, 255);
    connect(m_saveButton, &QPushButton::clicked, this, &SequencerWindow::saveSequenceFile);
}

// The semitone grid and, for each step, its length box, pitch bar, pitch label and switch.
void SequencerWindow::buildStepControls() {
    // The semitone grid lies behind the steps' controls.
    const QColor defaultColor = kDefaultLineColor;
    for (int i = 0; i < 25; ++i) {
        m_gridLines[i] = new LineControl(m_client, QString("Line1(%1)").arg(i), 240, 0,
                                         i == 12 ? 5500 : 5350, 0, defaultColor);
    }
    m_defaultColorLine = new LineControl(m_client, "Line2", 5880, 120, 6000, 120, defaultColor);
    m_defaultColorLine->hide();
    auto* centreLineLabel = makeLabel(m_client, "Label4", "D", 5520, 2640, 255, 255);
    centreLineLabel->setAttribute(Qt::WA_TranslucentBackground);

    for (int i = 0; i < kStepCount; ++i) {
        auto* lengthBox =
            makeTextBox(m_client, QString("lenth(%1)").arg(i), "", 75 + 360 * i, 705, 300, 270);
        lengthBox->setAcceptDrops(false);
        lengthBox->setAlignment(Qt::AlignCenter);
        m_stepLengthBoxes[i] = lengthBox;
        connect(lengthBox, &QLineEdit::editingFinished, this, [this, i] {
            recordUserChange({ControlKind::Length, i}, false);
        });

        auto* pitchBar =
            named(new QScrollBar(Qt::Vertical, m_client), QString("VScroll1(%1)").arg(i));
        placeInTwips(pitchBar, 120 + 360 * i, 960, 255, 3600);
        pitchBar->setRange(kLowestPitch, kHighestPitch);
        pitchBar->setSingleStep(1);
        pitchBar->setPageStep(1);
        // A dragged thumb reports its value only when it is released.
        pitchBar->setTracking(false);
        fitPitchBarToGrid(pitchBar);
        // The top is an octave up, as the label below shows, while the bar's value grows
        // downwards.
        readValueNegated(pitchBar);
        m_stepPitchBars[i] = pitchBar;
        connect(pitchBar, &QScrollBar::valueChanged, this, [this, i](int value) {
            m_pitchLabels[i]->setText(QString::number(-value));
            if (!m_settingControls) recordUserChange({ControlKind::Pitch, i}, true);
        });

        auto* pitchLabel =
            makeLabel(m_client, QString("dosuu(%1)").arg(i), "", 120 + 360 * i, 4620, 255, 255);
        pitchLabel->setAlignment(Qt::AlignCenter);
        m_pitchLabels[i] = pitchLabel;

        auto* stepSwitch =
            named(new StepCheckBox("Check1", m_client), QString("Check1(%1)").arg(i));
        placeInTwips(stepSwitch, 150 + 360 * i, 4845, 255, 255);
        m_stepSwitches[i] = stepSwitch;
        connect(stepSwitch, &QCheckBox::clicked, this, [this, i] {
            recordUserChange({ControlKind::Switch, i}, false);
        });
    }
    for (LineControl* line : m_gridLines) line->lower();
}

// The buttons that draw random lengths and pitches and put back the initial ones.
void SequencerWindow::buildPatternButtons() {
    m_randomLengthsButton = makeButton(m_client, "Command6", "Command6", 5760, 3360, 615, 255);
    connect(m_randomLengthsButton, &QPushButton::clicked, this, &SequencerWindow::randomizeLengths);
    m_randomPitchesButton = makeButton(m_client, "Command5", "Command5", 5760, 3720, 615, 255);
    connect(m_randomPitchesButton, &QPushButton::clicked, this, &SequencerWindow::randomizePitches);
    m_resetPitchesButton = makeButton(m_client, "Command7", "rstP", 5760, 4200, 615, 255);
    connect(m_resetPitchesButton, &QPushButton::clicked, this, &SequencerWindow::resetPitches);
    m_resetLengthsButton = makeButton(m_client, "Command8", "rstL", 5760, 4560, 615, 255);
    connect(m_resetLengthsButton, &QPushButton::clicked, this, &SequencerWindow::resetLengths);
}

// The window's menus exist but are hidden; only Help has a command.
void SequencerWindow::buildHiddenMenus() {
    named(new QMenu("File", this), "fl");
    named(new QMenu("About", this), "ab");
    auto* helpMenu = named(new QMenu("Help", this), "hlp");
    auto* helpCommand = named(helpMenu->addAction("Help"), "hlpCommand");
    connect(helpCommand, &QAction::triggered, this, [this] {
        m_services.dialogs.showMessage(
            this, QString::fromStdString(translated("Works with 8-bit mono WAV files.")));
    });
}

// The Edit menu: Undo and Redo name the step they take back or make again. Ctrl+C and Ctrl+V
// stay with the text boxes, so copying and pasting the pattern takes Shift as well, which no
// text box uses with those keys.
void SequencerWindow::buildEditMenu() {
    QMenu* editMenu = named(m_menuBar->addMenu("Edit"), "Edit");
    m_undoItem = named(editMenu->addAction("Undo"), "Undo");
    m_undoItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoItem = named(editMenu->addAction("Redo"), "Redo");
    m_redoItem->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    editMenu->addSeparator();
    auto* copyItem = named(editMenu->addAction("Copy pattern"), "CopyPattern");
    copyItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    auto* pasteItem = named(editMenu->addAction("Paste pattern"), "PastePattern");
    pasteItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    // The keys work wherever the focus is in the window, with the menu closed.
    addActions({m_undoItem, m_redoItem, copyItem, pasteItem});
    connect(m_undoItem, &QAction::triggered, this, &SequencerWindow::undo);
    connect(m_redoItem, &QAction::triggered, this, &SequencerWindow::redo);
    connect(copyItem, &QAction::triggered, this, &SequencerWindow::copyPattern);
    connect(pasteItem, &QAction::triggered, this, &SequencerWindow::pastePattern);
    m_undoItem->setEnabled(false);
    m_redoItem->setEnabled(false);
    connect(m_history, &QUndoStack::canUndoChanged, m_undoItem, &QAction::setEnabled);
    connect(m_history, &QUndoStack::canRedoChanged, m_redoItem, &QAction::setEnabled);
    // The items, not the window, receive: the history is cleared once more as the window goes.
    connect(m_history, &QUndoStack::undoTextChanged, m_undoItem, [item = m_undoItem](auto name) {
        item->setText(name.isEmpty() ? QStringLiteral("Undo") : "Undo " + name);
    });
    connect(m_history, &QUndoStack::redoTextChanged, m_redoItem, [item = m_redoItem](auto name) {
        item->setText(name.isEmpty() ? QStringLiteral("Redo") : "Redo " + name);
    });
}

// The controls' designed values: the initial pattern, tempo 180, "seq.wav", no source, and the
// grid in the default line colour, one pixel wide, for the load step to colour and place. The
// history starts afresh from them.
void SequencerWindow::resetToDesign() {
    const FlagSetter settingControls(m_settingControls);
    for (LineControl* line : m_gridLines) {
        line->setColor(m_defaultColorLine->color());
        line->setLineWidth(1);
    }
    for (int i = 0; i < kStepCount; ++i) {
        const InitialStep& initial = kInitialPattern[i];
        m_stepLengthBoxes[i]->setText(initial.length);
        m_stepPitchBars[i]->setValue(initial.pitch);
        setEnabledValue(m_stepSwitches[i], initial.enabled);
    }
    m_tempoBox->setText("180");
    m_outputNameBox->setText("seq.wav");
    m_sourceBox->setPlainText("");
    m_sourcePath.clear();
    m_playPosition = 0;
    m_stepTimer->setEnabled(true);
    m_stepTimer->setInterval(0);
    forgetHistory();
}

// The window's load step: takes the synthesizer window's height, shows each step's pitch, keeps
// the steps' pitches and lengths for the reset buttons, and colours and places the grid.
void SequencerWindow::onLoad() {
    if (m_synthesizer) {
        // The client area takes the synthesizer window's outer height; the menu bar lies above.
        const int frameExtra = frameGeometry().height() - height();
        resize(width(), m_synthesizer->frameGeometry().height() - frameExtra +
                            m_menuBar->sizeHint().height());
    }
    for (int i = 0; i < kStepCount; ++i) {
        m_pitchLabels[i]->setText(QString::number(-m_stepPitchBars[i]->value()));
        m_initialPitches[i] = static_cast<std::int16_t>(m_stepPitchBars[i]->value());
        m_initialLengths[i] = m_stepLengthBoxes[i]->text().toStdString();
    }
    for (int i : {11, 23}) m_gridLines[i]->setColor(kTeal);
    for (int i : {2, 4, 6, 9, 14, 16, 18, 21}) m_gridLines[i]->setColor(kBlue);
    const double top = m_stepPitchBars[0]->y() * 15.0;          // 960 twips
    const double height = m_stepPitchBars[0]->height() * 15.0;  // 3600 twips
    const double spacing = height / 28.8;
    const double first = top + 2.5 * spacing;
    for (int i = 0; i < 25; ++i) {
        const int y = static_cast<int>(text::roundHalfEven(first + spacing * i));
        LineControl* line = m_gridLines[i];
        line->setEnds(line->x1(), y, line->x2(), y);
        line->setLineWidth(line->color() != m_defaultColorLine->color() ? 1 : 2);
    }
    m_gridLines[12]->setColor(kGreen);
    m_loaded = true;
}

Step SequencerWindow::step(int i) const {
    return Step{static_cast<std::int16_t>(m_stepPitchBars[i]->value()),
                m_stepLengthBoxes[i]->text().toStdString(), enabledValue(m_stepSwitches[i])};
}

Pattern SequencerWindow::pattern() const {
    Pattern steps;
    for (int i = 0; i < kStepCount; ++i) steps[i] = step(i);
    return steps;
}

void SequencerWindow::setStep(int i, const Step& value) {
    const FlagSetter settingControls(m_settingControls);
    m_stepPitchBars[i]->setValue(value.pitch);
    m_stepLengthBoxes[i]->setText(QString::fromStdString(value.length));
    setEnabledValue(m_stepSwitches[i], value.enabled);
}

void SequencerWindow::setSequenceContent(const SequenceContent& content) {
    for (int i = 0; i < kStepCount; ++i) setStep(i, content.pattern[i]);
    // A pattern without a tempo of its own leaves the tempo as it is.
    if (content.tempo) m_tempoBox->setText(QString::fromStdString(*content.tempo));
}

std::string SequencerWindow::pitchFolder() const {
    return underAppDir(m_services.appDir, paths::pitchFolder);
}

std::string SequencerWindow::tempoText() const {
    return m_tempoBox->text().toStdString();
}

void SequencerWindow::openSequencer(SynthesizerWindow& synthesizer) {
    if (isVisible()) {
        move(placeBeside(synthesizer, *this));
        return;
    }
    if (!m_loaded) onLoad();
    setWindowState(Qt::WindowNoState);
    move(placeBeside(synthesizer, *this));
    rebuildPitchTableFromTone();
    show();
}

void SequencerWindow::openWithFiles(SynthesizerWindow& synthesizer, const QList<QUrl>& urls) {
    const bool opening = !isVisible();
    if (opening) {
        if (!m_loaded) onLoad();
        setWindowState(Qt::WindowNoState);
    }
    move(placeBeside(synthesizer, *this));
    if (opening) show();
    dropFiles(urls);
    // A closed window has no source: only a dropped sound gives it one.
    if (opening && m_sourcePath.empty() &&
        files::isFile(underAppDir(m_services.appDir, paths::toneFile))) {
        rebuildPitchTableFromTone();
    }
}

void SequencerWindow::afterMake(SynthesizerWindow& synthesizer) {
    QLabel* busyLabel = synthesizer.busyLabel();
    busyLabel->setText("Make Tone");
    setDesignedTextColor(busyLabel, QColor(255, 0, 0));
    m_services.runPendingMessages();
    if (m_services.programEnding()) return;
    rebuildPitchTableFromTone();
}

void SequencerWindow::setSource(const std::string& path, bool showName) {
    m_sourcePath = path;
    m_sourceBox->setPlainText(showName ? QString::fromStdString(files::displayPath(
                                             std::filesystem::path(path).filename()))
                                       : QString());
    m_sourceBox->setProperty("Tag", QString::fromStdString(files::displayPath(path)));
}

void SequencerWindow::rebuildPitchTableFromTone() {
    const std::string tone = underAppDir(m_services.appDir, paths::toneFile);
    setSource(tone, files::isFile(tone));
    rebuildPitchTable();
}

void SequencerWindow::rebuildPitchTable() {
    Status built = buildPitchTable(m_sourcePath, pitchFolder());
    if (!built) m_services.dialogs.showMessage(this, QString::fromStdString(built.error().message));
}

void SequencerWindow::playStep(int i) {
    m_services.player.play(pitchFilePath(pitchFolder(), m_stepPitchBars[i]->value()).string());
    m_lastStepSound = StepSound{i, m_services.player.playedPosition().sound};
}

std::optional<SequencerWindow::SoundingStep> SequencerWindow::soundingStep() const {
    if (!m_lastStepSound) return std::nullopt;
    const PlayedPosition at = m_services.player.playedPosition();
    if (at.sound != m_lastStepSound->sound || at.frames == 0) return std::nullopt;
    return SoundingStep{m_lastStepSound->step, at.frames};
}

void SequencerWindow::playForwards() {
    // An unusable tempo refuses Play before anything changes: a running playback goes on.
    Result<double> tempo = readTempo(tempoText());
    if (!tempo) {
        m_services.dialogs.showMessage(this, QString::fromStdString(tempo.error().message));
        return;
    }
    m_playPosition = 0;
    if (switchedOn(step(0))) {
        m_stepTimer->setInterval(
            forwardInterval(m_stepLengthBoxes[0]->text().toStdString(), *tempo));
        playStep(0);
    } else {
        m_stepTimer->setInterval(10);
    }
    m_stepTimer->setEnabled(true);
    followPlayingState();
}

void SequencerWindow::onStepTimerTick() {
    playNextStep();
    followPlayingState();
}

void SequencerWindow::playNextStep() {
    if (m_services.programEnding()) {
        m_stepTimer->setEnabled(false);
        return;
    }
    bool roundEnded = false;
    while (true) {
        ++m_playPosition;
        if (m_playPosition >= kStepCount) {
            // Looping, the last step's interval leads straight to the first switched-on step of
            // the next round, read as the steps are now; a round with none ends the loop.
            if (!m_loopItem->isChecked() || roundEnded) {
                m_stepTimer->setEnabled(false);
                m_services.player.play(shippedFilePath(m_services.shippedDir, paths::silence));
                return;
            }
            roundEnded = true;
            m_playPosition = 0;
        }
        if (switchedOn(step(m_playPosition))) break;
    }
    playStep(m_playPosition);
    // A tempo made unusable meanwhile (one being retyped, or one a refused Play is telling about)
    // leaves the pace as it is: the timer keeps its interval.
    if (Result<double> tempo = readTempo(tempoText())) {
        m_stepTimer->setInterval(
            forwardInterval(m_stepLengthBoxes[m_playPosition]->text().toStdString(), *tempo));
    }
}

void SequencerWindow::playBackwards() {
    if (Result<double> tempo = readTempo(tempoText()); !tempo) {
        m_services.dialogs.showMessage(this, QString::fromStdString(tempo.error().message));
        return;
    }
    const std::uint64_t endings = m_playbackEndings;
    ++m_backwardPlaybacks;
    followPlayingState();
    struct Running {
        SequencerWindow& window;
        std::uint64_t endings;
        ~Running() {
            // Stop has already counted out the playbacks it ended.
            if (window.m_playbackEndings == endings) --window.m_backwardPlaybacks;
            window.followPlayingState();
        }
    } running{*this, endings};
    // Looping, each round starts again from the last step as soon as the first one's waits
    // end; a round that played no step ends the loop.
    for (bool played = true; played;) {
        played = false;
        for (int i = kStepCount - 1; i >= 0; --i) {
            if (!switchedOn(step(i))) continue;
            playStep(i);
            played = true;
            for (int slice = 0; slice < 5; ++slice) {
                // Tempo and length are read afresh for every slice: edits made meanwhile count.
                Result<double> tempo = readTempo(tempoText());
                auto wait = tempo
                                ? backwardSlice(m_stepLengthBoxes[i]->text().toStdString(), *tempo)
                                : std::nullopt;
                // Stop, closing this window or the synthesizer window meanwhile ended this
                // playback: no further sound.
                if (!waitLettingMessagesRun(wait.value_or(0), endings)) return;
            }
        }
        if (!m_loopItem->isChecked()) break;
    }
    m_services.player.play(shippedFilePath(m_services.shippedDir, paths::silence));
}

bool SequencerWindow::waitLettingMessagesRun(std::int64_t milliseconds, std::uint64_t endings) {
    // Long waits go in short pieces, so the windows repaint and every handler runs in time.
    do {
        const std::int64_t piece = std::clamp<std::int64_t>(milliseconds, 0, kLongestWaitPiece);
        if (piece > 0) m_services.sleep(piece);
        milliseconds -= piece;
        m_services.runPendingMessages();
        if (m_services.programEnding() || m_playbackEndings != endings) return false;
    } while (milliseconds > 0);
    return true;
}

// Play > Stop, Loop and the Make option. Their menu comes after the Edit menu, in the bar above
// the designed client area. Esc stops from wherever the focus is in the window, and only while
// something plays: otherwise the key goes on to the control that has the focus.
void SequencerWindow::buildPlayMenu() {
    m_playMenu = named(m_menuBar->addMenu("Play"), "PlayMenu");
    m_stopItem = named(m_playMenu->addAction("Stop"), "Stop");
    m_stopItem->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stopItem->setEnabled(false);
    connect(m_stopItem, &QAction::triggered, this, &SequencerWindow::stopPlaying);
    addAction(m_stopItem);
    m_loopItem = named(m_playMenu->addAction("Loop"), "Loop");
    m_loopItem->setCheckable(true);
    m_loopItem->setChecked(readSwitch(m_settings, kLoopKey, false));
    connect(m_loopItem, &QAction::toggled, this, [this](bool on) {
        keepSetting([on](ProgramSettings& settings) {
            return settings.setValue(kSettingsSection, kLoopKey, on ? "1" : "0");
        });
    });
    m_playMenu->addSeparator();
    m_openAfterMakeItem =
        named(m_playMenu->addAction("Open the folder and the file after Make"), "OpenAfterMake");
    m_openAfterMakeItem->setCheckable(true);
    m_openAfterMakeItem->setChecked(readSwitch(m_settings, kOpenAfterMakeKey, true));
    connect(m_openAfterMakeItem, &QAction::toggled, this, [this](bool on) {
        keepSetting([on](ProgramSettings& settings) {
            return settings.setValue(kSettingsSection, kOpenAfterMakeKey, on ? "1" : "0");
        });
    });
    m_markTimer = new QTimer(this);
    m_markTimer->setInterval(kMarkRefreshInterval);
    connect(m_markTimer, &QTimer::timeout, this, &SequencerWindow::refreshSoundingMark);
}

void SequencerWindow::keepSetting(const std::function<Status(ProgramSettings&)>& write) {
    if (m_services.settingsFile.empty()) return;
    const Status kept = write(m_settings);
    // One message tells that the settings are not kept; a switch that fails again says no more.
    if (kept || m_settingsFailureShown) return;
    m_settingsFailureShown = true;
    m_services.dialogs.showMessage(this, QString::fromStdString(kept.error().message));
}

bool SequencerWindow::isPlaying() const {
    return m_stepTimer->isTicking() || m_backwardPlaybacks > 0;
}

void SequencerWindow::stopPlaying() {
    if (!isPlaying()) return;
    // Every Revers running, nested ones included, ends at its next pass of the messages.
    ++m_playbackEndings;
    m_backwardPlaybacks = 0;
    m_stepTimer->setEnabled(false);
    // Silence replaces the step's sound at the device's next buffer.
    m_services.player.play("");
    m_lastStepSound.reset();
    followPlayingState();
}

void SequencerWindow::followPlayingState() {
    const bool playing = isPlaying();
    m_stopItem->setEnabled(playing);
    if (playing) {
        if (!m_markTimer->isActive()) m_markTimer->start();
        refreshSoundingMark();
    } else {
        m_markTimer->stop();
        markStep(std::nullopt);
    }
}

void SequencerWindow::refreshSoundingMark() {
    if (!isPlaying()) {
        followPlayingState();
        return;
    }
    if (const std::optional<SoundingStep> sounding = soundingStep()) {
        markStep(sounding->step);
        return;
    }
    // A step handed over whose first frames the device has not taken yet: what is heard is
    // still the end of the step before, whose mark stays.
    const PlayedPosition at = m_services.player.playedPosition();
    if (m_lastStepSound && at.sound == m_lastStepSound->sound && at.frames == 0) return;
    markStep(std::nullopt);
}

// The sounding step's length box takes the colours of a selection, which every palette, light
// or dark, makes stand out from the boxes around it; the designed places and sizes stay.
void SequencerWindow::markStep(std::optional<int> step) {
    if (step == m_markedStep) return;
    if (m_markedStep) m_stepLengthBoxes[*m_markedStep]->setPalette(QPalette());
    m_markedStep = step;
    if (!step) return;
    QLineEdit* box = m_stepLengthBoxes[*step];
    QPalette marked;
    marked.setColor(QPalette::Base, m_client->palette().color(QPalette::Highlight));
    marked.setColor(QPalette::Text, m_client->palette().color(QPalette::HighlightedText));
    box->setPalette(marked);
}

void SequencerWindow::renderPatternToFile() {
    m_renderButton->setEnabled(false);
    auto refuse = [this](const std::string& message) {
        m_renderButton->setEnabled(true);
        m_services.dialogs.showMessage(this, QString::fromStdString(message));
    };
    const std::string name = m_outputNameBox->text().toStdString();
    if (Status allowed = checkOutputName(name); !allowed) return refuse(allowed.error().message);
    // A file standing where the pitch folder must be is named as such, as the synthesizer's
    // Make names one in the place of its folder, and not as a missing pitch file. A missing
    // folder is not made here: the table is built into it, not the render.
    if (files::exists(pitchFolder())) {
        if (Status folder = files::ensureFolder(pitchFolder()); !folder) {
            return refuse(folder.error().message);
        }
    }
    auto plan = planRender(pattern(), tempoText(), pitchFolder());
    if (!plan) return refuse(plan.error().message);
    // Installed, renders go where the user keeps music; in the build tree, into Mkfile.
    const ProgramFolders folders{m_services.appDir, m_services.shippedDir};
    const std::filesystem::path folder =
        renderFolder(folders, isInstalled(folders) ? m_services.userFolders() : UserFolders{});
    if (Status made = files::ensureFolder(folder); !made) return refuse(made.error().message);
    const std::filesystem::path output = folder / name;
    if (Status target = checkOutputTarget(output); !target) return refuse(target.error().message);
    std::error_code error;
    if (std::filesystem::exists(output, error) &&
        !m_services.dialogs.askYesNo(
            this, QString::fromStdString(translated("A file of the same name exists. Replace it?")),
            "Save")) {
        m_renderButton->setEnabled(true);
        return;
    }
    if (Status written = renderToFile(*plan, output); !written) {
        return refuse(written.error().message);
    }
    m_renderButton->setEnabled(true);
    emit renderWritten(QString::fromStdString(output.string()),
                       std::vector<std::int64_t>(plan->Counts.begin(), plan->Counts.end()));
    if (!m_openAfterMakeItem->isChecked()) return;
    m_services.shell.open(this, QString::fromStdString(folder.string()));
    m_services.shell.open(this, QString::fromStdString(output.string()));
}

// The random and reset commands are one step each. Undo puts the controls back; the generator
// goes on from where it is, and Redo puts back the numbers it drew.
void SequencerWindow::randomizePitches() {
    changeAsOneStep("Random pitches", [this] {
        for (int i = 0; i < kStepCount; ++i) {
            const double tempo = text::leadingNumber(tempoText());
            // The generator takes a single-precision argument; clamp so the conversion is
            // defined.
            const float drawn =
                m_random.next(static_cast<float>(std::clamp(tempo, -3.4e38, 3.4e38)));
            m_stepPitchBars[i]->setValue(static_cast<int>(text::roundHalfEven(drawn * 24.0 - 12)));
        }
    });
}

void SequencerWindow::randomizeLengths() {
    changeAsOneStep("Random lengths", [this] {
        for (int i = 0; i < kStepCount; ++i) {
            const float drawn = m_random.next(3);
            const int power = static_cast<int>(std::floor(drawn * 3.0 + 1));  // lengths 2, 4 or 8
            m_stepLengthBoxes[i]->setText(QString::number(1 << power));
        }
    });
}

void SequencerWindow::resetPitches() {
    changeAsOneStep("Reset pitches", [this] {
        for (int i = 0; i < kStepCount; ++i) m_stepPitchBars[i]->setValue(m_initialPitches[i]);
    });
}

void SequencerWindow::resetLengths() {
    changeAsOneStep("Reset lengths", [this] {
        for (int i = 0; i < kStepCount; ++i) {
            m_stepLengthBoxes[i]->setText(QString::fromStdString(m_initialLengths[i]));
        }
    });
}

void SequencerWindow::saveSequenceFile() {
    // The window asks about an existing file itself, so the dialog does not. The name is
    // taken as typed: no extension is added and its case is kept.
    const ProgramFolders folders{m_services.appDir, m_services.shippedDir};
    const std::filesystem::path startFolder =
        dialogStartFolder(folders, lastUsedFolder(m_settings, kSequenceFilesFolder),
                          isInstalled(folders) ? m_services.userFolders() : UserFolders{});
    std::optional<QString> chosen = m_services.dialogs.saveFileName(
        this, "KSQ.SQF", QString::fromStdString(startFolder.string()), false, sequenceFileFilter());
    if (!chosen) return;
    m_lastSequenceFile.path = QFile::encodeName(*chosen).toStdString();
    keepSetting([folder = m_lastSequenceFile.path.parent_path()](ProgramSettings& settings) {
        return keepLastUsedFolder(settings, kSequenceFilesFolder, folder);
    });
    std::error_code error;
    if (std::filesystem::exists(m_lastSequenceFile.path, error) &&
        !m_services.dialogs.askYesNo(this, QString::fromStdString(translated("Replace the file?")),
                                     applicationTitle())) {
        return;
    }
    // The tempo is kept with the pattern, as typed.
    if (Status saved = saveSequence(m_lastSequenceFile.path, pattern(), tempoText()); !saved) {
        m_services.dialogs.showMessage(this, QString::fromStdString(saved.error().message));
    }
}

void SequencerWindow::loadSequenceFile(const std::string& path) {
    m_lastSequenceFile.path = path;
    // A file that cannot be read changes no step.
    const Result<SequenceContent> loaded = loadSequenceContent(path);
    if (!loaded) {
        m_services.dialogs.showMessage(this, QString::fromStdString(loaded.error().message));
        return;
    }
    changeAsOneStep("Load", [this, &loaded] { setSequenceContent(*loaded); });
}

void SequencerWindow::undo() {
    recordPendingChanges();
    endGesture();
    m_history->undo();
}

void SequencerWindow::redo() {
    recordPendingChanges();
    endGesture();
    m_history->redo();
}

void SequencerWindow::copyPattern() {
    const Pattern steps = pattern();
    if (std::optional<UnwritableLength> unwritable = unwritableLength(steps)) {
        m_services.dialogs.showMessage(
            this, QString::fromStdString(
                      translated("Cannot copy the length of step %1.", unwritable->stepNumber) +
                      "\n" + unwritable->reason));
        return;
    }
    const std::string tempo = tempoText();
    if (std::optional<std::string> unwritable = unwritableTempo(tempo)) {
        m_services.dialogs.showMessage(
            this,
            QString::fromStdString(translated("Cannot copy the tempo.") + "\n" + *unwritable));
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(patternText(steps, tempo)));
}

void SequencerWindow::pastePattern() {
    const Result<SequenceContent> pasted =
        sequenceContentFromText(QGuiApplication::clipboard()->text().toStdString());
    if (!pasted) {
        m_services.dialogs.showMessage(this, QString::fromStdString(pasted.error().message));
        return;
    }
    changeAsOneStep("Paste", [this, &pasted] { setSequenceContent(*pasted); });
}

std::vector<SequencerWindow::ControlId> SequencerWindow::keptControls() {
    std::vector<ControlId> controls;
    for (ControlKind kind : {ControlKind::Pitch, ControlKind::Length, ControlKind::Switch}) {
        for (int i = 0; i < kStepCount; ++i) controls.push_back({kind, i});
    }
    controls.push_back({ControlKind::Tempo});
    controls.push_back({ControlKind::OutputName});
    return controls;
}

QString SequencerWindow::stepName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Pitch:
            return "Pitch";
        case ControlKind::Length:
            return "Length";
        case ControlKind::Switch:
            return "Switch";
        case ControlKind::Tempo:
            return "Tempo";
        case ControlKind::OutputName:
            return "Name";
    }
    return {};
}

SequencerWindow::ControlValue SequencerWindow::valueIn(const ControlValues& values,
                                                       ControlId control) {
    const Step& step = values.steps[control.step];
    switch (control.kind) {
        case ControlKind::Pitch:
            return {step.pitch, {}};
        case ControlKind::Length:
            return {0, step.length};
        case ControlKind::Switch:
            return {step.enabled, {}};
        case ControlKind::Tempo:
            return {0, values.tempo};
        case ControlKind::OutputName:
            return {0, values.outputName};
    }
    return {};
}

void SequencerWindow::setValueIn(ControlValues& values, ControlId control,
                                 const ControlValue& value) {
    Step& step = values.steps[control.step];
    switch (control.kind) {
        case ControlKind::Pitch:
            step.pitch = value.number;
            break;
        case ControlKind::Length:
            step.length = value.text;
            break;
        case ControlKind::Switch:
            step.enabled = value.number;
            break;
        case ControlKind::Tempo:
            values.tempo = value.text;
            break;
        case ControlKind::OutputName:
            values.outputName = value.text;
            break;
    }
}

SequencerWindow::ControlValues SequencerWindow::controlValues() const {
    return {pattern(), tempoText(), m_outputNameBox->text().toStdString()};
}

void SequencerWindow::setControl(ControlId control, const ControlValue& value) {
    const FlagSetter settingControls(m_settingControls);
    const int i = control.step;
    switch (control.kind) {
        case ControlKind::Pitch:
            m_stepPitchBars[i]->setValue(value.number);
            break;
        case ControlKind::Length:
            m_stepLengthBoxes[i]->setText(QString::fromStdString(value.text));
            break;
        case ControlKind::Switch:
            setEnabledValue(m_stepSwitches[i], value.number);
            break;
        case ControlKind::Tempo:
            m_tempoBox->setText(QString::fromStdString(value.text));
            break;
        case ControlKind::OutputName:
            m_outputNameBox->setText(QString::fromStdString(value.text));
            break;
    }
}

void SequencerWindow::recordUserChange(ControlId control, bool repeatable) {
    const ControlValue before = valueIn(m_recorded, control);
    const ControlValue after = valueIn(controlValues(), control);
    if (before == after) return;
    setValueIn(m_recorded, control, after);
    // A bar's press, key or wheel turn changes it again and again: the changes that come
    // between two presses or releases (see eventFilter) make one step.
    m_history->push(new ControlEdit(*this, stepName(control.kind), {{control, before, after}},
                                    repeatable ? std::optional(m_gesture) : std::nullopt));
    if (!repeatable) endGesture();
}

void SequencerWindow::recordPendingChanges() {
    const ControlValues now = controlValues();
    for (ControlId control : keptControls()) {
        if (valueIn(now, control) != valueIn(m_recorded, control)) {
            recordUserChange(control, false);
        }
    }
}

void SequencerWindow::changeAsOneStep(const QString& name, const std::function<void()>& change) {
    // What the user changed before stays a step of its own, which Undo reaches after this one.
    recordPendingChanges();
    {
        const FlagSetter settingControls(m_settingControls);
        change();
    }
    const ControlValues now = controlValues();
    std::vector<ControlChange> changes;
    for (ControlId control : keptControls()) {
        ControlValue before = valueIn(m_recorded, control);
        ControlValue after = valueIn(now, control);
        if (before == after) continue;
        setValueIn(m_recorded, control, after);
        changes.push_back({control, std::move(before), std::move(after)});
    }
    if (!changes.empty()) {
        m_history->push(new ControlEdit(*this, name, std::move(changes), std::nullopt));
    }
    endGesture();
}

void SequencerWindow::applyChanges(const std::vector<ControlChange>& changes, bool toBefore) {
    endGesture();
    for (const ControlChange& change : changes) {
        const ControlValue& value = toBefore ? change.before : change.after;
        setControl(change.control, value);
        setValueIn(m_recorded, change.control, value);
    }
}

void SequencerWindow::endGesture() {
    ++m_gesture;
    m_wheelTurning = false;
}

void SequencerWindow::forgetHistory() {
    m_history->clear();
    m_recorded = controlValues();
    endGesture();
}

void SequencerWindow::dropFiles(const QList<QUrl>& urls) {
    // Only the first dropped item counts; one that is not a local file (dragged text, a web
    // address) is ignored.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    const std::string path = localFilePath(urls.first());
    if (isSequenceFileName(path)) {
        loadSequenceFile(path);
        return;
    }
    // A name ending in "sqf" without the dot is taken for a WAV file; its messages say why.
    auto refuse = [this, &path](const std::string& message) {
        m_services.dialogs.showMessage(
            this, QString::fromStdString(hasMiscasedSequenceName(path)
                                             ? message + "\n" + sequenceNameHint()
                                             : message));
    };
    // A refused file leaves the source as it was: the box goes on naming the sound that the
    // pitch table, which Play and Make use, was built from.
    if (Status folder = files::ensureFolder(pitchFolder()); !folder) {
        return refuse(folder.error().message);
    }
    if (Status accepted = checkSourceFormat(path); !accepted) {
        return refuse(accepted.error().message);
    }
    if (Status built = buildPitchTable(path, pitchFolder()); !built) {
        return refuse(built.error().message);
    }
    setSource(path, true);
}

bool SequencerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (std::ranges::find(m_stepPitchBars, watched) != m_stepPitchBars.end()) {
        // Every press and release of a key or a mouse button on a pitch bar, and the pointer
        // leaving it, ends the step its changes make up: a key the keyboard repeats while it is
        // held, an arrow the mouse holds down and a dragged thumb change the bar between two of
        // these, and so does a turn of the wheel.
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) endGesture();
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::Leave:
            case QEvent::FocusOut:
                endGesture();
                break;
            case QEvent::Wheel:
                // A turn of the wheel begins a step of its own, which the turn's further
                // notches join.
                if (!m_wheelTurning) {
                    endGesture();
                    m_wheelTurning = true;
                }
                break;
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_sourceBox->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The source box takes files from the desktop and nothing else: dragged text or a
            // web address never reaches the box's own text.
            auto* drag = static_cast<QDropEvent*>(event);
            const QList<QUrl> urls = drag->mimeData()->urls();
            if (urls.isEmpty() || !urls.first().isLocalFile()) {
                drag->ignore();
                return true;
            }
            drag->acceptProposedAction();
            if (event->type() == QEvent::Drop) dropFiles(urls);
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void SequencerWindow::closeEvent(QCloseEvent* event) {
    // Closing unloads the window: the next opening starts from the designed pattern, with a
    // history of its own, as nothing else from before the closing comes back. A playback in
    // either direction ends with it, and the step sounding now stops.
    event->accept();
    stopPlaying();
    m_stepTimer->setEnabled(false);
    resetToDesign();
    m_loaded = false;
}

}  // namespace ksynth
