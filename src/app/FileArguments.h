#pragma once

#include <QByteArray>
#include <QList>

class QWidget;

namespace ksynth {

class SequencerWindow;
class SynthesizerWindow;

// The files one start of the program names: on its own command line, or handed over by a
// second start to the copy that runs.
struct FileRequest {
    QByteArray
        workingDirectory;  // the starting process's working directory, as the system names it
    QList<QByteArray> arguments;  // file names as given, the program's name left out

    bool operator==(const FileRequest&) const = default;
};

// This start's request: the working directory and the arguments that Qt left (`argc` and `argv`
// as the application holds them after taking its own options).
FileRequest fileRequestOf(int argc, char** argv);

// The request of a second start, which hands its files over without making an application: as
// fileRequestOf, with the options that Qt takes for itself out of the arguments (on X11, the
// program's window system) left out here, each with its value: "-style fusion", "-reverse",
// "--platform xcb", "-style=fusion".
FileRequest secondStartRequestOf(int argc, char** argv);

// Acts on the first file `request` names (an empty name names none), taken from its working
// directory when relative, as on a drop: a tone file (".kst" in any case) loads into the
// synthesizer window; any other file opens the sequencer window against the synthesizer
// window's right edge and is dropped on its source box, where a sequence file loads the pattern
// and anything else becomes the pitch table's source with the drop's checks and messages.
// Without a file it does nothing.
void openFiles(SynthesizerWindow& synthesizer, SequencerWindow& sequencer,
               const FileRequest& request);

// Brings `window` to the front: shown, no longer minimised, raised and active.
void bringToFront(QWidget& window);

}  // namespace ksynth
