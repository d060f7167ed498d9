#include "ControlLocks.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "platform/Controls.h"

namespace ksynth {
namespace {

const QColor kLockColor(200, 80, 0);
constexpr int kLockFrameWidth = 2;  // pixels

// Shows the context menu of `control` for `event`: the control's own menu, if it has one, with
// `lock` below its items. Whether the event was taken.
bool showControlMenu(QWidget* control, QAction* lock, QContextMenuEvent* event,
                     QWidget* menuParent) {
    if (auto* bar = qobject_cast<QScrollBar*>(control);
        bar && bar->style()->styleHint(QStyle::SH_ScrollBar_ContextMenu, nullptr, bar)) {
        return false;  // the bar's own menu, with "Lock" added as it is polished
    }
    QMenu* menu = nullptr;
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        // The box's own items stay: cut, copy, paste and the rest.
        menu = box->createStandardContextMenu();
        menu->addSeparator();
    } else {
        menu = new QMenu(menuParent);
    }
    menu->addAction(lock);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
    return true;
}

}  // namespace

LockMarks::LockMarks(QWidget* client) : QWidget(client) {
    setObjectName("LockMarks");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(client->rect());
    raise();
    hide();
}

void LockMarks::mark(std::vector<std::vector<QWidget*>> marked) {
    m_marked = std::move(marked);
    setVisible(!m_marked.empty());
    update();
}

void LockMarks::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = legibleColor(kLockColor, palette().color(QPalette::Window));
    for (const std::vector<QWidget*>& widgets : m_marked) {
        QRect around;
        for (const QWidget* widget : widgets) {
            around |= QRect(widget->mapTo(parentWidget(), QPoint(0, 0)), widget->size());
        }
        const QRect outer =
            around.adjusted(-kLockFrameWidth, -kLockFrameWidth, kLockFrameWidth, kLockFrameWidth);
        painter.fillRect(QRect(outer.topLeft(), QSize(outer.width(), kLockFrameWidth)), color);
        painter.fillRect(QRect(outer.left(), around.bottom() + 1, outer.width(), kLockFrameWidth),
                         color);
        painter.fillRect(QRect(outer.left(), around.top(), kLockFrameWidth, around.height()),
                         color);
        painter.fillRect(QRect(around.right() + 1, around.top(), kLockFrameWidth, around.height()),
                         color);
    }
}

bool takeLockMenuEvent(QWidget* control, QAction* lock, QEvent* event, QWidget* menuParent) {
    switch (event->type()) {
        case QEvent::ContextMenu:
            return showControlMenu(control, lock, static_cast<QContextMenuEvent*>(event),
                                   menuParent);
        case QEvent::KeyPress: {
            // Shift+F10 opens the menu as the context-menu key does, where the focus is.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
            const QPoint at = control->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, control->mapToGlobal(at),
                                        key->modifiers());
            QCoreApplication::sendEvent(control, &menuEvent);
            return true;
        }
        case QEvent::ChildPolished:
            // A scroll bar makes its own menu as a child of its own and polishes it just before
            // it shows: "Lock" goes below the bar's items.
            if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child());
                menu && qobject_cast<QScrollBar*>(control)) {
                menu->addSeparator();
                menu->addAction(lock);
            }
            return false;
        default:
            return false;
    }
}

}  // namespace ksynth
