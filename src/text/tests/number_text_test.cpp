/*
 * Pins down how numbers are read and written whatever the locale. It covers the prefix
 * leadingNumber takes, overflow included, what wholeNumber refuses, halves going to the even
 * neighbour, range checks at both ends of the 64-bit integers, and plainDecimal's layout and round
 * trip up to the largest doubles.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "text/NumberText.h"

namespace ksynth::text {
namespace {

struct LeadingCase {
    const char* text;
    double expected;
};

TEST(LeadingNumber, ReadsTheLongestLeadingNumberOrZero) {
    // "1.2.3" stops at the second point. "1e" and "3e-x" leave the exponent out for want of a
    // digit after it. "--1" has one sign too many and "." has no digit. So these give 1.2, 1, 3, 0
    // and 0.
    const LeadingCase cases[] = {
        {"880", 880},  {"0.35", 0.35}, {".8", 0.8},    {"8.", 8},         {"08", 8},
        {"8.50", 8.5}, {"8 beats", 8}, {"  12", 12},   {"\t7", 7},        {"-5", -5},
        {"+5", 5},     {"-", 0},       {"", 0},        {"abc", 0},        {"no ent", 0},
        {".", 0},      {"-.5", -0.5},  {"1e3", 1000},  {"2.5E-2", 0.025}, {"1e", 1},
        {"1e+", 1},    {"3e-x", 3},    {"70.5", 70.5}, {"12345", 12345},  {"1.2.3", 1.2},
        {"5-3", 5},    {"0/8", 0},     {"7/8", 7},     {"1,5", 1},        {"--1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.expected) << "text: \"" << c.text << '"';
    }
}

TEST(LeadingNumber, OverflowGivesInfinityAndUnderflowGivesZero) {
    // from_chars reports the range error without a value, so the reading falls back to strtod;
    // convert applies the minus to its infinity afterwards.
    EXPECT_EQ(leadingNumber("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(leadingNumber("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(leadingNumber("1e-999"), 0.0);
}

TEST(LeadingNumber, UsesThePointWhateverTheLocaleSays) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    // de_DE writes a comma for the point. When that locale is not installed, the test runs under
    // C.UTF-8 and checks only the ordinary case.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_NUMERIC, "C.UTF-8");
    }
    EXPECT_DOUBLE_EQ(leadingNumber("0.35"), 0.35);
    EXPECT_EQ(plainDecimal(0.35), "0.35");
    // Restored so that later tests in the process run under the locale they started with.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(WholeNumber, AcceptsOnlyTextThatIsOneNumber) {
    EXPECT_EQ(wholeNumber("8"), 8.0);
    EXPECT_EQ(wholeNumber(" 16 "), 16.0);
    EXPECT_EQ(wholeNumber("-2.5"), -2.5);
    EXPECT_FALSE(wholeNumber(""));
    // leadingNumber gives 8 here, but wholeNumber refuses it because a non-blank follows the
    // number.
    EXPECT_FALSE(wholeNumber("8 beats"));
    EXPECT_FALSE(wholeNumber("abc"));
    EXPECT_FALSE(wholeNumber("8x"));
}

TEST(RoundHalfEven, SendsHalvesToTheEvenNeighbour) {
    // -0.5 rounds to -0, which compares equal to 0. 128.5 and 129.5 land on the even 128 and 130.
    const std::pair<double, double> cases[] = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},     {70.5, 70},   {70.6, 71},  {-0.5, -0},
        {-1.5, -2}, {-2.5, -2}, {128.5, 128}, {129.5, 130}, {2.4999, 2}, {-12.4, -12},
    };
    for (auto [value, expected] : cases) {
        EXPECT_EQ(roundHalfEven(value), expected) << value;
    }
}

TEST(RoundedInRange, RefusesValuesOutsideTheRangeAndNonNumbers) {
    EXPECT_EQ(roundedInRange(70.5, 1, 100), 70);
    EXPECT_EQ(roundedInRange(0.5, 1, 100), std::nullopt);  // 0.5 rounds to 0
    // 100.5 goes to the even 100, inside the range, although the value itself is above the
    // maximum.
    EXPECT_EQ(roundedInRange(100.5, 1, 100), 100);
    EXPECT_EQ(roundedInRange(101, 1, 100), std::nullopt);
    EXPECT_EQ(roundedInRange(std::nan(""), 1, 100), std::nullopt);
    EXPECT_EQ(roundedInRange(std::numeric_limits<double>::infinity(), 1, 100), std::nullopt);
    EXPECT_EQ(roundedInRange(-1e300, -32768, 32767), std::nullopt);
}

TEST(RoundedInRange, IsDefinedAtTheEndsOfTheSixtyFourBitRange) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // 2^63 is the double nearest to the largest 64-bit integer, but one beyond it.
    EXPECT_EQ(roundedInRange(0x1p63, lowest, highest), std::nullopt);
    EXPECT_EQ(roundedInRange(-0x1p63, lowest, highest), lowest);
    // Doubles just below 2^63 lie 1024 apart, so 2^63 - 1024 is the largest one accepted and
    // converts to highest - 1023.
    EXPECT_EQ(roundedInRange(0x1p63 - 1024, lowest, highest), highest - 1023);
    // Beyond -2^63 the spacing is 2048, so this is the next double below the lowest integer, and
    // it is refused.
    EXPECT_EQ(roundedInRange(-0x1p63 - 2048, lowest, highest), std::nullopt);
    // Bounds that doubles cannot hold exactly are compared as integers.
    EXPECT_EQ(roundedInRange(0x1p62, 0, (std::int64_t{1} << 62) - 1), std::nullopt);
    EXPECT_EQ(roundedInRange(0x1p62, (std::int64_t{1} << 62) + 1, highest), std::nullopt);
    EXPECT_EQ(roundedInRange(0x1p62, 0, std::int64_t{1} << 62), std::int64_t{1} << 62);
    EXPECT_EQ(roundedInRange(5, 10, 1), std::nullopt);  // an empty range holds nothing
}

TEST(PlainDecimal, WritesPlainDecimalText) {
    // 123456789012345678 gives the digits 123456789012346 with exponent 17, which puts 18 places
    // before the point, so three zeros are appended. 1e-7 has exponent -7 and gets six zeros after
    // "0.".
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {8, "8"},
        {-12, "-12"},
        {0.85, "0.85"},
        {850 / 1000.0, "0.85"},
        {0.003, "0.003"},
        {7, "7"},
        {8.5, "8.5"},
        {0.35, "0.35"},
        {0.1 + 0.2, "0.3"},
        {12345, "12345"},
        {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"},
        {0.0001, "0.0001"},
        {1e-7, "0.0000001"},
        {123456789012345678.0, "123456789012346000"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {-0.25, "-0.25"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (auto [value, expected] : cases) {
        EXPECT_EQ(plainDecimal(value), expected) << value;
    }
}

TEST(PlainDecimal, RoundTripsThroughLeadingNumber) {
    // Each value needs at most 15 significant digits, so its text reads back to the very same
    // double.
    for (double value : {0.35, 8.0, 16.0, 0.85, 1234.5678, -3.25}) {
        EXPECT_EQ(leadingNumber(plainDecimal(value)), value);
    }
}

TEST(PlainDecimal, TheLargestFiniteValuesReadBackFiniteWithinFifteenDigits) {
    // Its 15-digit form has exponent 308, so the text is 15 digits followed by 309 - 15 = 294
    // zeros, as checked at the end.
    constexpr double largest = std::numeric_limits<double>::max();
    const double values[] = {largest,
                             -largest,
                             std::nextafter(largest, 0.0),
                             1.797693134862315e308,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             9.999999999999999e307};
    for (double value : values) {
        const std::string text = plainDecimal(value);
        const double back = leadingNumber(text);
        EXPECT_TRUE(std::isfinite(back)) << value << " wrote " << text.substr(0, 20);
        // A relative 1e-14 leaves room for rounding to 15 digits, and for the largest values
        // rounded down in the last one.
        EXPECT_LE(std::fabs(back - value), std::fabs(value) * 1e-14) << value;
    }
    // Rounded down in its fifteenth digit, where rounding to nearest would overflow.
    EXPECT_EQ(plainDecimal(largest), "179769313486231" + std::string(294, '0'));
}

}  // namespace
}  // namespace ksynth::text
