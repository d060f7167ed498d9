#pragma once

#include <QString>
#include <optional>
#include <string>

class QUrl;
class QWidget;

// What the windows ask of the desktop: opening documents and folders, message boxes, the
// save dialog and a pass of the message loop. Windows reach the first three through
// interfaces, so tests can record what was asked and answer for the user.
namespace ksynth {

// Opens a document or folder with the desktop's default application, as a double-click in
// the file manager would.
class Shell {
public:
    virtual ~Shell() = default;
    // True when the desktop took the request; false when it has no program to carry it out (no
    // opener is installed, or it cannot be started). What the opened program does afterwards,
    // its own failure included, is not seen here. The caller decides whether to tell the user.
    virtual bool open(QWidget* owner, const QString& target) = 0;
};

// Message boxes and the save and open dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A plain message with an OK button; `title` empty means the application's title.
    virtual void showMessage(QWidget* owner, const QString& text, const QString& title = {}) = 0;
    // A Yes/No question without an icon; true for Yes.
    virtual bool askYesNo(QWidget* owner, const QString& text, const QString& title = {}) = 0;
    // A modal save dialog proposing `proposedName` in `startFolder` (empty: the working
    // directory) that lists the files `filter` names (as for openFileName); with
    // `confirmOverwrite` it asks before an existing file is chosen. Gives the chosen full path
    // as typed, with no extension added and its case kept, or nothing when the user cancels.
    virtual std::optional<QString> saveFileName(QWidget* owner, const QString& proposedName,
                                                const QString& startFolder, bool confirmOverwrite,
                                                const QString& filter) = 0;
    // A modal open dialog in `startFolder` (empty: the working directory) that lists the files
    // `filter` names (Qt's "Name (*.ext);;..." form, the first one shown at first; empty: every
    // file). Gives the chosen full path of an existing file, or nothing when the user cancels.
    virtual std::optional<QString> openFileName(QWidget* owner, const QString& startFolder,
                                                const QString& filter) = 0;
};

// The desktop's own implementations.
class DesktopShell final : public Shell {
public:
    bool open(QWidget* owner, const QString& target) override;
};

class DesktopDialogs final : public Dialogs {
public:
    void showMessage(QWidget* owner, const QString& text, const QString& title) override;
    bool askYesNo(QWidget* owner, const QString& text, const QString& title) override;
    std::optional<QString> saveFileName(QWidget* owner, const QString& proposedName,
                                        const QString& startFolder, bool confirmOverwrite,
                                        const QString& filter) override;
    std::optional<QString> openFileName(QWidget* owner, const QString& startFolder,
                                        const QString& filter) override;
};

// The name of the local file `url` points to, as the file system holds it. A URL carries the
// name's bytes percent-encoded; QUrl::toLocalFile would turn bytes that are not UTF-8 into
// replacement marks, and the file would not be found under the name it gives.
std::string localFilePath(const QUrl& url);

// The application's title, the caption of message boxes that name none.
QString applicationTitle();

// Lets the window messages that are pending run once, then returns.
void runPendingMessages();

// Ends the program: the message loop stops as soon as the handler running now returns, and from
// now on programEnding() is true, so a handler that lets messages run stops after its pass
// instead of carrying on.
void endProgram();

// Whether endProgram has run.
bool programEnding();

}  // namespace ksynth
