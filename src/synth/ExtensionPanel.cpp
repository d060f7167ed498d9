/*
 * Builds a tool window of tone-extension controls: a wave-shape combo box and, for each numeric
 * value, a text box and a horizontal scroll bar kept in step, laid out in three group boxes from
 * the twip tables below. The tables kFrames and kNumbers drive building, texts, reading, writing
 * and comparing, and entry i of kNumbers belongs to the control numbered i + 1, Shape being 0. The
 * flag m_settingControls marks changes made by the panel itself, so changedByUser is emitted only
 * for edits by the user. Each control gets a checkable "Lock" action whose toggling redraws the
 * LockMarks frames and emits locksChanged, and the panel filters the controls' events so their
 * context menus carry that action. GenerateMenu offers one item per tone kind and emits the chosen
 * kind.
 */
#include "ExtensionPanel.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/Controls.h"
#include "platform/Placement.h"
#include "synth/ControlLocks.h"
#include "text/NumberText.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translatable;
using text::translated;

// The margins add up to these sizes: frames start 60 twips from the left and are 4095 wide,
// leaving 60 on the right of 4215.
constexpr int kPanelWidth = 4215;   // twips, as wide as the synthesizer window
// The frames end at 4620 twips (see frameTop), so 60 twips remain below the last one.
constexpr int kPanelHeight = 4680;  // twips

// The three frames, their rows of controls and each row's parts, in twips.
constexpr int kFrameLeft = 60, kFrameWidth = 4095, kFrameGap = 60;
// A frame with n rows is kFirstRowTop + n * kRowHeight + kFrameBottom tall: the Wave frame's 2
// rows give 240 + 720 + 60 = 1020 twips.
constexpr int kFirstRowTop = 240, kRowHeight = 360, kFrameBottom = 60;
constexpr int kCaptionLeft = 120, kCaptionWidth = 1740;
constexpr int kBoxLeft = 1920, kBoxWidth = 615, kBoxHeight = 270;
constexpr int kBarLeft = 2595, kBarWidth = 1380, kBarHeight = 255;
constexpr int kListWidth = 1455, kListHeight = 300;

// One group box: its object name, its untranslated title and the number of rows that sets its
// height.
struct FrameInfo {
    const char* name;
    std::string_view caption;
    int rows;
};

// Index 0 holds the shape list, and NumberInfo::frame indexes this table.
const std::array<FrameInfo, 3> kFrames = {{
    // TRANSLATORS: the frames of the extension panel.
    {"WaveFrame", translatable("Wave"), 2},
    {"PitchFrame", translatable("Pitch"), 4},
    {"FilterFrame", translatable("Filters"), 4},
}};

// Where frame `frame` starts, in twips from the top of the panel.
int frameTop(int frame) {
    // Sums the heights and gaps of the frames above: frameTop(1) = 1020 + 60 = 1080, frameTop(2) =
    // 1080 + 1740 + 60 = 2880.
    int top = 0;
    for (int before = 0; before < frame; ++before) {
        top += kFirstRowTop + kFrames[static_cast<std::size_t>(before)].rows * kRowHeight +
               kFrameBottom + kFrameGap;
    }
    return top;
}

// Every value but the shape, in the order of kExtensionControls after it.
struct NumberInfo {
    // The control this row serves; its position here must be its enum value minus one, as stepName
    // and m_controlWidgets assume.
    ExtensionControl control;
    // The member of ToneExtension this row reads, writes and compares, through a pointer to
    // member.
    int ToneExtension::*field;
    // The range of both the box and the bar, and the bar's page step.
    int minimum, maximum, largeStep;
    int frame, row;
    std::string_view stepName;    // English, as the Edit menu names an undo step
    std::string_view caption;     // translated when shown, beside the box
    std::string_view spokenName;  // what a screen reader calls the control
    std::string_view tip;
};

