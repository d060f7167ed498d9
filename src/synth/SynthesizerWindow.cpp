#include "SynthesizerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <cmath>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "platform/ProgramDirectory.h"
#include "synth/MakeWav.h"
#include "text/NumberText.h"

namespace ksynth {
namespace {

constexpr int kClientWidth = 4215;   // twips
constexpr int kClientHeight = 4950;  // twips
const QColor kRed(255, 0, 0);
const QColor kMagenta(255, 0, 255);

struct Preset {
    const char* name;
    double text1, text2, text3;
    int vfoval, vcoval, attack, hold, release;
    const char* cvfp;  // nullptr: the preset leaves the phase as it is
};

const std::array<Preset, 7> kPresets = {{
    {"鐘（小）", 880, 1320, 15, 9, 2, 1, 10, 989, nullptr},
    {"ブザー", 880, 440, 600, 20, 50, 1, 500, 1, nullptr},
    {"ウニャウニャ", 880, 4, 440, 40, 70, 1000, 1000, 1000, nullptr},
    {"落下", 880, 0.35, 0, 100, 70, 100, 700, 200, "6/8"},
    {"鋸叩きの元", 440, 0.8, 0, 80, 70, 100, 700, 200, "3/8"},
    {"ノイズ", 12345, 321, 330, 100, 0, 100, 700, 200, "3/8"},
    {"鈴虫", 7500, 70, 10, 2, 80, 200, 700, 700, "3/8"},
}};

QString decimal(double value) {
    return QString::fromStdString(text::plainDecimal(value));
}

double numberIn(const QLineEdit* box) {
    return text::leadingNumber(box->text().toStdString());
}

QLineEdit* makeTextBox(QWidget* parent, const QString& name, const QString& text, int left, int top,
                       int width, int height) {
    auto* box = named(new QLineEdit(text, parent), name);
    placeInTwips(box, left, top, width, height);
    return box;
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

}  // namespace

const std::array<const char*, 7>& SynthesizerWindow::presetNames() {
    static const std::array<const char*, 7> names = [] {
        std::array<const char*, 7> list{};
        for (std::size_t k = 0; k < kPresets.size(); ++k) list[k] = kPresets[k].name;
        return list;
    }();
    return names;
}

SynthesizerWindow::SynthesizerWindow(Services services, QWidget* parent)
    : QMainWindow(parent), m_services(std::move(services)) {
    setObjectName("wmake");
    setWindowTitle("KSynthesizer");
    setFont(designFont("MS UI Gothic", 9));
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(pixels(kClientWidth), pixels(kClientHeight));
    setCentralWidget(client);
    buildControls(client);
    buildMenus();
    finishControls(this);
    loadStep();
    resize(pixels(kClientWidth), pixels(kClientHeight) + menuBar()->sizeHint().height());
}

void SynthesizerWindow::buildControls(QWidget* client) {
    makeLabel(client, "Label1", "fBase OSC", 105, 30, 495, 375);
    m_text1 = makeTextBox(client, "Text1", "880", 705, 90, 855, 270);
    m_text1->setToolTip("源発振周波数");
    m_cbp = named(new QCheckBox(client), "Cbp");
    placeInTwips(m_cbp, 1665, 90, 255, 255);
    m_cbp->setToolTip("高調波");

    m_label10 = makeLabel(client, "Label10", "0", 360, 375, 855, 165);
    m_label10->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_label10->setFont(designFont("MS UI Gothic", 8.25));
    auto* label11 = makeLabel(client, "Label11", "mS", 1260, 375, 495, 195);
    label11->setFont(designFont("MS UI Gothic", 8.25));

    m_frame2 = named(new QGroupBox("Sample", client), "Frame2");
    placeInTwips(m_frame2, 1980, 0, 2130, 585);
    m_combo1 = named(new QComboBox(m_frame2), "Combo1");
    placeInTwips(m_combo1, 180, 180, 1215, 300);
    m_combo1->setToolTip("サンプル設定");
    auto* command4 = makeButton(m_frame2, "Command4", "Load", 1380, 180, 675, 315);
    connect(command4, &QPushButton::clicked, this, [this] {
        const int k = m_combo1->currentIndex();
        if (k >= 0) ApplyPreset(k);
    });

    m_label5 = makeLabel(client, "Label5", "WAIT", 1830, 105, 2340, 435);
    m_label5->setAlignment(Qt::AlignCenter);
    m_label5->setWordWrap(false);
    m_label5->setFont(designFont("ＭＳ Ｐゴシック", 21.75, true));
    m_label5->setStyleSheet("color: rgb(255, 0, 0); background: transparent;");
    m_label5->hide();

    // Frequency modulation.
    auto* frame3 = named(new QGroupBox(" frequency modulation", client), "Frame3");
    placeInTwips(frame3, 60, 600, 4095, 735);
    makeLabel(frame3, "Label7(0)", "f LFO1", 60, 360, 555, 255);
    m_text2 = makeTextBox(frame3, "Text2", "6", 600, 300, 615, 270);
    m_text2->setToolTip("変調周波数（周波数変調）");
    makeLabel(frame3, "Label6(1)", "Depth", 2040, 120, 615, 255);
    m_vfoval = makeScrollBar(frame3, "Vfoval", 1260, 300, 1395, 255, 0, 100, 10, 3);
    m_dipsf = makeBorderedLabel(frame3, "dipsf", "3", 2700, 300, 375, 255);
    makeLabel(frame3, "Label2", "Phase", 3180, 120, 615, 255);
    m_cvfp = named(new QComboBox(frame3), "cvfp");
    placeInTwips(m_cvfp, 3120, 300, 855, 300);
    m_cvfp->setToolTip("位相");
    for (int k = 0; k < 8; ++k) m_cvfp->addItem(QString("%1/8").arg(k));
    m_cvfp->setCurrentIndex(-1);
    connect(m_vfoval, &QScrollBar::valueChanged, this,
            [this](int value) { m_dipsf->setText(QString::number(value)); });

    // Amplitude modulation.
    auto* frame4 = named(new QGroupBox("amplitude modulation", client), "Frame4");
    placeInTwips(frame4, 60, 1380, 4095, 735);
    makeLabel(frame4, "Label7(1)", "f LFO2", 60, 360, 855, 255);
    m_text3 = makeTextBox(frame4, "Text3", "50", 600, 300, 855, 270);
    m_text3->setToolTip("変調周波数（振幅変調）");
    m_vcoval = makeScrollBar(frame4, "Vcoval", 1560, 300, 1575, 255, 0, 100, 10, 20);
    makeLabel(frame4, "Label3", "AM", 2400, 360, 615, 255);
    makeLabel(frame4, "Label6(0)", "Depth", 2520, 120, 615, 255);
    m_dipsc = makeBorderedLabel(frame4, "dipsc", "20", 3180, 300, 375, 255);
    connect(m_vcoval, &QScrollBar::valueChanged, this,
            [this](int value) { m_dipsc->setText(QString::number(value)); });

    // Envelope.
    auto* frame1 = named(new QGroupBox(client), "Frame1");
    placeInTwips(frame1, 60, 2280, 4095, 1455);
    m_label8[2] = makeLabel(frame1, "Label8(2)", "delay", 2280, 180, 615, 195);
    m_label8[2]->setToolTip("立下り時間");
    m_stime = makeTextBox(frame1, "stime", "", 3360, 240, 615, 270);
    m_stime->setAlignment(Qt::AlignRight);
    m_stime->setReadOnly(true);
    const std::array<const char*, 3> pictureTips = {"立ち上がり時間", "保持時間", "立下り時間"};
    const std::array<int, 3> pictureLefts = {120, 1080, 2040};
    for (int k = 0; k < 3; ++k) {
        auto* picture = named(new QWidget(frame1), QString("Picture1(%1)").arg(k));
        placeInTwips(picture, pictureLefts[k], 360, 1000, 855);
        picture->setAutoFillBackground(true);
        QPalette palette = picture->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        picture->setPalette(palette);
        picture->setToolTip(pictureTips[k]);
        m_picture1[k] = picture;
    }
    m_line1 = new LineControl(m_picture1[0], "Line1", 0, 840, 960, 0, kRed);
    m_line3 = new LineControl(m_picture1[1], "Line3", 0, 5, 950, 5, QColor(0, 0, 192), 2);
    m_line2 = new LineControl(m_picture1[2], "Line2", 0, 0, 960, 840, kRed);
    m_hold = makeTextBox(frame1, "hold", "Hold", 1200, 480, 375, 180);
    m_hold->setReadOnly(true);
    m_hold->setFrame(false);
    m_hold->setToolTip("保持時間");
    m_hold->setFocusPolicy(Qt::NoFocus);
    {
        QPalette palette = m_hold->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        m_hold->setPalette(palette);
    }
    m_label8[0] = makeLabel(frame1, "Label8(0)", "Atack", 120, 1200, 615, 255);
    m_label8[0]->setToolTip("立ち上がり時間");

    struct TimeBar {
        int left, top, width, height, maximum, value;
        int labelLeft, labelTop;
    };
    const std::array<TimeBar, 3> bars = {{{120, 3720, 1455, 195, 1000, 50, 1470, 3765},
                                          {1095, 2190, 1455, 210, 4000, 200, 2430, 2115},
                                          {2280, 3720, 1335, 180, 2000, 600, 3585, 3765}}};
    for (int k = 0; k < 3; ++k) {
        const TimeBar& b = bars[k];
        m_vasd[k] = makeScrollBar(client, QString("vasd(%1)").arg(k), b.left, b.top, b.width,
                                  b.height, 1, b.maximum, 20, b.value);
        m_label9[k] = makeLabel(client, QString("Label9(%1)").arg(k), QString::number(b.value),
                                b.labelLeft, b.labelTop, 495, 255);
        m_label9[k]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        connect(m_vasd[k], &QScrollBar::valueChanged, this, [this] { RefreshEnvelope(); });
    }
    // The hold bar sits over the frame's top edge.
    m_vasd[1]->raise();

    struct RateOption {
        const char* caption;
        const char* tag;
        int left, top, width;
    };
    const std::array<RateOption, 4> rates = {{{"8KHz", "8000", 2220, 3975, 735},
                                              {"11KHz", "11025", 3225, 3960, 945},
                                              {"22.05KHz", "22050", 2220, 4200, 1095},
                                              {"44.1KHz", "44100", 3225, 4200, 915}}};
    for (int k = 0; k < 4; ++k) {
        auto* option =
            named(new QRadioButton(rates[k].caption, client), QString("Option1(%1)").arg(k));
        option->setProperty("Tag", QString(rates[k].tag));
        option->setToolTip("サンプリングレート");
        placeInTwips(option, rates[k].left, rates[k].top, rates[k].width, 255);
        m_option1[k] = option;
    }
    m_option1[2]->setChecked(true);

    makeLabel(client, "Label4", "Vol", 30, 4095, 495, 255);
    m_text5 = makeTextBox(client, "Text5", "70", 330, 4080, 405, 270);
    m_hscroll1 = makeScrollBar(client, "HScroll1", 750, 4125, 1380, 200, 1, 100, 10, 70);
    connect(m_hscroll1, &QScrollBar::valueChanged, this,
            [this](int value) { m_text5->setText(QString::number(value)); });
    connect(m_text5, &QLineEdit::textChanged, this, &SynthesizerWindow::onVolumeTextChanged);

    m_command1 = makeButton(client, "Command1", "Make", 60, 4545, 1290, 345);
    m_command1->setToolTip("音を作成");
    connect(m_command1, &QPushButton::clicked, this, &SynthesizerWindow::make);
    m_command3 = makeButton(client, "Command3", "Sequencer", 1440, 4545, 1290, 345);
    m_command3->setToolTip("簡易シーケンサーを表示");
    m_command3->setEnabled(false);
    connect(m_command3, &QPushButton::clicked, this, &SynthesizerWindow::openSequencer);
    m_command2 = makeButton(client, "Command2", "END", 2820, 4545, 1290, 345);
    connect(m_command2, &QPushButton::clicked, this, &QWidget::close);

    // The busy sign is shown in place of the hidden preset frame, over whatever it covers.
    showOverInputControls(m_label5);
}

void SynthesizerWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    auto* fl = named(bar->addMenu("File"), "fl");
    auto* saveItem = named(fl->addAction("Save"), "Save");
    connect(saveItem, &QAction::triggered, this, &SynthesizerWindow::save);
    auto* endItem = named(fl->addAction("End"), "Ed");
    connect(endItem, &QAction::triggered, this, &QWidget::close);
    auto* abt = named(bar->addMenu("About"), "abt");
    auto* aboutItem = named(abt->addAction("About"), "About");
    connect(aboutItem, &QAction::triggered, this, [this] {
        if (!m_about) return;
        m_about->show();
        m_about->raise();
        m_about->activateWindow();
    });
    auto* hlp = named(bar->addMenu("Help"), "hlp");
    auto* helpItem = named(hlp->addAction("Help"), "Help");
    connect(helpItem, &QAction::triggered, this, &SynthesizerWindow::showHelp);
}

void SynthesizerWindow::loadStep() {
    RefreshEnvelope();
    m_cvfp->setCurrentIndex(0);
    for (const Preset& preset : kPresets) m_combo1->addItem(QString::fromUtf8(preset.name));
    m_combo1->setCurrentIndex(-1);
}

void SynthesizerWindow::RefreshEnvelope() {
    for (int k = 0; k < 3; ++k) {
        QWidget* picture = m_picture1[k];
        picture->resize(pixels(pictureWidthInTwips(m_vasd[k]->value())), picture->height());
    }
    m_picture1[1]->move(m_picture1[0]->x() + m_picture1[0]->width(), m_picture1[1]->y());
    m_picture1[2]->move(m_picture1[1]->x() + m_picture1[1]->width(), m_picture1[2]->y());
    // Line ends stop one pixel (15 twips) short of their picture's right edge.
    m_line1->setX2(m_picture1[0]->width() * 15 - 15);
    m_line2->setX2(m_picture1[2]->width() * 15 - 15);
    m_line3->setX2(m_picture1[1]->width() * 15 - 15);
    const int total = m_vasd[0]->value() + m_vasd[1]->value() + m_vasd[2]->value();
    m_stime->setText(decimal(total / 1000.0));
    m_label8[0]->move(m_picture1[0]->x(), m_label8[0]->y());
    m_hold->move(m_picture1[1]->x(), m_hold->y());
    m_label8[2]->move(m_picture1[2]->x(), m_label8[2]->y());
    for (int k = 0; k < 3; ++k) m_label9[k]->setText(QString::number(m_vasd[k]->value()));
}

void SynthesizerWindow::ApplyPreset(int k) {
    if (k < 0 || k >= static_cast<int>(kPresets.size())) return;
    const Preset& preset = kPresets[static_cast<std::size_t>(k)];
    m_text1->setText(decimal(preset.text1));
    m_text2->setText(decimal(preset.text2));
    m_text3->setText(decimal(preset.text3));
    m_vfoval->setValue(preset.vfoval);
    m_vcoval->setValue(preset.vcoval);
    m_vasd[0]->setValue(preset.attack);
    m_vasd[1]->setValue(preset.hold);
    m_vasd[2]->setValue(preset.release);
    if (preset.cvfp) m_cvfp->setCurrentText(preset.cvfp);
}

void SynthesizerWindow::onVolumeTextChanged(const QString& text) {
    // A volume the scroll bar cannot show (the empty text while retyping, 0, 150) stays as
    // typed; Make refuses it when it lies outside what the engine can make.
    auto rounded = text::roundedInRange(text::leadingNumber(text.toStdString()),
                                        m_hscroll1->minimum(), m_hscroll1->maximum());
    if (rounded) m_hscroll1->setValue(static_cast<int>(*rounded));
}

ToneParameters SynthesizerWindow::readToneParameters() const {
    ToneParameters p;
    p.SampleRate = 44100;
    for (QRadioButton* option : m_option1) {
        if (!option->isChecked()) continue;
        auto rate = text::roundedInRange(
            text::leadingNumber(option->property("Tag").toString().toStdString()), INT32_MIN,
            INT32_MAX);
        p.SampleRate = rate ? static_cast<std::int32_t>(*rate) : 0;
    }
    p.BaseFreq = numberIn(m_text1);
    p.VfoFreq = numberIn(m_text2);
    p.VfoDepth = static_cast<std::int16_t>(m_vfoval->value());
    p.VfoPhase = text::leadingNumber(m_cvfp->currentText().toStdString());
    p.VcoFreq = numberIn(m_text3);
    p.VcoDepth = static_cast<std::int16_t>(m_vcoval->value());
    p.Attack = static_cast<std::int16_t>(m_vasd[0]->value());
    p.Hold = static_cast<std::int16_t>(m_vasd[1]->value());
    p.Release = static_cast<std::int16_t>(m_vasd[2]->value());
    p.Volume = numberIn(m_text5);
    p.Harmonics = m_cbp->isChecked();
    return p;
}

std::string SynthesizerWindow::toneFilePath() const {
    return underAppDir(m_services.appDir, paths::toneFile);
}

void SynthesizerWindow::make() {
    // The Sequencer button is enabled exactly when a make of this run has written the tone, so
    // a tone file left by an earlier run does not count.
    const bool madeBefore = m_command3->isEnabled();
    m_command1->setEnabled(false);
    m_command3->setEnabled(false);
    const std::uint64_t started = clock::tickCount();
    const ToneParameters parameters = readToneParameters();
    m_label5->show();
    m_frame2->hide();

    MakeContext context{m_services.player, m_services.header, toneFilePath(),
                        m_services.runPendingMessages, m_services.programEnding};
    Status made = makewav(parameters, context);
    // Closing the window during a message pass ended the program: nothing more is done.
    if (m_services.programEnding()) return;
    if (made) {
        m_label10->setText(QString::number(clock::tickCount() - started));
        m_command3->setEnabled(true);
        if (m_sequencer && m_sequencer->sequencerVisible()) m_sequencer->afterMake(*this);
        if (m_services.programEnding()) return;
    }

    m_label5->hide();
    m_frame2->show();
    m_label5->setText("W A I T");
    m_label5->setStyleSheet("color: rgb(255, 0, 255); background: transparent;");
    m_command1->setEnabled(true);
    m_command3->setEnabled(made || madeBefore);
    if (!made) m_services.dialogs.showMessage(this, QString::fromStdString(made.error().message));
}

void SynthesizerWindow::openSequencer() {
    m_command1->setEnabled(false);
    m_command3->setEnabled(false);
    if (m_sequencer) m_sequencer->openSequencer(*this);
    m_command1->setEnabled(true);
    m_command3->setEnabled(true);
}

void SynthesizerWindow::save() {
    // The dialog asks before the copy replaces an existing file.
    std::optional<QString> chosen = m_services.dialogs.saveFileName(this, "Kosc.wav", {}, true);
    if (!chosen) return;
    const std::filesystem::path toneFile = toneFilePath();
    const std::filesystem::path target = chosen->toStdString();
    if (!files::isFile(toneFile)) {
        m_services.dialogs.showMessage(
            this, "保存する音がありません。先に Make で音を作成してください。");
        return;
    }
    std::error_code error;
    if (std::filesystem::equivalent(toneFile, target, error)) return;  // the same file
    auto bytes = files::readWholeFile(toneFile);
    Status written = bytes ? files::writeFileAtomically(target, {*bytes}) : Status(bytes.error());
    if (!written) {
        m_services.dialogs.showMessage(this, QString::fromStdString(written.error().message));
    }
}

void SynthesizerWindow::showHelp() {
    m_services.shell.open(this,
                          QString::fromStdString(underAppDir(m_services.appDir, paths::helpPage)));
}

void SynthesizerWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    m_services.endProgram();
}

}  // namespace ksynth
