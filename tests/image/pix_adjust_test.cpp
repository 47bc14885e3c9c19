/*
 * Checks the pixel adjustment calls against values traced by hand on tiny images. Helpers build
 * images from raw RGBA bytes, give each pixel a red byte that encodes its position, and print the
 * red bytes row by row for compact comparison. Most tests build a fresh image for each case. The
 * per-channel transfer test runs in a set order around pix_init so it can see cached tables
 * rebuilt. The last test runs every call on empty, very long and closed images.
 */
#include "image/pix_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

Pix image_of(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
    auto pix = Pix::from_rgba(width, height, std::move(rgba));
    EXPECT_TRUE(pix);
    return std::move(*pix);
}

// A width x height image whose pixel (x, y) is R = 10 x + y, G = 100 + y,
// B = 200, A = 255 - x.
Pix numbered(uint32_t width, uint32_t height) {
    // Red is 10 x + y, so in reds() output the tens digit is the column and the units digit is the
    // row: pixel (3, 2) reads 32. Alpha falls by one per column, so a test can see alpha move with
    // its pixel. The casts wrap past 255, so the encoding only reads back for small images.
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {uint8_t(10 * x + y), uint8_t(100 + y), 200, uint8_t(255 - x)});
    return image_of(width, height, rgba);
}

// The red bytes, row after row, rows joined by '|'.
std::string reds(const Pix& pix) {
    std::string out;
    for (uint32_t y = 0; y < pix.height(); ++y) {
        if (y)
            out += '|';
        for (uint32_t x = 0; x < pix.width(); ++x)
            out += (x ? " " : "") + std::to_string(pix.row(y)[x * 4]);
    }
    return out;
}

std::vector<uint8_t> bytes(const Pix& pix) { return pix.rgba(); }

}  // namespace

// Origin and size round half up, the part past the image is cut, and a negative x eats into the
// width. No image comes back when the origin lies past width - 1 or height - 1 before rounding (y
// 3.01 in 4 rows, though it rounds to 3), when the width is under one pixel, or when nothing is
// left after cutting.
TEST(PixAdjust, Crop) {
    struct Case {
        const char* what;
        double x, y, w, h;
        const char* expected;  // nullptr: no image
    } cases[] = {
        {"inside", 1, 1, 2, 2, "11 21|12 22"},
        {"negative x shortens the width", -1, 0, 3, 1, "0 10"},
        {"cut at the right edge", 3.6, 0, 10, 1, "40"},
        {"sizes rounded", 0.4, 0, 1.4, 1.5, "0|1"},
        {"beyond the last column", 4.6, 0, 1, 1, nullptr},
        {"narrower than a pixel", 0, 0, 0.9, 1, nullptr},
        {"wholly left of the image", -3, 0, 3, 1, nullptr},
        {"below the last row", 0, 3.01, 1, 1, nullptr},
    };
    const Pix pix = numbered(5, 4);
    for (const auto& c : cases) {
        auto crop = pix_crop(pix, c.x, c.y, c.w, c.h);
        if (!c.expected) {
            EXPECT_FALSE(crop) << c.what;
            continue;
        }
        ASSERT_TRUE(crop) << c.what;
        EXPECT_EQ(reds(*crop), c.expected) << c.what;
    }
    // Pixel (1, 2) keeps all four bytes: red 10 + 2, green 100 + 2, blue 200 and alpha 255 - 1.
    auto crop = pix_crop(pix, 1, 2, 1, 1);
    EXPECT_EQ(bytes(*crop), (std::vector<uint8_t>{12, 102, 200, 254}));
}

// The calls change one image in turn, so each expectation builds on the one before. After mirror
// and flip the top-left pixel is the old (2, 2) with red 22. swap_rb then moves that 22 into blue
// and puts the constant blue 200 into every red byte.
TEST(PixAdjust, MirrorFlipAndSwap) {
    Pix pix = numbered(3, 3);
    ASSERT_TRUE(pix_mirror(pix));
    EXPECT_EQ(reds(pix), "20 10 0|21 11 1|22 12 2");
    EXPECT_EQ(pix.row(0)[3], 253);  // alpha moves with its pixel
    ASSERT_TRUE(pix_flip(pix));
    EXPECT_EQ(reds(pix), "22 12 2|21 11 1|20 10 0");
    ASSERT_TRUE(pix_swap_rb(pix));
    EXPECT_EQ(reds(pix), "200 200 200|200 200 200|200 200 200");
    EXPECT_EQ(pix.row(0)[2], 22);

    Pix even = numbered(2, 2);
    ASSERT_TRUE(pix_mirror(even));
    ASSERT_TRUE(pix_flip(even));
    EXPECT_EQ(reds(even), "11 1|10 0");
}

