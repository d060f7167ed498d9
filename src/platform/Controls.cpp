#include "Controls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

namespace ksynth {
namespace {

const char* const kOverInputControls = "ksynthOverInputControls";

bool isInputControl(const QWidget* control) {
    return qobject_cast<const QAbstractButton*>(control) ||
           qobject_cast<const QLineEdit*>(control) ||
           qobject_cast<const QAbstractScrollArea*>(control) ||
           qobject_cast<const QAbstractSlider*>(control) ||
           qobject_cast<const QComboBox*>(control) || qobject_cast<const QGroupBox*>(control) ||
           qobject_cast<const QAbstractSpinBox*>(control);
}

// The desktop's style with a caption 3 pixels beside its check or option indicator, the room
// the designed boxes allow for; Qt's own styles keep 6.
class DesignedIndicatorStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_CheckBoxLabelSpacing:
            case PM_RadioButtonLabelSpacing:
                return 3;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

QStyle* designedIndicatorStyle() {
    static QStyle* style = [] {
        auto* made = new DesignedIndicatorStyle;
        made->setParent(QCoreApplication::instance());  // ends with the application
        return made;
    }();
    return style;
}

// Lays the input controls among `parent`'s children above the rest, in their present order,
// then the controls shown over them; goes on inside every container. An input control's own
// parts are its own business, but a frame holds controls of the window.
void stackChildren(QWidget* parent) {
    QList<QWidget*> inputs;
    QList<QWidget*> overlays;
    QList<QWidget*> containers;
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow()) continue;
        const bool input = isInputControl(control);
        if (control->property(kOverInputControls).toBool()) {
            overlays.append(control);
        } else if (input) {
            inputs.append(control);
        }
        if (!input || qobject_cast<QGroupBox*>(control)) containers.append(control);
    }
    for (QWidget* control : inputs) control->raise();
    for (QWidget* control : overlays) control->raise();
    for (QWidget* container : containers) stackChildren(container);
}

}  // namespace

int pixels(double twips) {
    return static_cast<int>(std::nearbyint(twips / 15.0));
}

QFont designFont(const QString& family, double points, bool bold) {
    QFont font;
    font.setFamilies(
        {family, QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Noto Sans CJK JP")});
    // The designed sizes are points at 96 dots per inch; DejaVu runs taller than the designed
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

void showOverInputControls(QWidget* control) {
    control->setProperty(kOverInputControls, true);
    control->setAttribute(Qt::WA_TransparentForMouseEvents);
    control->raise();
}

void finishControls(QWidget* window) {
    stackChildren(window);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->window() != window) continue;
        const QWidget* parent = control->parentWidget();
        if (isInputControl(parent) && !qobject_cast<const QGroupBox*>(parent)) continue;  // a part
        if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
            control->setStyle(designedIndicatorStyle());
        } else if (auto* box = qobject_cast<QLineEdit*>(control); box && !box->hasFrame()) {
            // QLineEdit keeps two pixels of its own beside the text; a borderless box gives
            // them back.
            box->setTextMargins(-2, 0, -2, 0);
        }
    }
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
