// Start-up of the windows: one copy at a time, the program's folders, the header template, the
// splash, then the windows and the files named on the command line.

#include <QApplication>
#include <QIcon>
#include <QLockFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "about/AboutWindow.h"
#include "app/FileArguments.h"
#include "app/HandOver.h"
#include "app/SoundViewLink.h"
#include "app/Splash.h"
#include "app/WarmUp.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/Language.h"
#include "platform/LanguageSwitch.h"
#include "platform/ProgramDirectory.h"
#include "platform/ProgramSettings.h"
#include "platform/SdlSoundPlayer.h"
#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"
#include "text/Translation.h"
#include "wav/WavFile.h"

namespace {

// How long a second start tries to hand its files to the running copy.
constexpr std::chrono::milliseconds kHandOverTime{3000};

QString shippedFile(const ksynth::ProgramFolders& folders, std::string_view relative) {
    return QString::fromStdString(ksynth::shippedFilePath(folders.shippedDir, relative));
}

// The icon of every window made from now on, the message boxes' included.
void setProgramIcon(const ksynth::ProgramFolders& folders) {
    QApplication::setWindowIcon(
        QIcon(ksynth::loadPicture(shippedFile(folders, ksynth::paths::windowIcon))));
}

// Qt's messages while the application is being made. Qt ends a program that reaches no window
// system with a fatal message after lines of its own, and a core dump; this start says so in one
// line instead. Everything else Qt says meanwhile is passed on once the application is made.
struct HeldMessages {
    struct Message {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    QtMessageHandler passOn = nullptr;  // the handler before
    std::vector<Message> held;
    QLockFile* instanceLock = nullptr;  // given up before the program ends
};
HeldMessages g_heldMessages;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_heldMessages.held.push_back({type, context.category, text});
        return;
    }
    // Qt aborts once this returns: the program ends here instead, without the lock.
    g_heldMessages.instanceLock->unlock();
    const bool displayNamed =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const std::string reason = displayNamed
                                   ? ksynth::text::translated(
                                         "Cannot open a window, as the display cannot be "
                                         "reached.")
                                   : ksynth::text::translated(
                                         "There is no display to open a window on (neither "
                                         "DISPLAY nor WAYLAND_DISPLAY is set).");
    std::fputs(("ksynth: " + reason + "\n").c_str(), stderr);
    std::_Exit(1);
}

// Holds Qt's messages until passOnHeldMessages; a fatal one ends the program with status 1 after
// giving up `instanceLock`.
void holdMessages(QLockFile& instanceLock) {
    g_heldMessages.instanceLock = &instanceLock;
    g_heldMessages.passOn = qInstallMessageHandler(holdMessage);
}

// Passes on the messages held since holdMessages, and those that follow as they come.
void passOnHeldMessages() {
    qInstallMessageHandler(g_heldMessages.passOn);
    for (const auto& message : std::exchange(g_heldMessages.held, {})) {
        g_heldMessages.passOn(message.type,
                              QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                              message.text);
    }
}

// Makes the program directory when it is missing (the user's data folder, on an installed
// program's first start). False, after telling the user, when it cannot be made.
bool makeProgramDirectory(const ksynth::ProgramFolders& folders, ksynth::Dialogs& dialogs) {
    ksynth::Status made = ksynth::files::ensureFolder(folders.programDir);
    if (!made) {
        setProgramIcon(folders);
        dialogs.showMessage(nullptr, QString::fromStdString(made.error().message), {});
    }
    return bool(made);
}

}  // namespace

