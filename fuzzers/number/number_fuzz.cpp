// The number text reader and writer. The input is read as typed text; its first eight bytes are
// also taken as the bits of a double, so that every double, the largest and the smallest
// included, reaches the writer, and the next sixteen as the ends of a range.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "text/NumberText.h"

namespace {

using namespace ksynth;

// Plain decimal text: an optional minus, digits, at most one point with digits on both sides,
// no exponent, no leading zero before other digits, no trailing zero after the point.
bool isPlainDecimal(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    if (whole.empty() || whole.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    if (whole.size() > 1 && whole.front() == '0') return false;
    if (point == std::string_view::npos) return true;
    const std::string_view fraction = text.substr(point + 1);
    return !fraction.empty() &&
           fraction.find_first_not_of("0123456789") == std::string_view::npos &&
           fraction.back() != '0';
}

// plainDecimal then leadingNumber gives the value back within 15 significant digits, for every
// finite value; the text is plain, reads whole, and writing what was read gives the same text.
void checkWriter(double value) {
    const std::string written = text::plainDecimal(value);
    FUZZ_CHECK(isPlainDecimal(written));
    if (!std::isfinite(value) || value == 0) {
        FUZZ_CHECK(written == "0");
        return;
    }
    const double back = text::leadingNumber(written);
    FUZZ_CHECK(std::isfinite(back));
    FUZZ_CHECK(std::fabs(back - value) <= std::fabs(value) * 1e-14);
    FUZZ_CHECK(text::wholeNumber(written) == back);
    FUZZ_CHECK(text::plainDecimal(back) == written);
}

// roundedInRange against a reference in long double, which holds every double and every
// 64-bit integer exactly.
void checkRounding(double value, std::int64_t minimum, std::int64_t maximum) {
    const double rounded = text::roundHalfEven(value);
    if (std::isfinite(value)) {
        const double away = std::fabs(rounded - value);
        FUZZ_CHECK(away <= 0.5);
        FUZZ_CHECK(away < 0.5 || std::fmod(rounded, 2.0) == 0);
    }
    const auto exact = static_cast<long double>(rounded);
    const bool fits = !std::isnan(rounded) && exact >= static_cast<long double>(minimum) &&
                      exact <= static_cast<long double>(maximum);
    const std::optional<std::int64_t> result = text::roundedInRange(value, minimum, maximum);
    FUZZ_CHECK(result.has_value() == fits);
    if (result) FUZZ_CHECK(static_cast<long double>(*result) == exact);
}

void checkRoundingInRanges(double value, const std::uint8_t* range, std::size_t rangeSize) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    checkRounding(value, lowest, highest);
    checkRounding(value, std::numeric_limits<std::int32_t>::min(),
                  std::numeric_limits<std::int32_t>::max());
    checkRounding(value, 1, 100);
    if (rangeSize >= 16) {
        std::int64_t minimum;
        std::int64_t maximum;
        std::memcpy(&minimum, range, 8);
        std::memcpy(&maximum, range + 8, 8);
        checkRounding(value, minimum, maximum);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view typed(reinterpret_cast<const char*>(data), size);
    const double leading = text::leadingNumber(typed);
    FUZZ_CHECK(!std::isnan(leading));
    if (const std::optional<double> whole = text::wholeNumber(typed)) {
        FUZZ_CHECK(*whole == leading);
    }
    checkWriter(leading);
    checkRoundingInRanges(leading, data, 0);

    if (size >= 8) {
        double bits;
        std::memcpy(&bits, data, 8);
        checkWriter(bits);
        checkRoundingInRanges(bits, data + 8, size - 8);
    }
    return 0;
}
