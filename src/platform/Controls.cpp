#include "Controls.h"

#include <qdrawutil.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ksynth {
namespace {

const char* const kOverInputControls = "ksynthOverInputControls";
const char* const kOwnToolTip = "ksynthOwnToolTip";        // a text box's own tip
const char* const kTabPolicy = "ksynthTabPolicy";          // a control's focus policy as made
const char* const kKeepsTabOrder = "ksynthKeepsTabOrder";  // a window finishControls ran on
const char* const kOutOfView = "ksynthOutOfView";          // a Tab stop taken out while out of view
const char* const kDesignedTextColor = "ksynthDesignedTextColor";  // a label's colour as designed
const char* const kValueNegated = "ksynthValueNegated";  // a bar whose value screen readers negate
const char* const kPlainWindow = "ksynthPlainWindow";    // a plain widget that is a window

// The style whose metrics the designed places were made for; the control helpers' own styles
// draw over it too, whatever the desktop prefers.
const char* const kDesignedStyle = "Fusion";

// The least contrast (WCAG's ratio) that a line or large text needs to be seen.
constexpr double kLeastContrast = 3.0;

// Tops within this many pixels of a row's first control put a control in that row.
constexpr int kSameRow = 4;
// Where a frame's caption starts, in pixels from the frame's left edge, and the room on
// either side of it where the border stops.
constexpr int kCaptionLeft = 6;
constexpr int kCaptionRoom = 2;

bool isInputControl(const QWidget* control) {
    return qobject_cast<const QAbstractButton*>(control) ||
           qobject_cast<const QLineEdit*>(control) ||
           qobject_cast<const QAbstractScrollArea*>(control) ||
           qobject_cast<const QAbstractSlider*>(control) ||
           qobject_cast<const QComboBox*>(control) || qobject_cast<const QGroupBox*>(control) ||
           qobject_cast<const QAbstractSpinBox*>(control);
}

// Whether `control` is one of the inner parts of an input control of `window` (a list's text
// field, a multi-line box's scroll bars), which the input control looks after itself. A frame
// holds controls of the window, not parts.
bool isPart(const QWidget* control, const QWidget* window) {
    for (const QWidget* above = control->parentWidget(); above && above != window;
         above = above->parentWidget()) {
        if (isInputControl(above) && !qobject_cast<const QGroupBox*>(above)) return true;
    }
    return false;
}

// An application-wide object (a style, an event filter), which ends with the application.
template <class Made, class... Arguments>
Made* ownedByApplication(Arguments... arguments) {
    auto* made = new Made(arguments...);
    made->setParent(QCoreApplication::instance());
    return made;
}

// The designed style with a caption 3 pixels beside its check or option indicator, the room
// the designed boxes allow for; Qt's own styles keep 6.
class DesignedIndicatorStyle final : public QProxyStyle {
public:
    DesignedIndicatorStyle() : QProxyStyle(QString::fromLatin1(kDesignedStyle)) {}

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

    // Fusion outlines a box in the window colour darkened (a check box's by 140 %, an option
    // button's by 150 %), which vanishes on a dark window: there the outline lies halfway
    // between the window and its text colour, so that the box, an option button's anti-aliased
    // circle too, stands out more than 3:1 and less than its caption.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        const bool box = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
        if (!box || !button) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const int darkening = element == PE_IndicatorCheckBox ? 140 : 150;  // percent
        const QColor window = button->palette.color(QPalette::Window);
        const QColor outline = window.darker(darkening);
        if (legibleColor(outline, window) == outline) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QColor text = button->palette.color(QPalette::WindowText);
        const QColor halfway((window.red() + text.red()) / 2, (window.green() + text.green()) / 2,
                             (window.blue() + text.blue()) / 2);
        // The indicator takes nothing else from the window colour.
        QStyleOptionButton lifted = *button;
        lifted.palette.setColor(QPalette::Window, halfway.lighter(darkening));
        QProxyStyle::drawPrimitive(element, &lifted, painter, widget);
    }
};

