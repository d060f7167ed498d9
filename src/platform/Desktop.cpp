#include "Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace ksynth {
namespace {

bool g_programEnding = false;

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

void DesktopShell::open(QWidget*, const QString& target) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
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
                                                    bool confirmOverwrite) {
    QString start = startFolder.isEmpty() ? QDir::currentPath() : startFolder;
    QString chosen = QFileDialog::getSaveFileName(
        owner, QString(), QDir(start).filePath(proposedName), QString(), nullptr,
        confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::optional<QString> DesktopDialogs::openFileName(QWidget* owner, const QString& startFolder,
                                                    const QString& filter) {
    QString chosen = QFileDialog::getOpenFileName(
        owner, QString(), startFolder.isEmpty() ? QDir::currentPath() : startFolder, filter);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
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
