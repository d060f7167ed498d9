/*
 * Checks shown Qt windows the way a user meets them, and returns each problem it finds as a
 * readable string; the result is empty when nothing is found. Caption checks rebuild each
 * control's style option so that its QStyle says where the text goes, then draw the text unclipped
 * into an offscreen image to see whether ink lands outside. Colour checks compute WCAG contrast
 * between grabbed pixels or palette colours and the background of the nearest filling container.
 * The scroll bar and Tab checks drive the window with QTest clicks and keys and read back values,
 * focus and pictures, so they change the window's state. The file dialog helpers poll for a modal
 * dialog while the caller's open function blocks.
 */
#include "WindowChecks.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <array>
#include <cmath>
#include <functional>

#include "platform/Controls.h"

namespace ksynth::testing {
namespace {

// Whether `text`, drawn in `font` into `textRect` with `flags` and no clipping, puts ink
// outside `box`. Faint anti-aliasing fringes do not count.
bool inkOutside(const QFont& font, const QRect& textRect, int flags, const QString& text,
                const QRect& box) {
    // Ink that spills past textRect lands on this enlarged canvas: a box at (10,10) of 100x20 with
    // a text rect inside it gives a canvas from (-54,-54) of 228x148.
    constexpr int kMargin = 64;  // pixels of canvas around the box for overflowing ink
    const QRect canvas = box.united(textRect).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Shifting by the canvas corner lets the painter use the widget coordinates of textRect
        // unchanged.
        painter.translate(-canvas.topLeft());
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(textRect, flags | Qt::TextDontClip, text);
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Image pixels are turned back into widget coordinates before they are tested against
            // box.
            if (box.contains(QPoint(x, y) + canvas.topLeft())) continue;
            // An alpha above 96 of 255 counts as ink; lighter pixels are taken as anti-aliasing
            // fringes.
            if (qAlpha(image.pixel(x, y)) > 96) return true;
        }
    }
    return false;
}

// A point to click on a scroll bar, paired with the sign of the step a click there should make.
struct Arrow {
    QPoint place;   // in the bar's coordinates
    int direction;  // -1: the left or top arrow, 1: the right or bottom one
};

}  // namespace

QPoint scrollBarPart(const QScrollBar& bar, QStyle::SubControl part) {
    // The option mirrors the bar's current range, position and steps, so the style places each
    // part where the painted bar has it.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    option.subControls = QStyle::SC_All;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar).center();
}

namespace {

// The centre of each arrow of `bar` and the bar's outermost pixel beyond it.
std::array<Arrow, 4> arrowsOf(const QScrollBar& bar) {
    const auto arrow = [&](QStyle::SubControl part) { return scrollBarPart(bar, part); };
    const QRect whole = bar.rect();
    const bool across = bar.orientation() == Qt::Horizontal;
    const QPoint firstEnd =
        across ? QPoint(whole.left(), whole.center().y()) : QPoint(whole.center().x(), whole.top());
    const QPoint lastEnd = across ? QPoint(whole.right(), whole.center().y())
                                  : QPoint(whole.center().x(), whole.bottom());
    // The four points are each arrow's centre as the style gives it and the bar's end pixel on
    // that side, both on the bar's middle line.
    return {{{arrow(QStyle::SC_ScrollBarSubLine), -1},
             {firstEnd, -1},
             {arrow(QStyle::SC_ScrollBarAddLine), 1},
             {lastEnd, 1}}};
}

std::string describe(const QWidget& control, const QString& caption) {
    // Gives the object name, then the caption in quotes, for example okButton "OK".
    return QString("%1 \"%2\"").arg(control.objectName(), caption).toStdString();
}

// The label's text area, as QLabel lays it out for plain text.
void checkLabel(const QLabel& label, std::vector<std::string>& clipped) {
    // Rich text is laid out as a document rather than by drawText, so only plain text is checked.
    if (label.text().isEmpty() || Qt::mightBeRichText(label.text())) return;
    // The text is laid out inside the margin, but the box it must stay in is the whole
    // contentsRect.
    QRect area = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                               -label.margin());
    // visualAlignment turns leading and trailing alignment into left or right for the label's
    // layout direction.
    int flags =
        static_cast<int>(QStyle::visualAlignment(label.layoutDirection(), label.alignment()));
    if (label.wordWrap()) flags |= Qt::TextWordWrap;
    if (inkOutside(label.font(), area, flags, label.text(), label.contentsRect())) {
        clipped.push_back(describe(label, label.text()));
    }
}

