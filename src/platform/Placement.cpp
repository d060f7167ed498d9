#include "Placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>

namespace ksynth {
namespace {

// `start` moved by as little as keeps `length` pixels from it inside the span that starts at
// `first` and is `room` pixels long; `first` when the length is larger than the room.
int within(int start, int length, int first, int room) {
    return std::max(first, std::min(start, first + room - length));
}

}  // namespace

QRect placeBeside(const QRect& anchor, QSize size, const QRect& available) {
    const QRect designed(QPoint(anchor.x() + anchor.width(), anchor.y()), size);
    if (available.contains(designed)) return designed;
    const int level = within(anchor.y(), size.height(), available.y(), available.height());
    const int aligned = within(anchor.x(), size.width(), available.x(), available.width());
    const std::array<QPoint, 4> sides = {
        QPoint(anchor.x() + anchor.width(), level),     // right
        QPoint(anchor.x() - size.width(), level),       // left
        QPoint(aligned, anchor.y() + anchor.height()),  // below
        QPoint(aligned, anchor.y() - size.height()),    // above
    };
    for (const QPoint& corner : sides) {
        const QRect place(corner, size);
        if (available.contains(place)) return place;
    }
    return QRect(QPoint(within(designed.x(), size.width(), available.x(), available.width()),
                        within(designed.y(), size.height(), available.y(), available.height())),
                 size);
}

QPoint placeBeside(const QWidget& anchor, const QWidget& window) {
    const QRect outer = anchor.frameGeometry();
    const QSize size = window.isVisible() ? window.frameGeometry().size()
                                          : window.size() + (outer.size() - anchor.size());
    return placeBeside(outer, size, anchor.screen()->availableGeometry()).topLeft();
}

}  // namespace ksynth
