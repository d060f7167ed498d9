#include "SynthesizerWindow.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QUndoCommand>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "platform/Language.h"
#include "platform/LanguageSwitch.h"
#include "platform/ProgramDirectory.h"
#include "synth/ControlLocks.h"
#include "synth/ExtensionPanel.h"
#include "synth/MakeTone.h"
#include "text/NumberText.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translatable;
using text::translated;

constexpr int kClientWidth = 4215;   // twips
constexpr int kClientHeight = 4950;  // twips
const QColor kRed(255, 0, 0);
const QColor kMagenta(255, 0, 255);

// The indices of the envelope's bars, time labels and pictures.
constexpr int kAttack = 0;
constexpr int kHold = 1;
constexpr int kRelease = 2;

struct Preset {
    std::string_view name;                           // English, translated when shown
    double baseFrequency, fmFrequency, amFrequency;  // Hz
    int fmDepth, amDepth, attack, hold, release;     // attack, hold and release in ms
    const char* phase;  // nullptr: the preset leaves the phase as it is
};

const std::array<Preset, 7> kPresets = {{
    // TRANSLATORS: the names of the presets, in a list 70 pixels wide.
    {translatable("Small bell"), 880, 1320, 15, 9, 2, 1, 10, 989, nullptr},
    {translatable("Buzzer"), 880, 440, 600, 20, 50, 1, 500, 1, nullptr},
    {translatable("Wobble"), 880, 4, 440, 40, 70, 1000, 1000, 1000, nullptr},
    {translatable("Fall"), 880, 0.35, 0, 100, 70, 100, 700, 200, "6/8"},
    {translatable("Saw strike"), 440, 0.8, 0, 80, 70, 100, 700, 200, "3/8"},
    {translatable("Noise"), 12345, 321, 330, 100, 0, 100, 700, 200, "3/8"},
    {translatable("Bell cricket"), 7500, 70, 10, 2, 80, 200, 700, 700, "3/8"},
}};

// The tone controls by the names their undo steps take, in the order of ToneSettings; the volume
// is its box and its bar.
constexpr std::array<const char*, 12> kStepNames = {
    "Sample rate", "fBase OSC", "Harmonics", "f LFO1", "FM Depth", "Phase",
    "f LFO2",      "AM Depth",  "Attack",    "Hold",   "Release",  "Volume"};
constexpr int kUndoLimit = 1000;  // steps

// The one tone control whose value differs between two states, or nothing when none or several
// do: an index into kStepNames, or past them the extension's control of that place in
// kExtensionControls.
std::optional<int> onlyChangedControl(const ToneSettings& a, int volumeBarA, const ToneSettings& b,
                                      int volumeBarB) {
    std::array<bool, kStepNames.size() + kExtensionControlCount> changed = {
        a.SampleRate != b.SampleRate, a.BaseFreq != b.BaseFreq,
        a.Harmonics != b.Harmonics,   a.VfoFreq != b.VfoFreq,
        a.VfoDepth != b.VfoDepth,     a.VfoPhase != b.VfoPhase,
        a.VcoFreq != b.VcoFreq,       a.VcoDepth != b.VcoDepth,
        a.Attack != b.Attack,         a.Hold != b.Hold,
        a.Release != b.Release,       a.Volume != b.Volume || volumeBarA != volumeBarB};
    const auto extension = ExtensionPanel::changedControls(a.Extension, b.Extension);
    std::copy(extension.begin(), extension.end(), changed.begin() + kStepNames.size());
    if (std::count(changed.begin(), changed.end(), true) != 1) return std::nullopt;
    return static_cast<int>(std::find(changed.begin(), changed.end(), true) - changed.begin());
}

// The name of the undo step of a change of `control` (onlyChangedControl) alone.
QString stepNameOf(int control) {
    if (control < static_cast<int>(kStepNames.size())) {
        return kStepNames[static_cast<std::size_t>(control)];
    }
    const std::string_view name = ExtensionPanel::stepName(
        kExtensionControls[static_cast<std::size_t>(control) - kStepNames.size()]);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The file dialogs list tone files, or every file on request. A desktop's own dialog may match
// extensions by case, so both cases are named.
QString toneFileFilter() {
    return QString::fromStdString(translated("Tone files") + " (*.kst *.KST);;" +
                                  translated("All files") + " (*)");
}

// The tips of the envelope's pictures, attack, hold and release.
constexpr std::array<std::string_view, 3> kEnvelopeTips = {
    translatable("Attack time"), translatable("Hold time"), translatable("Release time")};

QString decimal(double value) {
    return QString::fromStdString(text::plainDecimal(value));
}

QScrollBar* makeScrollBar(QWidget* parent, const QString& name, int left, int top, int width,
                          int height, int minimum, int maximum, int largeStep, int value) {
    auto* bar = named(new QScrollBar(Qt::Horizontal, parent), name);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(largeStep);
    bar->setValue(value);
    // A dragged thumb reports its value only when it is released.
    bar->setTracking(false);
    placeInTwips(bar, left, top, width, height);
    return bar;
}

QLabel* makeBorderedLabel(QWidget* parent, const QString& name, const QString& caption, int left,
                          int top, int width, int height) {
    auto* label = makeLabel(parent, name, caption, left, top, width, height);
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    return label;
}

double pictureWidthInTwips(int milliseconds) {
    return std::sqrt(milliseconds / 2000.0) * 1000 + 15;
}

// The sample rate an option's tag names, when it is a 32-bit integer.
std::optional<std::int32_t> optionRate(const QRadioButton* option) {
    auto rate =
        text::roundedInRange(text::leadingNumber(option->property("Tag").toString().toStdString()),
                             INT32_MIN, INT32_MAX);
    if (!rate) return std::nullopt;
    return static_cast<std::int32_t>(*rate);
}

// The tone file a drag carries: its first item, when that is a local file named *.kst, by the
// bytes of its name.
std::optional<std::string> draggedToneFile(const QList<QUrl>& urls) {
    if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
    std::string path = localFilePath(urls.first());
    if (!QString::fromStdString(path).endsWith(".kst", Qt::CaseInsensitive)) return std::nullopt;
    return path;
}

std::optional<std::string> draggedToneFile(const QDropEvent* event) {
    if (!event->mimeData()) return std::nullopt;
    return draggedToneFile(event->mimeData()->urls());
}

// Accepts a drag or drop that carries a tone file and refuses any other; whether it accepted.
bool takeToneFileDrag(QDropEvent* event) {
    if (!draggedToneFile(event)) {
        event->ignore();
        return false;
    }
    event->acceptProposedAction();
    return true;
}

}  // namespace

// One undo step: the controls' state before and after a change of the user's.
class SynthesizerWindow::Step final : public QUndoCommand {
public:
    // `mergeKey` names the control of a change that a later change of the same control within
    // the same `gesture` grows; -1 for a step that never grows.
    Step(SynthesizerWindow& window, ControlState before, ControlState after, const QString& name,
         int mergeKey, std::uint64_t gesture)
        : QUndoCommand(name),
          m_window(window),
          m_before(std::move(before)),
          m_after(std::move(after)),
          m_mergeKey(mergeKey),
          m_gesture(gesture) {}

