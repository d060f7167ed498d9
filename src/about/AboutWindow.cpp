#include "AboutWindow.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <filesystem>

#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "platform/ProgramDirectory.h"
#include "platform/Registry.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translated;

constexpr int kClientWidth = 5730;   // twips
constexpr int kClientHeight = 3555;  // twips
constexpr int kRetries = 3;          // further tries of a failed activation step
const QColor kBlack(0, 0, 0);
const std::string kStartUpSound = "The Microsoft Sound.wav";

constexpr int kVersionMajor = KSYNTH_VERSION_MAJOR;
constexpr int kVersionMinor = KSYNTH_VERSION_MINOR;
constexpr int kVersionRevision = KSYNTH_VERSION_REVISION;

// The program's name as its user knows it: the command that starts it, whichever executable
// the windows run in (the command starts them as its own process, and they may be started
// directly as ksynth-windows).
const QString kProgramName = QStringLiteral("ksynth");

// A transparent label in black, showing the window's grey through it.
QLabel* makeBlackLabel(QWidget* parent, const QString& name, const QString& caption, int left,
                       int top, int width, int height) {
    QLabel* label = makeLabel(parent, name, caption, left, top, width, height);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kBlack);
    label->setPalette(palette);
    return label;
}

}  // namespace

bool startProgram(const QString& program) {
    if (program.isEmpty()) return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    return process.startDetached();
}

bool readMachineKeyValue(std::uint32_t root, std::string_view keyName, std::string_view valueName,
                         std::string& text) {
    return registry::readKeyValue(root, keyName, valueName, text);
}

QString AboutWindow::unavailableMessage() {
    return QString::fromStdString(translated("System information is unavailable at this time"));
}

AboutWindow::AboutWindow(Services services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_services(std::move(services)) {
    setObjectName("frmAbout");
    setModal(false);
    setFixedSize(pixels(kClientWidth), pixels(kClientHeight));
    setFont(designFont("MS UI Gothic", 9));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(palette);
    buildControls();
    finishControls(this);
    onLoad();
}

void AboutWindow::buildControls() {
    m_clipView = named(new QLabel(this), "ActiveMovie1");
    placeInTwips(m_clipView, 240, 240, 2460, 1860);
    m_clip = new QMovie(this);
    // A clip that ends starts again from its first frame.
    connect(m_clip, &QMovie::finished, m_clip, &QMovie::start, Qt::QueuedConnection);

    m_titleLabel = makeBlackLabel(this, "lblTitle", {}, 3210, 240, 1920, 480);
    m_titleLabel->setFont(designFont("ＭＳ Ｐゴシック", 14.25, true));
    m_versionLabel = makeBlackLabel(this, "lblVersion", {}, 3210, 780, 1920, 225);
    m_descriptionLabel = makeBlackLabel(this, "lblDescription", {}, 3210, 1125, 1920, 1170);

    // An etched separator: a grey line with a white one just below it. The wide white line
    // reaches one pixel up into the grey one's row, so the grey one is drawn over it.
    auto* shadow = new LineControl(this, "Line1(1)", 90, 2445, 5654, 2445, QColor(128, 128, 128));
    new LineControl(this, "Line1(0)", 105, 2460, 5654, 2460, QColor(255, 255, 255), 2);
    shadow->raise();

    m_disclaimerLabel = makeBlackLabel(this, "lblDisclaimer", {}, 255, 2625, 3870, 825);

    m_okButton = makeButton(this, "cmdOK", "OK", 4260, 2625, 1310, 345);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::hide);
    m_systemInformationButton = makeButton(this, "cmdSysInfo", {}, 4260, 3075, 1310, 345);
    m_systemInformationButton->setAutoDefault(false);
    connect(m_systemInformationButton, &QPushButton::clicked, this,
            &AboutWindow::startSystemInformation);
}

// The window's load step: the title and version from the program's name and version, and the
// clip from the program directory.
void AboutWindow::onLoad() {
    m_services.sleepFor(200);
    showTexts();
    m_titleLabel->setText(kProgramName);
    // A missing or unreadable clip leaves the player empty; nothing is said about it.
    m_clip->setFileName(
        QString::fromStdString(shippedFilePath(m_services.shippedDir, paths::clip)));
    m_clipView->setMovie(m_clip);
}

