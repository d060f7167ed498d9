#include "Splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace ksynth {

Splash::Splash(const QString& picturePath)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("startup");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(325, 205);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(palette);
    auto* picture = new QLabel(this);
    picture->setObjectName("picture");
    picture->setGeometry(0, 0, 320, 200);
    picture->setPixmap(QPixmap(picturePath));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

}  // namespace ksynth
