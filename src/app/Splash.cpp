#include "Splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "platform/Controls.h"

namespace ksynth {
namespace {

constexpr int kFrameWidth = 2;  // pixels of frame around the picture

}  // namespace

// A splash-screen window is kept out of the task bar by the window manager; the frame is drawn
// here, since a window without a title bar gets no frame from it.
Splash::Splash(const QString& picturePath)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("startup");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(325, 205);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(palette);
    auto* picture = named(new QLabel(this), "picture");
    picture->setGeometry(kFrameWidth, kFrameWidth, 320, 200);
    picture->setPixmap(loadPicture(picturePath));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

void Splash::paintEvent(QPaintEvent*) {
    // A raised dialog frame: light above and to the left, dark below and to the right, the
    // outer ring darker than the inner one.
    QPainter painter(this);
    const QRect outer = rect();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    auto ring = [&painter](const QRect& r, QColor lit, QColor shaded) {
        painter.setPen(lit);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(shaded);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    ring(outer, QColor(192, 192, 192), QColor(0, 0, 0));
    ring(inner, QColor(255, 255, 255), QColor(128, 128, 128));
}

}  // namespace ksynth
