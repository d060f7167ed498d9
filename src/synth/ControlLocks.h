#pragma once

#include <QWidget>
#include <vector>

class QAction;
class QEvent;

// What the windows show of a locked control: the "Lock" item of its context menu and the frame
// around it. The synthesizer window and the extension panel share them.
namespace ksynth {

// The frames around the locked controls, drawn over a client area. It takes no input and no
// focus; it lies above every control so that no neighbour hides a frame, and draws only in the
// two pixels just outside each locked control, in an orange that no designed control uses, at
// least 3:1 from the window colour. While nothing is locked it is hidden, and the window is as
// it was without it.
class LockMarks final : public QWidget {
public:
    // Marks over `client`, whose size they take.
    explicit LockMarks(QWidget* client);

    // Frames each entry of `marked`: one frame around all the widgets of one entry, each a
    // descendant of the client.
    void mark(std::vector<std::vector<QWidget*>> marked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::vector<QWidget*>> m_marked;
};

// Takes the events of `control` that open its context menu with `lock` (a checkable "Lock"
// item): a right click and the context-menu key show the control's own menu, if it has one (a
// text box's, a scroll bar's), with `lock` below its items, or a menu of `lock` alone made as a
// child of `menuParent`; Shift+F10 opens it as the context-menu key does. Whether `event` was
// taken. Install as part of an event filter of `control`.
bool takeLockMenuEvent(QWidget* control, QAction* lock, QEvent* event, QWidget* menuParent);

}  // namespace ksynth
