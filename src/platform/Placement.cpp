/*
 * Computes where a window of a given outer size goes beside an anchor window on one screen. The
 * rectangle overload tries the designed place, then four sides in an order fixed by the designed
 * side, then a clamped fallback; the widget overload measures both windows and calls it.
 */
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
    // Example: start 900, length 300, first 0, room 1000 gives min(900, 700) = 700; with length
    // 1200, min gives -200 and max lifts it to 0, keeping the top left edge visible.
    return std::max(first, std::min(start, first + room - length));
}

}  // namespace

QRect placeBeside(const QRect& anchor, QSize size, const QRect& available, Side designed) {
    const QRect designedPlace(
        QPoint(designed == Side::Right ? anchor.x() + anchor.width() : anchor.x() - size.width(),
               anchor.y()),
        size);
    if (available.contains(designedPlace)) return designedPlace;
    // Both side candidates share these slid coordinates: right and left keep level, below and
    // above keep aligned.
    const int level = within(anchor.y(), size.height(), available.y(), available.height());
    const int aligned = within(anchor.x(), size.width(), available.x(), available.width());
    const QPoint right(anchor.x() + anchor.width(), level);
    const QPoint left(anchor.x() - size.width(), level);
    const QPoint below(aligned, anchor.y() + anchor.height());
    const QPoint above(aligned, anchor.y() - size.height());
    const std::array<QPoint, 4> sides = designed == Side::Right
                                            ? std::array{right, left, below, above}
                                            : std::array{left, below, above, right};
    for (const QPoint& corner : sides) {
        const QRect place(corner, size);
        if (available.contains(place)) return place;
    }
    // No side fits, so the designed place is clamped on each axis, possibly covering the anchor.
    return QRect(
        QPoint(within(designedPlace.x(), size.width(), available.x(), available.width()),
               within(designedPlace.y(), size.height(), available.y(), available.height())),
        size);
}

QPoint placeBeside(const QWidget& anchor, const QWidget& window, Side designed) {
    const QRect outer = anchor.frameGeometry();
    // A hidden window's frame is assumed as thick as the anchor's: the anchor's frame size minus
    // its client size is added.
    const QSize size = window.isVisible() ? window.frameGeometry().size()
                                          : window.size() + (outer.size() - anchor.size());
    return placeBeside(outer, size, anchor.screen()->availableGeometry(), designed).topLeft();
}

}  // namespace ksynth