QStyle* designedIndicatorStyle() {
    static QStyle* style = ownedByApplication<DesignedIndicatorStyle>();
    return style;
}

// The designed style's scroll bars with a frame in the highlight colour on the thumb while the bar
// has focus; with lengths above 0, arrows and thumb of those lengths along the bar.
class ScrollBarStyle final : public QProxyStyle {
public:
    ScrollBarStyle(int arrowLength, int thumbLength)
        : QProxyStyle(QString::fromLatin1(kDesignedStyle)),
          m_arrowLength(arrowLength),
          m_thumbLength(thumbLength) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent && m_arrowLength > 0) return m_arrowLength;
        if (metric == PM_ScrollBarSliderMin && m_thumbLength > 0) return m_thumbLength;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ScrollBar || !option->state.testFlag(State_HasFocus)) return;
        const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        painter->save();
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(thumb).adjusted(1, 1, -1, -1));
        painter->restore();
    }

private:
    int m_arrowLength;  // pixels; 0: the style's own
    int m_thumbLength;  // pixels; 0: the style's own
};

QStyle* scrollBarStyle(int arrowLength = 0, int thumbLength = 0) {
    static std::map<std::pair<int, int>, QStyle*> styles;
    QStyle*& style = styles[{arrowLength, thumbLength}];
    if (!style) style = ownedByApplication<ScrollBarStyle>(arrowLength, thumbLength);
    return style;
}

// Frames as the designed window system draws them: an etched border whose top runs through the
// middle of the caption, so the designed places of the frame's controls lie inside it.
class FrameStyle final : public QProxyStyle {
public:
    FrameStyle() : QProxyStyle(QString::fromLatin1(kDesignedStyle)) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || !frame) {
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
        const QFontMetrics& metrics = frame->fontMetrics;
        const QRect whole = frame->rect;
        switch (part) {
            case SC_GroupBoxFrame:
                return whole.adjusted(0, metrics.height() / 2, 0, 0);
            case SC_GroupBoxContents:
                return whole.adjusted(2, metrics.height(), -2, -2);
            case SC_GroupBoxLabel: {
                if (frame->text.isEmpty()) return {};
                const int width = metrics.horizontalAdvance(frame->text) + 2 * kCaptionRoom;
                return QRect(whole.left() + kCaptionLeft, whole.top(),
                             std::min(width, whole.width() - kCaptionLeft), metrics.height());
            }
            default:
                return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || !frame) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect border = subControlRect(control, option, SC_GroupBoxFrame, widget);
        qDrawShadeRect(painter, border, frame->palette, true, 1, 0);
        const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
        if (caption.isEmpty()) return;
        painter->fillRect(caption, frame->palette.window());
        drawItemText(painter, caption.adjusted(kCaptionRoom, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, frame->palette,
                     frame->state.testFlag(State_Enabled), frame->text, QPalette::WindowText);
    }
};

QStyle* frameStyle() {
    static QStyle* style = ownedByApplication<FrameStyle>();
    return style;
}

// Whether `box` shows all of its text: QLineEdit scrolls a text wider than the line it draws on,
// its contents less its text margins and two pixels of its own on either side.
bool showsWholeText(const QLineEdit* box) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = box->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, box)
                               .marginsRemoved(box->textMargins());
    return box->fontMetrics().horizontalAdvance(box->text()) <= contents.width() - 4;
}

// Whether `box` shows all of its text without scrolling, wrapped as it wraps it.
bool showsWholeText(const QPlainTextEdit* box) {
    const int margin = static_cast<int>(std::ceil(box->document()->documentMargin()));
    const QRect room = box->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QRect needed = box->fontMetrics().boundingRect(QRect(0, 0, room.width(), INT_MAX),
                                                         Qt::TextWrapAnywhere, box->toPlainText());
    return needed.height() <= room.height();
}