void checkButton(const QAbstractButton& button, std::vector<std::string>& clipped) {
    if (button.text().isEmpty()) return;
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    // Push buttons centre their caption, while option and check buttons put it beside their
    // indicator; any other QAbstractButton kind is not checked.
    if (qobject_cast<const QRadioButton*>(&button)) {
        contents = QStyle::SE_RadioButtonContents;
        flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    } else if (qobject_cast<const QCheckBox*>(&button)) {
        contents = QStyle::SE_CheckBoxContents;
        flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    } else if (!qobject_cast<const QPushButton*>(&button)) {
        return;
    }
    // The style's contents rectangle serves both as the layout rect and as the box the ink must
    // stay in.
    const QRect area = button.style()->subElementRect(contents, &option, &button);
    if (area.width() <= 0) return;  // a box without room for a caption beside it
    if (inkOutside(button.font(), area, flags, button.text(), area)) {
        clipped.push_back(describe(button, button.text()));
    }
}

void checkFrame(const QGroupBox& frame, std::vector<std::string>& clipped) {
    if (frame.title().isEmpty()) return;
    QStyleOptionGroupBox option;
    option.initFrom(&frame);
    option.text = frame.title();
    // The style needs the frame and label sub-controls and the alignment to place the caption
    // where it draws it.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    option.textAlignment = frame.alignment();
    const QRect area = frame.style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                     QStyle::SC_GroupBoxLabel, &frame);
    // The caption may run past its own label rectangle, but not past the frame widget.
    if (inkOutside(frame.font(), area, Qt::AlignLeft | Qt::AlignVCenter, frame.title(),
                   frame.rect())) {
        clipped.push_back(describe(frame, frame.title()));
    }
}

void checkTextBox(const QLineEdit& box, std::vector<std::string>& clipped) {
    if (box.text().isEmpty()) return;
    QStyleOptionFrame option;
    option.initFrom(&box);
    // The frame width moves the contents rectangle the style returns, so it follows hasFrame.
    option.lineWidth =
        box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    QRect area = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
    const QMargins margins = box.textMargins();
    // QLineEdit keeps 2 pixels beside its text and 1 above and below.
    area = area.marginsRemoved(margins).adjusted(2, 1, -2, -1);
    // Only the horizontal part of the box's alignment is kept; the text is always centred
    // vertically.
    const int flags = static_cast<int>(QStyle::visualAlignment(
                          box.layoutDirection(), box.alignment() & Qt::AlignHorizontal_Mask)) |
                      Qt::AlignVCenter;
    if (inkOutside(box.font(), area, flags, box.text(), area)) {
        clipped.push_back(describe(box, box.text()));
    }
}

void checkList(const QComboBox& list, std::vector<std::string>& clipped) {
    if (list.currentText().isEmpty()) return;
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.currentText = list.currentText();
    option.editable = list.isEditable();
    // The edit field is where a combo box shows its current text, whether it is editable or not.
    const QRect area = list.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, &list);
    if (inkOutside(list.font(), area, Qt::AlignLeft | Qt::AlignVCenter, list.currentText(), area)) {
        clipped.push_back(describe(list, list.currentText()));
    }
}