// One entry fewer than there are controls, as Shape is handled apart.
const std::array<NumberInfo, kExtensionControlCount - 1> kNumbers = {{
    {ExtensionControl::Duty, &ToneExtension::Duty, kLowestDuty, kHighestDuty, 10, 0, 1, "Duty",
     translatable("Duty (%)"), translatable("Duty cycle of the square in percent"),
     translatable("The share of each period a square wave spends high")},
    {ExtensionControl::SweepFreq, &ToneExtension::SweepFreq, 0, kHighestExtensionFrequency, 500, 1,
     0, "Sweep", translatable("Sweep to (Hz)"),
     translatable("Frequency the pitch sweeps to, in hertz"),
     translatable("The pitch glides to this frequency over the tone; 0 is off")},
    {ExtensionControl::JumpTime, &ToneExtension::JumpTime, 0, kHighestExtensionTime, 100, 1, 1,
     "Jump time", translatable("Jump at (ms)"),
     translatable("Time of the pitch jump in milliseconds"),
     translatable("When the pitch jumps, counted from the start of the tone")},
    {ExtensionControl::JumpSemitones, &ToneExtension::JumpSemitones, -kHighestJumpSemitones,
     kHighestJumpSemitones, 12, 1, 2, "Jump", translatable("Jump by (semitones)"),
     translatable("Size of the pitch jump in semitones"),
     translatable("How far the pitch jumps, up or down; 0 is off")},
    {ExtensionControl::RepeatTime, &ToneExtension::RepeatTime, 0, kHighestExtensionTime, 100, 1, 3,
     "Repeat", translatable("Repeat every (ms)"),
     translatable("Repeat time of the sweep and the jump in milliseconds"),
     translatable("The sweep and the jump start again after this time; 0 is off")},
    {ExtensionControl::LowPassFreq, &ToneExtension::LowPassFreq, 0, kHighestExtensionFrequency, 500,
     2, 0, "Low-pass", translatable("Low-pass (Hz)"),
     translatable("Low-pass filter cutoff in hertz"),
     translatable("The low-pass filter softens what lies above this frequency; 0 is off")},
    {ExtensionControl::LowPassResonance, &ToneExtension::LowPassResonance, 0, kHighestResonance, 10,
     2, 1, "Resonance", translatable("Resonance (%)"),
     translatable("Low-pass filter resonance in percent"),
     translatable("How much the low-pass filter lifts the frequencies near its cutoff")},
    {ExtensionControl::LowPassSweepFreq, &ToneExtension::LowPassSweepFreq, 0,
     kHighestExtensionFrequency, 500, 2, 2, "Cutoff sweep", translatable("Cutoff to (Hz)"),
     translatable("Frequency the low-pass cutoff sweeps to, in hertz"),
     translatable("The low-pass cutoff glides to this frequency over the tone; 0 is off")},
    {ExtensionControl::HighPassFreq, &ToneExtension::HighPassFreq, 0, kHighestExtensionFrequency,
     500, 2, 3, "High-pass", translatable("High-pass (Hz)"),
     translatable("High-pass filter cutoff in hertz"),
     translatable("The high-pass filter thins out what lies below this frequency; 0 is off")},
}};

// The shapes in the order of WaveShape.
const std::array<std::string_view, kWaveShapeCount> kShapeNames = {
    translatable("Sine"), translatable("Square"), translatable("Triangle"),
    translatable("Sawtooth"), translatable("Noise")};

QString fromText(const std::string& text) {
    return QString::fromStdString(text);
}

// The value `text` gives a control of [minimum, maximum]: its leading number rounded
// halves-to-even and clamped.
int valueOf(const QString& text, int minimum, int maximum) {
    // leadingNumber never gives NaN, and clamping before the cast keeps infinities in range.
    const double rounded = text::roundHalfEven(text::leadingNumber(text.toStdString()));
    // Text whose leading number is 2.5 gives 2, 3.5 gives 4, and a number below minimum gives
    // minimum.
    return static_cast<int>(
        std::clamp(rounded, static_cast<double>(minimum), static_cast<double>(maximum)));
}