    int id() const override { return m_mergeKey; }

    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = dynamic_cast<const Step*>(other);
        if (!next || next->m_gesture != m_gesture) return false;
        m_after = next->m_after;
        // A drag that ends where it began leaves no step.
        setObsolete(m_after == m_before);
        return true;
    }

    void undo() override { m_window.showControlState(m_before); }

    void redo() override {
        // The first redo is the push: the controls show the change already, and setting them
        // again would move the cursor of a text box the user is in.
        if (m_pushed) m_window.showControlState(m_after);
        m_pushed = true;
    }

private:
    SynthesizerWindow& m_window;
    ControlState m_before;
    ControlState m_after;
    int m_mergeKey;
    std::uint64_t m_gesture;
    bool m_pushed = false;
};

const std::array<std::string_view, 7>& SynthesizerWindow::presetNames() {
    static const std::array<std::string_view, 7> names = [] {
        std::array<std::string_view, 7> list{};
        for (std::size_t i = 0; i < kPresets.size(); ++i) list[i] = kPresets[i].name;
        return list;
    }();
    return names;
}

SynthesizerWindow::SynthesizerWindow(Services services, QWidget* parent)
    : QMainWindow(parent),
      m_services(std::move(services)),
      m_random(m_services.randomSeed ? RandomSource(*m_services.randomSeed)
                                     : RandomSource::fromEntropy()),
      m_settings(m_services.settingsFile),
      m_audition(m_services.player) {
    setObjectName("wmake");
    setWindowTitle("KSynthesizer");
    setFont(designFont("MS UI Gothic", 9));
    auto* client = named(new QWidget(this), "client");
    client->setFixedSize(pixels(kClientWidth), pixels(kClientHeight));
    setCentralWidget(client);
    m_undoStack.setUndoLimit(kUndoLimit);
    buildControls(client);
    buildMenus();
    finishControls(this);
    buildLocks(client);
    buildExtensionPanel();
    onLoad();
    showTexts();
    resize(pixels(kClientWidth), pixels(kClientHeight) + menuBar()->sizeHint().height());
    // Tone files dropped anywhere on the window load; the text boxes pass them on instead of
    // taking their names as text, and keep taking any other drop as before.
    setAcceptDrops(true);
    for (QLineEdit* box : findChildren<QLineEdit*>()) box->installEventFilter(this);
    // From here on a change of a control is the user's, unless the program makes it.
    startStepsHere();
    watchUserChanges();
}

SynthesizerWindow::~SynthesizerWindow() {
    // The controls outlive this part of the window: a text box that loses its focus as they go
    // must not reach the undo history, which goes before them.
    for (QObject* control : findChildren<QObject*>()) control->disconnect(this);
    m_undoStack.disconnect();
}

void SynthesizerWindow::buildControls(QWidget* client) {
    buildBaseOscillatorControls(client);
    buildFrequencyModulationControls(client);
    buildAmplitudeModulationControls(client);
    buildEnvelopeControls(client);
    buildOutputControls(client);
    // The busy sign is shown in place of the hidden preset frame, over whatever it covers.
    showOverInputControls(m_busyLabel);
}

// The base frequency and harmonics, the time the last make took, the presets and the busy sign.
void SynthesizerWindow::buildBaseOscillatorControls(QWidget* client) {
    makeLabel(client, "Label1", "fBase OSC", 105, 30, 495, 375);
    m_baseFrequencyBox = makeTextBox(client, "Text1", "880", 705, 90, 855, 270);
    m_harmonicsBox = named(new QCheckBox(client), "Cbp");
    placeInTwips(m_harmonicsBox, 1665, 90, 255, 255);

    m_makeTimeLabel = makeLabel(client, "Label10", "0", 360, 375, 855, 165);
    m_makeTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_makeTimeLabel->setFont(designFont("MS UI Gothic", 8.25));
    auto* makeTimeUnit = makeLabel(client, "Label11", "mS", 1260, 375, 495, 195);
    makeTimeUnit->setFont(designFont("MS UI Gothic", 8.25));

    m_presetFrame = named(new QGroupBox("Sample", client), "Frame2");
    placeInTwips(m_presetFrame, 1980, 0, 2130, 585);
    m_presetList = named(new QComboBox(m_presetFrame), "Combo1");
    placeInTwips(m_presetList, 180, 180, 1215, 300);
    m_loadPresetButton = makeButton(m_presetFrame, "Command4", "Load", 1380, 180, 675, 315);
    connect(m_loadPresetButton, &QPushButton::clicked, this, [this] {
        const int chosen = m_presetList->currentIndex();
        if (chosen >= 0) changeAsStep("Preset", [this, chosen] { setPresetControls(chosen); });
    });

    m_busyLabel = makeLabel(client, "Label5", "WAIT", 1830, 105, 2340, 435);
    m_busyLabel->setAlignment(Qt::AlignCenter);
    m_busyLabel->setWordWrap(false);
    m_busyLabel->setFont(designFont("ＭＳ Ｐゴシック", 21.75, true));
    setDesignedTextColor(m_busyLabel, kRed);
    m_busyLabel->hide();
}

void SynthesizerWindow::buildFrequencyModulationControls(QWidget* client) {
    auto* frame = named(new QGroupBox(" frequency modulation", client), "Frame3");
    placeInTwips(frame, 60, 600, 4095, 735);
    makeLabel(frame, "Label7(0)", "f LFO1", 60, 360, 555, 255);
    m_fmFrequencyBox = makeTextBox(frame, "Text2", "6", 600, 300, 615, 270);
    makeLabel(frame, "Label6(1)", "Depth", 2040, 120, 615, 255);
    m_fmDepthBar = makeScrollBar(frame, "Vfoval", 1260, 300, 1395, 255, 0, 100, 10, 3);
    m_fmDepthLabel = makeBorderedLabel(frame, "dipsf", "3", 2700, 300, 375, 255);
    auto* phaseCaption = makeLabel(frame, "Label2", "Phase", 3180, 120, 615, 255);
    m_phaseList = named(new QComboBox(frame), "cvfp");
    // Screen readers name a list by the label it is the buddy of, as they read its chosen entry.
    phaseCaption->setBuddy(m_phaseList);
    placeInTwips(m_phaseList, 3120, 300, 855, 300);
    for (int eighths = 0; eighths < 8; ++eighths)
        m_phaseList->addItem(QString("%1/8").arg(eighths));
    m_phaseList->setCurrentIndex(-1);
    connect(m_fmDepthBar, &QScrollBar::valueChanged, this,
            [this](int value) { m_fmDepthLabel->setText(QString::number(value)); });
}

void SynthesizerWindow::buildAmplitudeModulationControls(QWidget* client) {
    auto* frame = named(new QGroupBox("amplitude modulation", client), "Frame4");
    placeInTwips(frame, 60, 1380, 4095, 735);
    makeLabel(frame, "Label7(1)", "f LFO2", 60, 360, 855, 255);
    m_amFrequencyBox = makeTextBox(frame, "Text3", "50", 600, 300, 855, 270);
    m_amDepthBar = makeScrollBar(frame, "Vcoval", 1560, 300, 1575, 255, 0, 100, 10, 20);
    makeLabel(frame, "Label3", "AM", 2400, 360, 615, 255);
    makeLabel(frame, "Label6(0)", "Depth", 2520, 120, 615, 255);
    m_amDepthLabel = makeBorderedLabel(frame, "dipsc", "20", 3180, 300, 375, 255);
    connect(m_amDepthBar, &QScrollBar::valueChanged, this,
            [this](int value) { m_amDepthLabel->setText(QString::number(value)); });
}