// The box's own tip, with its whole text after it while the box cannot show all of it.
template <class Box>
void refreshToolTip(Box* box, const QString& text) {
    const QString own = box->property(kOwnToolTip).toString();
    if (showsWholeText(box) || text.isEmpty()) {
        box->setToolTip(own);
    } else {
        box->setToolTip(own.isEmpty() ? text : own + "\n" + text);
    }
}

void refreshToolTip(QWidget* control) {
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        refreshToolTip(box, box->text());
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        refreshToolTip(box, box->toPlainText());
    }
}

void showTextFromStart(QWidget* control) {
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        box->setCursorPosition(0);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        box->moveCursor(QTextCursor::Start);
        box->ensureCursorVisible();
    }
}

// A control's place in the window's coordinates.
QRect placeInWindow(const QWidget* control, const QWidget* window) {
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// Whether the centre of `control` lies inside the window and inside every container between.
bool liesInView(const QWidget* control, const QWidget* window) {
    const QPoint centre = control->rect().center();
    for (const QWidget* above = control->parentWidget(); above; above = above->parentWidget()) {
        if (!above->rect().contains(control->mapTo(above, centre))) return false;
        if (above == window) break;
    }
    return true;
}

// The controls of `window` that Tab reaches when they can be seen, as they were made.
std::vector<QWidget*> tabStops(QWidget* window) {
    std::vector<QWidget*> stops;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->window() != window || isPart(control, window)) continue;
        const QVariant policy = control->property(kTabPolicy);
        if (!policy.isValid()) continue;
        if (static_cast<Qt::FocusPolicy>(policy.toInt()) & Qt::TabFocus) stops.push_back(control);
    }
    return stops;
}

Qt::FocusPolicy withTabFocus(Qt::FocusPolicy policy, bool tabFocus) {
    return static_cast<Qt::FocusPolicy>(tabFocus ? policy | Qt::TabFocus : policy & ~Qt::TabFocus);
}

// Keeps a control whose centre lies outside the window's view out of the Tab chain, and puts it
// back once it comes into view; it keeps taking focus by a click on whatever part of it shows.
void refreshReachableStops(QWidget* window) {
    for (QWidget* control : tabStops(window)) {
        const bool inView = liesInView(control, window);
        if (inView != control->property(kOutOfView).toBool()) continue;  // as it was
        control->setProperty(kOutOfView, !inView);
        control->setFocusPolicy(withTabFocus(control->focusPolicy(), inView));
        if (!inView && control->hasFocus()) control->clearFocus();
    }
}

// Makes `chosen` the one Tab stop of its group of option buttons, as the arrow keys that move
// the choice within the group do.
void makeTheTabStopOfItsGroup(QRadioButton* chosen) {
    const QList<QRadioButton*> group =
        chosen->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    for (QRadioButton* option : group) {
        if (!option->autoExclusive()) continue;
        option->setFocusPolicy(withTabFocus(option->focusPolicy(), option == chosen));
    }
}

// Chains the Tab stops of `window` in reading order.
void orderTabStops(QWidget* window) {
    struct Stop {
        QWidget* control;
        QRect place;  // in the window's coordinates
    };
    std::vector<Stop> stops;
    for (QWidget* control : tabStops(window)) {
        stops.push_back({control, placeInWindow(control, window)});
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.place.top() < b.place.top(); });
    for (auto row = stops.begin(); row != stops.end();) {
        const int rowTop = row->place.top();
        auto next = std::find_if(row, stops.end(), [rowTop](const Stop& stop) {
            return stop.place.top() > rowTop + kSameRow;
        });
        std::stable_sort(row, next, [](const Stop& a, const Stop& b) {
            return a.place.left() < b.place.left();
        });
        row = next;
    }
    for (std::size_t i = 1; i < stops.size(); ++i) {
        QWidget::setTabOrder(stops[i - 1].control, stops[i].control);
    }
}

