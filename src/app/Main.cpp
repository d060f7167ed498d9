// Start-up: one copy at a time, the header template, the splash, then the windows.

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLockFile>
#include <QStandardPaths>

#include "about/AboutWindow.h"
#include "app/Splash.h"
#include "cli/CommandLine.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/ProgramDirectory.h"
#include "platform/SdlSoundPlayer.h"
#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"
#include "wav/WavFile.h"

namespace {

QString lockFilePath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath("ksynth.lock");
}

QString shippedFile(const std::string& appDir, std::string_view relative) {
    return QString::fromStdString(ksynth::shippedFilePath(appDir, relative));
}

}  // namespace

int main(int argc, char** argv) {
    // A command runs without windows, a display or sound.
    if (argc > 1 && ksynth::cli::startsCommandLine(argv[1])) {
        return ksynth::cli::runCommandLine(argc, argv);
    }
    QApplication application(argc, argv);
    application.setApplicationName("ksynth");
    application.setApplicationVersion("1.1.0.1");
    QApplication::setFont(ksynth::designFont("MS UI Gothic", 9));

    // A second copy ends silently. A crashed copy's lock is stale (its process is gone) and
    // does not block; a lock is never stale merely because it is old.
    QLockFile instanceLock(lockFilePath());
    instanceLock.setStaleLockTime(0);
    if (!instanceLock.tryLock(0)) return 0;

    const std::string appDir = ksynth::runningAppDir();
    QApplication::setWindowIcon(QIcon(shippedFile(appDir, "/ksynth.png")));
    ksynth::DesktopDialogs dialogs;

    auto header =
        ksynth::loadHeaderTemplate(ksynth::shippedFilePath(appDir, ksynth::paths::headerTemplate));
    if (!header) {
        dialogs.showMessage(nullptr, QString::fromStdString(header.error().message), {});
        return 1;
    }

    ksynth::SdlSoundPlayer player;
    ksynth::DesktopShell shell;
    ksynth::SynthesizerWindow synthesizer(ksynth::SynthesizerWindow::Services{
        player, shell, dialogs, appDir, *header, ksynth::runPendingMessages, ksynth::endProgram,
        ksynth::programEnding});

    ksynth::Splash splash(shippedFile(appDir, "/splash.bmp"));
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents();

    ksynth::AboutWindow about(ksynth::AboutWindow::Services{player, dialogs, appDir}, &synthesizer);
    ksynth::SequencerWindow sequencer(
        ksynth::SequencerWindow::Services{
            player, shell, dialogs, appDir, ksynth::runPendingMessages, {}},
        &synthesizer);
    synthesizer.setAboutWindow(&about);
    synthesizer.setSequencerLink(&sequencer);

    synthesizer.show();
    splash.close();
    return application.exec();
}
