#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ksynth::text {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

struct NumberSpan {
    std::size_t begin = 0;  // first character of the sign or digits
    std::size_t end = 0;    // one past the last character of the number
    bool found = false;
};

// Finds the longest leading number after optional blanks.
NumberSpan scanLeadingNumber(std::string_view text) {
    NumberSpan span;
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    span.begin = pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        std::size_t afterPoint = pos + 1;
        std::size_t fractionDigits = 0;
        while (afterPoint < text.size() && isDigit(text[afterPoint])) {
            ++afterPoint;
            ++fractionDigits;
        }
        if (digits + fractionDigits > 0) {
            pos = afterPoint;
            digits += fractionDigits;
        }
    }
    if (digits == 0) return span;
    // An exponent counts only when at least one digit follows it.
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t exponent = pos + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < text.size() && isDigit(text[exponent])) {
            while (exponent < text.size() && isDigit(text[exponent])) ++exponent;
            pos = exponent;
        }
    }
    span.end = pos;
    span.found = true;
    return span;
}

double convert(std::string_view text, NumberSpan span) {
    std::string_view number = text.substr(span.begin, span.end - span.begin);
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    double value = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                  std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value untouched on overflow and underflow: tell them apart
        // by the exponent's sign.
        std::string copy(number);
        value = std::strtod(copy.c_str(), nullptr);
    }
    return negative ? -value : value;
}

// Takes one from the decimal number `digits`, whose first digit is not 0 and which is not 1.
void lowerLastDigit(std::string& digits) {
    std::size_t at = digits.size() - 1;
    while (digits[at] == '0') digits[at--] = '9';
    --digits[at];
}

}  // namespace

double leadingNumber(std::string_view text) {
    NumberSpan span = scanLeadingNumber(text);
    return span.found ? convert(text, span) : 0.0;
}

std::optional<double> wholeNumber(std::string_view text) {
    NumberSpan span = scanLeadingNumber(text);
    if (!span.found) return std::nullopt;
    for (std::size_t pos = span.end; pos < text.size(); ++pos) {
        if (!isBlank(text[pos])) return std::nullopt;
    }
    return convert(text, span);
}

double roundHalfEven(double value) {
    // nearbyint follows the current rounding mode, which the program never changes from
    // round-to-nearest-even.
    return std::nearbyint(value);
}

std::optional<std::int64_t> roundedInRange(double value, std::int64_t minimum,
                                           std::int64_t maximum) {
    const double rounded = roundHalfEven(value);
    // Every double from -2^63 up to, but not including, 2^63 converts to a 64-bit integer; the
    // bounds are compared as integers, since a double cannot hold all of them.
    if (!(rounded >= -0x1p63 && rounded < 0x1p63)) return std::nullopt;
    const auto integer = static_cast<std::int64_t>(rounded);
    if (integer < minimum || integer > maximum) return std::nullopt;
    return integer;
}

std::string plainDecimal(double value) {
    if (!std::isfinite(value) || value == 0.0) return "0";
    // 15 significant digits in scientific form, then laid out without the exponent.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string_view scientific(buffer);
    std::size_t ePos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, ePos)) {
        if (isDigit(c)) digits.push_back(c);
    }
    int exponent = std::atoi(buffer + ePos + 1);
    if (exponent == std::numeric_limits<double>::max_exponent10) {
        // The largest doubles round to 1.79769313486232e308, beyond the largest double, which
        // would read back as infinity: those are rounded down in their last digit instead.
        double back = 0;
        if (std::from_chars(buffer, buffer + std::strlen(buffer), back).ec ==
            std::errc::result_out_of_range) {
            lowerLastDigit(digits);
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out;
    if (value < 0) out.push_back('-');
    const int digitCount = static_cast<int>(digits.size());
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (exponent + 1 >= digitCount) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - digitCount), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return out;
}

}  // namespace ksynth::text