// The relative luminance of `colour` (WCAG's): 0 for black, 1 for white.
double luminance(const QColor& colour) {
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// WCAG's contrast ratio of two colours: 1 for the same colour, 21 for black on white.
double contrast(const QColor& first, const QColor& second) {
    const double one = luminance(first);
    const double other = luminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// The colour that shows behind `control`: that of the nearest container that paints its own
// background, or of the window.
QColor backgroundBehind(const QWidget* control) {
    for (const QWidget* behind = control->parentWidget(); behind; behind = behind->parentWidget()) {
        if (behind->autoFillBackground() || behind->isWindow()) {
            return behind->palette().color(behind->backgroundRole());
        }
    }
    return control->palette().color(QPalette::Window);
}

// Gives `label` the text colour it was designed with, made legible on what lies behind it.
void applyDesignedTextColor(QWidget* label) {
    const QColor designed = label->property(kDesignedTextColor).value<QColor>();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, legibleColor(designed, backgroundBehind(label)));
    label->setPalette(palette);
}

// The keyboard and focus behaviour that finishControls and the text box helpers give controls.
class ControlEvents final : public QObject {
public:
    static ControlEvents* instance() {
        static ControlEvents* events = ownedByApplication<ControlEvents>();
        return events;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control) return false;
        switch (event->type()) {
            case QEvent::KeyPress:
                return keyPressed(control, static_cast<QKeyEvent*>(event));
            case QEvent::FocusOut: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // A menu or another window taking over leaves the box where the user was.
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                    showTextFromStart(control);
                }
                // A button that its own action disables passes the focus on meanwhile; the
                // focus is already where it went.
                if (qobject_cast<QPushButton*>(control) && !control->isEnabled()) {
                    m_focusLent.push_back({control, QApplication::focusWidget()});
                }
                return false;
            }
            case QEvent::EnabledChange:
                if (control->isEnabled()) takeFocusBack(control);
                return false;
            case QEvent::Resize:
            case QEvent::Show:
                if (control->property(kKeepsTabOrder).toBool()) refreshReachableStops(control);
                if (control->property(kOwnToolTip).isValid()) refreshToolTip(control);
                return false;
            case QEvent::FontChange:
            case QEvent::StyleChange:
                if (control->property(kOwnToolTip).isValid()) refreshToolTip(control);
                return false;
            case QEvent::PaletteChange:
                // Setting the colour changes the palette once more, to the same colour.
                if (control->property(kDesignedTextColor).isValid()) {
                    applyDesignedTextColor(control);
                }
                return false;
            default:
                return false;
        }
    }

private:
    struct LentFocus {
        QPointer<QWidget> button;
        QPointer<QWidget> holder;  // where the focus went; nothing when it went nowhere
    };

    // Gives `button`, enabled again, the focus it passed on when it was disabled, unless the
    // user has moved the focus since: Enter can press it again.
    void takeFocusBack(QWidget* button) {
        auto lent =
            std::find_if(m_focusLent.begin(), m_focusLent.end(),
                         [button](const LentFocus& entry) { return entry.button == button; });
        if (lent == m_focusLent.end()) return;
        if (button->window()->focusWidget() == lent->holder && button->isVisible()) {
            button->setFocus(Qt::OtherFocusReason);
        }
        m_focusLent.erase(lent);
        std::erase_if(m_focusLent, [](const LentFocus& entry) { return entry.button.isNull(); });
    }

    static bool keyPressed(QWidget* control, QKeyEvent* key) {
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
            // One click per press, as Space gives; a held key does not repeat it.
            if (!key->isAutoRepeat() && button->isEnabled()) button->click();
            return true;
        }
        if (auto* bar = qobject_cast<QScrollBar*>(control)) {
            // With Shift or Ctrl held too: Qt's own answer would run a horizontal bar backwards.
            const std::optional<QAbstractSlider::SliderAction> action = barAction(key->key());
            if (!action) return false;
            bar->triggerAction(*action);
            return true;
        }
        return false;
    }

    // As the arrows and the track of either kind of bar: Left and Up towards the minimum,
    // Right and Down towards the maximum.
    static std::optional<QAbstractSlider::SliderAction> barAction(int key) {
        switch (key) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                return QAbstractSlider::SliderSingleStepSub;
            case Qt::Key_Right:
            case Qt::Key_Down:
                return QAbstractSlider::SliderSingleStepAdd;
            case Qt::Key_PageUp:
                return QAbstractSlider::SliderPageStepSub;
            case Qt::Key_PageDown:
                return QAbstractSlider::SliderPageStepAdd;
            case Qt::Key_Home:
                return QAbstractSlider::SliderToMinimum;
            case Qt::Key_End:
                return QAbstractSlider::SliderToMaximum;
            default:
                return std::nullopt;
        }
    }

    std::vector<LentFocus> m_focusLent;
};

