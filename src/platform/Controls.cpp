#include "Controls.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace ksynth {

int pixels(double twips) {
    return static_cast<int>(std::nearbyint(twips / 15.0));
}

QFont designFont(const QString& family, double points, bool bold) {
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK JP")});
    // The designed sizes are points at 96 dots per inch; DejaVu runs larger than the designed
    // family, so it is set one step smaller to keep captions inside their designed boxes.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96 / 72)) - 1));
    font.setBold(bold);
    return font;
}

void placeInTwips(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(pixels(left), pixels(top), pixels(width), pixels(height));
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                  int width, int height) {
    auto* label = named(new QLabel(caption, parent), name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeInTwips(label, left, top, width, height);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int left,
                        int top, int width, int height) {
    auto* button = named(new QPushButton(caption, parent), name);
    placeInTwips(button, left, top, width, height);
    return button;
}

LineControl::LineControl(QWidget* parent, const QString& name, int x1, int y1, int x2, int y2,
                         QColor color, int widthInPixels)
    : QWidget(parent),
      m_x1(x1),
      m_y1(y1),
      m_x2(x2),
      m_y2(y2),
      m_color(color),
      m_width(widthInPixels) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    updateGeometryFromEnds();
}

void LineControl::setEnds(int x1, int y1, int x2, int y2) {
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    updateGeometryFromEnds();
    update();
}

void LineControl::setColor(QColor color) {
    m_color = color;
    update();
}

void LineControl::setLineWidth(int pixelWidth) {
    m_width = pixelWidth;
    updateGeometryFromEnds();
    update();
}

void LineControl::updateGeometryFromEnds() {
    const int margin = m_width;
    const int left = std::min(pixels(m_x1), pixels(m_x2)) - margin;
    const int top = std::min(pixels(m_y1), pixels(m_y2)) - margin;
    const int right = std::max(pixels(m_x1), pixels(m_x2)) + margin;
    const int bottom = std::max(pixels(m_y1), pixels(m_y2)) + margin;
    setGeometry(left, top, right - left + 1, bottom - top + 1);
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(m_color, m_width);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const QPoint origin = pos();
    painter.drawLine(QPoint(pixels(m_x1), pixels(m_y1)) - origin,
                     QPoint(pixels(m_x2), pixels(m_y2)) - origin);
}

}  // namespace ksynth
