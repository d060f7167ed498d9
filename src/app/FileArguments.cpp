#include "FileArguments.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"

namespace ksynth {

FileRequest fileRequestOf(int argc, char** argv) {
    std::error_code error;
    FileRequest request{QByteArray::fromStdString(std::filesystem::current_path(error).native()),
                        {}};
    for (int i = 1; i < argc; ++i) request.arguments.append(QByteArray(argv[i]));
    return request;
}

void openFiles(SynthesizerWindow& synthesizer, SequencerWindow& sequencer,
               const FileRequest& request) {
    const auto first = std::find_if(request.arguments.begin(), request.arguments.end(),
                                    [](const QByteArray& argument) { return !argument.isEmpty(); });
    if (first == request.arguments.end()) return;
    const QString path = QDir(QFile::decodeName(request.workingDirectory))
                             .absoluteFilePath(QFile::decodeName(*first));
    const QList<QUrl> urls{QUrl::fromLocalFile(path)};
    if (!synthesizer.dropFiles(urls)) sequencer.openWithFiles(synthesizer, urls);
}

void bringToFront(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace ksynth