// Makes `box` show its text from the start when the program sets it and when it loses focus,
// and its whole text in its tool tip while it cannot show it.
template <class Box>
void keepTextInView(Box* box, const QString& toolTip) {
    box->setProperty(kOwnToolTip, toolTip);
    box->installEventFilter(ControlEvents::instance());
    auto changed = [box] {
        // A text the user is typing stays where the user types.
        if (!box->hasFocus()) showTextFromStart(box);
        refreshToolTip(box);
    };
    if constexpr (std::is_same_v<Box, QLineEdit>) {
        QObject::connect(box, &QLineEdit::textChanged, box, changed);
    } else {
        QObject::connect(box, &QPlainTextEdit::textChanged, box, changed);
    }
    showTextFromStart(box);
    refreshToolTip(box);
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

// What a screen reader learns of a scroll bar marked by readValueNegated: the bar's value and
// range negated, and a new value negated back before the bar takes it.
class NegatedScrollBarAccessible final : public QAccessibleWidget,
                                         public QAccessibleValueInterface {
public:
    explicit NegatedScrollBarAccessible(QScrollBar* bar)
        : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return QString::number(-bar()->value());
        return QAccessibleWidget::text(type);
    }
    QVariant currentValue() const override { return -bar()->value(); }
    void setCurrentValue(const QVariant& value) override { bar()->setValue(-value.toInt()); }
    QVariant maximumValue() const override { return -bar()->minimum(); }
    QVariant minimumValue() const override { return -bar()->maximum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }

private:
    QScrollBar* bar() const { return static_cast<QScrollBar*>(widget()); }
};

// What screen readers learn of the control helpers' own widgets: a line is a separator, a window
// marked by reportAsWindow a window, and a bar marked by readValueNegated reads its value negated.
// Qt asks each factory for every class a widget derives from, its own first and the latest
// factory first; any other widget is Qt's own.
QAccessibleInterface* controlsAccessibleFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || className != QLatin1String(widget->metaObject()->className())) return nullptr;
    if (qobject_cast<LineControl*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Separator);
    if (widget->property(kPlainWindow).toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (auto* bar = qobject_cast<QScrollBar*>(widget); bar && bar->property(kValueNegated).toBool())
        return new NegatedScrollBarAccessible(bar);
    return nullptr;
}

