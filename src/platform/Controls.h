#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;
class QPushButton;

// Helpers for laying out controls by their designed places, which are in twips
// (1440 to the inch, 15 to a pixel at 96 dots per inch).
namespace ksynth {

// `twips` in whole pixels, rounded to the nearest pixel (halves to even).
int pixels(double twips);

// Places `control` at left, top with width and height, all in twips, inside its parent.
void placeInTwips(QWidget* control, int left, int top, int width, int height);

// The designed font `family` at `points`, with compact stand-ins where the family is missing:
// DejaVu Sans Condensed for Latin text (its widths and line height keep captions inside the
// designed boxes) and Noto Sans CJK JP for Japanese.
QFont designFont(const QString& family, double points, bool bold = false);

// `control` with `name` as its object name, by which tests and the program find it.
template <class Control>
Control* named(Control* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

// A label placed in twips: word-wrapped, aligned top-left, transparent.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                  int width, int height);

// A push button placed in twips.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int left,
                        int top, int width, int height);

// Marks `control` (a label) as shown over the input controls it covers, as a busy sign shown in
// place of a hidden frame is. It still takes no clicks: they reach the controls beneath it.
void showOverInputControls(QWidget* control);

// Call once a window's controls are built. As in the window system the windows were designed
// for, every input control (button, text box, scroll bar, list, check or option button, frame)
// lies above the labels, lines and pictures that share its parent, so none of them takes a click
// that falls on an input control; controls marked by showOverInputControls lie above all. The
// order within each group stays as built. Check and option buttons get the designed room between
// indicator and caption, and a text box without a border shows its text flush with its edges,
// as a label does.
void finishControls(QWidget* window);

// A straight line between two points given in twips of its parent, drawn over the parent.
// It takes no input. The window code moves its end points as the design asks.
class LineControl final : public QWidget {
    Q_OBJECT
public:
    LineControl(QWidget* parent, const QString& name, int x1, int y1, int x2, int y2, QColor color,
                int widthInPixels = 1);

    void setEnds(int x1, int y1, int x2, int y2);  // twips
    void setX2(int x2) { setEnds(m_x1, m_y1, x2, m_y2); }
    void setColor(QColor color);
    void setLineWidth(int pixels);

    int x1() const { return m_x1; }
    int y1() const { return m_y1; }
    int x2() const { return m_x2; }
    int y2() const { return m_y2; }
    QColor color() const { return m_color; }
    int lineWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateGeometryFromEnds();

    int m_x1, m_y1, m_x2, m_y2;  // twips, in the parent's coordinates
    QColor m_color;
    int m_width;  // pixels
};

}  // namespace ksynth