// WCAG's relative luminance of `colour`: 0 for black, 1 for white.
double luminance(const QColor& colour) {
    auto linear = [](double channel) {
        // Each 0 to 1 channel is linearised from sRGB before weighting, so white gives 1 and black
        // 0.
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& first, const QColor& second) {
    const double one = luminance(first) + 0.05;
    const double other = luminance(second) + 0.05;
    // The ratio is at least 1 in either order: white against black gives 1.05 / 0.05 = 21.
    return std::max(one, other) / std::min(one, other);
}

bool isDark(const QColor& background) {
    // The window colour of darkPalette, (42,46,50), has a luminance of about 0.027, which gives
    // about 13.7 against white and 1.5 against black, so it counts as dark.
    return contrast(background, Qt::white) > contrast(background, Qt::black);
}

// The colour that shows behind `control`: that of the nearest container that fills its
// background, or of the window.
QColor backgroundOf(const QWidget& control) {
    // The walk starts at the parent, so the control's own fill is not used; windows always match,
    // so the last return is reached only for a control without a parent.
    for (const QWidget* behind = control.parentWidget(); behind; behind = behind->parentWidget()) {
        if (behind->autoFillBackground() || behind->isWindow()) {
            return behind->palette().color(behind->backgroundRole());
        }
    }
    return control.palette().color(QPalette::Window);
}

// Whether `line`, drawn in `drawn` (a picture of `window`), shows less than 3:1 against
// `background` at some point of it that no other control covers. A slanting line's pixels lie
// within a pixel of the exact points.
bool faintLine(const LineControl& line, const QWidget& window, const QImage& drawn,
               const QColor& background) {
    // The end points are in the coordinates of the line's parent; mapTo below turns them into the
    // window's.
    const QPoint from(pixels(line.x1()), pixels(line.y1()));
    const QPoint to(pixels(line.x2()), pixels(line.y2()));
    // There is one step per pixel along the longer axis, and at least one step: from (0,0) to
    // (10,3) gives 10 steps, and step 5 lands on (5,1) by integer division.
    const int steps = std::max({std::abs(to.x() - from.x()), std::abs(to.y() - from.y()), 1});
    for (int k = 0; k <= steps; ++k) {
        const QPoint point = line.parentWidget()->mapTo(&window, from + (to - from) * k / steps);
        const QWidget* above = window.childAt(point);
        // A point where childAt finds a widget that isAncestorOf does not count as the line's
        // ancestor is taken as covered by another control.
        if (above && !above->isAncestorOf(&line)) continue;  // covered
        // The strongest contrast among the point and its eight neighbours counts, so a line drawn
        // a pixel off the exact point still passes; 1 is the least any ratio can be.
        double strongest = 1.0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint near = point + QPoint(dx, dy);
                if (!drawn.rect().contains(near)) continue;
                strongest = std::max(strongest, contrast(drawn.pixelColor(near), background));
            }
        }
        // A single visible point under 3:1 is enough to call the whole line faint.
        if (strongest < 3.0) return true;
    }
    return false;
}

}  // namespace

QPalette darkPalette() {
    const QColor text(252, 252, 252);
    // This constructor derives the remaining roles from the button and window colours; the roles
    // set below replace those with the scheme's own colours.
    QPalette palette(QColor(49, 54, 59), QColor(42, 46, 50));  // button, window
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::BrightText, QPalette::HighlightedText}) {
        palette.setColor(role, text);
    }
    palette.setColor(QPalette::Base, QColor(27, 30, 32));
    palette.setColor(QPalette::AlternateBase, QColor(35, 38, 41));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::ToolTipBase, QColor(49, 54, 59));
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

std::vector<std::string> illegibleOnDarkBackgrounds(QWidget& window) {
    std::vector<std::string> illegible;
    // The window is grabbed once, so every line is judged against the same picture.
    const QImage drawn = window.grab().toImage();
    for (const LineControl* line : window.findChildren<LineControl*>()) {
        const QColor background = backgroundOf(*line);
        if (line->window() != &window || !line->isVisibleTo(&window) || !isDark(background)) {
            continue;
        }
        if (faintLine(*line, window, drawn, background)) {
            illegible.push_back(line->objectName().toStdString());
        }
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const QColor background = backgroundOf(*label);
        if (label->window() != &window || !label->isVisibleTo(&window) || label->text().isEmpty() ||
            !isDark(background)) {
            continue;
        }
        // A caption is judged by its palette's foreground colour rather than by its pixels,
        // against the same 3:1 least as a line.
        if (contrast(label->palette().color(label->foregroundRole()), background) < 3.0) {
            illegible.push_back(label->objectName().toStdString() + " \"" +
                                label->text().toStdString() + "\"");
        }
    }
    return illegible;
}

