#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

// Helpers for laying out controls by their designed places, which are in twips
// (1440 to the inch, 15 to a pixel at 96 dots per inch).
namespace ksynth {

// `twips` in whole pixels, rounded to the nearest pixel (halves to even).
int pixels(double twips);

// Makes Qt's Fusion style the application's, whatever style the desktop or QT_STYLE_OVERRIDE
// asks for: the controls' designed places and sizes were made with its metrics, and the control
// helpers draw their own parts over it. Call once, after the application is made and before any
// window. Fusion is built into Qt: no style plugin is loaded and no file is read.
void useDesignedStyle();

// `designed`, a colour the windows were designed with, as drawn on `background`. The windows
// were designed on a light window colour, and there every designed colour stays as it is; on a
// dark one, a colour that stands out from the background less than 3:1 (the least contrast a
// line or large text needs to be seen) is mixed with as little white as reaches 3:1, so that
// blue stays a blue.
QColor legibleColor(QColor designed, QColor background);

// Colours the text of `label` in `designed`, made legible on the background behind the label
// (legibleColor), now and whenever the palette changes.
void setDesignedTextColor(QWidget* label, QColor designed);

// Places `control` at left, top with width and height, all in twips, inside its parent.
void placeInTwips(QWidget* control, int left, int top, int width, int height);

// The designed font `family` at `points`, with compact stand-ins where the family is missing:
// DejaVu Sans Condensed for Latin text (its widths and line height keep captions inside the
// designed boxes) and Noto Sans CJK JP for Japanese.
QFont designFont(const QString& family, double points, bool bold = false);

// The picture in the file at `path`, read in the format its extension names ("png", "bmp"),
// without asking the image plugins whether they recognise the file: asking loads every plugin,
// which takes a start-up longer than reading the picture. A null pixmap when the file is missing
// or not in that format.
QPixmap loadPicture(const QString& path);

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

// A one-line text box placed in twips, holding `text`, with `toolTip` as its own tip. It shows
// its text from the first character whenever the program sets the text and whenever the box
// loses focus. While the text is wider than the box, the tool tip shows the whole text: after
// the box's own tip, on a line of its own, or alone when the box has no tip.
QLineEdit* makeTextBox(QWidget* parent, const QString& name, const QString& text, int left, int top,
                       int width, int height, const QString& toolTip = {});

// A multi-line text box placed in twips, empty, with `toolTip` as its own tip. Tab and Shift+Tab
// move to the next and previous control instead of typing a tab. It shows its text from the
// start when it loses focus, and a text taller than the box whole in its tool tip, as
// makeTextBox does.
QPlainTextEdit* makeMultiLineTextBox(QWidget* parent, const QString& name, int left, int top,
                                     int width, int height, const QString& toolTip = {});

// Makes `toolTip` the own tip of `box`, a text box made by makeTextBox or makeMultiLineTextBox
// (as when the window's language changes); the whole text still follows it while the box
// cannot show all of it.
void setTextBoxToolTip(QWidget* box, const QString& toolTip);

// Gives `bar` arrows `arrowLength` pixels long and a thumb `thumbLength` pixels long, measured
// along the bar, unless its large step asks for a longer thumb. Call before finishControls.
void setScrollBarParts(QScrollBar* bar, int arrowLength, int thumbLength);

// Gives `control` the name a screen reader calls it by and the description it reads after the
// name, in the language of the moment: for a control whose caption does not say what it sets, or
// that has none. An empty description leaves the control's tool tip as its description, as Qt
// gives it. Call again when the window's language changes.
void setAccessibleTexts(QWidget* control, const std::string& name,
                        const std::string& description = {});

// Makes screen readers read `bar`'s value, and its range, negated: for a vertical bar whose top
// stands for its highest value while the bar's own value grows downwards, as a pitch bar's does.
// Call as the bar is made, before any text of its is set.
void readValueNegated(QScrollBar* bar);

// Makes screen readers take `window`, a plain widget shown as a window of its own, for a window,
// as they take a main window or a dialog; Qt reports a plain widget as a part of a window. Call
// as the window is made, before any of its controls.
void reportAsWindow(QWidget* window);

// Marks `control` (a label) as shown over the input controls it covers, as a busy sign shown in
// place of a hidden frame is. It still takes no clicks: they reach the controls beneath it.
void showOverInputControls(QWidget* control);

// Call once a window's controls are built. As in the window system the windows were designed
// for, every input control (button, text box, scroll bar, list, check or option button, frame)
// lies above the labels, lines and pictures that share its parent, so none of them takes a click
// that falls on an input control; controls marked by showOverInputControls lie above all. The
// order within each group stays as built. Check and option buttons get the designed room between
// indicator and caption, and a text box without a border shows its text flush with its edges,
// as a label does. A frame draws its caption on its top border.
//
// The keyboard works as in that window system: every scroll bar takes focus by Tab and by a
// click, shows it on its thumb, and answers Left/Up and Right/Down with a small step, Page Up
// and Page Down with a large step, Home and End with its minimum and maximum, as a click on
// its arrows or track does. Enter presses the focused button, as Space does; a button that its
// own action disables while it runs has the focus back afterwards, unless the user has moved
// it meanwhile, so Enter presses it again. Tab and Shift+Tab go through the controls in reading
// order: rows from the top (controls whose tops lie within a few pixels of each other share a
// row), each row from the left, places taken in the window; of a group of option buttons Tab
// reaches the chosen one. A control whose centre lies outside the window, or outside a frame
// that holds it, is no Tab stop until the window is made large enough to show it.
void finishControls(QWidget* window);

// The colour a line takes when it is given none of its own: the palette's window text colour,
// followed as the palette changes.
inline const QColor kDefaultLineColor{};

// A straight line between two points given in twips of its parent, drawn over the parent.
// It takes no input; screen readers know it as a separator. The window code moves its end points as
// the design asks.
//
// A horizontal or vertical line covers whole device pixels at any scale: its place and width
// are taken to the nearest device pixel from its twips, not from pixels already rounded, so the
// lines of a grid lie evenly spaced and equally thick at a scale of 1.5 too. At scale 1 it
// covers the pixels a Qt pen of its width covers at its rounded ends.
class LineControl final : public QWidget {
    Q_OBJECT
public:
    LineControl(QWidget* parent, const QString& name, int x1, int y1, int x2, int y2, QColor color,
                int widthInPixels = 1);

    void setEnds(int x1, int y1, int x2, int y2);  // twips
    void setX2(int x2) { setEnds(m_x1, m_y1, x2, m_y2); }
    // `color`, or kDefaultLineColor for the palette's window text colour.
    void setColor(QColor color);
    void setLineWidth(int pixels);

    int x1() const { return m_x1; }
    int y1() const { return m_y1; }
    int x2() const { return m_x2; }
    int y2() const { return m_y2; }
    // The colour as set: kDefaultLineColor (an invalid colour) for the default line colour.
    QColor color() const { return m_color; }
    // The colour the line is drawn in now: its own or the palette's window text colour, made
    // legible on the background behind the line (legibleColor).
    QColor drawnColor() const;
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