// The envelope frame with its three pictures, lines and captions, then the attack, hold and
// release bars with their time labels, which lie on the window outside the frame.
void SynthesizerWindow::buildEnvelopeControls(QWidget* client) {
    auto* frame = named(new QGroupBox(client), "Frame1");
    placeInTwips(frame, 60, 2280, 4095, 1455);
    m_envelopeFrame = frame;
    m_releaseCaption = makeLabel(frame, "Label8(2)", "delay", 2280, 180, 615, 195);
    m_totalTimeBox = makeTextBox(frame, "stime", "", 3360, 240, 615, 270);
    m_totalTimeBox->setAlignment(Qt::AlignRight);
    m_totalTimeBox->setReadOnly(true);
    const std::array<int, 3> pictureLefts = {120, 1080, 2040};
    for (int stage = kAttack; stage <= kRelease; ++stage) {
        auto* picture = named(new QWidget(frame), QString("Picture1(%1)").arg(stage));
        placeInTwips(picture, pictureLefts[stage], 360, 1000, 855);
        // The menu colour, which the button colour stands for, followed as the palette changes.
        picture->setAutoFillBackground(true);
        picture->setBackgroundRole(QPalette::Button);
        m_envelopePictures[stage] = picture;
    }
    m_attackLine = new LineControl(m_envelopePictures[kAttack], "Line1", 0, 840, 960, 0, kRed);
    m_holdLine =
        new LineControl(m_envelopePictures[kHold], "Line3", 0, 5, 950, 5, QColor(0, 0, 192), 2);
    m_releaseLine = new LineControl(m_envelopePictures[kRelease], "Line2", 0, 0, 960, 840, kRed);
    m_holdCaption = makeTextBox(frame, "hold", "Hold", 1200, 480, 375, 180);
    m_holdCaption->setReadOnly(true);
    m_holdCaption->setFrame(false);
    m_holdCaption->setFocusPolicy(Qt::NoFocus);
    {
        // Clear, as a label is: a short hold puts the caption over the release picture, whose
        // line must still show.
        QPalette palette = m_holdCaption->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        m_holdCaption->setPalette(palette);
    }
    m_attackCaption = makeLabel(frame, "Label8(0)", "Atack", 120, 1200, 615, 255);

    struct TimeBar {
        int left, top, width, height, maximum, value;
        int labelLeft, labelTop;
    };
    const std::array<TimeBar, 3> bars = {{{120, 3720, 1455, 195, 1000, 50, 1470, 3765},
                                          {1095, 2190, 1455, 210, 4000, 200, 2430, 2115},
                                          {2280, 3720, 1335, 180, 2000, 600, 3585, 3765}}};
    for (int stage = kAttack; stage <= kRelease; ++stage) {
        const TimeBar& bar = bars[stage];
        m_envelopeBars[stage] =
            makeScrollBar(client, QString("vasd(%1)").arg(stage), bar.left, bar.top, bar.width,
                          bar.height, 1, bar.maximum, 20, bar.value);
        m_envelopeTimeLabels[stage] =
            makeLabel(client, QString("Label9(%1)").arg(stage), QString::number(bar.value),
                      bar.labelLeft, bar.labelTop, 495, 255);
        m_envelopeTimeLabels[stage]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        connect(m_envelopeBars[stage], &QScrollBar::valueChanged, this,
                [this] { refreshEnvelope(); });
    }
    // The hold bar sits over the frame's top edge.
    m_envelopeBars[kHold]->raise();
}

// The sample rates, the volume and the Make, Sequencer and END buttons.
void SynthesizerWindow::buildOutputControls(QWidget* client) {
    struct RateOption {
        const char* caption;
        const char* tag;
        int left, top, width;
    };
    const std::array<RateOption, 4> rates = {{{"8KHz", "8000", 2220, 3975, 735},
                                              {"11KHz", "11025", 3225, 3960, 945},
                                              {"22.05KHz", "22050", 2220, 4200, 1095},
                                              {"44.1KHz", "44100", 3225, 4200, 915}}};
    for (int i = 0; i < 4; ++i) {
        auto* option =
            named(new QRadioButton(rates[i].caption, client), QString("Option1(%1)").arg(i));
        option->setProperty("Tag", QString(rates[i].tag));
        placeInTwips(option, rates[i].left, rates[i].top, rates[i].width, 255);
        m_sampleRateOptions[i] = option;
    }
    m_sampleRateOptions[2]->setChecked(true);

    makeLabel(client, "Label4", "Vol", 30, 4095, 495, 255);
    m_volumeBox = makeTextBox(client, "Text5", "70", 330, 4080, 405, 270);
    m_volumeBar = makeScrollBar(client, "HScroll1", 750, 4125, 1380, 200, 1, 100, 10, 70);
    // The mirror's change is part of the bar's.
    connect(m_volumeBar, &QScrollBar::valueChanged, this, [this](int value) {
        changeAsProgram([this, value] { m_volumeBox->setText(QString::number(value)); });
    });
    connect(m_volumeBox, &QLineEdit::textChanged, this, &SynthesizerWindow::onVolumeTextChanged);

    m_makeButton = makeButton(client, "Command1", "Make", 60, 4545, 1290, 345);
    connect(m_makeButton, &QPushButton::clicked, this, &SynthesizerWindow::makeTone);
    m_sequencerButton = makeButton(client, "Command3", "Sequencer", 1440, 4545, 1290, 345);
    m_sequencerButton->setEnabled(false);
    connect(m_sequencerButton, &QPushButton::clicked, this, &SynthesizerWindow::openSequencer);
    m_endButton = makeButton(client, "Command2", "END", 2820, 4545, 1290, 345);
    connect(m_endButton, &QPushButton::clicked, this, &QWidget::close);
}

void SynthesizerWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    auto* fileMenu = named(bar->addMenu("File"), "fl");
    auto* saveItem = named(fileMenu->addAction("Save"), "Save");
    connect(saveItem, &QAction::triggered, this, &SynthesizerWindow::saveTone);
    auto* saveSettingsItem = named(fileMenu->addAction("Save tone…"), "SaveTone");
    connect(saveSettingsItem, &QAction::triggered, this, &SynthesizerWindow::saveToneSettingsFile);
    auto* openSettingsItem = named(fileMenu->addAction("Open tone…"), "OpenTone");
    connect(openSettingsItem, &QAction::triggered, this, &SynthesizerWindow::openToneSettingsFile);
    auto* endItem = named(fileMenu->addAction("End"), "Ed");
    connect(endItem, &QAction::triggered, this, &QWidget::close);
    buildEditMenu();
    auto* viewMenu = named(bar->addMenu("View"), "View");
    auto* soundViewItem = named(viewMenu->addAction("Sound view"), "SoundView");
    connect(soundViewItem, &QAction::triggered, this, &SynthesizerWindow::soundViewAsked);
    auto* aboutMenu = named(bar->addMenu("About"), "abt");
    auto* aboutItem = named(aboutMenu->addAction("About"), "About");
    connect(aboutItem, &QAction::triggered, this, &SynthesizerWindow::showAboutWindow);
    auto* helpMenu = named(bar->addMenu("Help"), "hlp");
    auto* helpItem = named(helpMenu->addAction("Help"), "Help");
    connect(helpItem, &QAction::triggered, this, &SynthesizerWindow::showHelp);
}

