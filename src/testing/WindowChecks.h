#pragma once

#include <QPalette>
#include <QPoint>
#include <QStringList>
#include <QStyle>
#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QScrollBar;
class QWidget;

namespace ksynth::testing {

// The centre of `part` (an arrow, the thumb, a page of the track) of `bar` as its style lays
// it out now, in the bar's coordinates.
QPoint scrollBarPart(const QScrollBar& bar, QStyle::SubControl part);

// Every caption in `window` whose drawn text reaches outside the box its control gives it:
// labels, push, option and check buttons, frame titles, and the text shown in text boxes and
// drop-down lists. Each entry names the control and the caption. A check or option button whose
// box leaves no room beside its indicator shows no caption and is not listed.
std::vector<std::string> clippedCaptions(const QWidget& window);

// Every scroll bar in the shown `window` that some control covers, so that a click there lands
// on the control instead, and every arrow that a click does not move by one small step the right
// way. The bar's middle line is looked at end to end; each arrow is clicked at its centre and at
// the bar's outermost pixel on its side, from the middle of the range.
std::vector<std::string> unclickableScrollBars(QWidget& window);

// The object names of the controls that Tab visits in the shown, active `window`, once round
// from the first Tab stop; with `backwards`, those that Shift+Tab visits from the last. Keys go
// to the control that has focus, as a keyboard's do.
std::vector<std::string> tabSequence(QWidget& window, bool backwards = false);

// Every scroll bar in the shown, active `window` that a click on its thumb does not give focus,
// that looks the same with focus as without, or that does not answer a key as its arrows and
// track answer a click: Left and Up, Right and Down a small step, Page Up and Page Down a large
// step, Home and End its minimum and maximum, each with one Change (valueChanged).
std::vector<std::string> scrollBarsThatIgnoreKeys(QWidget& window);

// Every frame in `window` whose caption does not sit on its top border, and every control in a
// frame that reaches outside the border (a label by the text it shows, others by their box).
std::vector<std::string> controlsOutsideTheirFrames(const QWidget& window);

// Every object of `window`'s accessibility tree (QAccessible::queryAccessibleInterface and its
// children, as a screen reader walks it) that a screen reader cannot name: each one that takes
// focus or holds a value (a scroll bar, text box, check or option button, list) and whose name
// is empty, blank or merely its object name, with or without its index ("Check1" of
// "Check1(3)"). Objects Qt reports invisible, and what lies within them, are left out. Each entry
// is "object name (role): name".
std::vector<std::string> controlsWithoutAccessibleNames(QWidget& window);

// Runs `open`, which shows a modal file dialog and returns once it is closed, and hands that
// dialog to `answer` as soon as it shows, as a user would find it; a dialog that `answer` leaves
// open is then cancelled. Whether a file dialog showed.
bool answerFileDialog(const std::function<void()>& open,
                      const std::function<void(QFileDialog&)>& answer);

// The names the shown file `dialog` lists in its folder now, in its order.
QStringList listedFileNames(const QFileDialog& dialog);

// Every cell of the shown file `dialog`'s list ("name: text") whose text needs more room than
// its column gives it, so that it shows cut. Empty when the dialog has no list of its own.
std::vector<std::string> cutFileDialogCells(const QFileDialog& dialog);

// A palette as a desktop's dark colour scheme gives it: the colours of KDE's Breeze Dark, which
// the windows program receives through Qt's KDE platform theme.
QPalette darkPalette();

// Every line and caption in the shown `window` that lies on a dark background (one that white
// stands out from more than black does) and stands out from it less than 3:1, the least a line
// or large text needs to be seen; each entry names the control. A line is looked at as drawn,
// wherever no other control covers it; a caption by its text colour. On a light background the
// windows keep the colours they were designed with, and those are not looked at.
std::vector<std::string> illegibleOnDarkBackgrounds(QWidget& window);

}  // namespace ksynth::testing