// The expected grey is (299 R + 587 G + 114 B + 500) / 1000 in integer division, a weighted sum
// rounded half up. Alpha 7 must pass through unchanged.
TEST(PixAdjust, Greyscale) {
    struct Case {
        uint8_t r, g, b, expected;
    } cases[] = {
        {10, 20, 30, 18},  // 18650 + 500 -> 18
        {255, 255, 255, 255},
        {255, 0, 0, 76},   // 76245 + 500 -> 76
        {0, 255, 0, 150},  // 149685 + 500 -> 150
        {0, 0, 255, 29},   // 29070 + 500 -> 29
        {1, 1, 0, 1},      // 886 + 500 -> 1
    };
    for (const auto& c : cases) {
        Pix pix = image_of(1, 1, {c.r, c.g, c.b, 7});
        ASSERT_TRUE(pix_greyscale(pix));
        EXPECT_EQ(bytes(pix), (std::vector<uint8_t>{c.expected, c.expected, c.expected, 7}));
    }
}

// Source row y has red y and the destination starts black, so each digit names the source row that
// arrived. Odd rows are copied except when that row is the last one: with 2, 4 or 6 rows the final
// odd row stays 0.
TEST(PixAdjust, CopyOddRows) {
    struct Case {
        uint32_t height;
        const char* expected;
    } cases[] = {
        {1, "0"},
        {2, "0|0"},
        {4, "0|1|0|0"},
        {5, "0|1|0|3|0"},
        {6, "0|1|0|3|0|0"},
    };
    for (const auto& c : cases) {
        Pix source = numbered(1, c.height);
        Pix destination = image_of(1, c.height, std::vector<uint8_t>(c.height * 4, 0));
        ASSERT_TRUE(pix_copy_odd_rows(destination, source));
        EXPECT_EQ(reds(destination), c.expected) << c.height << " rows";
    }
    Pix a = numbered(2, 4), b = numbered(2, 5);
    EXPECT_FALSE(pix_copy_odd_rows(a, b));
    EXPECT_FALSE(pix_copy_odd_rows(a, a));
}

// Pixel 0 has red 100 and alpha 0, and pixel 1 is opaque white. Thresholds act as if rounded:
// 100.4 passes as 100, 100.5 fails as 101, -0.4 and -1 pass, -1.6 fails as -2, and 255.4 fails.
TEST(PixAdjust, IsBright) {
    struct Case {
        std::optional<double> threshold;
        bool expected;
    } cases[] = {
        {std::nullopt, false}, {100, true},  {100.4, true}, {100.5, false},
        {-0.4, true},          {-1, true},    {-1.6, false}, {255.4, false}, {256, false},
    };
    const Pix pix = image_of(2, 1, {100, 255, 120, 0, 255, 255, 255, 255});
    for (const auto& c : cases)
        EXPECT_EQ(pix_is_bright(pix, c.threshold), c.expected) << c.threshold.value_or(-1);
    EXPECT_TRUE(pix_is_bright(image_of(1, 1, {255, 255, 255, 0})));
    EXPECT_TRUE(pix_is_bright(image_of(1, 1, {255, 255, 255, 0}), 255.4));
    EXPECT_FALSE(pix_is_bright(image_of(1, 1, {255, 255, 255, 0}), 255.5));
    EXPECT_TRUE(pix_is_bright(image_of(0, 0, {})));
}