// The caption of the row at `top` (twips in its frame). A pixel of margin all round keeps the
// text where it would be without one, and gives a letter that reaches left of its place (the J
// of "Jump") room to show whole.
QLabel* makeCaption(QWidget* frame, const QString& name, int top) {
    // The label starts 15 twips left of the caption column, is 30 wider, sits 30 below the row top
    // and is 285 tall.
    QLabel* caption =
        makeLabel(frame, name, {}, kCaptionLeft - 15, top + 30, kCaptionWidth + 30, 285);
    caption->setMargin(1);
    return caption;
}

// Whether a drag carries a tone file as its first item, as the synthesizer window takes it.
bool carriesToneFile(const QDropEvent* event) {
    // A drag without data or without URLs is refused; only the first URL is checked, and its
    // suffix in any case.
    if (!event->mimeData() || event->mimeData()->urls().isEmpty()) return false;
    const QUrl& first = event->mimeData()->urls().first();
    return first.isLocalFile() && first.toLocalFile().endsWith(".kst", Qt::CaseInsensitive);
}

}  // namespace

// The order matters: buildLocks installs filters on the widgets buildControls records, and
// showTexts fills the labels and list items they create.
ExtensionPanel::ExtensionPanel(QWidget* synthesizer) : QWidget(synthesizer, Qt::Tool) {
    setObjectName("ExtensionPanel");
    setFont(designFont("MS UI Gothic", 9));
    setFixedSize(pixels(kPanelWidth), pixels(kPanelHeight));
    buildControls();
    finishControls(this);
    buildLocks();
    showTexts();
    setAcceptDrops(true);
}

// findChildren reaches every descendant, so the boxes and bars inside the frames are disconnected
// too.
ExtensionPanel::~ExtensionPanel() {
    // The controls outlive this part of the panel: a text box that loses its focus as they go
    // must not reach it.
    for (QObject* control : findChildren<QObject*>()) control->disconnect(this);
}

