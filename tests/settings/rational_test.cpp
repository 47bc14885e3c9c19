/*
 * Checks Rational's decimal printing, rounding to a number of decimals, fixed-point text, parsing
 * of decimal and exponent forms, and num_map_range's linear mapping.
 */
#include "settings/rational.h"

#include <gtest/gtest.h>

using quarvelin::Rational;

// A value with a finite decimal form prints in full; any other is cut after a fixed number of
// digits, rounded in the last one, and marked with a trailing &, as 2/3 ending in 7 shows.
TEST(Rational, PrintedForm) {
    struct Case {
        Rational value;
        const char* printed;
    } cases[] = {
        {Rational(0), "0"},
        {Rational(-12), "-12"},
        {Rational(1, 2), "0.5"},
        {Rational(-3, 4), "-0.75"},
        {Rational(25, 1), "25"},
        {Rational(30000, 1001), "29.97002997002997002997002997002997002997002997002997002997003&"},
        {Rational(1, 3), "0.333333333333333333333333333333333333333333333333333333333333&"},
        {Rational(2, 3), "0.666666666666666666666666666666666666666666666666666666666667&"},
        {Rational(1, 1024), "0.0009765625"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.to_string(), c.printed);
}

// Halves round upward: -1/2 gives 0 and -3/2 gives -1, while 1/2 gives 1 and 12.345 gives 12.35.
TEST(Rational, RoundDecimals) {
    struct Case {
        Rational x;
        unsigned n;
        Rational expected;
    } cases[] = {
        {Rational(2, 3), 3, Rational(667, 1000)},
        {Rational(-1, 2), 0, Rational(0)},
        {Rational(1, 2), 0, Rational(1)},
        {Rational(-3, 2), 0, Rational(-1)},
        {Rational(12345, 1000), 2, Rational(1235, 100)},
        {Rational(7), 6, Rational(7)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quarvelin::num_round_decimals(c.x, c.n), c.expected) << c.x.to_string();
}

TEST(Rational, ToFixed) {
    EXPECT_EQ(Rational(30000, 1001).to_fixed(3), "29.970");
    EXPECT_EQ(Rational(-1, 3).to_fixed(2), "-0.33");
    EXPECT_EQ(Rational(5).to_fixed(0), "5");
    // 0.005 rounds up to 0.01.
    EXPECT_EQ(Rational(1, 200).to_fixed(2), "0.01");
}

TEST(Rational, Parse) {
    struct Case {
        const char* text;
        std::optional<Rational> expected;
    } cases[] = {
        {"5", Rational(5)},
        {"-5", Rational(-5)},
        {"+2.5", Rational(5, 2)},
        {".5", Rational(1, 2)},
        {"3.", Rational(3)},
        {"1e3", Rational(1000)},
        {"15E-1", Rational(3, 2)},
        {"29.97", Rational(2997, 100)},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1e99999", std::nullopt},
        {"12a", std::nullopt},
        {" 1", std::nullopt},
        {"abc", std::nullopt},
    };
    // Parse takes an optional sign, digits on at least one side of the point and an exponent with
    // digits; blanks, trailing letters and an exponent too large to hold are refused.
    for (const auto& c : cases)
        EXPECT_EQ(Rational::parse(c.text), c.expected) << c.text;
}

TEST(Rational, MapRange) {
    EXPECT_EQ(quarvelin::num_map_range(5, 0, 10, 0, 100), Rational(50));
    // A source range of zero width has no mapping.
    EXPECT_EQ(quarvelin::num_map_range(5, 3, 3, 0, 100), std::nullopt);
}
