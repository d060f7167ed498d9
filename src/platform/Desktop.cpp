#include "Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTreeView>
#include <QUrl>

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
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? applicationTitle() : title, text,
                    QMessageBox::Ok, owner);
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
