#pragma once

#include <string>
#include <vector>

class QWidget;

namespace ksynth::testing {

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

}  // namespace ksynth::testing
