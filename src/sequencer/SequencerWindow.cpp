#include "SequencerWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "platform/ProgramDirectory.h"
#include "sequencer/PitchTable.h"
#include "sequencer/Renderer.h"
#include "sequencer/SourceFormat.h"
#include "sequencer/StepTimer.h"
#include "synth/SynthesizerWindow.h"
#include "text/NumberText.h"

namespace ksynth {
namespace {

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
const QString kSequenceFileFilter =
    QStringLiteral("シーケンスファイル (*.SQF *.sqf);;すべてのファイル (*)");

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

}  // namespace

// A window owned by the synthesizer window, which stays out of the task bar: on X11 a dialog
// window is transient for its owner, and task bars leave such windows out. It keeps a sizable
// frame, a minimise button and a close box.
SequencerWindow::SequencerWindow(Services services, QWidget* synthesizer)
    : QWidget(synthesizer, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_services(std::move(services)),
      m_synthesizer(synthesizer) {
    if (!m_services.sleep)
        m_services.sleep = [](std::int64_t milliseconds) { clock::sleepFor(milliseconds); };
    setObjectName("Form1");
    setWindowTitle("K Sequencer");
    setFont(designFont("MS UI Gothic", 9));
    resize(pixels(kClientWidth), pixels(kClientHeight));
    buildControls();
    finishControls(this);
    onLoad();
}

void SequencerWindow::buildControls() {
    buildFileControls();
    buildStepControls();
    buildPatternButtons();
    m_stepTimer = named(new StepTimer(this), "Timer1");
    connect(m_stepTimer, &StepTimer::tick, this, &SequencerWindow::onStepTimerTick);
    buildHiddenMenus();
    resetToDesign();
}

// The source box, the output name and tempo boxes, and Play, Revers, Make and Save.
void SequencerWindow::buildFileControls() {
    m_sourceBox = makeMultiLineTextBox(this, "Text1", 120, 0, 1695, 615,
                                       "設定ファイルまたは、ＷＡＶファイルをドロップ");
    // Files dropped from the desktop go to dropFiles, not into the text. The other text boxes
    // take no drops at all.
    m_sourceBox->setAcceptDrops(true);
    m_sourceBox->viewport()->installEventFilter(this);
    makeLabel(this, "Label3", "Make as", 1935, 30, 720, 255);
    m_outputNameBox = makeTextBox(this, "Text3", "seq.wav", 2640, 0, 975, 270);
    m_outputNameBox->setAcceptDrops(false);
    makeLabel(this, "Label2", "Tempo", 2025, 375, 615, 255);
    m_tempoBox = makeTextBox(this, "Text2", "180", 2640, 360, 375, 270);
    m_tempoBox->setAcceptDrops(false);
    m_tempoBox->setAlignment(Qt::AlignRight);
    makeLabel(this, "Label1", "/min", 3000, 480, 375, 255);

    auto* playButton = makeButton(this, "Command3", "Play", 3720, 0, 735, 255);
    playButton->setToolTip("再生");
    connect(playButton, &QPushButton::clicked, this, &SequencerWindow::playForwards);
    auto* reverseButton = makeButton(this, "Command4", "Revers", 3720, 360, 735, 255);
    reverseButton->setToolTip("逆再生");
    connect(reverseButton, &QPushButton::clicked, this, &SequencerWindow::playBackwards);
    m_renderButton = makeButton(this, "Command1", "Make", 4560, 0, 855, 255);
    m_renderButton->setToolTip("ＷＡＶファイルを作成");
    connect(m_renderButton, &QPushButton::clicked, this, &SequencerWindow::renderPatternToFile);
    auto* saveButton = makeButton(this, "Command2", "Save", 4560, 360, 855, 255);
    saveButton->setToolTip("現在の設定をファイルに保存");
    connect(saveButton, &QPushButton::clicked, this, &SequencerWindow::saveSequenceFile);
}

// The semitone grid and, for each step, its length box, pitch bar, pitch label and switch.
void SequencerWindow::buildStepControls() {
    // The semitone grid lies behind the steps' controls.
    const QColor defaultColor = palette().color(QPalette::WindowText);
    for (int i = 0; i < 25; ++i) {
        m_gridLines[i] = new LineControl(this, QString("Line1(%1)").arg(i), 240, 0,
                                         i == 12 ? 5500 : 5350, 0, defaultColor);
    }
    m_defaultColorLine = new LineControl(this, "Line2", 5880, 120, 6000, 120, defaultColor);
    m_defaultColorLine->hide();
    auto* centreLineLabel = makeLabel(this, "Label4", "D", 5520, 2640, 255, 255);
    centreLineLabel->setAttribute(Qt::WA_TranslucentBackground);

    for (int i = 0; i < kStepCount; ++i) {
        auto* lengthBox =
            makeTextBox(this, QString("lenth(%1)").arg(i), "", 75 + 360 * i, 705, 300, 270);
        lengthBox->setAcceptDrops(false);
        lengthBox->setAlignment(Qt::AlignCenter);
        m_stepLengthBoxes[i] = lengthBox;

        auto* pitchBar = named(new QScrollBar(Qt::Vertical, this), QString("VScroll1(%1)").arg(i));
        placeInTwips(pitchBar, 120 + 360 * i, 960, 255, 3600);
        pitchBar->setRange(kLowestPitch, kHighestPitch);
        pitchBar->setSingleStep(1);
        pitchBar->setPageStep(1);
        // A dragged thumb reports its value only when it is released.
        pitchBar->setTracking(false);
        fitPitchBarToGrid(pitchBar);
        m_stepPitchBars[i] = pitchBar;
        connect(pitchBar, &QScrollBar::valueChanged, this,
                [this, i](int value) { m_pitchLabels[i]->setText(QString::number(-value)); });

        auto* pitchLabel =
            makeLabel(this, QString("dosuu(%1)").arg(i), "", 120 + 360 * i, 4620, 255, 255);
        pitchLabel->setAlignment(Qt::AlignCenter);
        m_pitchLabels[i] = pitchLabel;

        auto* stepSwitch = named(new StepCheckBox("Check1", this), QString("Check1(%1)").arg(i));
        placeInTwips(stepSwitch, 150 + 360 * i, 4845, 255, 255);
        m_stepSwitches[i] = stepSwitch;
    }
    for (LineControl* line : m_gridLines) line->lower();
}

// The buttons that draw random lengths and pitches and put back the initial ones.
void SequencerWindow::buildPatternButtons() {
    auto* randomLengthsButton = makeButton(this, "Command6", "Command6", 5760, 3360, 615, 255);
    connect(randomLengthsButton, &QPushButton::clicked, this, &SequencerWindow::randomizeLengths);
    auto* randomPitchesButton = makeButton(this, "Command5", "Command5", 5760, 3720, 615, 255);
    connect(randomPitchesButton, &QPushButton::clicked, this, &SequencerWindow::randomizePitches);
    auto* resetPitchesButton = makeButton(this, "Command7", "rstP", 5760, 4200, 615, 255);
    connect(resetPitchesButton, &QPushButton::clicked, this, &SequencerWindow::resetPitches);
    auto* resetLengthsButton = makeButton(this, "Command8", "rstL", 5760, 4560, 615, 255);
    connect(resetLengthsButton, &QPushButton::clicked, this, &SequencerWindow::resetLengths);
}

// The window's menus exist but are hidden; only Help has a command.
void SequencerWindow::buildHiddenMenus() {
    named(new QMenu("File", this), "fl");
    named(new QMenu("About", this), "ab");
    auto* helpMenu = named(new QMenu("Help", this), "hlp");
    auto* helpCommand = named(helpMenu->addAction("Help"), "hlpCommand");
    connect(helpCommand, &QAction::triggered, this, [this] {
        m_services.dialogs.showMessage(this, "８ビットモノラルのＷＡＶファイルに対応");
    });
}

// The controls' designed values: the initial pattern, tempo 180, "seq.wav", no source, and the
// grid in the default line colour, one pixel wide, for the load step to colour and place.
void SequencerWindow::resetToDesign() {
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
}

// The window's load step: takes the synthesizer window's height, shows each step's pitch, keeps
// the steps' pitches and lengths for the reset buttons, and colours and places the grid.
void SequencerWindow::onLoad() {
    if (m_synthesizer) {
        const int frameExtra = frameGeometry().height() - height();
        resize(width(), m_synthesizer->frameGeometry().height() - frameExtra);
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
    m_stepPitchBars[i]->setValue(value.pitch);
    m_stepLengthBoxes[i]->setText(QString::fromStdString(value.length));
    setEnabledValue(m_stepSwitches[i], value.enabled);
}

std::string SequencerWindow::pitchFolder() const {
    return underAppDir(m_services.appDir, paths::pitchFolder);
}

std::string SequencerWindow::tempoText() const {
    return m_tempoBox->text().toStdString();
}

void SequencerWindow::openSequencer(SynthesizerWindow& synthesizer) {
    const QRect outer = synthesizer.frameGeometry();
    if (isVisible()) {
        move(outer.x() + outer.width(), outer.y());
        return;
    }
    if (!m_loaded) onLoad();
    setWindowState(Qt::WindowNoState);
    move(outer.x() + outer.width(), outer.y());
    rebuildPitchTableFromTone();
    show();
}

void SequencerWindow::openWithFiles(SynthesizerWindow& synthesizer, const QList<QUrl>& urls) {
    const bool opening = !isVisible();
    if (opening) {
        if (!m_loaded) onLoad();
        setWindowState(Qt::WindowNoState);
    }
    const QRect outer = synthesizer.frameGeometry();
    move(outer.x() + outer.width(), outer.y());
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
    busyLabel->setStyleSheet("color: rgb(255, 0, 0); background: transparent;");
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
}

void SequencerWindow::onStepTimerTick() {
    if (m_services.programEnding()) {
        m_stepTimer->setEnabled(false);
        return;
    }
    while (true) {
        ++m_playPosition;
        if (m_playPosition >= kStepCount) {
            m_stepTimer->setEnabled(false);
            m_services.player.play(shippedFilePath(m_services.shippedDir, paths::silence));
            return;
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
    const std::uint64_t closings = m_closings;
    ++m_backwardPlaybacks;
    struct Running {
        int& count;
        ~Running() { --count; }
    } running{m_backwardPlaybacks};
    for (int i = kStepCount - 1; i >= 0; --i) {
        if (!switchedOn(step(i))) continue;
        playStep(i);
        for (int slice = 0; slice < 5; ++slice) {
            // Tempo and length are read afresh for every slice: edits made meanwhile count.
            Result<double> tempo = readTempo(tempoText());
            auto wait = tempo ? backwardSlice(m_stepLengthBoxes[i]->text().toStdString(), *tempo)
                              : std::nullopt;
            // Closing this window or the synthesizer window meanwhile ended this playback: no
            // further sound.
            if (!waitLettingMessagesRun(wait.value_or(0), closings)) return;
        }
    }
    m_services.player.play(shippedFilePath(m_services.shippedDir, paths::silence));
}

bool SequencerWindow::waitLettingMessagesRun(std::int64_t milliseconds, std::uint64_t closings) {
    // Long waits go in short pieces, so the windows repaint and every handler runs in time.
    do {
        const std::int64_t piece = std::clamp<std::int64_t>(milliseconds, 0, kLongestWaitPiece);
        if (piece > 0) m_services.sleep(piece);
        milliseconds -= piece;
        m_services.runPendingMessages();
        if (m_services.programEnding() || m_closings != closings) return false;
    } while (milliseconds > 0);
    return true;
}

void SequencerWindow::renderPatternToFile() {
    m_renderButton->setEnabled(false);
    auto refuse = [this](const std::string& message) {
        m_renderButton->setEnabled(true);
        m_services.dialogs.showMessage(this, QString::fromStdString(message));
    };
    const std::string name = m_outputNameBox->text().toStdString();
    if (Status allowed = checkOutputName(name); !allowed) return refuse(allowed.error().message);
    auto plan = planRender(pattern(), tempoText(), pitchFolder());
    if (!plan) return refuse(plan.error().message);
    const std::filesystem::path folder = underAppDir(m_services.appDir, paths::renderFolder);
    if (Status made = files::ensureFolder(folder); !made) return refuse(made.error().message);
    const std::filesystem::path output = folder / name;
    if (Status target = checkOutputTarget(output); !target) return refuse(target.error().message);
    std::error_code error;
    if (std::filesystem::exists(output, error) &&
        !m_services.dialogs.askYesNo(this, "同名ファイルがあります。上書きしますか。", "Save")) {
        m_renderButton->setEnabled(true);
        return;
    }
    if (Status written = renderToFile(*plan, output); !written) {
        return refuse(written.error().message);
    }
    m_renderButton->setEnabled(true);
    m_services.shell.open(this, QString::fromStdString(folder.string()));
    m_services.shell.open(this, QString::fromStdString(output.string()));
}

void SequencerWindow::randomizePitches() {
    for (int i = 0; i < kStepCount; ++i) {
        const double tempo = text::leadingNumber(tempoText());
        // The generator takes a single-precision argument; clamp so the conversion is defined.
        const float drawn = m_random.next(static_cast<float>(std::clamp(tempo, -3.4e38, 3.4e38)));
        m_stepPitchBars[i]->setValue(static_cast<int>(text::roundHalfEven(drawn * 24.0 - 12)));
    }
}

void SequencerWindow::randomizeLengths() {
    for (int i = 0; i < kStepCount; ++i) {
        const float drawn = m_random.next(3);
        const int power = static_cast<int>(std::floor(drawn * 3.0 + 1));  // lengths 2, 4 or 8
        m_stepLengthBoxes[i]->setText(QString::number(1 << power));
    }
}

void SequencerWindow::resetPitches() {
    for (int i = 0; i < kStepCount; ++i) m_stepPitchBars[i]->setValue(m_initialPitches[i]);
}

void SequencerWindow::resetLengths() {
    for (int i = 0; i < kStepCount; ++i) {
        m_stepLengthBoxes[i]->setText(QString::fromStdString(m_initialLengths[i]));
    }
}

void SequencerWindow::saveSequenceFile() {
    // The window asks about an existing file itself, so the dialog does not. The name is
    // taken as typed: no extension is added and its case is kept.
    std::optional<QString> chosen = m_services.dialogs.saveFileName(
        this, "KSQ.SQF", QString::fromStdString(m_services.appDir), false, kSequenceFileFilter);
    if (!chosen) return;
    m_lastSequenceFile.path = QFile::encodeName(*chosen).toStdString();
    std::error_code error;
    if (std::filesystem::exists(m_lastSequenceFile.path, error) &&
        !m_services.dialogs.askYesNo(this, "上書きしますか。？", applicationTitle())) {
        return;
    }
    if (Status saved = saveSequence(m_lastSequenceFile.path, pattern()); !saved) {
        m_services.dialogs.showMessage(this, QString::fromStdString(saved.error().message));
    }
}

void SequencerWindow::loadSequenceFile(const std::string& path) {
    m_lastSequenceFile.path = path;
    // A file that cannot be read changes no step.
    const Result<Pattern> loaded = loadSequence(path);
    if (!loaded) {
        m_services.dialogs.showMessage(this, QString::fromStdString(loaded.error().message));
        return;
    }
    for (int i = 0; i < kStepCount; ++i) setStep(i, (*loaded)[i]);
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
                                             ? message + "\n" + std::string(kSequenceNameHint)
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
    // Closing unloads the window: the next opening starts from the designed pattern. A playback
    // in either direction ends with it, and the step sounding now stops.
    event->accept();
    const bool playing = m_stepTimer->isTicking() || m_backwardPlaybacks > 0;
    ++m_closings;
    m_stepTimer->setEnabled(false);
    if (playing) m_services.player.play("");
    resetToDesign();
    m_loaded = false;
}

}  // namespace ksynth
