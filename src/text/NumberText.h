#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the program reads numbers typed into boxes or stored in files, and how it writes them.
// The decimal point is always '.', whatever the locale.
namespace ksynth::text {

// The longest leading number of `text`: optional blanks, an optional sign, digits with an
// optional '.' fraction (".5" and "5." count), and an optional exponent ("1e3", "2.5E-2").
// Anything after the number is ignored ("8 beats" gives 8). 0 when the text starts with no
// number. A number too large for a double gives +/-infinity; callers that need a finite value
// check it.
double leadingNumber(std::string_view text);

// Whether `text` is a number as a whole: optional blanks around one number in the form
// that leadingNumber accepts, nothing else. Gives the number, or nothing.
std::optional<double> wholeNumber(std::string_view text);

// `value` rounded to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// roundHalfEven(value) as an integer when it fits [minimum, maximum]; nothing otherwise (NaN,
// infinities and an empty range included). Defined for every double and every range.
std::optional<std::int64_t> roundedInRange(double value, std::int64_t minimum,
                                           std::int64_t maximum);

// Plain decimal text of `value`: at most 15 significant digits, never an exponent, no trailing
// zeros, a 0 before the point ("0.85", "1", "-12", "8.5", "0.0001"). Negative zero writes "0".
// Non-finite values write "0". The digits are rounded to nearest, except for the largest
// doubles, which are rounded down so that the text reads back finite.
std::string plainDecimal(double value);

}  // namespace ksynth::text