void ExtensionPanel::buildControls() {
    for (std::size_t frame = 0; frame < kFrames.size(); ++frame) {
        const FrameInfo& info = kFrames[frame];
        m_frames[frame] = named(new QGroupBox(this), info.name);
        // Each frame is as tall as its rows need and sits at frameTop in the panel.
        placeInTwips(m_frames[frame], kFrameLeft, frameTop(static_cast<int>(frame)), kFrameWidth,
                     kFirstRowTop + info.rows * kRowHeight + kFrameBottom);
    }
    m_shapeCaption = makeCaption(m_frames[0], "ShapeCaption", kFirstRowTop);
    m_shapeList = named(new QComboBox(m_frames[0]), "ShapeList");
    // The list sits 15 twips above its row's top, as it is 300 twips tall against the boxes' 270.
    placeInTwips(m_shapeList, kBoxLeft, kFirstRowTop - 15, kListWidth, kListHeight);
    // The items start empty; showTexts names them, so a language change can rename them in place.
    for (std::size_t shape = 0; shape < kShapeNames.size(); ++shape) m_shapeList->addItem({});
    // Slot 0 is the Shape control, whose only widget is the list.
    m_controlWidgets[0] = {m_shapeList};
    connect(m_shapeList, &QComboBox::currentIndexChanged, this, [this] {
        // Changes made by setExtension are skipped by the flag.
        if (!m_settingControls) emit changedByUser(true);
    });

    for (std::size_t index = 0; index < kNumbers.size(); ++index) {
        const NumberInfo& info = kNumbers[index];
        const std::string name(extensionControlName(info.control));
        QGroupBox* frame = m_frames[static_cast<std::size_t>(info.frame)];
        const int top = kFirstRowTop + info.row * kRowHeight;
        NumberControl& number = m_numbers[index];
        number.caption = makeCaption(frame, fromText(name + "Caption"), top);
        const ToneExtension neutral;
        // The default ToneExtension gives the box text and bar value each control starts with.
        const int start = neutral.*info.field;
        number.box = makeTextBox(frame, fromText(name + "Box"), QString::number(start), kBoxLeft,
                                 top, kBoxWidth, kBoxHeight);
        number.box->setAlignment(Qt::AlignRight);
        number.bar = named(new QScrollBar(Qt::Horizontal, frame), fromText(name + "Bar"));
        number.bar->setRange(info.minimum, info.maximum);
        number.bar->setSingleStep(1);
        // A page step moves the bar by the row's large step, for example 500 Hz on the sweep bar.
        number.bar->setPageStep(info.largeStep);
        number.bar->setValue(start);
        // A dragged thumb reports its value only when it is released.
        number.bar->setTracking(false);
        placeInTwips(number.bar, kBarLeft, top + 8, kBarWidth, kBarHeight);
        // Both widgets of a number form one control, so its lock frame goes around the pair.
        m_controlWidgets[index + 1] = {number.box, number.bar};

        connect(number.box, &QLineEdit::editingFinished, this, [this, index] { commitBox(index); });
        // A text changed while the box has no focus (a drop of text) is committed at once.
        connect(number.box, &QLineEdit::textChanged, this, [this, index] {
            if (!m_settingControls && !m_numbers[index].box->hasFocus()) commitBox(index);
        });
        // With tracking off this fires for clicks, keys and the release of a dragged thumb.
        connect(number.bar, &QScrollBar::valueChanged, this, [this, index](int value) {
            if (m_settingControls) return;
            // The flag keeps the box's textChanged handler from committing the text written here.
            m_settingControls = true;
            m_numbers[index].box->setText(QString::number(value));
            m_settingControls = false;
            emit changedByUser(true);
        });
        // While the thumb is dragged no valueChanged arrives, so dragged lets listeners read the
        // live position, which extension() takes from the bar while it is down.
        connect(number.bar, &QScrollBar::sliderMoved, this, &ExtensionPanel::dragged);
        connect(number.bar, &QScrollBar::sliderReleased, this, &ExtensionPanel::dragged);
    }
}

// Turns the box's text into a value of its range, writes the normalized number back and moves the
// bar to it; text such as "007" becomes "7".
void ExtensionPanel::commitBox(std::size_t index) {
    if (m_settingControls) return;
    const NumberInfo& info = kNumbers[index];
    NumberControl& number = m_numbers[index];
    const int value = valueOf(number.box->text(), info.minimum, info.maximum);
    m_settingControls = true;
    // The text is rewritten only when it differs from the number, so a box already showing it is
    // left alone.
    if (number.box->text() != QString::number(value)) number.box->setText(QString::number(value));
    // The flag makes the bar's valueChanged handler return at once.
    number.bar->setValue(value);
    m_settingControls = false;
    emit changedByUser(false);
}

ToneExtension ExtensionPanel::extension() const {
    ToneExtension extension;
    extension.Shape =
        static_cast<WaveShape>(std::clamp(m_shapeList->currentIndex(), 0, kWaveShapeCount - 1));
    for (std::size_t index = 0; index < kNumbers.size(); ++index) {
        const NumberInfo& info = kNumbers[index];
        const NumberControl& number = m_numbers[index];
        // A dragged thumb counts at its current position; otherwise the box's text gives the
        // value, not the bar.
        extension.*info.field = number.bar->isSliderDown()
                                    ? number.bar->sliderPosition()
                                    : valueOf(number.box->text(), info.minimum, info.maximum);
    }
    return extension;
}

// Writes every value into the controls without emitting changedByUser, as the flag stays set
// throughout; out-of-range values are clamped first.
void ExtensionPanel::setExtension(const ToneExtension& extension) {
    m_settingControls = true;
    m_shapeList->setCurrentIndex(
        std::clamp(static_cast<int>(extension.Shape), 0, kWaveShapeCount - 1));
    for (std::size_t index = 0; index < kNumbers.size(); ++index) {
        const NumberInfo& info = kNumbers[index];
        const int value = std::clamp(extension.*info.field, info.minimum, info.maximum);
        m_numbers[index].bar->setValue(value);
        m_numbers[index].box->setText(QString::number(value));
    }
    m_settingControls = false;
}