void SynthesizerWindow::buildEditMenu() {
    m_editMenu = named(menuBar()->addMenu("Edit"), "Edit");
    // Items of the window's own, not the stack's: a text being typed is committed before the
    // history moves, should an item run while its box has the focus.
    m_undoAction = named(m_editMenu->addAction("Undo"), "Undo");
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction = named(m_editMenu->addAction("Redo"), "Redo");
    m_redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(m_undoAction, &QAction::triggered, this, &SynthesizerWindow::undo);
    connect(m_redoAction, &QAction::triggered, this, &SynthesizerWindow::redo);
    // The texts QUndoStack gives its own items: "Undo Attack", or "Undo" when nothing is left.
    auto refresh = [this] {
        const QString undone = m_undoStack.undoText();
        const QString redone = m_undoStack.redoText();
        m_undoAction->setText(undone.isEmpty() ? "Undo" : "Undo " + undone);
        m_redoAction->setText(redone.isEmpty() ? "Redo" : "Redo " + redone);
        m_undoAction->setEnabled(m_undoStack.canUndo());
        m_redoAction->setEnabled(m_undoStack.canRedo());
    };
    connect(&m_undoStack, &QUndoStack::indexChanged, this, refresh);
    refresh();
    buildExploreItems();
    buildLanguageMenu();
}

// Each language is named in its own words, whatever the language of the moment, so that a user
// who cannot read the window finds theirs; the menu's other words are English, as the menus'
// are.
void SynthesizerWindow::buildLanguageMenu() {
    m_editMenu->addSeparator();
    QMenu* menu = named(m_editMenu->addMenu("Language"), "Language");
    menu->menuAction()->setObjectName("Language");
    auto* choices = new QActionGroup(menu);
    const LanguageChoice kept = readLanguageChoice(m_settings);
    struct Item {
        LanguageChoice choice;
        const char* caption;
        const char* name;
    };
    const std::array<Item, 3> items = {{
        {LanguageChoice::System, "Follow the system", "LanguageSystem"},
        {LanguageChoice::Japanese, "日本語", "LanguageJapanese"},
        {LanguageChoice::English, "English", "LanguageEnglish"},
    }};
    for (const Item& listed : items) {
        QAction* item = named(menu->addAction(QString::fromUtf8(listed.caption)), listed.name);
        item->setCheckable(true);
        item->setChecked(listed.choice == kept);
        choices->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, choice = listed.choice] { chooseLanguage(choice); });
    }
}

void SynthesizerWindow::chooseLanguage(LanguageChoice choice) {
    // The new language first, so that a failure to keep the choice is told in it.
    switchWindowsLanguage(chosenLanguage(choice, text::languageOfEnvironment()));
    keepSetting(
        [choice](ProgramSettings& settings) { return writeLanguageChoice(settings, choice); });
}

// Copy and paste take Shift as well, as in the sequencer window: Ctrl+C and Ctrl+V stay with the
// text boxes. No control uses Ctrl+R, Ctrl+M or Ctrl+P.
void SynthesizerWindow::buildExploreItems() {
    m_editMenu->addSeparator();
    auto* copyItem = named(m_editMenu->addAction("Copy tone"), "CopyTone");
    copyItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(copyItem, &QAction::triggered, this, &SynthesizerWindow::copyTone);
    auto* pasteItem = named(m_editMenu->addAction("Paste tone"), "PasteTone");
    pasteItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    connect(pasteItem, &QAction::triggered, this, &SynthesizerWindow::pasteTone);
    m_editMenu->addSeparator();
    auto* randomItem = named(m_editMenu->addAction("Random"), "Random");
    randomItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(randomItem, &QAction::triggered, this, &SynthesizerWindow::drawRandomTone);
    auto* mutateItem = named(m_editMenu->addAction("Mutate"), "Mutate");
    mutateItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(mutateItem, &QAction::triggered, this, &SynthesizerWindow::mutateCurrentTone);
    auto* generateMenu = new GenerateMenu(m_editMenu);
    m_editMenu->addMenu(generateMenu);
    connect(generateMenu, &GenerateMenu::kindChosen, this, [this](ToneKind kind) {
        const ToneSettings drawn = generateTone(kind, m_random);
        applyAsStep(
            keepLocked(drawn, readToneSettings(), toneLocks()),
            "Generate " + QString::fromUtf8(toneKindCaption(kind).data(),
                                            static_cast<qsizetype>(toneKindCaption(kind).size())));
    });
    m_editMenu->addSeparator();
    m_playOnChangeAction = named(m_editMenu->addAction("Play on change"), "PlayOnChange");
    m_playOnChangeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_playOnChangeAction->setCheckable(true);
    m_playOnChangeAction->setChecked(readPlayOnChange(m_settings));
    connect(m_playOnChangeAction, &QAction::toggled, this, [this](bool on) {
        keepSetting([on](ProgramSettings& settings) { return writePlayOnChange(settings, on); });
    });
    connect(this, &SynthesizerWindow::toneChangedByUser, this, [this] {
        if (!m_playOnChangeAction->isChecked()) return;
        const ToneParameters parameters = readToneParameters();
        m_audition.audition(parameters);
        // A tone the engine refuses plays nothing.
        if (!toneParameterProblem(parameters)) emit toneSounded(parameters, {});
    });
    // No text box takes Ctrl+T (Ctrl+E would move to the end of the line).
    m_extensionPanelAction = named(m_editMenu->addAction("Extension panel"), "ExtensionPanel");
    m_extensionPanelAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_extensionPanelAction->setCheckable(true);
    connect(m_extensionPanelAction, &QAction::toggled, this, [this](bool shown) {
        if (!shown) {
            m_extensionPanel->hide();
        } else if (!m_extensionPanel->isVisible()) {
            m_extensionPanel->showBeside(*this);
            m_extensionPanel->activateWindow();
        }
    });
}

void SynthesizerWindow::buildExtensionPanel() {
    m_extensionPanel = new ExtensionPanel(this);
    const ToneLocks kept = readToneLocks(m_settings);
    for (ExtensionControl control : kExtensionControls) {
        m_extensionPanel->lockAction(control)->setChecked(kept.isLocked(control));
    }
    connect(m_extensionPanel, &ExtensionPanel::changedByUser, this,
            [this](bool mergeable) { recordChange(mergeable); });
    connect(m_extensionPanel, &ExtensionPanel::dragged, this, [this] {
        if (m_programChanges == 0) emitIfToneChanged();
    });
    connect(m_extensionPanel, &ExtensionPanel::locksChanged, this,
            &SynthesizerWindow::onLockToggled);
    connect(m_extensionPanel, &ExtensionPanel::toneFilesDropped, this,
            &SynthesizerWindow::dropFiles);
    connect(m_extensionPanel, &ExtensionPanel::shownOrHidden, m_extensionPanelAction,
            &QAction::setChecked);
    // Its bars and list make steps as this window's do, its boxes take dropped tone files, and
    // the Edit menu's keys work in it too.
    for (QWidget* control : m_extensionPanel->inputControls()) control->installEventFilter(this);
    for (QAction* item : m_editMenu->actions()) {
        if (!item->menu() && !item->isSeparator()) m_extensionPanel->addAction(item);
    }
}