std::vector<std::string> controlsWithoutAccessibleNames(QWidget& window) {
    std::vector<std::string> unnamed;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* object) {
        // An invisible object returns before its children are walked, so everything within it is
        // skipped as well.
        if (!object || !object->isValid() || object->state().invisible) return;
        const QAccessible::Role role = object->role();
        // The role tests catch value-holding controls that report neither a value interface nor an
        // editable or checkable state.
        const bool holdsValue = object->valueInterface() || object->state().editable ||
                                object->state().checkable || role == QAccessible::ScrollBar ||
                                role == QAccessible::Slider || role == QAccessible::EditableText ||
                                role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
                                role == QAccessible::ComboBox || role == QAccessible::SpinBox;
        if (object->state().focusable || holdsValue) {
            const QString name = object->text(QAccessible::Name).trimmed();
            const QString objectName = object->object() ? object->object()->objectName() : "";
            // section('(', 0, 0) keeps the text before the first '(', so a name of Check1 is as
            // bad as the object name Check1(3).
            if (name.isEmpty() || name == objectName || name == objectName.section('(', 0, 0)) {
                unnamed.push_back(
                    QString("%1 (%2): %3").arg(objectName).arg(role).arg(name).toStdString());
            }
        }
        for (int i = 0; i < object->childCount(); ++i) walk(object->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&window));
    return unnamed;
}

std::vector<std::string> clippedCaptions(const QWidget& window) {
    std::vector<std::string> clipped;
    // findChildren reaches every descendant, including controls of other windows parented here,
    // hence the window test.
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (control->window() != &window) continue;  // a control of another window
        if (auto* label = qobject_cast<const QLabel*>(control)) {
            checkLabel(*label, clipped);
        } else if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
            checkButton(*button, clipped);
        } else if (auto* frame = qobject_cast<const QGroupBox*>(control)) {
            checkFrame(*frame, clipped);
        } else if (auto* box = qobject_cast<const QLineEdit*>(control)) {
            // The line edit inside a combo box shows the combo's current text, which checkList
            // already covers.
            if (!qobject_cast<const QComboBox*>(box->parentWidget())) checkTextBox(*box, clipped);
        } else if (auto* list = qobject_cast<const QComboBox*>(control)) {
            checkList(*list, clipped);
        }
    }
    return clipped;
}

std::vector<std::string> unclickableScrollBars(QWidget& window) {
    std::vector<std::string> faults;
    for (QScrollBar* bar : window.findChildren<QScrollBar*>()) {
        if (bar->window() != &window || !bar->isVisible()) continue;
        auto at = [bar](QPoint place) {
            return QString("%1 at %2,%3").arg(bar->objectName()).arg(place.x()).arg(place.y());
        };
        // Along the bar's middle line, arrows, track and thumb alike.
        const bool across = bar->orientation() == Qt::Horizontal;
        const int length = across ? bar->width() : bar->height();
        // Each pixel of the middle line is tested in window coordinates; the first one that
        // childAt does not give to the bar is reported and ends the walk, so a bar gets at most
        // one such entry.
        for (int along = 0; along < length; ++along) {
            const QPoint place =
                across ? QPoint(along, bar->height() / 2) : QPoint(bar->width() / 2, along);
            const QWidget* top = window.childAt(bar->mapTo(&window, place));
            if (top != bar) {
                faults.push_back(QString("%1 is covered by %2")
                                     .arg(at(place), top ? top->objectName() : "nothing")
                                     .toStdString());
                break;
            }
        }
        // Each point is clicked from the middle of the range: a range of 0 to 100 with a step of 1
        // starts at 50 and expects 49 for the first two points and 51 for the last two.
        for (const Arrow& arrow : arrowsOf(*bar)) {
            const int middle = (bar->minimum() + bar->maximum()) / 2;
            bar->setValue(middle);
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, arrow.place);
            if (bar->value() != middle + arrow.direction * bar->singleStep()) {
                faults.push_back(QString("%1 moved %2 to %3")
                                     .arg(at(arrow.place))
                                     .arg(middle)
                                     .arg(bar->value())
                                     .toStdString());
            }
        }
    }
    return faults;
}