// Each captureless lambda converts to the function pointer. Brightness 0.2 adds 0.2 * 255 = 51 and
// clips 255 + 51 to 255. Contrast 0 maps every value to 127.5, which rounds to 128.
TEST(PixAdjust, TransferTables) {
    struct Case {
        const char* what;
        bool (*apply)(Pix&);
        std::vector<uint8_t> expected;  // the pixels 0, 64, 100, 255 (alpha 9 kept)
    } cases[] = {
        {"contrast 0 makes everything 128", [](Pix& p) { return pix_contrast(p, 0); },
         {128, 128, 128, 128}},
        {"brightness 1 makes everything 255", [](Pix& p) { return pix_brightness(p, 1); },
         {255, 255, 255, 255}},
        {"brightness -1 makes everything 0", [](Pix& p) { return pix_brightness(p, -1); }, {0, 0, 0, 0}},
        {"brightness 0 changes nothing", [](Pix& p) { return pix_brightness(p, 0); }, {0, 64, 100, 255}},
        {"contrast 1 changes nothing", [](Pix& p) { return pix_contrast(p, 1); }, {0, 64, 100, 255}},
        {"gamma 1 changes nothing", [](Pix& p) { return pix_gamma(p, 1); }, {0, 64, 100, 255}},
        {"brightness 0.2 adds 51", [](Pix& p) { return pix_brightness(p, 0.2); }, {51, 115, 151, 255}},
        // (t - 0.5) * 0.5 + 0.5: 63.75, 95.75, 113.75, 191.25
        {"contrast 0.5", [](Pix& p) { return pix_contrast(p, 0.5); }, {64, 96, 114, 191}},
        // 255 * sqrt(v / 255): 127.75, 159.69
        {"gamma 2", [](Pix& p) { return pix_gamma(p, 2); }, {0, 128, 160, 255}},
        // 255 * (v / 255)^2: 16.06, 39.22
        {"gamma 0.5", [](Pix& p) { return pix_gamma(p, 0.5); }, {0, 16, 39, 255}},
    };
    for (const auto& c : cases) {
        Pix pix = image_of(4, 1, {0, 0, 0, 9, 64, 64, 64, 9, 100, 100, 100, 9, 255, 255, 255, 9});
        ASSERT_TRUE(c.apply(pix)) << c.what;
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = pix.data() + i * 4;
            EXPECT_EQ(p[0], c.expected[i]) << c.what << " pixel " << i;
            EXPECT_EQ(p[1], c.expected[i]) << c.what << " pixel " << i;
            EXPECT_EQ(p[2], c.expected[i]) << c.what << " pixel " << i;
            EXPECT_EQ(p[3], 9) << c.what;
        }
    }
}

TEST(PixAdjust, TransferPerChannelAndCacheRebuilt) {
    Pix pix = image_of(1, 1, {100, 100, 100, 255});
    ASSERT_TRUE(pix_brightness_rgb(pix, 0.2, 0, -0.2));
    EXPECT_EQ(bytes(pix), (std::vector<uint8_t>{151, 100, 49, 255}));
    // A table built for one parameter is rebuilt for another, also after
    // the cache was reset.
    Pix again = image_of(1, 1, {100, 100, 100, 255});
    // Red and blue now need the opposite shifts, so tables from the previous call must be rebuilt:
    // red comes out 49 where it was 151.
    ASSERT_TRUE(pix_brightness_rgb(again, -0.2, 0.2, 0.2));
    EXPECT_EQ(bytes(again), (std::vector<uint8_t>{49, 151, 151, 255}));
    // pix_init resets the cache, and the calls after it must still build correct tables. Blue
    // contrast 0.5 gives ((100 / 255 - 0.5) * 0.5 + 0.5) * 255 = 113.75, which rounds to 114.
    pix_init();
    Pix third = image_of(1, 1, {100, 100, 100, 255});
    ASSERT_TRUE(pix_contrast_rgb(third, 0, 1, 0.5));
    EXPECT_EQ(bytes(third), (std::vector<uint8_t>{128, 100, 114, 255}));
    Pix fourth = image_of(1, 1, {64, 64, 64, 255});
    ASSERT_TRUE(pix_gamma_rgb(fourth, 2, 1, 0.5));
    EXPECT_EQ(bytes(fourth), (std::vector<uint8_t>{128, 64, 16, 255}));

    // The final check shows that pix still holds the bytes from the first brightness call, so a
    // refused call writes nothing.
    EXPECT_FALSE(pix_contrast(pix, -0.1));
    EXPECT_FALSE(pix_gamma(pix, 0));
    EXPECT_FALSE(pix_gamma_rgb(pix, 1, -1, 1));
    EXPECT_FALSE(pix_brightness(pix, std::nan("")));
    EXPECT_EQ(bytes(pix), (std::vector<uint8_t>{151, 100, 49, 255}));
}