void SynthesizerWindow::buildLocks(QWidget* client) {
    auto widgets = [this](ToneControl control) -> std::vector<QWidget*>& {
        return m_toneControlWidgets[static_cast<std::size_t>(control)];
    };
    widgets(ToneControl::SampleRate) = {m_sampleRateOptions.begin(), m_sampleRateOptions.end()};
    widgets(ToneControl::BaseFreq) = {m_baseFrequencyBox};
    widgets(ToneControl::Harmonics) = {m_harmonicsBox};
    widgets(ToneControl::VfoFreq) = {m_fmFrequencyBox};
    widgets(ToneControl::VfoDepth) = {m_fmDepthBar};
    widgets(ToneControl::VfoPhase) = {m_phaseList};
    widgets(ToneControl::VcoFreq) = {m_amFrequencyBox};
    widgets(ToneControl::VcoDepth) = {m_amDepthBar};
    widgets(ToneControl::Attack) = {m_envelopeBars[kAttack]};
    widgets(ToneControl::Hold) = {m_envelopeBars[kHold]};
    widgets(ToneControl::Release) = {m_envelopeBars[kRelease]};
    widgets(ToneControl::Volume) = {m_volumeBox, m_volumeBar};

    const ToneLocks kept = readToneLocks(m_settings);
    for (ToneControl control : kToneControls) {
        auto* lock = named(new QAction("Lock", this),
                           QString::fromStdString("Lock" + std::string(toneControlName(control))));
        lock->setCheckable(true);
        lock->setChecked(kept.isLocked(control));
        connect(lock, &QAction::toggled, this, &SynthesizerWindow::onLockToggled);
        m_lockActions[static_cast<std::size_t>(control)] = lock;
        for (QWidget* widget : widgets(control)) widget->installEventFilter(this);
    }
    m_lockMarks = new LockMarks(client);
    refreshLockMarks();
}

ToneLocks SynthesizerWindow::toneLocks() const {
    ToneLocks locks;
    for (ToneControl control : kToneControls) {
        locks.setLocked(control, m_lockActions[static_cast<std::size_t>(control)]->isChecked());
    }
    // The panel is made after the window's own locks.
    for (ExtensionControl control : kExtensionControls) {
        if (m_extensionPanel) {
            locks.setLocked(control, m_extensionPanel->lockAction(control)->isChecked());
        }
    }
    return locks;
}

const std::vector<QWidget*>& SynthesizerWindow::toneControlWidgets(ToneControl control) const {
    return m_toneControlWidgets[static_cast<std::size_t>(control)];
}

std::optional<ToneControl> SynthesizerWindow::toneControlOf(const QObject* widget) const {
    for (ToneControl control : kToneControls) {
        const std::vector<QWidget*>& widgets = toneControlWidgets(control);
        if (std::find(widgets.begin(), widgets.end(), widget) != widgets.end()) return control;
    }
    return std::nullopt;
}

void SynthesizerWindow::refreshLockMarks() {
    std::vector<std::vector<QWidget*>> marked;
    const ToneLocks locks = toneLocks();
    for (ToneControl control : kToneControls) {
        if (locks.isLocked(control)) marked.push_back(toneControlWidgets(control));
    }
    m_lockMarks->mark(std::move(marked));
}

void SynthesizerWindow::onLockToggled() {
    refreshLockMarks();
    keepSetting([locks = toneLocks()](ProgramSettings& settings) {
        return writeToneLocks(settings, locks);
    });
}

void SynthesizerWindow::keepSetting(const std::function<Status(ProgramSettings&)>& write) {
    if (m_services.settingsFile.empty()) return;
    const Status kept = write(m_settings);
    if (kept || m_settingsFailureShown) return;
    m_settingsFailureShown = true;
    m_services.dialogs.showMessage(this, QString::fromStdString(kept.error().message));
}

bool SynthesizerWindow::takeMenuEvent(QWidget* control, ToneControl tone, QEvent* event) {
    return takeLockMenuEvent(control, m_lockActions[static_cast<std::size_t>(tone)], event, this);
}

void SynthesizerWindow::copyTone() {
    const ToneSettings settings = readToneSettings();
    if (std::optional<ToneTextProblem> problem = toneTextProblem(settings)) {
        m_services.dialogs.showMessage(
            this,
            QString::fromStdString(translated("Cannot copy the value of %1.", problem->caption) +
                                   "\n" + problem->reason));
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(toneFileText(settings)));
}

void SynthesizerWindow::pasteTone() {
    const std::optional<ToneSettings> pasted =
        findToneSettings(QGuiApplication::clipboard()->text().toStdString());
    if (!pasted) {
        m_services.dialogs.showMessage(
            this, QString::fromStdString(translated("The clipboard's text is not a tone.") + "\n" +
                                         translated("It has no [%1] section.", kToneSection)));
        return;
    }
    if (std::optional<ToneTextProblem> problem = toneTextProblem(*pasted)) {
        m_services.dialogs.showMessage(
            this,
            QString::fromStdString(translated("Cannot paste the value of %1.", problem->caption) +
                                   "\n" + problem->reason));
        return;
    }
    applyAsStep(*pasted, "Paste tone");
}

void SynthesizerWindow::drawRandomTone() {
    applyAsStep(randomTone(readToneSettings(), toneLocks(), m_random), "Random");
}

void SynthesizerWindow::mutateCurrentTone() {
    applyAsStep(mutateTone(readToneSettings(), toneLocks(), m_random), "Mutate");
}

void SynthesizerWindow::showAboutWindow() {
    if (!m_aboutWindow) return;
    m_aboutWindow->show();
    m_aboutWindow->raise();
    m_aboutWindow->activateWindow();
}

// The window's load step: draws the envelope, sets the phase to 0/8 and lists the presets with
// none chosen.
void SynthesizerWindow::onLoad() {
    refreshEnvelope();
    m_phaseList->setCurrentIndex(0);
    for (const Preset& preset : kPresets) {
        m_presetList->addItem(QString::fromStdString(translated(preset.name)));
    }
    m_presetList->setCurrentIndex(-1);
}

void SynthesizerWindow::showTexts() {
    setTextBoxToolTip(m_baseFrequencyBox,
                      QString::fromStdString(translated("Base oscillator frequency")));
    m_harmonicsBox->setToolTip(QString::fromStdString(translated("Harmonics")));
    m_presetList->setToolTip(QString::fromStdString(translated("Preset sounds")));
    for (int i = 0; i < m_presetList->count() && i < static_cast<int>(kPresets.size()); ++i) {
        m_presetList->setItemText(i, QString::fromStdString(translated(kPresets[i].name)));
    }
    setTextBoxToolTip(
        m_fmFrequencyBox,
        QString::fromStdString(translated("Modulation frequency (frequency modulation)")));
    m_phaseList->setToolTip(QString::fromStdString(translated("Phase")));
    setTextBoxToolTip(
        m_amFrequencyBox,
        QString::fromStdString(translated("Modulation frequency (amplitude modulation)")));
    for (int stage = kAttack; stage <= kRelease; ++stage) {
        m_envelopePictures[stage]->setToolTip(
            QString::fromStdString(translated(kEnvelopeTips[stage])));
    }
    m_attackCaption->setToolTip(QString::fromStdString(translated(kEnvelopeTips[kAttack])));
    setTextBoxToolTip(m_holdCaption, QString::fromStdString(translated(kEnvelopeTips[kHold])));
    m_releaseCaption->setToolTip(QString::fromStdString(translated(kEnvelopeTips[kRelease])));
    for (QRadioButton* option : m_sampleRateOptions) {
        option->setToolTip(QString::fromStdString(translated("Sampling rate")));
    }
    m_makeButton->setToolTip(QString::fromStdString(translated("Make the sound")));
    m_sequencerButton->setToolTip(QString::fromStdString(translated("Show the simple sequencer")));
    showAccessibleTexts();
}