std::vector<std::string> tabSequence(QWidget& window, bool backwards) {
    std::vector<std::string> visited;
    // With focus cleared, the first Tab lands on the window's first stop, and Shift+Tab on its
    // last.
    if (QWidget* focused = window.focusWidget()) focused->clearFocus();
    const Qt::KeyboardModifier shift = backwards ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::keyClick(&window, Qt::Key_Tab, shift);
    QWidget* first = QApplication::focusWidget();
    // The walk ends when focus comes back to where it began, when nothing has focus, or after 500
    // stops, so a cycle that never returns to its start still ends.
    for (QWidget* focused = first; focused && visited.size() < 500;) {
        visited.push_back(focused->objectName().toStdString());
        // The key goes to the focused control, so that control's own key handling runs, as it
        // would with a keyboard.
        QTest::keyClick(focused, Qt::Key_Tab, shift);
        focused = QApplication::focusWidget();
        if (focused == first) break;
    }
    return visited;
}

std::vector<std::string> scrollBarsThatIgnoreKeys(QWidget& window) {
    std::vector<std::string> faults;
    for (QScrollBar* bar : window.findChildren<QScrollBar*>()) {
        if (bar->window() != &window || !bar->isVisible()) continue;
        // A multi-line box's own bars scroll its text; the box takes the keys.
        if (qobject_cast<QAbstractScrollArea*>(bar->parentWidget()->parentWidget())) continue;
        const QString name = bar->objectName();
        auto fault = [&faults, &name](const QString& what) {
            faults.push_back((name + " " + what).toStdString());
        };
        const int middle = (bar->minimum() + bar->maximum()) / 2;
        bar->setValue(middle);
        // Focus is cleared before the picture is taken, so the later comparison shows whether
        // focus changes the bar's look.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        const QImage unfocused = bar->grab().toImage();
        // The option mirrors the bar at its middle value, so the click lands where the thumb is
        // drawn now.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                         QStyle::SC_ScrollBarSlider, bar);
        // A click on the thumb without dragging must focus the bar and leave its value where it
        // was.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
        if (!bar->hasFocus()) fault("takes no focus from a click");
        if (bar->value() != middle) fault("moved when its thumb was clicked");
        if (bar->grab().toImage() == unfocused) fault("looks the same with focus");
        struct KeyStep {
            Qt::Key key;
            int expected;
        };
        const int small = bar->singleStep();
        const int large = bar->pageStep();
        // Expected values, counted from the middle: with a range of 0 to 100, a single step of 1
        // and a page step of 10, Right gives 51, Page Up 40 and End 100.
        const KeyStep steps[] = {
            {Qt::Key_Right, middle + small},    {Qt::Key_Left, middle - small},
            {Qt::Key_Down, middle + small},     {Qt::Key_Up, middle - small},
            {Qt::Key_PageDown, middle + large}, {Qt::Key_PageUp, middle - large},
            {Qt::Key_End, bar->maximum()},      {Qt::Key_Home, bar->minimum()}};
        for (const KeyStep& step : steps) {
            bar->setValue(middle);
            // The spy counts valueChanged emissions for this key alone, and exactly one is
            // expected.
            QSignalSpy changes(bar, &QScrollBar::valueChanged);
            QTest::keyClick(bar, step.key);
            if (bar->value() != step.expected || changes.size() != 1) {
                fault(QString("went from %1 to %2 with %3 Changes on key %4")
                          .arg(middle)
                          .arg(bar->value())
                          .arg(changes.size())
                          .arg(QKeySequence(step.key).toString()));
            }
        }
        bar->setValue(middle);
    }
    return faults;
}

