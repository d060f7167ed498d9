/*
 * Turns a start's command line into a FileRequest of working directory and arguments; for a second
 * start, which makes no application, Qt's own options and their values are removed first.
 * openFiles makes the first non-empty argument absolute, percent-encodes its bytes into a file URL
 * and offers it to the synthesizer's drop, and only on refusal to the sequencer.
 */
#include "FileArguments.h"

#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/QtOptions.h"
#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"

namespace ksynth {

FileRequest fileRequestOf(int argc, char** argv) {
    std::error_code error;
    // On failure the error overload yields an empty path, so the request carries an empty
    // directory instead of throwing.
    FileRequest request{QByteArray::fromStdString(std::filesystem::current_path(error).native()),
                        {}};
    for (int i = 1; i < argc; ++i) request.arguments.append(QByteArray(argv[i]));
    return request;
}

FileRequest secondStartRequestOf(int argc, char** argv) {
    // Keeps argv[0] when present; the min covers an argc of 0.
    std::vector<char*> kept(argv, argv + std::min(argc, 1));
    for (int i = 1; i < argc; ++i) {
        const QtOptionKind option = qtOptionKind(argv[i]);
        if (option == QtOptionKind::Alone) continue;
        if (option == QtOptionKind::ValueFollows) {
            // Skips the value as well: "-style fusion" drops both words.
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
        // Joins with one slash: "/home/u" or "/home/u/" with "a.kst" both give "/home/u/a.kst".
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