// Makes one checkable action per control, indexed by its enum value, and filters every widget of
// that control so eventFilter can add the action to its menus.
void ExtensionPanel::buildLocks() {
    for (ExtensionControl control : kExtensionControls) {
        const auto index = static_cast<std::size_t>(control);
        auto* lock = named(new QAction("Lock", this),
                           fromText("Lock" + std::string(extensionControlName(control))));
        lock->setCheckable(true);
        // Both checking and unchecking redraw the frames and tell listeners.
        connect(lock, &QAction::toggled, this, [this] {
            refreshLockMarks();
            emit locksChanged();
        });
        m_lockActions[index] = lock;
        for (QWidget* widget : m_controlWidgets[index]) widget->installEventFilter(this);
    }
    // Made after all controls, so it starts above them; refreshLockMarks then hides it while
    // nothing is locked.
    m_lockMarks = new LockMarks(this);
    refreshLockMarks();
}

QAction* ExtensionPanel::lockAction(ExtensionControl control) const {
    return m_lockActions[static_cast<std::size_t>(control)];
}

const std::vector<QWidget*>& ExtensionPanel::controlWidgets(ExtensionControl control) const {
    return m_controlWidgets[static_cast<std::size_t>(control)];
}

// The list, then each number's box and bar, in the order of kExtensionControls.
std::vector<QWidget*> ExtensionPanel::inputControls() const {
    std::vector<QWidget*> controls;
    for (const std::vector<QWidget*>& widgets : m_controlWidgets) {
        controls.insert(controls.end(), widgets.begin(), widgets.end());
    }
    return controls;
}

void ExtensionPanel::refreshLockMarks() {
    std::vector<std::vector<QWidget*>> marked;
    for (ExtensionControl control : kExtensionControls) {
        // Each locked control adds its widgets as one group, so the marks draw one frame around
        // its box and bar.
        if (lockAction(control)->isChecked()) marked.push_back(controlWidgets(control));
    }
    m_lockMarks->mark(std::move(marked));
}

