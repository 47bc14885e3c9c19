#include "report/labels.h"
#include "report/relevant_data.h"
#include "settings/messages.h"

#include <gtest/gtest.h>

using namespace quarvelin;

// Each pair sits on one threshold, and the pixel counts in the comments are inclusive lower
// bounds: 720 x 384 = 276480 is the smallest very-high size, while 719 x 384 = 276096 already
// falls to high. The same holds at 209664, 156672 and 122880, and 0 x 0 ends at very low.
TEST(RelevantData, ResolutionClass) {
    struct Case {
        int64_t width, height;
        int grade;
    } cases[] = {
        {720, 576, label::very_high},  {720, 384, label::very_high},  // 276480
        {719, 384, label::high},       {546, 384, label::high},       // 209664
        {545, 384, label::medium},     {408, 384, label::medium},     // 156672
        {407, 384, label::low},        {320, 384, label::low},        // 122880
        {319, 384, label::very_low},   {0, 0, label::very_low},
    };
    // Both sides go through msg, so the check compares the message texts of the two labels.
    for (const auto& c : cases)
        EXPECT_EQ(msg(resolution_class(c.width, c.height)), msg(c.grade)) << c.width << "x" << c.height;
}

// The values straddle each codec's grade boundaries, and rationals let a case sit exactly on a
// boundary or just below it. For H.264, 25.99 is still a medium mean while 26 is low, and a
// deviation of 2.99 is high while 3 is medium. For MPEG-4 Part 2, 5 is a medium mean while
// 5.000001 is low.
TEST(RelevantData, Grades) {
    struct Case {
        DrfCodec codec;
        Rational value;
        int mean, deviation;
    } cases[] = {
        {DrfCodec::H264, Rational(17), label::very_high, label::low},
        {DrfCodec::H264, Rational(18), label::high, label::low},
        {DrfCodec::H264, Rational(22), label::medium, label::low},
        {DrfCodec::H264, Rational(2599, 100), label::medium, label::low},
        {DrfCodec::H264, Rational(26), label::low, label::low},
        {DrfCodec::H264, Rational(32), label::very_low, label::low},
        {DrfCodec::H264, Rational(299, 100), label::very_high, label::high},
        {DrfCodec::H264, Rational(3), label::very_high, label::medium},
        {DrfCodec::H264, Rational(8), label::very_high, label::low},
        {DrfCodec::Mpeg4Part2, Rational(319, 100), label::high, label::low},
        {DrfCodec::Mpeg4Part2, Rational(16, 5), label::medium, label::low},
        {DrfCodec::Mpeg4Part2, Rational(5), label::medium, label::low},
        {DrfCodec::Mpeg4Part2, Rational(5000001, 1000000), label::low, label::low},
        {DrfCodec::MsMpeg4, Rational(79, 100), label::high, label::high},
        {DrfCodec::MsMpeg4, Rational(4, 5), label::high, label::medium},
        {DrfCodec::MsMpeg4, Rational(8, 5), label::high, label::low},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mean_grade(c.codec, c.value), c.mean) << c.value.to_string();
        EXPECT_EQ(deviation_grade(c.codec, c.value), c.deviation) << c.value.to_string();
    }
    // Powers of two of 16 or more are good, 2 to 8 suggest 16, and 1 is bad. The block cases show
    // that a width divisible by 32 is reported as a multiple of 32, even when larger powers of two
    // also divide it.
    EXPECT_EQ(alignment_grade(32), label::good);
    EXPECT_EQ(alignment_grade(16), label::good);
    EXPECT_EQ(alignment_grade(8), label::sixteen_better);
    EXPECT_EQ(alignment_grade(2), label::sixteen_better);
    EXPECT_EQ(alignment_grade(1), label::bad);
}

// Exact squares and zero give exact roots, and a negative input gives no root. For 2, the result
// must match the 40-digit expansion after rounding, and its square must not exceed 2, so the
// approximation stays at or below the true root.
TEST(RelevantData, SquareRoot) {
    EXPECT_EQ(rational_sqrt(Rational(9, 4)), Rational(3, 2));
    EXPECT_EQ(rational_sqrt(Rational(0)), Rational(0));
    EXPECT_EQ(rational_sqrt(Rational(-1)), std::nullopt);
    auto root2 = rational_sqrt(Rational(2));
    ASSERT_TRUE(root2);
    EXPECT_EQ(num_round_decimals(*root2, 40).to_string(), "1.4142135623730950488016887242096980785697");
    EXPECT_LE(*root2 * *root2, Rational(2));
    // With nothing counted there is no deviation, rather than a division by zero.
    EXPECT_EQ(quant_deviation(0, Rational(0), Rational(0)), std::nullopt);
}