void AboutWindow::showTexts() {
    // TRANSLATORS: the window's title; %1 is the program's name.
    setWindowTitle(QString::fromStdString(translated("About %1", kProgramName.toStdString())));
    m_versionLabel->setText(QString::fromStdString(
        translated("Version %1.%2.%3", kVersionMajor, kVersionMinor, kVersionRevision)));
    m_descriptionLabel->setText(QString::fromStdString(translated("Makes sounds")));
    m_disclaimerLabel->setText(QString::fromStdString(
        translated("This program is provided as is, without any warranty of how it works or of "
                   "its results. Use it at your own risk.")));
    // TRANSLATORS: & marks the access key (Alt+S), which the button's text shows underlined.
    m_systemInformationButton->setText(QString::fromStdString(translated("&System Info...")));
    // What screen readers read: the clip has no text of its own to name it by.
    setAccessibleTexts(m_clipView, translated("Animated logo"));
    setAccessibleTexts(m_systemInformationButton, {},
                       translated("Start the system information program"));
}

void AboutWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) showTexts();
    QDialog::changeEvent(event);
}

bool AboutWindow::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) activate();
    return handled;
}

void AboutWindow::hideEvent(QHideEvent* event) {
    // A hidden logo need not keep decoding frames; the next activation starts it again.
    if (m_clip->state() == QMovie::Running) m_clip->setPaused(true);
    QDialog::hideEvent(event);
}

void AboutWindow::reject() {
    // Esc and closing the window do what OK does: hide it, never unload it.
    m_okButton->click();
}

void AboutWindow::attempt(const std::function<bool()>& step) {
    QPointer<AboutWindow> self(this);
    for (int retry = 0; !step() && retry < kRetries; ++retry) {
        m_services.runPendingMessages();
        if (!self || m_services.programEnding()) return;
        m_services.sleepFor(100);
    }
}

bool AboutWindow::startClip() {
    if (!m_clip->isValid()) {
        // Tries the file again, in case it has appeared or been repaired meanwhile.
        m_clip->setFileName(m_clip->fileName());
        if (!m_clip->isValid()) return false;
    }
    m_clip->start();
    return m_clip->state() == QMovie::Running;
}

void AboutWindow::activate() {
    if (!isVisible()) return;
    // Forming the folder, looking for the sound and playing it cannot fail here: a folder that
    // cannot be searched counts as one without the sound, and the player reports nothing. Only
    // the clip's start can fail, so only it is tried again.
    const std::string folder = m_services.systemFolder() + "/media/";
    std::error_code error;
    const std::string name = std::filesystem::is_regular_file(folder + kStartUpSound, error)
                                 ? kStartUpSound
                                 : "tada.wav";
    // Messages that run here may activate the window again; that activation runs through on
    // its own and this one carries on with its own folder and name.
    QPointer<AboutWindow> self(this);
    m_services.sleepFor(200);
    m_services.runPendingMessages();
    // The window may be gone, or the program ending, once messages have run.
    if (!self || m_services.programEnding()) return;
    m_services.player.play(folder + name);
    attempt([this] { return startClip(); });
}

void AboutWindow::startSystemInformation() {
    std::string path;
    if (m_services.readKeyValue(registry::HKEY_LOCAL_MACHINE,
                                "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path)) {
        if (!m_services.startProgram(QString::fromStdString(path))) {
            m_services.dialogs.showMessage(this, unavailableMessage(), {});
        }
        return;
    }
    std::string folder;
    if (m_services.readKeyValue(registry::HKEY_LOCAL_MACHINE,
                                "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", folder) &&
        files::isFile(folder + "/MSINFO32.EXE")) {
        if (!m_services.startProgram(QString::fromStdString(folder + "/MSINFO32.EXE"))) {
            m_services.dialogs.showMessage(this, unavailableMessage(), {});
        }
        return;
    }
    m_services.dialogs.showMessage(this, unavailableMessage(), {});
}

}  // namespace ksynth
