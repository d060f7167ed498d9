#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window goes that the design places beside another.
namespace ksynth {

// The side of its anchor a window is designed to go.
enum class Side {
    Right,  // the sequencer window's
    Left,   // the extension panel's, which leaves the right side to the sequencer window
};

// The outer rectangle (frame included) for a window whose outer size is `size`, placed beside
// the window whose outer rectangle is `anchor`, on a screen whose area for windows is
// `available`; all in the screen's pixels. It is the designed place, against the anchor's
// `designed` side with the tops level, when that lies inside `available`. Otherwise it is the
// first side of the anchor where the window fits inside `available` without covering the
// anchor, slid along that side by as little as keeps it inside: right, left, below, above for a
// window designed on the right; left, below, above, right for one designed on the left, so that
// it takes the right side, the other window's, last. Where no side has room, it is the designed
// place moved into `available` by as little as keeps it inside, over a part of the anchor; a
// window larger than `available` keeps its top left corner inside, so its title bar can be
// reached.
QRect placeBeside(const QRect& anchor, QSize size, const QRect& available,
                  Side designed = Side::Right);

// The outer top left corner for `window` beside `anchor` (placeBeside), on the anchor's screen.
// A window that is not shown is taken to get a frame as large as the anchor's.
QPoint placeBeside(const QWidget& anchor, const QWidget& window, Side designed = Side::Right);

}  // namespace ksynth