// A control without a caption of its own is named by what it sets, with its unit; the tool tips
// stay the descriptions where they say more than the name. A scroll bar tells its value and range
// itself. The captions of the rate options and the buttons name them as they are.
void SynthesizerWindow::showAccessibleTexts() {
    setAccessibleTexts(m_baseFrequencyBox, translated("Base oscillator frequency in hertz"));
    setAccessibleTexts(m_harmonicsBox, translated("Harmonics"),
                       translated("Make the base waveform the fifth power of a sine, rich in "
                                  "odd harmonics"));
    setAccessibleTexts(m_makeTimeLabel, {},
                       translated("The time the last make took, in milliseconds"));
    const std::string presets = translated("Preset sounds");
    setAccessibleTexts(m_presetList, presets);
    setAccessibleTexts(m_presetList->view(), presets);
    setAccessibleTexts(m_loadPresetButton, {},
                       translated("Fill the controls with the chosen preset sound"));

    const std::string fmFrequency = translated("Frequency modulation: LFO frequency in hertz");
    setAccessibleTexts(m_fmFrequencyBox, fmFrequency);
    const std::string fmDepth = translated("Frequency modulation depth");
    setAccessibleTexts(m_fmDepthBar, fmDepth);
    setAccessibleTexts(m_fmDepthLabel, {}, fmDepth);
    const std::string phase = translated("Frequency modulation: start phase in eighths of a cycle");
    // A list's name on Linux is its chosen entry ("0/8"): what it sets is its description.
    setAccessibleTexts(m_phaseList, phase, phase);
    setAccessibleTexts(m_phaseList->view(), phase);
    setAccessibleTexts(m_amFrequencyBox,
                       translated("Amplitude modulation: LFO frequency in hertz"));
    const std::string amDepth = translated("Amplitude modulation depth in percent");
    setAccessibleTexts(m_amDepthBar, amDepth);
    setAccessibleTexts(m_amDepthLabel, {}, amDepth);

    setAccessibleTexts(m_envelopeFrame, translated("Envelope"));
    setAccessibleTexts(m_totalTimeBox, translated("Length of the tone in seconds"));
    const std::array<std::string, 3> times = {translated("Attack time in milliseconds"),
                                              translated("Hold time in milliseconds"),
                                              translated("Release time in milliseconds")};
    for (int stage = kAttack; stage <= kRelease; ++stage) {
        setAccessibleTexts(m_envelopePictures[stage], translated(kEnvelopeTips[stage]));
        setAccessibleTexts(m_envelopeBars[stage], times[stage]);
        setAccessibleTexts(m_envelopeTimeLabels[stage], {}, times[stage]);
    }
    setAccessibleTexts(m_holdCaption, translated(kEnvelopeTips[kHold]));

    const std::string volume = translated("Volume in percent");
    setAccessibleTexts(m_volumeBox, volume,
                       translated("From -100 to 100; 0 is silence, and a negative volume gives "
                                  "the same tone as its positive"));
    setAccessibleTexts(m_volumeBar, volume);
    setAccessibleTexts(m_endButton, {}, translated("End the program"));
}

void SynthesizerWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) showTexts();
    QMainWindow::changeEvent(event);
}

void SynthesizerWindow::refreshEnvelope() {
    for (int stage = kAttack; stage <= kRelease; ++stage) {
        QWidget* picture = m_envelopePictures[stage];
        picture->resize(pixels(pictureWidthInTwips(m_envelopeBars[stage]->value())),
                        picture->height());
    }
    QWidget* attackPicture = m_envelopePictures[kAttack];
    QWidget* holdPicture = m_envelopePictures[kHold];
    QWidget* releasePicture = m_envelopePictures[kRelease];
    holdPicture->move(attackPicture->x() + attackPicture->width(), holdPicture->y());
    releasePicture->move(holdPicture->x() + holdPicture->width(), releasePicture->y());
    // Line ends stop one pixel (15 twips) short of their picture's right edge.
    m_attackLine->setX2(attackPicture->width() * 15 - 15);
    m_releaseLine->setX2(releasePicture->width() * 15 - 15);
    m_holdLine->setX2(holdPicture->width() * 15 - 15);
    const int totalTime = m_envelopeBars[kAttack]->value() + m_envelopeBars[kHold]->value() +
                          m_envelopeBars[kRelease]->value();  // ms
    m_totalTimeBox->setText(decimal(totalTime / 1000.0));
    m_attackCaption->move(attackPicture->x(), m_attackCaption->y());
    m_holdCaption->move(holdPicture->x(), m_holdCaption->y());
    m_releaseCaption->move(releasePicture->x(), m_releaseCaption->y());
    for (int stage = kAttack; stage <= kRelease; ++stage) {
        m_envelopeTimeLabels[stage]->setText(QString::number(m_envelopeBars[stage]->value()));
    }
}

void SynthesizerWindow::applyPreset(int index) {
    changeAsProgram([this, index] { setPresetControls(index); });
    startStepsHere();
}

void SynthesizerWindow::setPresetControls(int index) {
    if (index < 0 || index >= static_cast<int>(kPresets.size())) return;
    const Preset& preset = kPresets[static_cast<std::size_t>(index)];
    m_baseFrequencyBox->setText(decimal(preset.baseFrequency));
    m_fmFrequencyBox->setText(decimal(preset.fmFrequency));
    m_amFrequencyBox->setText(decimal(preset.amFrequency));
    m_fmDepthBar->setValue(preset.fmDepth);
    m_amDepthBar->setValue(preset.amDepth);
    m_envelopeBars[kAttack]->setValue(preset.attack);
    m_envelopeBars[kHold]->setValue(preset.hold);
    m_envelopeBars[kRelease]->setValue(preset.release);
    if (preset.phase) m_phaseList->setCurrentText(preset.phase);
}

void SynthesizerWindow::onVolumeTextChanged(const QString& text) {
    // A volume the scroll bar cannot show (the empty text while retyping, 0, 150) stays as
    // typed; Make refuses it when it lies outside what the engine can make.
    auto rounded = text::roundedInRange(text::leadingNumber(text.toStdString()),
                                        m_volumeBar->minimum(), m_volumeBar->maximum());
    // The bar follows the text: the change is the text's.
    if (!rounded) return;
    changeAsProgram([this, &rounded] { m_volumeBar->setValue(static_cast<int>(*rounded)); });
}

ToneParameters SynthesizerWindow::readToneParameters() const {
    return toneParameters(readToneSettings());
}

