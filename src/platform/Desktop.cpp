#include "Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

namespace ksynth {
namespace {

bool g_programEnding = false;

// Shows `dialog` modally: the first file chosen, or nothing when the user cancels.
//
// Qt's own dialog, shown where the desktop lends none of its own, gives its Size, Type and Date
// columns widths measured on sample texts ("128.88 GB") without the cell's margins, so a size
// such as "120.56 KiB" or a date with a four-digit year shows cut. Here those columns take the
// width of what they show and the name the rest. The dialog keeps its columns in settings that
// every Qt program of the user shares, so they are put back as they were before it closes. A
// desktop's own dialog has no such list and is left alone.
std::optional<QString> chosenFile(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QHeaderView* header = view ? view->header() : nullptr;
    const QByteArray sharedColumns = header ? header->saveState() : QByteArray();
    if (header) {
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (header) header->restoreState(sharedColumns);
    if (!accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    return chosen.first();
}

// `piece` with a zero-width space between any two of its characters: a line may break anywhere
// in it, as the user still reads it whole.
QString breakableAnywhere(const QString& piece) {
    QString breakable;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece);
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        if (start > 0) breakable += QChar(0x200B);
        breakable += piece.mid(start, end - start);
        start = end;
    }
    return breakable;
}

// The message `text` made to fit a message box on a screen whose area for windows is
// `available`, in the font of `metrics`. A message box breaks its lines only where a line may
// break (at blanks, after a slash, between Japanese characters), so a long file name would run
// out of the box and the box off the screen. A piece between two places where a line may break
// that is wider than a line surely is may break anywhere; a line that could need more than half
// the screen's height loses its middle to an ellipsis.
QString fitToScreen(const QString& text, const QFontMetrics& metrics, const QRect& available) {
    // QMessageBox makes a message that it wraps half the screen wide, at most 500 pixels: a
    // piece half as wide always fits on one of its lines, and each of its lines holds one.
    const int lineRoom = std::min(available.width() / 2, 500) / 2;
    const int lines = std::max(1, available.height() / 2 / metrics.lineSpacing());
    QStringList fitted;
    for (const QString& line : text.split(QChar('\n'))) {
        const QString shown = metrics.horizontalAdvance(line) > lines * lineRoom
                                  ? metrics.elidedText(line, Qt::ElideMiddle, lines * lineRoom)
                                  : line;
        QString breakable;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, shown);
        qsizetype start = 0;
        for (qsizetype end = breaks.toNextBoundary(); end > 0; end = breaks.toNextBoundary()) {
            const QString piece = shown.mid(start, end - start);
            breakable +=
                metrics.horizontalAdvance(piece) > lineRoom ? breakableAnywhere(piece) : piece;
            start = end;
        }
        fitted.append(breakable);
    }
    return fitted.join(QChar('\n'));
}

}  // namespace

std::string localFilePath(const QUrl& url) {
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    return (host.isEmpty() ? std::string() : "//" + host.toStdString()) + path.toStdString();
}

QString applicationTitle() {
    return QStringLiteral("KSynthesizer");
}

bool DesktopShell::open(QWidget*, const QString& target) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
}

void DesktopDialogs::showMessage(QWidget* owner, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? applicationTitle() : title, {},
                    QMessageBox::Ok, owner);
    // A file name is shown as it is named, even one that looks like markup.
    box.setTextFormat(Qt::PlainText);
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    box.setText(fitToScreen(text, box.fontMetrics(), screen->availableGeometry()));
    box.exec();
}

bool DesktopDialogs::askYesNo(QWidget* owner, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? applicationTitle() : title, text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> DesktopDialogs::saveFileName(QWidget* owner, const QString& proposedName,
                                                    const QString& startFolder,
                                                    bool confirmOverwrite, const QString& filter) {
    const QString start = startFolder.isEmpty() ? QDir::currentPath() : startFolder;
    QFileDialog dialog(owner, QString(), QDir(start).filePath(proposedName), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    return chosenFile(dialog);
}

std::optional<QString> DesktopDialogs::openFileName(QWidget* owner, const QString& startFolder,
                                                    const QString& filter) {
    QFileDialog dialog(owner, QString(), startFolder.isEmpty() ? QDir::currentPath() : startFolder,
                       filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

void runPendingMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void endProgram() {
    g_programEnding = true;
    QCoreApplication::quit();
}

bool programEnding() {
    return g_programEnding;
}

}  // namespace ksynth
