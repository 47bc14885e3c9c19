/*
 * Checks the drawing calls by painting black on white images and comparing ASCII pictures.
 * Coordinates are doubles that round half up. A point past width - 1 or height - 1 before
 * rounding, or below 0, falls outside and is skipped without failing the call. A null colour makes
 * a call use the image's pen. Non-finite numbers, invalid lengths and closed images make calls
 * fail.
 */
#include "image/pix_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

const Color kBlack = Color::from8(0, 0, 0);

Pix white(uint32_t width, uint32_t height) {
    auto pix = pix_blank(width, height);
    EXPECT_TRUE(pix);
    return std::move(*pix);
}

// The image as rows of '#' (black) and '.' (anything else), joined by '|'.
std::string drawn(const Pix& pix) {
    // Only R, G and B are read, so black of any alpha prints as '#'.
    std::string out;
    for (uint32_t y = 0; y < pix.height(); ++y) {
        if (y)
            out += '|';
        for (uint32_t x = 0; x < pix.width(); ++x) {
            const uint8_t* p = pix.row(y) + x * 4;
            out += (p[0] == 0 && p[1] == 0 && p[2] == 0) ? '#' : '.';
        }
    }
    return out;
}

}  // namespace

// Only points with 0 <= x <= width - 1 and 0 <= y <= height - 1 count, so
// 4.4 in a 5-pixel row is outside although it would round to 4.
TEST(PixDraw, PlotRoundsHalfUpAndIgnoresPointsOutside) {
    struct Case {
        double x, y;
        const char* expected;
    } cases[] = {
        {0, 0, "#....|.....|....."},    {0.49, 0, "#....|.....|....."}, {0.5, 0, ".#...|.....|....."},
        {3.6, 1, ".....|....#|....."},  {4.4, 0, ".....|.....|....."},  {4.5, 0, ".....|.....|....."},
        {-0.1, 0, ".....|.....|....."}, {2, 1.2, ".....|..#..|....."},  {2, 1.5, ".....|.....|..#.."},
        {0, -3, ".....|.....|....."},   {0, 2.01, ".....|.....|....."},
    };
    for (const auto& c : cases) {
        Pix pix = white(5, 3);
        // The call succeeds even when the point lies outside and nothing is painted.
        ASSERT_TRUE(pix_plot(pix, c.x, c.y, &kBlack));
        EXPECT_EQ(drawn(pix), c.expected) << c.x << "," << c.y;
    }
}

