#include "report/drf_legend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

// The bounding box of the opaque pixels: left, top, right, bottom; all -1
// when there are none.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
    friend bool operator==(const Box&, const Box&) = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << b.left << "," << b.top << " .. " << b.right << "," << b.bottom;
}

Box opaque_box(const Pix& pix, uint32_t from_row = 0, uint32_t to_row = kDrfGraphHeight) {
    Box b;
    for (uint32_t y = from_row; y < to_row; ++y)
        for (uint32_t x = 0; x < pix.width(); ++x)
            if (pix.row(y)[x * 4 + 3] != 0) {
                if (b.left < 0 || int(x) < b.left)
                    b.left = int(x);
                if (b.top < 0)
                    b.top = int(y);
                b.right = std::max(b.right, int(x));
                b.bottom = int(y);
            }
    return b;
}

std::vector<FrameStat> sized(std::vector<uint32_t> sizes) {
    std::vector<FrameStat> out;
    for (uint32_t s : sizes)
        out.push_back(FrameStat{s, 1, 4});
    return out;
}

}  // namespace

TEST(DrfLegend, LabelsSitOnTheirRowsRightAligned) {
    struct Case {
        std::string text;
        Rational fraction;
        Box expected;  // glyph cells span 8 rows from y; the font leaves the last row free
    } cases[] = {
        // "q=4": x = 56 - 24, y = round(179 - 4/18 x 179) - 4 = 135
        {"q=4", Rational(4, 18), {32, 135, 55, 142}},
        {"q=16", Rational(16, 18), {24, 16, 55, 23}},
        // the top row: y = -4, clipped
        {"9", Rational(1), {48, 0, 55, 3}},
        // the bottom row: y = 175, the lower half falls off
        {"9", Rational(0), {48, 175, 55, 179}},
        {"999999999", Rational(1, 2), {0, 86, 55, 93}},  // wider than the legend: the left is cut
    };
    for (const auto& c : cases) {
        Pix legend = *pix_new(kDrfLegendWidth, kDrfGraphHeight);
        drf_draw_label(legend, c.text, c.fraction);
        const Color white = Color::from8(255, 255, 255);
        ASSERT_TRUE(pix_color_key(legend, &white));
        Box b = opaque_box(legend);
        // Inside the text's cells (the glyphs have blank rows and columns
        // of their own), and something drawn.
        EXPECT_NE(b.top, -1) << c.text;
        EXPECT_GE(b.left, c.expected.left) << c.text;
        EXPECT_LE(b.right, c.expected.right) << c.text;
        EXPECT_GE(b.top, c.expected.top) << c.text;
        EXPECT_LE(b.bottom, c.expected.bottom) << c.text;
        if (c.text[0] == 'q') {  // the glyph's leftmost column is set
            EXPECT_EQ(b.left, c.expected.left) << c.text;
        }
    }
}

TEST(DrfLegend, QuantiserLegends) {
    auto mpeg4 = drf_quant_legend(false);
    ASSERT_TRUE(mpeg4);
    EXPECT_EQ(mpeg4->width(), 56u);
    EXPECT_EQ(mpeg4->height(), 180u);
    // Three labels: around rows 16 ("q=16"), 56 ("q=8": round(179 - 79.6) - 4)
    // and 135 ("q=4"); nothing elsewhere.
    EXPECT_NE(opaque_box(*mpeg4, 16, 24).top, -1);
    EXPECT_NE(opaque_box(*mpeg4, 95, 103).top, -1);
    EXPECT_NE(opaque_box(*mpeg4, 135, 143).top, -1);
    EXPECT_EQ(opaque_box(*mpeg4, 24, 95).top, -1);
    EXPECT_EQ(opaque_box(*mpeg4, 103, 135).top, -1);
    EXPECT_EQ(opaque_box(*mpeg4, 143, 180).top, -1);
    EXPECT_EQ(opaque_box(*mpeg4, 0, 16).top, -1);
    // H.264: q=10 at 10/45, q=20 at 20/45, q=40 at 40/45, the same rows.
    auto h264 = drf_quant_legend(true);
    ASSERT_TRUE(h264);
    EXPECT_EQ(opaque_box(*h264, 24, 95).top, -1);
    // "q=10" is one character wider than "q=4".
    EXPECT_EQ(opaque_box(*h264, 135, 143).left, opaque_box(*mpeg4, 135, 143).left - 8);
}