// Once, before the first widget that needs it is asked for.
void installAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(controlsAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

int pixels(double twips) {
    return static_cast<int>(std::nearbyint(twips / 15.0));
}

void useDesignedStyle() {
    const QString designed = QString::fromLatin1(kDesignedStyle);
    if (QApplication::style()->name().compare(designed, Qt::CaseInsensitive) == 0) return;
    QApplication::setStyle(QStyleFactory::create(designed));
}

QColor legibleColor(QColor designed, QColor background) {
    // Where white stands out from the background less than black does, the background is light.
    const QColor white(255, 255, 255);
    const bool lightBackground =
        contrast(white, background) < contrast(QColor(0, 0, 0), background);
    if (lightBackground || contrast(designed, background) >= kLeastContrast) return designed;
    // White itself stands out from a dark background more than 4.5:1, so a mix reaches 3:1.
    // The mix is taken in whole 8-bit steps, as it is drawn.
    const QColor rgb = designed.toRgb();
    auto towardsWhite = [](int channel, int step) {
        return channel + static_cast<int>(std::lround((255 - channel) * step / 255.0));
    };
    QColor mixed = rgb;
    for (int step = 1; step <= 255 && contrast(mixed, background) < kLeastContrast; ++step) {
        mixed = QColor(towardsWhite(rgb.red(), step), towardsWhite(rgb.green(), step),
                       towardsWhite(rgb.blue(), step), rgb.alpha());
    }
    return mixed;
}

void setDesignedTextColor(QWidget* label, QColor designed) {
    label->setProperty(kDesignedTextColor, designed);
    label->installEventFilter(ControlEvents::instance());
    applyDesignedTextColor(label);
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

QPixmap loadPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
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

QLineEdit* makeTextBox(QWidget* parent, const QString& name, const QString& text, int left, int top,
                       int width, int height, const QString& toolTip) {
    auto* box = named(new QLineEdit(text, parent), name);
    placeInTwips(box, left, top, width, height);
    keepTextInView(box, toolTip);
    return box;
}

QPlainTextEdit* makeMultiLineTextBox(QWidget* parent, const QString& name, int left, int top,
                                     int width, int height, const QString& toolTip) {
    auto* box = named(new QPlainTextEdit(parent), name);
    placeInTwips(box, left, top, width, height);
    box->setTabChangesFocus(true);
    keepTextInView(box, toolTip);
    return box;
}

void setTextBoxToolTip(QWidget* box, const QString& toolTip) {
    box->setProperty(kOwnToolTip, toolTip);
    refreshToolTip(box);
}

void setScrollBarParts(QScrollBar* bar, int arrowLength, int thumbLength) {
    bar->setStyle(scrollBarStyle(arrowLength, thumbLength));
}

void setAccessibleTexts(QWidget* control, const std::string& name, const std::string& description) {
    control->setAccessibleName(QString::fromStdString(name));
    control->setAccessibleDescription(QString::fromStdString(description));
}

void readValueNegated(QScrollBar* bar) {
    installAccessibleFactory();
    bar->setProperty(kValueNegated, true);
}

void reportAsWindow(QWidget* window) {
    installAccessibleFactory();
    window->setProperty(kPlainWindow, true);
}

void showOverInputControls(QWidget* control) {
    control->setProperty(kOverInputControls, true);
    control->setAttribute(Qt::WA_TransparentForMouseEvents);
    control->raise();
}

void finishControls(QWidget* window) {
    stackChildren(window);
    ControlEvents* events = ControlEvents::instance();
    std::vector<QRadioButton*> chosenOptions;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->window() != window || isPart(control, window)) continue;
        if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
            control->setStyle(designedIndicatorStyle());
        }
        if (auto* option = qobject_cast<QRadioButton*>(control);
            option && option->autoExclusive()) {
            if (option->isChecked()) chosenOptions.push_back(option);
            QObject::connect(option, &QRadioButton::toggled, option, [option](bool checked) {
                if (checked) makeTheTabStopOfItsGroup(option);
            });
        } else if (auto* box = qobject_cast<QLineEdit*>(control); box && !box->hasFrame()) {
            // QLineEdit keeps two pixels of its own beside the text; a borderless box gives
            // them back.
            box->setTextMargins(-2, 0, -2, 0);
        } else if (auto* bar = qobject_cast<QScrollBar*>(control)) {
            bar->setFocusPolicy(Qt::StrongFocus);
            if (!dynamic_cast<const ScrollBarStyle*>(bar->style())) bar->setStyle(scrollBarStyle());
            bar->installEventFilter(events);
        } else if (qobject_cast<QPushButton*>(control)) {
            control->installEventFilter(events);
        } else if (qobject_cast<QGroupBox*>(control)) {
            control->setStyle(frameStyle());
        }
        if (control->property(kOwnToolTip).isValid()) refreshToolTip(control);
        control->setProperty(kTabPolicy, static_cast<int>(control->focusPolicy()));
    }
    orderTabStops(window);
    for (QRadioButton* option : chosenOptions) makeTheTabStopOfItsGroup(option);
    window->setProperty(kKeepsTabOrder, true);
    window->installEventFilter(events);
    refreshReachableStops(window);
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
    installAccessibleFactory();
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
    // Room for the line's width, and for a device pixel more at a fractional scale.
    const int margin = m_width + 1;
    const int left = std::min(pixels(m_x1), pixels(m_x2)) - margin;
    const int top = std::min(pixels(m_y1), pixels(m_y2)) - margin;
    const int right = std::max(pixels(m_x1), pixels(m_x2)) + margin;
    const int bottom = std::max(pixels(m_y1), pixels(m_y2)) + margin;
    setGeometry(left, top, right - left + 1, bottom - top + 1);
}