ToneSettings SynthesizerWindow::readToneSettings() const {
    ToneSettings settings;
    settings.SampleRate = 44100;  // when no rate is chosen
    for (QRadioButton* option : m_sampleRateOptions) {
        if (option->isChecked()) settings.SampleRate = optionRate(option).value_or(0);
    }
    settings.BaseFreq = m_baseFrequencyBox->text().toStdString();
    settings.Harmonics = m_harmonicsBox->isChecked();
    settings.VfoFreq = m_fmFrequencyBox->text().toStdString();
    settings.VfoDepth = m_fmDepthBar->sliderPosition();
    // Entry k of the phase list is "k/8".
    settings.VfoPhase = std::max(m_phaseList->currentIndex(), 0);
    settings.VcoFreq = m_amFrequencyBox->text().toStdString();
    settings.VcoDepth = m_amDepthBar->sliderPosition();
    settings.Attack = m_envelopeBars[kAttack]->sliderPosition();
    settings.Hold = m_envelopeBars[kHold]->sliderPosition();
    settings.Release = m_envelopeBars[kRelease]->sliderPosition();
    settings.Volume = m_volumeBox->text().toStdString();
    if (m_extensionPanel) settings.Extension = m_extensionPanel->extension();
    return settings;
}

void SynthesizerWindow::applyToneSettings(const ToneSettings& settings) {
    changeAsProgram([this, &settings] { setControls(settings); });
    startStepsHere();
}

void SynthesizerWindow::setControls(const ToneSettings& settings) {
    for (QRadioButton* option : m_sampleRateOptions) {
        if (optionRate(option) == settings.SampleRate) option->setChecked(true);
    }
    m_baseFrequencyBox->setText(QString::fromStdString(settings.BaseFreq));
    m_harmonicsBox->setChecked(settings.Harmonics);
    m_fmFrequencyBox->setText(QString::fromStdString(settings.VfoFreq));
    m_fmDepthBar->setValue(settings.VfoDepth);
    m_phaseList->setCurrentIndex(std::clamp(settings.VfoPhase, 0, m_phaseList->count() - 1));
    m_amFrequencyBox->setText(QString::fromStdString(settings.VcoFreq));
    m_amDepthBar->setValue(settings.VcoDepth);
    m_envelopeBars[kAttack]->setValue(settings.Attack);
    m_envelopeBars[kHold]->setValue(settings.Hold);
    m_envelopeBars[kRelease]->setValue(settings.Release);
    // The bar first, then the text as saved: the mirror leaves a text alone whose rounded
    // number is the bar's value, and one the bar cannot show.
    auto rounded = text::roundedInRange(text::leadingNumber(settings.Volume),
                                        m_volumeBar->minimum(), m_volumeBar->maximum());
    if (rounded) m_volumeBar->setValue(static_cast<int>(*rounded));
    m_volumeBox->setText(QString::fromStdString(settings.Volume));
    m_extensionPanel->setExtension(settings.Extension);
}

SynthesizerWindow::ControlState SynthesizerWindow::controlState() const {
    return {readToneSettings(), m_volumeBar->value()};
}

void SynthesizerWindow::changeAsProgram(const std::function<void()>& change) {
    ++m_programChanges;
    change();
    --m_programChanges;
}

void SynthesizerWindow::startStepsHere() {
    m_committed = controlState();
    m_lastEmitted = m_committed.settings;
}

// Each control reports the user's changes: a text when it is committed (or changed while the box
// has no focus, as by a drop of text), a bar at each step and, while its thumb is dragged, its
// places as tone changes without a step. The program's own changes are not recorded.
void SynthesizerWindow::watchUserChanges() {
    for (QLineEdit* box : {m_baseFrequencyBox, m_fmFrequencyBox, m_amFrequencyBox, m_volumeBox}) {
        connect(box, &QLineEdit::editingFinished, this, [this] { recordChange(false); });
        connect(box, &QLineEdit::textChanged, this, [this, box] {
            if (!box->hasFocus()) recordChange(false);
        });
    }
    connect(m_harmonicsBox, &QCheckBox::toggled, this, [this] { recordChange(false); });
    for (QRadioButton* option : m_sampleRateOptions) {
        connect(option, &QRadioButton::toggled, this, [this] { recordChange(false); });
    }
    connect(m_phaseList, &QComboBox::currentIndexChanged, this, [this] { recordChange(true); });
    m_phaseList->installEventFilter(this);
    for (QScrollBar* bar : {m_fmDepthBar, m_amDepthBar, m_envelopeBars[kAttack],
                            m_envelopeBars[kHold], m_envelopeBars[kRelease], m_volumeBar}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { recordChange(true); });
        auto dragged = [this] {
            if (m_programChanges == 0) emitIfToneChanged();
        };
        connect(bar, &QScrollBar::sliderMoved, this, dragged);
        connect(bar, &QScrollBar::sliderReleased, this, dragged);
        bar->installEventFilter(this);
    }
}

void SynthesizerWindow::recordChange(bool mergeable) {
    if (m_programChanges > 0) return;
    const ControlState now = controlState();
    if (now != m_committed) {
        const std::optional<int> control = onlyChangedControl(
            m_committed.settings, m_committed.volumeBar, now.settings, now.volumeBar);
        const QString name = control ? stepNameOf(*control) : "Change";
        m_undoStack.push(new Step(*this, m_committed, now, name,
                                  mergeable && control ? *control : -1, m_gesture));
        m_committed = now;
    }
    emitIfToneChanged();
}

void SynthesizerWindow::changeAsStep(const QString& stepName, const std::function<void()>& change) {
    recordChange(false);
    changeAsProgram(change);
    const ControlState now = controlState();
    if (now != m_committed) {
        m_undoStack.push(new Step(*this, m_committed, now, stepName, -1, m_gesture));
        m_committed = now;
    }
    emitIfToneChanged();
}

void SynthesizerWindow::applyAsStep(const ToneSettings& settings, const QString& stepName) {
    changeAsStep(stepName, [this, &settings] { setControls(settings); });
}

void SynthesizerWindow::showControlState(const ControlState& state) {
    changeAsProgram([this, &state] {
        // The bar first: the text that follows moves it only where the text can show it.
        m_volumeBar->setValue(state.volumeBar);
        setControls(state.settings);
    });
    m_committed = state;
    emitIfToneChanged();
}

void SynthesizerWindow::emitIfToneChanged() {
    ToneSettings now = readToneSettings();
    if (now == m_lastEmitted) return;
    m_lastEmitted = std::move(now);
    emit toneChangedByUser();
}

void SynthesizerWindow::startGesture(QObject* control, bool wheel) {
    // A turn of the wheel goes on the gesture of the turn before it over the same control.
    if (wheel && m_wheelTurned == control) return;
    m_wheelTurned = wheel ? control : nullptr;
    // A text typed before is a step of its own.
    recordChange(false);
    ++m_gesture;
}

void SynthesizerWindow::undo() {
    recordChange(false);
    m_undoStack.undo();
}

void SynthesizerWindow::redo() {
    recordChange(false);
    m_undoStack.redo();
}

std::string SynthesizerWindow::toneFilePath() const {
    return underAppDir(m_services.appDir, paths::toneFile);
}