// Plotting stores the colour's four bytes as they are, with no blending against the white below:
// alpha 40 is stored as 40.
TEST(PixDraw, PlotPaintsAllFourComponentsAndFallsBackToThePen) {
    Pix pix = white(2, 1);
    Color translucent = Color::from8(10, 20, 30, 40);
    ASSERT_TRUE(pix_plot(pix, 0, 0, &translucent));
    EXPECT_EQ(std::vector<uint8_t>(pix.data(), pix.data() + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    ASSERT_TRUE(pix_set_pen(pix, Color::from8(1, 2, 3, 4)));
    EXPECT_EQ(pix_pen(pix)->blue8(), 3);
    ASSERT_TRUE(pix_plot(pix, 1, 0));
    EXPECT_EQ(std::vector<uint8_t>(pix.data() + 4, pix.data() + 8), (std::vector<uint8_t>{1, 2, 3, 4}));
    // A new image's pen is 255 in 16-bit units, which is 1 in 8-bit terms.
    Pix fresh = white(1, 1);
    ASSERT_TRUE(pix_plot(fresh, 0, 0));
    EXPECT_EQ(fresh.data()[0], 1);
}

// Ends given in either order give the same pixels. Along the longer axis, each step plots the
// other coordinate rounded half up. For 0,0 to 2,4, rows 1 to 4 get x 0.5, 1, 1.5 and 2, which are
// columns 1, 1, 2 and 2. A line that misses every pixel draws nothing and still succeeds.
TEST(PixDraw, LinesAreClippedToTheImage) {
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        const char* expected;
    } cases[] = {
        {"a diagonal clipped at two corners", -10, -10, 10, 10, "#....|.#...|..#..|...#.|....#"},
        {"the same, reversed", 10, 10, -10, -10, "#....|.#...|..#..|...#.|....#"},
        {"a row", 0, 2, 4, 2, ".....|.....|#####|.....|....."},
        {"a column through top and bottom", 2, -3, 2, 10, "..#..|..#..|..#..|..#..|..#.."},
        {"an anti-diagonal cut by left, right and bottom", -1, 6, 6, -1, ".....|....#|...#.|..#..|.#..."},
        {"a shallow line", 0, 0, 4, 2, "#....|.##..|...##|.....|....."},
        {"a steep line", 0, 0, 2, 4, "#....|.#...|.#...|..#..|..#.."},
        {"a single point", 2, 2, 2, 2, ".....|.....|..#..|.....|....."},
        {"both ends beyond the left border", -3, -1, -1, -3, ".....|.....|.....|.....|....."},
        {"past the top left corner", -2, 1, 1, -2, ".....|.....|.....|.....|....."},
        {"wholly below", 0, 7, 4, 9, ".....|.....|.....|.....|....."},
    };
    for (const auto& c : cases) {
        Pix pix = white(5, 5);
        ASSERT_TRUE(pix_line(pix, c.x1, c.y1, c.x2, c.y2, &kBlack)) << c.what;
        EXPECT_EQ(drawn(pix), c.expected) << c.what;
    }
}

// The on/off pattern is counted from (x1, y1) even when that end is clipped. Starting from -2,
// pixels -2 and -1 take the first dash and pixels 0 and 1 take the gap. A zero dash or a negative
// gap fails.
TEST(PixDraw, DashesStartAtTheFirstEndPoint) {
    struct Case {
        const char* what;
        double x1, x2, dash, gap;
        const char* expected;
    } cases[] = {
        {"two on, two off", 0, 9, 2, 2, "##..##..##"},
        {"the pattern keeps its phase when clipped", -2, 9, 2, 2, "..##..##.."},
        {"from the right end", 9, 0, 3, 1, "##.###.###"},
        {"a gap longer than the line", 0, 9, 1, 20, "#........."},
    };
    for (const auto& c : cases) {
        Pix pix = white(10, 1);
        ASSERT_TRUE(pix_dashed_line(pix, c.x1, 0, c.x2, 0, c.dash, c.gap, &kBlack)) << c.what;
        EXPECT_EQ(drawn(pix), c.expected) << c.what;
    }
    Pix pix = white(10, 1);
    EXPECT_FALSE(pix_dashed_line(pix, 0, 0, 9, 0, 0, 1, &kBlack));
    EXPECT_FALSE(pix_dashed_line(pix, 0, 0, 9, 0, 1, -1, &kBlack));
}

// Radius 0 is one pixel, and radius 1 is the four neighbours without the centre. Circles partly or
// wholly outside keep only their pixels inside the image.
TEST(PixDraw, CirclesByTheMidpointMethod) {
    struct Case {
        uint32_t size;
        double x, y, r;
        const char* expected;
    } cases[] = {
        {3, 1, 1, 0, "...|.#.|..."},
        {3, 1, 1, 1, ".#.|#.#|.#."},
        {5, 2, 2, 2, ".###.|#...#|#...#|#...#|.###."},
        {5, 0, 0, 2, "..#..|..#..|##...|.....|....."},
        {5, 2, 2, 40, ".....|.....|.....|.....|....."},
        {5, 200, 2, 3, ".....|.....|.....|.....|....."},
    };
    for (const auto& c : cases) {
        Pix pix = white(c.size, c.size);
        ASSERT_TRUE(pix_circle(pix, c.x, c.y, c.r, &kBlack)) << c.r;
        EXPECT_EQ(drawn(pix), c.expected) << c.x << "," << c.y << " r " << c.r;
    }
    Pix pix = white(3, 3);
    EXPECT_FALSE(pix_circle(pix, 1, 1, -1, &kBlack));
}

// The origin follows the plot rule: 4.6 and row 2.5 lie past the last column and row. Sizes round
// too, so width 0.4 draws nothing but succeeds, while an exact 0 or a negative size fails.
TEST(PixDraw, FilledRectanglesStayInsideTheImage) {
    struct Case {
        const char* what;
        double x, y, w, h;
        const char* expected;
    } cases[] = {
        {"inside", 1, 1, 2, 1, ".....|.##..|....."},
        {"the whole image and more", 0, 0, 9, 9, "#####|#####|#####"},
        {"x ending in .5 rounds up and is cut at the edge", 3.5, 0, 5, 1, "....#|.....|....."},
        {"both ending in .5 at the last row", 3.5, 1.5, 5, 1.5, ".....|.....|....#"},
        {"partly left of and above the image", -2, -1, 4, 3, "##...|##...|....."},
        {"wholly left of the image", -5, 0, 3, 1, ".....|.....|....."},
        {"right of the last column", 4.6, 0, 1, 1, ".....|.....|....."},
        {"below the last row", 0, 2.5, 1, 1, ".....|.....|....."},
        {"narrower than half a pixel", 0, 0, 0.4, 1, ".....|.....|....."},
        {"a tall one from row 1.5", 0, 1.5, 1, 5, ".....|.....|#...."},
    };
    for (const auto& c : cases) {
        Pix pix = white(5, 3);
        ASSERT_TRUE(pix_fill_rect(pix, c.x, c.y, c.w, c.h, &kBlack)) << c.what;
        EXPECT_EQ(drawn(pix), c.expected) << c.what;
    }
    Pix pix = white(5, 3);
    EXPECT_FALSE(pix_fill_rect(pix, 0, 0, 0, 1, &kBlack));
    EXPECT_FALSE(pix_fill_rect(pix, 0, 0, 1, -1, &kBlack));
}

// (1.6, 0.5) rounds to the filled pixel (2, 1). Components come back in 16 bits, each one the
// 8-bit byte times 257.
TEST(PixDraw, GetPixel) {
    Pix pix = white(3, 2);
    Color c = Color::from8(10, 20, 30, 40);
    ASSERT_TRUE(pix_fill_rect(pix, 2, 1, 1, 1, &c));
    auto got = pix_get_pixel(pix, 1.6, 0.5);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->red, 10 * 257);
    EXPECT_EQ(got->alpha, 40 * 257);
    EXPECT_FALSE(pix_get_pixel(pix, -0.1, 0));
    EXPECT_FALSE(pix_get_pixel(pix, 2.1, 0));
    EXPECT_FALSE(pix_get_pixel(pix, 0, 1.5));
    EXPECT_EQ(pix_get_pixel(pix, 2, 1)->green8(), 20);
}