QColor LineControl::drawnColor() const {
    const QColor own = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    return legibleColor(own, backgroundBehind(this));
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor colour = drawnColor();
    const QTransform toDevice = painter.deviceTransform();
    const bool horizontal = m_y1 == m_y2;
    if ((horizontal || m_x1 == m_x2) && toDevice.type() <= QTransform::TxScale) {
        // A Qt pen of width w at y covers the rows from y - w/2 (rounded down) on, and the
        // columns from the first end up to the last, which it leaves out. The same band, taken
        // from the twips to whole device pixels: at scale 1 the pen's own pixels.
        const double along1 = (horizontal ? std::min(m_x1, m_x2) : std::min(m_y1, m_y2)) / 15.0;
        const double along2 = (horizontal ? std::max(m_x1, m_x2) : std::max(m_y1, m_y2)) / 15.0;
        const double across = (horizontal ? m_y1 : m_x1) / 15.0 - m_width / 2;
        const double scaleAlong = horizontal ? toDevice.m11() : toDevice.m22();
        const double scaleAcross = horizontal ? toDevice.m22() : toDevice.m11();
        const double shiftAlong =
            horizontal ? toDevice.dx() - scaleAlong * x() : toDevice.dy() - scaleAlong * y();
        const double shiftAcross =
            horizontal ? toDevice.dy() - scaleAcross * y() : toDevice.dx() - scaleAcross * x();
        auto toPixel = [](double device) { return static_cast<int>(std::floor(device + 0.5)); };
        const int start = toPixel(scaleAlong * along1 + shiftAlong);
        const int end = toPixel(scaleAlong * along2 + shiftAlong);
        const int first = toPixel(scaleAcross * across + shiftAcross);
        const int thickness = std::max(1, static_cast<int>(std::lround(scaleAcross * m_width)));
        const QRect band = horizontal ? QRect(start, first, end - start, thickness)
                                      : QRect(first, start, thickness, end - start);
        if (band.isEmpty()) return;
        // Back in this control's coordinates, the band's edges lie on device pixel edges.
        painter.fillRect(toDevice.inverted().mapRect(QRectF(band)), colour);
        return;
    }
    // A slanting line: a pen as wide as the whole device pixels nearest to its width.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    QPen pen(colour, std::max(1L, std::lround(scale * m_width)) / scale);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const QPoint origin = pos();
    painter.drawLine(QPoint(pixels(m_x1), pixels(m_y1)) - origin,
                     QPoint(pixels(m_x2), pixels(m_y2)) - origin);
}

}  // namespace ksynth