void SynthesizerWindow::makeTone() {
    // The Sequencer button is enabled exactly when a make of this run has written the tone, so
    // a tone file left by an earlier run does not count.
    const bool madeBefore = m_sequencerButton->isEnabled();
    m_makeButton->setEnabled(false);
    m_sequencerButton->setEnabled(false);
    const std::uint64_t started = clock::tickCount();
    const ToneParameters parameters = readToneParameters();
    m_busyLabel->show();
    m_presetFrame->hide();

    MakeContext context{m_services.player, m_services.header, toneFilePath(),
                        m_services.runPendingMessages, m_services.programEnding};
    Status made = makeAndPlayTone(parameters, context);
    // Closing the window during a message pass ended the program: nothing more is done.
    if (m_services.programEnding()) return;
    if (made) {
        m_makeTimeLabel->setText(QString::number(clock::tickCount() - started));
        emit toneSounded(parameters, QString::fromStdString(toneFilePath()));
        m_sequencerButton->setEnabled(true);
        if (m_sequencerLink && m_sequencerLink->sequencerVisible()) {
            m_sequencerLink->afterMake(*this);
        }
        if (m_services.programEnding()) return;
    }

    m_busyLabel->hide();
    m_presetFrame->show();
    m_busyLabel->setText("W A I T");
    setDesignedTextColor(m_busyLabel, kMagenta);
    m_makeButton->setEnabled(true);
    m_sequencerButton->setEnabled(made || madeBefore);
    if (!made) m_services.dialogs.showMessage(this, QString::fromStdString(made.error().message));
}

void SynthesizerWindow::openSequencer() {
    m_makeButton->setEnabled(false);
    m_sequencerButton->setEnabled(false);
    if (m_sequencerLink) m_sequencerLink->openSequencer(*this);
    m_makeButton->setEnabled(true);
    m_sequencerButton->setEnabled(true);
}

void SynthesizerWindow::saveTone() {
    const std::filesystem::path toneFile = toneFilePath();
    if (!files::isFile(toneFile)) {
        m_services.dialogs.showMessage(
            this, QString::fromStdString(
                      translated("There is no sound to save. Make one with Make first.")));
        return;
    }
    // The window asks before the copy replaces an existing file, in the words the sequencer's
    // Make uses, so the dialog does not ask too.
    std::optional<QString> chosen = m_services.dialogs.saveFileName(
        this, "Kosc.wav", {}, false,
        QString::fromStdString(translated("WAV files") + " (*.wav *.WAV);;" +
                               translated("All files") + " (*)"));
    if (!chosen) return;
    const std::filesystem::path target = chosen->toStdString();
    std::error_code error;
    if (std::filesystem::equivalent(toneFile, target, error)) return;  // the same file
    if (std::filesystem::exists(target, error) &&
        !m_services.dialogs.askYesNo(
            this, QString::fromStdString(translated("A file of the same name exists. Replace it?")),
            "Save")) {
        return;
    }
    auto bytes = files::readWholeFile(toneFile);
    Status written = bytes ? files::writeFileAtomically(target, {*bytes}) : Status(bytes.error());
    if (!written) {
        m_services.dialogs.showMessage(this, QString::fromStdString(written.error().message));
    }
}

void SynthesizerWindow::saveToneSettingsFile() {
    // The window asks about an existing file itself, so the dialog does not.
    std::optional<QString> chosen = m_services.dialogs.saveFileName(
        this, "Ktone.kst", toneDialogFolder(), false, toneFileFilter());
    if (!chosen) return;
    const std::filesystem::path path = chosen->toStdString();
    keepToneDialogFolder(path);
    std::error_code error;
    if (std::filesystem::exists(path, error) &&
        !m_services.dialogs.askYesNo(this, QString::fromStdString(translated("Replace the file?")),
                                     applicationTitle())) {
        return;
    }
    if (Status saved = saveToneFile(path, readToneSettings()); !saved) {
        m_services.dialogs.showMessage(this, QString::fromStdString(saved.error().message));
    }
}

void SynthesizerWindow::openToneSettingsFile() {
    std::optional<QString> chosen =
        m_services.dialogs.openFileName(this, toneDialogFolder(), toneFileFilter());
    if (!chosen) return;
    keepToneDialogFolder(chosen->toStdString());
    loadToneSettingsFile(chosen->toStdString());
}

// The tone files' dialogs start in the program directory in the build tree; installed, in the
// folder last used, else the user's documents or music folder.
QString SynthesizerWindow::toneDialogFolder() const {
    const ProgramFolders folders{m_services.appDir, m_services.shippedDir};
    return QString::fromStdString(
        dialogStartFolder(folders, lastUsedFolder(m_settings, kToneFilesFolder),
                          isInstalled(folders) ? runningUserFolders() : UserFolders{})
            .string());
}

void SynthesizerWindow::keepToneDialogFolder(const std::filesystem::path& chosen) {
    keepSetting([folder = chosen.parent_path()](ProgramSettings& settings) {
        return keepLastUsedFolder(settings, kToneFilesFolder, folder);
    });
}

void SynthesizerWindow::loadToneSettingsFile(const std::string& path) {
    Result<ToneSettings> settings = readToneFile(path);
    if (!settings) {
        m_services.dialogs.showMessage(this, QString::fromStdString(settings.error().message));
        return;
    }
    applyAsStep(*settings, "Open tone");
}

bool SynthesizerWindow::dropFiles(const QList<QUrl>& urls) {
    std::optional<std::string> path = draggedToneFile(urls);
    if (path) loadToneSettingsFile(*path);
    return path.has_value();
}

void SynthesizerWindow::dragEnterEvent(QDragEnterEvent* event) {
    takeToneFileDrag(event);
}

void SynthesizerWindow::dragMoveEvent(QDragMoveEvent* event) {
    takeToneFileDrag(event);
}

void SynthesizerWindow::dropEvent(QDropEvent* event) {
    if (takeToneFileDrag(event)) dropFiles(event->mimeData()->urls());
}

bool SynthesizerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (std::optional<ToneControl> tone = toneControlOf(watched);
        tone && takeMenuEvent(static_cast<QWidget*>(watched), *tone, event)) {
        return true;
    }
    // The check box and the rate options are watched for their menus only.
    if (qobject_cast<QAbstractButton*>(watched)) return QMainWindow::eventFilter(watched, event);
    if (!qobject_cast<QLineEdit*>(watched)) {
        // A scroll bar or the phase list.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                startGesture(watched, false);
                break;
            case QEvent::KeyPress:
                if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) startGesture(watched, false);
                break;
            case QEvent::Wheel:
                startGesture(watched, true);
                break;
            default:
                break;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                      event->type() == QEvent::Drop;
    if (!drag || !qobject_cast<QLineEdit*>(watched) ||
        !draggedToneFile(static_cast<QDropEvent*>(event))) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* drop = static_cast<QDropEvent*>(event);
    takeToneFileDrag(drop);
    if (event->type() == QEvent::Drop) dropFiles(drop->mimeData()->urls());
    return true;
}

void SynthesizerWindow::showHelp() {
    const std::string page =
        shippedFilePath(m_services.shippedDir, text::currentLanguage() == text::Language::English
                                                   ? paths::englishHelpPage
                                                   : paths::helpPage);
    // Without a program that opens web pages the desktop can do nothing with it; the user asked
    // for help and is told why none comes. A browser's own failure is its own to report.
    if (!m_services.shell.open(this, QString::fromStdString(page))) {
        m_services.dialogs.showMessage(
            this, QString::fromStdString(
                      translated("Cannot show the help.") + "\n" + files::displayPath(page) + "\n" +
                      translated("No program that opens HTML files (a web browser) was found.")));
    }
}

void SynthesizerWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    m_services.endProgram();
}

}  // namespace ksynth