// The cases pin the result as the mean over pixels of ((Ya - Yb) / 255)^2, with Y = (299 R + 587 G
// + 114 B) / 1000 left unrounded and alpha ignored. Red against black gives 0.299^2. One differing
// pixel of two halves 1 to 1/2. Red 1 against blue 1 leaves (0.185 / 255)^2, halved over two
// pixels.
TEST(PixAdjust, LuminanceDifference) {
    struct Case {
        std::vector<uint8_t> a, b;
        int64_t numerator, denominator;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 1},
        {{0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 255, 255, 255, 255, 255, 255}, 1, 1},
        {{255, 255, 255, 0, 255, 255, 255, 0}, {0, 0, 0, 255, 0, 0, 0, 255}, 1, 1},
        // red against black: 299^2 / 1000^2
        {{255, 0, 0, 255, 255, 0, 0, 255}, {0, 0, 0, 255, 0, 0, 0, 255}, 89401, 1000000},
        // one pixel of two black against white
        {{0, 0, 0, 255, 9, 9, 9, 255}, {255, 255, 255, 255, 9, 9, 9, 255}, 1, 2},
        // +1 red and -1 blue partly cancel: d = 299 - 114 = 185
        {{1, 0, 0, 255, 0, 0, 0, 255}, {0, 0, 1, 255, 0, 0, 0, 255}, 185 * 185, 2 * 65025 * 1000000LL},
    };
    for (const auto& c : cases) {
        auto d = pix_luminance_difference(image_of(2, 1, c.a), image_of(2, 1, c.b));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->to_string(), Rational(c.numerator, c.denominator).to_string());
    }
    // The shapes must match, not only the pixel counts, and images without pixels give no value.
    EXPECT_FALSE(pix_luminance_difference(numbered(2, 1), numbered(1, 2)));
    EXPECT_FALSE(pix_luminance_difference(image_of(0, 0, {}), image_of(0, 0, {})));
}

TEST(PixAdjust, DegenerateSizes) {
    struct Size {
        uint32_t width, height;
    } sizes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {3, 5}, {65535, 1}, {1, 65535}};
    for (const auto& size : sizes) {
        const size_t n = size_t{size.width} * size.height * 4;
        Pix pix = image_of(size.width, size.height, std::vector<uint8_t>(n, 200));
        Pix other = image_of(size.width, size.height, std::vector<uint8_t>(n, 100));
        EXPECT_TRUE(pix_mirror(pix));
        EXPECT_TRUE(pix_flip(pix));
        EXPECT_TRUE(pix_swap_rb(pix));
        EXPECT_TRUE(pix_greyscale(pix));
        EXPECT_TRUE(pix_copy_odd_rows(pix, other));
        EXPECT_TRUE(pix_brightness(pix, 0.1));
        EXPECT_TRUE(pix_contrast(pix, 2));
        EXPECT_TRUE(pix_gamma(pix, 1.5));
        const bool has_pixels = n != 0;
        EXPECT_EQ(pix_is_bright(pix, 0), true);
        EXPECT_EQ(pix_crop(pix, 0, 0, size.width, size.height).has_value(), has_pixels);
        EXPECT_EQ(pix_luminance_difference(pix, other).has_value(), has_pixels);
    }
    // After close() every call fails, even a brightness of 0 that would leave the bytes as they
    // are. A closed image fails on either side of a copy.
    Pix closed = numbered(2, 2), other = numbered(2, 2);
    closed.close();
    EXPECT_FALSE(pix_crop(closed, 0, 0, 1, 1));
    EXPECT_FALSE(pix_mirror(closed));
    EXPECT_FALSE(pix_flip(closed));
    EXPECT_FALSE(pix_swap_rb(closed));
    EXPECT_FALSE(pix_greyscale(closed));
    EXPECT_FALSE(pix_copy_odd_rows(closed, other));
    EXPECT_FALSE(pix_copy_odd_rows(other, closed));
    EXPECT_FALSE(pix_is_bright(closed, 0));
    EXPECT_FALSE(pix_brightness(closed, 0.5));
    EXPECT_FALSE(pix_brightness(closed, 0));
    EXPECT_FALSE(pix_luminance_difference(closed, other));
}