TEST(DrfLegend, FrameSizeLegend) {
    // The average leaves out empty frames.
    DrfGraphSource halves(sized({1100, 0}), VidCodec::mpeg4);
    EXPECT_EQ(halves.average_frame_size(), 1100);
    DrfGraphSource mixed(sized({1100, 550, 0}), VidCodec::mpeg4);
    ASSERT_EQ(mixed.average_frame_size(), 825);
    auto legend = drf_draw_legend(&mixed, Rational(1));
    ASSERT_TRUE(legend);
    // "1100" right-aligned from x 24 at row 12; "825" at 825/1100 x 10/11:
    // round(179 - 122.05) - 4 = 53.
    EXPECT_NE(opaque_box(*legend, 12, 20).top, -1);
    EXPECT_NE(opaque_box(*legend, 53, 61).top, -1);
    EXPECT_EQ(opaque_box(*legend, 20, 53).top, -1);
    EXPECT_EQ(opaque_box(*legend, 61, 180).top, -1);
    EXPECT_GE(opaque_box(*legend, 12, 20).left, 24);
    EXPECT_GE(opaque_box(*legend, 53, 61).left, 32);
    // Magnified by 1.2 the largest size lies above the top (y = -20) and
    // the average climbs to round(179 - 146.45) - 4 = 29.
    legend = drf_draw_legend(&mixed, Rational(6, 5));
    ASSERT_TRUE(legend);
    EXPECT_EQ(opaque_box(*legend, 0, 29).top, -1);
    EXPECT_NE(opaque_box(*legend, 29, 37).top, -1);
    EXPECT_EQ(opaque_box(*legend, 37, 180).top, -1);
}

TEST(DrfLegend, LargestSizeZeroWritesOnlyIt) {
    DrfGraphSource empty_frames(sized({0, 0}), VidCodec::mpeg4);
    auto legend = drf_draw_legend(&empty_frames, Rational(1));
    ASSERT_TRUE(legend);
    // "0" at 10/11 and nothing else.
    Box b = opaque_box(*legend);
    EXPECT_GE(b.top, 12);
    EXPECT_LE(b.bottom, 19);
    EXPECT_GE(b.left, 48);
}

TEST(DrfLegend, EmptyLegendIsTransparent) {
    auto legend = drf_draw_legend(nullptr, Rational(1));
    ASSERT_TRUE(legend);
    EXPECT_EQ(opaque_box(*legend).top, -1);
}

TEST(DrfLegend, TimeText) {
    struct Case {
        int64_t frame;
        Rational fps;
        const char* expected;
    } cases[] = {
        {1500, Rational(25), "00:01:00"},
        {0, Rational(25), "00:00:00"},
        {24, Rational(25), "00:00:00"},
        {25, Rational(25), "00:00:01"},
        {89999, Rational(25), "00:59:59"},
        {90000, Rational(25), "01:00:00"},
        {1798, Rational(30000, 1001), "00:00:59"},  // 59.99 s
        {1799, Rational(30000, 1001), "00:01:00"},
        {9000000, Rational(25), "100:00:00"},
        {100, Rational(0), ""},
        {100, Rational(-25), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drf_time_text(c.frame, c.fps), c.expected) << c.frame;
}

TEST(DrfLegend, InfoText) {
    auto frame = [](int type, int quant, uint32_t size) {
        return FrameStat{size, static_cast<uint8_t>(type), static_cast<int16_t>(quant)};
    };
    DrfGraphSource mpeg4({frame(0, 2, 1000), frame(1, 4, 20), frame(2, 6, 30), frame(3, 5, 40), frame(4, 0, 1),
                          frame(5, 0, 0), frame(6, 0, 9)},
                         VidCodec::mpeg4);
    DrfGraphSource h264({frame(0, 26, 100), frame(2, 20, 5000), frame(4, 30, 7)}, VidCodec::h264);
    struct Case {
        const DrfGraphSource* source;
        int64_t frame;
        Rational magnification;
        const char* expected;
    } cases[] = {
        {&mpeg4, 0, Rational(1), "Type: I - q: 2 - size: 1000"},
        {&mpeg4, 1, Rational(1), "Type: P - q: 4 - size: 20"},
        {&mpeg4, 2, Rational(6, 5), "Type: B - q: 6 - size: 30 - mag: 1.2"},
        {&mpeg4, 3, Rational(20), "Type: S - q: 5 - size: 40 - mag: 20"},
        {&mpeg4, 4, Rational(1), "Type: N - q: 0 - size: 1"},
        {&mpeg4, 5, Rational(1), "Type: drop - q: 0 - size: 0"},
        {&mpeg4, 6, Rational(1), "Type: drop - q: 0 - size: 9"},
        {&h264, 0, Rational(1), "Type: P - q: 26 - size: 100"},
        {&h264, 1, Rational(1), "Type: I - q: 20 - size: 5000"},
        {&h264, 2, Rational(7, 5), "Type: SI - q: 30 - size: 7 - mag: 1.4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drf_info_text(*c.source, c.frame, c.magnification), std::optional<std::string>(c.expected));
    EXPECT_FALSE(drf_info_text(mpeg4, 7, Rational(1)));
    EXPECT_FALSE(drf_info_text(mpeg4, -1, Rational(1)));
}