int main(int argc, char** argv) {
    // The language chosen in the Language menu, or else the environment's, from the first text
    // on: the message of a start that reaches no display included.
    ksynth::text::setLanguage(
        ksynth::windowsLanguage(ksynth::ProgramSettings(ksynth::ProgramSettings::defaultFile())));
    // A second copy hands its files to the running one, which brings its window to the front,
    // and ends; when none answers in time it ends all the same. It needs no window system, so it
    // makes no application: the single-instance lock comes first. A crashed copy's lock is stale
    // (its process is gone) and does not block; a lock is never stale merely because it is old.
    QLockFile instanceLock(ksynth::runtimeFilePath("ksynth.lock"));
    instanceLock.setStaleLockTime(0);
    if (!instanceLock.tryLock(0)) {
        ksynth::handOver(ksynth::runtimeFilePath("ksynth.socket"),
                         ksynth::secondStartRequestOf(argc, argv), kHandOverTime);
        return 0;
    }

    holdMessages(instanceLock);
    QApplication application(argc, argv);
    passOnHeldMessages();
    ksynth::useQtLanguage(ksynth::text::currentLanguage());
    application.setApplicationName("ksynth");
    application.setApplicationVersion("1.1.0.1");
    QGuiApplication::setDesktopFileName("io.github.ksynth.KSynthesizer");
    ksynth::useDesignedStyle();
    QApplication::setFont(ksynth::designFont("MS UI Gothic", 9));
    // The arguments that Qt left once it took its own options.
    const ksynth::FileRequest request = ksynth::fileRequestOf(argc, argv);

    // Listening as soon as the application exists keeps the moment short in which a second start
    // finds no one to answer (it tries again meanwhile).
    ksynth::HandOverServer handOverServer;
    handOverServer.listen(ksynth::runtimeFilePath("ksynth.socket"));

    const ksynth::ProgramFolders folders =
        ksynth::runningProgramFolders(ksynth::Executable::Windows);
    ksynth::DesktopDialogs dialogs;

    auto header = ksynth::loadHeaderTemplate(
        ksynth::shippedFilePath(folders.shippedDir, ksynth::paths::headerTemplate));
    if (!header) {
        setProgramIcon(folders);
        dialogs.showMessage(nullptr, QString::fromStdString(header.error().message), {});
        return 1;
    }
    if (!makeProgramDirectory(folders, dialogs)) return 1;

    ksynth::Splash splash(shippedFile(folders, ksynth::paths::splashPicture));
    // The About window's load step keeps the splash up for 200 ms. The hidden windows are built
    // within that time rather than after it: its wait counts from the moment the splash is shown.
    // Showing the first window may take a while of its own (its accessibility registration
    // connects to the session bus, which may have to be started first): that is part of the wait.
    ksynth::Sleep aboutWaits =
        ksynth::firstWaitCountedFrom(std::chrono::steady_clock::now(), ksynth::clock::sleepFor);
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents();

    const ksynth::StartUpWarmUp warmUp;
    // The splash shows no icon; the windows that do are made from here on.
    setProgramIcon(folders);
    ksynth::SdlSoundPlayer devicePlayer;
    // SDL loads and starts on a thread of its own meanwhile.
    devicePlayer.prepare();
    // The windows play through it, so that the sound view learns of each play.
    ksynth::view::WatchedSoundPlayer player(devicePlayer);
    ksynth::DesktopShell shell;
    ksynth::SynthesizerWindow synthesizer(ksynth::SynthesizerWindow::Services{
        .player = player,
        .shell = shell,
        .dialogs = dialogs,
        .appDir = folders.programDir,
        .header = *header,
        .shippedDir = folders.shippedDir,
        .settingsFile = ksynth::ProgramSettings::defaultFile()});
    ksynth::SequencerWindow sequencer(
        ksynth::SequencerWindow::Services{.player = player,
                                          .shell = shell,
                                          .dialogs = dialogs,
                                          .appDir = folders.programDir,
                                          .sleep = {},  // the window's own: blocks the thread
                                          .shippedDir = folders.shippedDir,
                                          .settingsFile = ksynth::ProgramSettings::defaultFile()},
        &synthesizer);
    // What showing the window would do first, done while the splash shows.
    synthesizer.ensurePolished();
    synthesizer.winId();
    ksynth::AboutWindow about(ksynth::AboutWindow::Services{.player = player,
                                                            .dialogs = dialogs,
                                                            .appDir = folders.programDir,
                                                            .sleepFor = std::move(aboutWaits),
                                                            .shippedDir = folders.shippedDir},
                              &synthesizer);
    synthesizer.setAboutWindow(&about);
    synthesizer.setSequencerLink(&sequencer);
    ksynth::view::SoundViewWindow soundView({.player = player, .dialogs = dialogs}, &synthesizer);
    ksynth::linkSoundView(synthesizer, sequencer, soundView, player);

    synthesizer.show();
    splash.close();
    handOverServer.setReceiver([&](const ksynth::FileRequest& handed) {
        ksynth::bringToFront(synthesizer);
        ksynth::openFiles(synthesizer, sequencer, handed);
    });
    QTimer::singleShot(0, &synthesizer,
                       [&] { ksynth::openFiles(synthesizer, sequencer, request); });
    return application.exec();
}
