#include "ui/progress_window.h"

#include <gtest/gtest.h>

using namespace quarvelin;

TEST(ProgressText, RemainingTime) {
    struct Case {
        Rational elapsed;
        int64_t filesize, pos, start_pos;
        std::optional<std::string> expected;
    } cases[] = {
        {10, 1000, 500, 0, "00:00:10"},    // half read in 10 s
        {10, 1000, 750, 500, "00:00:10"},  // from a later start
        {Rational(1, 2), 1000, 500, 0, "00:00:01"},  // half a second rounds up
        {Rational(49, 100), 1000, 500, 0, "00:00:00"},
        {3600, 1000, 100, 0, "09:00:00"},
        {3661, 2000, 1000, 0, "01:01:01"},
        {10, 1000, 0, 0, std::nullopt},    // nothing read since the start
        {10, 1000, 400, 500, std::nullopt},
        {10, 1000, 1200, 0, "00:00:00"},   // past the end
        {-10, 1000, 500, 0, "00:00:00"},   // the clock went back
        {1000000, 1000, 1, 0, "99:59:59"}, // longer than the label shows
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_remaining_text(c.elapsed, c.filesize, c.pos, c.start_pos), c.expected)
            << c.elapsed.to_string() << " " << c.pos;
}

TEST(ProgressText, Fraction) {
    struct Case {
        int64_t filesize, pos;
        std::optional<Rational> fraction;
        std::string percent;
    } cases[] = {
        {1000, 0, Rational(0), "0%"},
        {1000, 5, Rational(1, 200), "1%"},  // 0.5 % rounds up
        {1000, 4, Rational(1, 250), "0%"},
        {1000, 995, Rational(199, 200), "100%"},
        {1000, 1000, Rational(1), "100%"},
        {1000, 1500, Rational(1), "100%"},  // read past the announced size
        {1000, -1, Rational(0), "0%"},
    };
    for (const auto& c : cases) {
        auto fraction = progress_fraction(c.filesize, c.pos);
        ASSERT_EQ(fraction, c.fraction) << c.pos;
        EXPECT_EQ(progress_percent_text(*fraction), c.percent) << c.pos;
    }
    EXPECT_FALSE(progress_fraction(0, 0));
}