std::vector<std::string> controlsOutsideTheirFrames(const QWidget& window) {
    std::vector<std::string> faults;
    for (const QGroupBox* frame : window.findChildren<QGroupBox*>()) {
        if (frame->window() != &window) continue;
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = frame->alignment();
        // The border and caption rectangles come from the style in the frame's coordinates, the
        // same coordinates the children's geometry uses.
        const QRect border = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                            QStyle::SC_GroupBoxFrame, frame);
        // Inside the border: clear of its lines, which are up to two pixels wide.
        const QRect inside = border.adjusted(2, 2, -2, -2);
        const QString name = frame->objectName();
        if (!frame->title().isEmpty()) {
            const QRect caption = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                                 QStyle::SC_GroupBoxLabel, frame);
            // The caption must straddle the border's top line: a caption from 0 to 15 passes with
            // the border at 7 but fails with the border at 20.
            if (border.top() < caption.top() || border.top() > caption.bottom()) {
                faults.push_back(
                    QString("%1's caption lies off its top border (%2 to %3, border at %4)")
                        .arg(name)
                        .arg(caption.top())
                        .arg(caption.bottom())
                        .arg(border.top())
                        .toStdString());
            }
        }
        // Only direct children are checked, because only their geometry is in the frame's
        // coordinates; separate windows parented here are skipped.
        for (const QObject* child : frame->children()) {
            const auto* control = qobject_cast<const QWidget*>(child);
            if (!control || control->isWindow()) continue;
            QRect shown = control->geometry();
            if (const auto* label = qobject_cast<const QLabel*>(control)) {
                const int flags = static_cast<int>(label->alignment()) |
                                  (label->wordWrap() ? Qt::TextWordWrap : 0);
                // A label is measured by the bounding box of its text within its contents, moved
                // by the label's position into frame coordinates, so a wide label with short text
                // can pass.
                shown = label->fontMetrics()
                            .boundingRect(label->contentsRect(), flags, label->text())
                            .translated(label->pos());
            }
            // The whole rectangle must lie inside, so touching the two-pixel band of the border
            // already counts.
            if (!inside.contains(shown)) {
                faults.push_back(QString("%1 in %2 reaches outside its border")
                                     .arg(control->objectName(), name)
                                     .toStdString());
            }
        }
    }
    return faults;
}

bool answerFileDialog(const std::function<void()>& open,
                      const std::function<void(QFileDialog&)>& answer) {
    bool shown = false;
    // The timer fires inside the event loop that open runs while its modal dialog shows, and every
    // 10 ms it looks for a visible modal file dialog.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // Stopping first keeps the handler from running again while answer processes events of its
        // own.
        poll.stop();
        shown = true;
        answer(*dialog);
        // Rejecting a dialog that was left open ends open's modal loop, so the call returns.
        if (dialog->isVisible()) dialog->reject();
    });
    poll.start();
    open();
    return shown;
}

QStringList listedFileNames(const QFileDialog& dialog) {
    QStringList names;
    // A dialog without a tree view of this object name gives an empty list.
    const auto* view = dialog.findChild<const QTreeView*>(QStringLiteral("treeView"));
    if (!view) return names;
    const QModelIndex folder = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(folder); ++row) {
        // Column 0 of each row under the view's root index, which is the folder shown, holds the
        // name.
        names.append(view->model()->index(row, 0, folder).data().toString());
    }
    return names;
}

std::vector<std::string> cutFileDialogCells(const QFileDialog& dialog) {
    std::vector<std::string> cut;
    const auto* view = dialog.findChild<const QTreeView*>(QStringLiteral("treeView"));
    if (!view) return cut;
    const QAbstractItemModel* model = view->model();
    const QModelIndex folder = view->rootIndex();
    for (int row = 0; row < model->rowCount(folder); ++row) {
        const QString name = model->index(row, 0, folder).data().toString();
        for (int column = 0; column < model->columnCount(folder); ++column) {
            // A hidden column shows nothing, so it cannot show cut text.
            if (view->isColumnHidden(column)) continue;
            // The delegate asks for the text's width and the cell's margins.
            const QModelIndex cell = model->index(row, column, folder);
            // sizeHintForIndex asks the delegate for the width the text and its margins need;
            // anything wider than the column shows cut.
            if (view->sizeHintForIndex(cell).width() > view->columnWidth(column)) {
                cut.push_back((name + ": " + cell.data().toString()).toStdString());
            }
        }
    }
    return cut;
}

}  // namespace ksynth::testing
