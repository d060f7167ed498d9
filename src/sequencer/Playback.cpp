/*
 * Turns a step's length text and the tempo into milliseconds for the timer and for backward waits,
 * and keeps the generator whose state one RandomNumbers carries between calls.
 */
#include "Playback.h"

#include <bit>
#include <cmath>

#include "text/NumberText.h"

namespace ksynth {

int forwardInterval(std::string_view lengthText, double tempo) {
    const double interval = text::roundHalfEven(text::leadingNumber(lengthText) * 7500 / tempo);
    // The negated test also turns a NaN quotient into 0.
    if (!(interval > 0)) return 0;
    if (interval > kLongestTimerInterval) return kLongestTimerInterval;
    return static_cast<int>(interval);
}

std::optional<std::int64_t> backwardSlice(std::string_view lengthText, double tempo) {
    const std::optional<double> length = text::wholeNumber(lengthText);
    if (!length) return std::nullopt;
    const double slice = text::roundHalfEven(*length * 1500 / tempo);
    // A day is far beyond any real step; the bound keeps the conversion defined.
    if (!(slice >= 0) || slice > 86'400'000) return std::nullopt;
    return static_cast<std::int64_t>(slice);
}

float RandomNumbers::advance() {
    // The mask keeps 24 bits, so dividing by 2^24 below always gives 0 <= r < 1.
    m_state = (m_state * 1140671485u + 12820163u) & 0xFFFFFFu;
    m_last = static_cast<float>(m_state) / 16777216.0f;
    return m_last;
}

float RandomNumbers::next(float argument) {
    if (argument == 0) return m_last;
    if (argument < 0 || std::isnan(argument)) {
        // The reseed adds the float's top byte to its bits before masking to 24.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(argument);
        m_state = (bits + (bits >> 24)) & 0xFFFFFFu;
    }
    return advance();
}

}  // namespace ksynth