// Finds the control that owns the watched widget and lets takeLockMenuEvent handle the event with
// that control's lock; a widget of no control goes straight to the base class.
bool ExtensionPanel::eventFilter(QObject* watched, QEvent* event) {
    for (ExtensionControl control : kExtensionControls) {
        const std::vector<QWidget*>& widgets = controlWidgets(control);
        if (std::find(widgets.begin(), widgets.end(), watched) != widgets.end()) {
            return takeLockMenuEvent(static_cast<QWidget*>(watched), lockAction(control), event,
                                     this) ||
                   QWidget::eventFilter(watched, event);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ExtensionPanel::showBeside(const QWidget& anchor) {
    // Moves to the point placeBeside gives for the anchor, then shows and brings the panel to the
    // front.
    move(placeBeside(anchor, *this, Side::Left));
    show();
    raise();
}

// The English name of a control's undo step: Shape's is fixed, and each number's comes from its
// kNumbers row.
std::string_view ExtensionPanel::stepName(ExtensionControl control) {
    if (control == ExtensionControl::Shape) return "Shape";
    return kNumbers[static_cast<std::size_t>(control) - 1].stepName;
}

std::array<bool, kExtensionControlCount> ExtensionPanel::changedControls(const ToneExtension& a,
                                                                         const ToneExtension& b) {
    // One flag per control in enum order: slot 0 compares the shapes, slot i + 1 the field of
    // kNumbers entry i.
    std::array<bool, kExtensionControlCount> changed{};
    changed[0] = a.Shape != b.Shape;
    for (std::size_t index = 0; index < kNumbers.size(); ++index) {
        changed[index + 1] = a.*kNumbers[index].field != b.*kNumbers[index].field;
    }
    return changed;
}

// Sets every visible and spoken text from the current translation; called at construction and
// again on each language change.
void ExtensionPanel::showTexts() {
    setWindowTitle(fromText(translated("Tone extension")));
    for (std::size_t frame = 0; frame < kFrames.size(); ++frame) {
        m_frames[frame]->setTitle(fromText(translated(kFrames[frame].caption)));
        m_frames[frame]->setAccessibleName(m_frames[frame]->title());
    }
    m_shapeCaption->setText(fromText(translated("Shape")));
    for (std::size_t shape = 0; shape < kShapeNames.size(); ++shape) {
        m_shapeList->setItemText(static_cast<int>(shape), fromText(translated(kShapeNames[shape])));
    }
    const QString shapeTip = fromText(translated(
        "The base oscillator's wave; Harmonics raises it to the fifth power as it does the sine"));
    m_shapeList->setToolTip(shapeTip);
    m_shapeList->setAccessibleName(fromText(translated("Wave shape of the base oscillator")));
    m_shapeList->setAccessibleDescription(shapeTip);
    for (std::size_t index = 0; index < kNumbers.size(); ++index) {
        const NumberInfo& info = kNumbers[index];
        const NumberControl& number = m_numbers[index];
        number.caption->setText(fromText(translated(info.caption)));
        const QString tip = fromText(translated(info.tip));
        const QString name = fromText(translated(info.spokenName));
        // The bar tells its value and range itself; the box says its range in words.
        const QString range = fromText(translated("From %1 to %2.", info.minimum, info.maximum));
        setTextBoxToolTip(number.box, tip);
        number.box->setAccessibleName(name);
        number.box->setAccessibleDescription(tip + "\n" + range);
        number.bar->setToolTip(tip);
        number.bar->setAccessibleName(name);
        number.bar->setAccessibleDescription(tip);
    }
}

void ExtensionPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) showTexts();
    QWidget::changeEvent(event);
}

void ExtensionPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit shownOrHidden(true);
}

void ExtensionPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit shownOrHidden(false);
}

// Entering and moving apply the same test, so a refused drag is refused from the first moment.
void ExtensionPanel::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void ExtensionPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesToneFile(event)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ExtensionPanel::dropEvent(QDropEvent* event) {
    // Only the first URL is checked, but every URL of the drop is passed on.
    if (!carriesToneFile(event)) return event->ignore();
    event->acceptProposedAction();
    emit toneFilesDropped(event->mimeData()->urls());
}

// Adds one item per tone kind, in the order of kToneKinds, and names it "Generate" plus the kind's
// name with its first letter upper-cased.
GenerateMenu::GenerateMenu(QWidget* parent) : QMenu("Generate", parent) {
    setObjectName("Generate");
    menuAction()->setObjectName("Generate");
    for (ToneKind kind : kToneKinds) {
        std::string name(toneKindName(kind));
        // The cast to unsigned char keeps std::toupper defined for bytes above 127.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        QAction* item = named(addAction(QString()), fromText("Generate" + name));
        connect(item, &QAction::triggered, this, [this, kind] { emit kindChosen(kind); });
    }
    showTexts();
}

void GenerateMenu::showTexts() {
    const QList<QAction*> items = actions();
    // Item i is taken to be kind i, which holds as long as the constructor's items are the only
    // actions of the menu.
    for (std::size_t index = 0; index < kToneKinds.size(); ++index) {
        items[static_cast<int>(index)]->setText(
            fromText(translated(toneKindCaption(kToneKinds[index]))));
    }
}

void GenerateMenu::changeEvent(QEvent* event) {
    // A language change renames the items in place, keeping their actions and connections.
    if (event->type() == QEvent::LanguageChange) showTexts();
    QMenu::changeEvent(event);
}

}  // namespace ksynth