// Each failing call leaves the image untouched.
TEST(PixDraw, NumbersThatAreNotFiniteFail) {
    Pix pix = white(3, 3);
    const double nan = std::nan(""), inf = HUGE_VAL;
    EXPECT_FALSE(pix_plot(pix, nan, 0, &kBlack));
    EXPECT_FALSE(pix_line(pix, 0, 0, inf, 0, &kBlack));
    EXPECT_FALSE(pix_circle(pix, 1, 1, inf, &kBlack));
    EXPECT_FALSE(pix_fill_rect(pix, 0, nan, 1, 1, &kBlack));
    EXPECT_EQ(drawn(pix), "...|...|...");
}

// Every drawing call on images of no pixels, one pixel, odd sizes and the
// largest sides: nothing is written outside the buffer (the sanitizers
// watch) and closed images fail.
TEST(PixDraw, DegenerateSizes) {
    // On zero sides w - 1 and h - 1 are -1, which is outside, and the calls still succeed. The
    // last fill covers the whole image, so a non-empty image ends with black at byte 0.
    struct Size {
        uint32_t width, height;
    } sizes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {3, 5}, {65535, 1}, {1, 65535}};
    for (const auto& size : sizes) {
        auto made = Pix::from_rgba(size.width, size.height,
                                   std::vector<uint8_t>(size_t{size.width} * size.height * 4, 255));
        ASSERT_TRUE(made);
        Pix& pix = *made;
        const double w = size.width, h = size.height;
        EXPECT_TRUE(pix_plot(pix, w - 1, h - 1, &kBlack));
        EXPECT_TRUE(pix_line(pix, -5, -5, w + 5, h + 5, &kBlack));
        EXPECT_TRUE(pix_line(pix, w + 5, -5, -5, h + 5, &kBlack));
        EXPECT_TRUE(pix_dashed_line(pix, 0, h, w, 0, 3, 2, &kBlack));
        EXPECT_TRUE(pix_circle(pix, w / 2, h / 2, std::max(w, h) / 2, &kBlack));
        EXPECT_TRUE(pix_fill_rect(pix, w - 0.5, h - 0.5, 10, 10, &kBlack));
        EXPECT_TRUE(pix_fill_rect(pix, -1, -1, w + 2, h + 2, &kBlack));
        if (size.width && size.height) {
            EXPECT_TRUE(pix_get_pixel(pix, w - 1, h - 1));
            EXPECT_EQ(pix.data()[0], 0);
        } else {
            EXPECT_FALSE(pix_get_pixel(pix, 0, 0));
        }
    }
    Pix closed = white(2, 2);
    closed.close();
    EXPECT_FALSE(pix_plot(closed, 0, 0, &kBlack));
    EXPECT_FALSE(pix_line(closed, 0, 0, 1, 1, &kBlack));
    EXPECT_FALSE(pix_dashed_line(closed, 0, 0, 1, 1, 1, 1, &kBlack));
    EXPECT_FALSE(pix_circle(closed, 0, 0, 1, &kBlack));
    EXPECT_FALSE(pix_fill_rect(closed, 0, 0, 1, 1, &kBlack));
    EXPECT_FALSE(pix_get_pixel(closed, 0, 0));
    EXPECT_FALSE(pix_set_pen(closed, kBlack));
    EXPECT_FALSE(pix_pen(closed));
}