namespace {

// Renders the block in file mode with default settings, changing only the comment switch, and
// returns the collected text.
std::string block(const RelevantVideo& video, bool complete, bool comments) {
    ReportSettings s;
    s.enabled_comment = comments;
    ReportContext ctx(s, DisplayMode::File);
    report_relevant_data(ctx, video, complete);
    return ctx.text();
}

// Each triple reads as count, sum and sum of squares, so {2, 4, 8} is two frames at 2. The overall
// mean is 12 / 4 = 3 and the variance 40 / 4 - 9 = 1, so the deviation is 1. Each frame type has
// deviation 0, so the weighted mean is 0.
DrfTotals mpeg4_totals() {
    // I-VOPs quantised 2 and 2, P-VOPs 4 and 4.
    return DrfTotals{DrfCodec::Mpeg4Part2, {{2, 4, 8}, {2, 8, 32}, {0, 0, 0}, {0, 0, 0}}};
}

}  // namespace

// The block needs a height, or nothing is written. The DRF lines need both a complete analysis and
// at least one counted frame. Without comments the grades disappear and only the raw numbers
// remain. In the 704 x 396 case, 396 = 4 x 99, so the height is reported as a multiple of 4.
TEST(RelevantData, Block) {
    struct Case {
        const char* what;
        RelevantVideo video;
        bool complete, comments;
        std::string text;
    } cases[] = {
        {"720 x 576 with comments", {720, 576, std::nullopt}, true, true,
         "\n[ Relevant data ]\n\nResolution: VERY HIGH (720 x 576)\nWidth: multiple of 16 (GOOD)\n"
         "Height: multiple of 32 (GOOD)\n"},
        {"704 x 396 with comments", {704, 396, std::nullopt}, false, true,
         "\n[ Relevant data ]\n\nResolution: VERY HIGH (704 x 396)\nWidth: multiple of 32 (GOOD)\n"
         "Height: multiple of 4 (16 would be better)\n"},
        {"without comments", {715, 576, std::nullopt}, false, false,
         "\n[ Relevant data ]\n\nResolution: 715 x 576\nWidth: multiple of 1\nHeight: multiple of 32\n"},
        {"no height, no block", {720, std::nullopt, std::nullopt}, true, true, ""},
        {"DRF lines with comments", {720, 576, mpeg4_totals()}, true, true,
         "\n[ Relevant data ]\n\nResolution: VERY HIGH (720 x 576)\nWidth: multiple of 16 (GOOD)\n"
         "Height: multiple of 32 (GOOD)\nAverage DRF quality: HIGH (3)\n"
         "Standard deviation quality: MEDIUM (1)\nStd. dev. weighted mean: HIGH (0)\n"},
        {"DRF lines without comments", {720, 576, mpeg4_totals()}, true, false,
         "\n[ Relevant data ]\n\nResolution: 720 x 576\nWidth: multiple of 16\nHeight: multiple of 32\n"
         "Average DRF: 3\nStandard deviation: 1\nStd. dev. weighted mean: 0\n"},
        {"DRF lines need a complete analysis", {720, 576, mpeg4_totals()}, false, false,
         "\n[ Relevant data ]\n\nResolution: 720 x 576\nWidth: multiple of 16\nHeight: multiple of 32\n"},
        {"no counted frame, no DRF lines", {720, 576, DrfTotals{DrfCodec::H264, {{}, {}, {}, {}, {}}}}, true, false,
         "\n[ Relevant data ]\n\nResolution: 720 x 576\nWidth: multiple of 16\nHeight: multiple of 32\n"},
        // P slices 20, 22, 24 and I slices 18, 18: mean 20.4, s^2 = 2108/5 - 20.4^2 = 5.44,
        // weighted (3 * sqrt(8/3) + 2 * 0) / 5.
        {"H.264 with an irrational deviation", {1280, 720, DrfTotals{DrfCodec::H264, {{3, 66, 1460}, {}, {2, 36, 648}, {}, {}}}},
         true, true,
         "\n[ Relevant data ]\n\nResolution: VERY HIGH (1280 x 720)\nWidth: multiple of 32 (GOOD)\n"
         "Height: multiple of 16 (GOOD)\nAverage DRF quality: HIGH (20.4)\n"
         "Standard deviation quality: HIGH (2.332381)\nStd. dev. weighted mean: HIGH (0.979796)\n"},
    };
    // The case name labels any failure, so a broken row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(block(c.video, c.complete, c.comments), c.text) << c.what;
}
