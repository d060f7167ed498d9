#include "FileArguments.h"

#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"

namespace ksynth {
namespace {

// The options the application takes out of its arguments, as Qt 6 does with the X11 platform:
// those of the application, of the window system's plugin and of the widgets. Qt reads
// "--name" as "-name".
constexpr std::string_view kQtOptionsWithAValue[] = {"-display",       "-geometry",
                                                     "-icon",          "-name",
                                                     "-platform",      "-platformpluginpath",
                                                     "-platformtheme", "-plugin",
                                                     "-qmljsdebugger", "-qwindowgeometry",
                                                     "-qwindowicon",   "-qwindowtitle",
                                                     "-session",       "-style",
                                                     "-stylesheet",    "-title",
                                                     "-visual"};
constexpr std::string_view kQtOptionsAlone[] = {"-dograb",  "-nograb",      "-qdebug",
                                                "-reverse", "-testability", "-widgetcount"};
constexpr std::string_view kQtOptionsWithTheirValueJoined[] = {
    "-qmljsdebugger=", "-style=", "-stylesheet="};

bool isAmong(std::string_view argument, std::span<const std::string_view> options) {
    return std::find(options.begin(), options.end(), argument) != options.end();
}

}  // namespace

FileRequest fileRequestOf(int argc, char** argv) {
    std::error_code error;
    FileRequest request{QByteArray::fromStdString(std::filesystem::current_path(error).native()),
                        {}};
    for (int i = 1; i < argc; ++i) request.arguments.append(QByteArray(argv[i]));
    return request;
}

FileRequest secondStartRequestOf(int argc, char** argv) {
    std::vector<char*> kept(argv, argv + std::min(argc, 1));
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("--")) argument.remove_prefix(1);
        const bool joined = std::any_of(
            std::begin(kQtOptionsWithTheirValueJoined), std::end(kQtOptionsWithTheirValueJoined),
            [&](std::string_view option) { return argument.starts_with(option); });
        if (joined || isAmong(argument, kQtOptionsAlone)) continue;
        if (isAmong(argument, kQtOptionsWithAValue)) {
            ++i;
            continue;
        }
        kept.push_back(argv[i]);
    }
    return fileRequestOf(int(kept.size()), kept.data());
}

void openFiles(SynthesizerWindow& synthesizer, SequencerWindow& sequencer,
               const FileRequest& request) {
    const auto first = std::find_if(request.arguments.begin(), request.arguments.end(),
                                    [](const QByteArray& argument) { return !argument.isEmpty(); });
    if (first == request.arguments.end()) return;
    // By bytes throughout: a name that is not UTF-8 still names its file.
    QByteArray path = *first;
    if (!path.startsWith('/')) {
        const QByteArray& folder = request.workingDirectory;
        path.prepend(folder.endsWith('/') ? folder : folder + '/');
    }
    // As a drop carries it: the name's bytes percent-encoded in a file URL.
    const QList<QUrl> urls{QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))};
    if (!synthesizer.dropFiles(urls)) sequencer.openWithFiles(synthesizer, urls);
}

void bringToFront(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace ksynth
