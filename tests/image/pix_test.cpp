/*
 * Checks Color and the Pix image object that the other image tests build on. Colours hold 16-bit
 * components with 8-bit views, compare without alpha and serialize as four little-endian 16-bit
 * words. Images get rounded, bounded sizes and enter a closed state on close() or move, which most
 * calls refuse. They serialize to a width and height header plus raw RGBA and convert to the
 * settings Image. Later tests cover luminance as exact Rationals, the 8 x 8 font, text, clipped
 * blits and colour keys.
 */
#include "image/font8x8.h"
#include "image/pix.h"
#include "settings/encoded_value.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace quarvelin;

namespace {

// Writes two upper-case hex digits per byte, separated by spaces, so serialized forms read as byte
// lists.
std::string hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// An image of the given pixels (R, G, B, A each).
Pix image_of(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
    auto pix = Pix::from_rgba(width, height, std::move(rgba));
    EXPECT_TRUE(pix);
    return std::move(*pix);
}

Pix solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba;
    for (uint64_t i = 0; i < uint64_t{width} * height; ++i)
        rgba.insert(rgba.end(), {r, g, b, 255});
    return image_of(width, height, rgba);
}

}  // namespace

// Printing turns each 16-bit component into three 8-bit digits by dividing by 257 and rounding.
// 32768 / 257 = 127.502 prints 128, and 32767 gives 127.496 and prints 127. 129 gives 0.502 and
// prints 001, while 128 prints 000.
TEST(Color, PrintedForms) {
    struct Case {
        Color color;
        const char* printed;
    } cases[] = {
        {*color_new(255, 255, 255), "#color r=255, g=255, b=255, a=255#"},
        {*color_new(1, 20, 0, 7), "#color r=001, g=020, b=000, a=007#"},
        {Color{32768, 0, 0, 65535}, "#color r=128, g=000, b=000, a=255#"},
        {Color{32767, 0, 0, 65535}, "#color r=127, g=000, b=000, a=255#"},
        {Color{128, 129, 65535, 0}, "#color r=000, g=001, b=255, a=000#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(color_printed(c.color), c.printed);
}

// color_new takes 8-bit values from 0 to 255, multiplies them by 257 so that 255 fills 16 bits,
// and defaults alpha to 255.
TEST(Color, EightAndSixteenBitViews) {
    // Every 8-bit value survives the trip through 16 bits.
    for (int v = 0; v < 256; ++v) {
        auto c = color_new(v, v, v, v);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->red, v * 257);
        EXPECT_EQ(c->red8(), v);
        EXPECT_EQ(c->alpha8(), v);
    }
    EXPECT_FALSE(color_new(256, 0, 0));
    EXPECT_FALSE(color_new(0, -1, 0));
    EXPECT_FALSE(color_new(0, 0, 0, 300));
    EXPECT_EQ(color_new(1, 2, 3)->alpha, 65535);
}

TEST(Color, SerializedForm) {
    EXPECT_EQ(hex(color_serialize(*color_new(255, 255, 255))), "14 01 FF FF FF FF FF FF FF FF");
    // alpha, red, green, blue, little-endian
    Color c{0x1234, 0x5678, 0x9ABC, 0xDEF0};
    EXPECT_EQ(hex(color_serialize(c)), "14 01 F0 DE 34 12 78 56 BC 9A");
    auto back = color_deserialize(color_serialize(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->alpha, 0xDEF0);
    EXPECT_EQ(back->red, 0x1234);
}

TEST(Color, EqualityIgnoresAlpha) {
    EXPECT_EQ(*color_new(10, 20, 30, 0), *color_new(10, 20, 30, 255));
    EXPECT_FALSE(*color_new(10, 20, 30) == *color_new(10, 20, 31));
}

TEST(Pix, NewRoundsAndBoundsSizes) {
    struct Case {
        double width;
        std::optional<double> height;
        bool made;
        uint32_t w, h;
    } cases[] = {
        {0, {}, false, 0, 0},       {65536, {}, false, 0, 0}, {2.4, {}, true, 2, 2},
        {2.5, 1.49, true, 3, 1},    {0.49, 5, false, 0, 0},   {NAN, {}, false, 0, 0},
        {3, 65535.4, true, 3, 65535}, {-1, 1, false, 0, 0},
    };
    for (const auto& c : cases) {
        auto pix = pix_new(c.width, c.height);
        ASSERT_EQ(bool(pix), c.made) << c.width;
        if (!pix)
            continue;
        EXPECT_EQ(pix->width(), c.w);
        EXPECT_EQ(pix->height(), c.h);
        EXPECT_EQ(pix->rgba(), std::vector<uint8_t>(size_t{c.w} * c.h * 4, 255));
        EXPECT_EQ(pix_format_name(pix->format()), "png");
    }
    // A buffer no allocator should be asked for.
    EXPECT_FALSE(pix_new(65535, 65535));
}

// pix_new(2) is 2 x 2, so it takes ten header bytes plus 16 pixel bytes. A closed image serializes
// to two zero bytes that pix_deserialize refuses, and the luminance queries and to_image fail on
// it.
TEST(Pix, PrintedFormAndClose) {
    auto pix = pix_new(2);
    ASSERT_TRUE(pix);
    EXPECT_EQ(pix_printed(*pix), "#pix#");
    EXPECT_EQ(pix_serialized_size(*pix), 10u + 16u);
    pix->close();
    EXPECT_EQ(pix_printed(*pix), "#pix (closed)#");
    EXPECT_EQ(pix_serialized_size(*pix), 2u);
    EXPECT_EQ(hex(*pix_serialize(*pix)), "00 00");
    EXPECT_FALSE(pix_deserialize(*pix_serialize(*pix)));
    EXPECT_FALSE(pix_mean_luminance(*pix));
    EXPECT_FALSE(pix_luminance_deviation(*pix));
    EXPECT_FALSE(pix->to_image());
}

TEST(Pix, MovedFromIsClosed) {
    Pix a = solid(2, 2, 1, 2, 3);
    Pix b = std::move(a);
    EXPECT_TRUE(b.is_open());
    EXPECT_EQ(b.width(), 2u);
    EXPECT_FALSE(a.is_open());  // NOLINT: the state after a move is defined
    EXPECT_EQ(a.width(), 0u);
    EXPECT_EQ(pix_printed(a), "#pix (closed)#");
}

// Equality compares shape and bytes. Two closed images are equal, but a closed one and an open one
// are not.
TEST(Pix, Equality) {
    Pix a = solid(2, 2, 1, 2, 3), b = solid(2, 2, 1, 2, 3), c = solid(2, 2, 1, 2, 4), d = solid(4, 1, 1, 2, 3);
    EXPECT_TRUE(a == a);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);  // same bytes, other shape
    b.close();
    EXPECT_FALSE(a == b);
    c.close();
    EXPECT_TRUE(b == c);
}

// After the first two bytes come the width and the height as 32-bit little-endian values, then the
// RGBA bytes, so a 2 x 1 image takes 10 + 8 bytes.
TEST(Pix, SerializedForm) {
    Pix pix = image_of(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    auto bytes = pix_serialize(pix);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(hex(*bytes), "14 00 02 00 00 00 01 00 00 00 01 02 03 04 05 06 07 08");
    EXPECT_EQ(bytes->size(), pix_serialized_size(pix));
    auto back = pix_deserialize(*bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == pix);
    EXPECT_EQ(pix_format_name(back->format()), "png");
}

// The number of pixel bytes must equal 4 * width * height exactly, with the product formed without
// wrapping. A serialized colour is refused as an image.
TEST(Pix, DeserializeChecksTheLengths) {
    struct Case {
        std::string bytes;
        const char* why;
    } cases[] = {
        {std::string("\x14\x00\x02\x00\x00\x00\x01\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07", 17), "one byte short"},
        {std::string("\x14\x00\x02\x00\x00\x00\x01\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 19), "one byte over"},
        {std::string("\x14\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), "4 * w * h beyond 64 bits"},
        {std::string("\x14\x00\x00\x00\x00\x40\x04\x00\x00\x00", 10), "4 * w * h wraps to 0 in 32 bits"},
        {std::string("\x14\x00\x02\x00", 4), "cut in the header"},
        {color_serialize(*color_new(1, 2, 3)), "a colour"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(pix_deserialize(c.bytes)) << c.why;
}

// The settings layer serializes the converted Image to the same bytes as pix_serialize. An Image
// with 23 bytes for 3 x 2 pixels, which need 24, is refused.
TEST(Pix, ConvertsToTheSettingsImage) {
    Pix pix = solid(3, 2, 9, 8, 7);
    auto image = pix.to_image();
    ASSERT_TRUE(image);
    std::string viaSettings;
    ASSERT_TRUE(serialize_value(SettingValue(*image), viaSettings));
    EXPECT_EQ(viaSettings, *pix_serialize(pix));
    Image bad{3, 2, std::vector<uint8_t>(23)};
    EXPECT_FALSE(Pix::from_image(bad));
}

// An explicit colour wins over the pen. With a null colour the image's pen is read, and with
// neither, or with a closed image, there is no colour.
TEST(Pix, ColorParts8) {
    Pix pix = solid(1, 1, 0, 0, 0);
    // A new image's pen holds 255 in 16-bit units: 1 in 8 bits.
    EXPECT_EQ(color_parts8(nullptr, &pix), (Color8{1, 1, 1, 1}));
    Color c = *color_new(10, 20, 30, 40);
    EXPECT_EQ(color_parts8(&c, &pix), (Color8{10, 20, 30, 40}));
    EXPECT_EQ(color_parts8(&c, nullptr), (Color8{10, 20, 30, 40}));
    EXPECT_FALSE(color_parts8(nullptr, nullptr));
    pix.close();
    EXPECT_FALSE(color_parts8(nullptr, &pix));
}

// The mean uses Y = (299 R + 587 G + 114 B) / 1000 unrounded. The deviation uses Y rounded for
// each pixel and divides by the pixel count: for black and white, Y is 0 and 255, so both mean and
// deviation are 255 / 2. Alpha plays no part.
TEST(Pix, Luminance) {
    struct Case {
        const char* what;
        Pix pix;
        Rational mean;
        Rational deviation;
    };
    Case cases[] = {
        {"white", solid(3, 3, 255, 255, 255), 255, 0},
        {"one colour", solid(4, 2, 10, 200, 33), Rational(299 * 10 + 587 * 200 + 114 * 33, 1000), 0},
        {"black and white", image_of(2, 1, {0, 0, 0, 255, 255, 255, 255, 255}), Rational(255, 2), Rational(255, 2)},
        // Y = 76 (pure red rounds 76.245 down) and 0: deviation 38.
        {"red and black", image_of(2, 1, {255, 0, 0, 255, 0, 0, 0, 0}), Rational(76245, 2000), 38},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pix_mean_luminance(c.pix), c.mean) << c.what;
        EXPECT_EQ(pix_luminance_deviation(c.pix), c.deviation) << c.what;
    }
}

// to_fixed rounds: the true root continues ...928565 5 past the 40th digit and is printed ending
// ...928566.
TEST(Pix, IrrationalDeviationRoundsExactly) {
    // Y values 0, 0, 1: variance 2/9, deviation sqrt(2)/3 =
    // 0.47140452079103168293389624140323269285655....
    Pix pix = image_of(3, 1, {0, 0, 0, 255, 0, 0, 0, 255, 1, 1, 1, 255});
    auto deviation = pix_luminance_deviation(pix);
    ASSERT_TRUE(deviation);
    EXPECT_EQ(deviation->to_fixed(40), "0.4714045207910316829338962414032326928566");
    EXPECT_EQ(deviation->to_fixed(3), "0.471");
    // Truncated below the true root, within the last digit.
    EXPECT_LT(*deviation * *deviation, Rational(2, 9));
    // ten becomes 10^kDeviationDigits, so 1 / ten is one unit in the last stored digit.
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, kDeviationDigits);
    Rational above = *deviation + Rational(mpq_class(1, ten));
    EXPECT_GT(above * above, Rational(2, 9));
}

// A 0 x 7 image is open but has no pixels: luminance fails while a colour key succeeds. from_rgba
// refuses 15 bytes for a 2 x 2 image, which needs 16.
TEST(Pix, NoPixelsHaveNoLuminance) {
    auto empty = Pix::from_rgba(0, 7, {});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(pix_mean_luminance(*empty));
    EXPECT_FALSE(pix_luminance_deviation(*empty));
    EXPECT_TRUE(pix_color_key(*empty, nullptr));
    EXPECT_FALSE(Pix::from_rgba(2, 2, std::vector<uint8_t>(15)));
}

// Each glyph is eight row bytes. Code 0 and space are blank, and the printable codes 33 to 126 are
// pairwise distinct.
TEST(Font, TellingRows) {
    struct Case {
        uint8_t code;
        std::array<uint8_t, 8> rows;
    } cases[] = {
        {'A', {0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x00}},
        {'0', {0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00}},
        {'1', {0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x3C, 0x00}},
        {'=', {0x00, 0x00, 0x7E, 0x00, 0x7E, 0x00, 0x00, 0x00}},
        {'q', {0x00, 0x00, 0x7E, 0xC6, 0xC6, 0xCE, 0x76, 0x06}},
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00}},
        {0, {}},
        {' ', {}},
    };
    for (const auto& c : cases)
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(font8x8_glyph(c.code)[r], c.rows[r]) << int(c.code) << " row " << r;
    // Every printable character has a glyph, and no two are the same.
    for (int a = 33; a < 127; ++a)
        for (int b = a + 1; b < 127; ++b)
            EXPECT_NE(std::memcmp(font8x8_glyph(a), font8x8_glyph(b), 8), 0) << char(a) << char(b);
}

// Each character takes an 8 x 8 cell, so three characters give 24 x 8. Set bits are opaque black
// and clear bits are transparent with white colour bytes. An empty string gives no image.
TEST(Pix, Text) {
    auto text = pix_text("q=4");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->width(), 24u);
    EXPECT_EQ(text->height(), 8u);
    // '=' is the second cell: row 2 is 7E, so columns 9..14 are black and opaque.
    for (uint32_t x = 8; x < 16; ++x) {
        const uint8_t* px = text->row(2) + x * 4;
        bool set = x >= 9 && x <= 14;
        EXPECT_EQ(px[3], set ? 255 : 0) << x;
        if (set)
            EXPECT_EQ(px[0] + px[1] + px[2], 0);
        else
            EXPECT_EQ(px[0] & px[1] & px[2], 255);
    }
    EXPECT_FALSE(pix_text(""));
    // Code 200 draws glyph 72, "H".
    auto high = pix_text("\xC8"), h = pix_text("H");
    ASSERT_TRUE(high && h);
    EXPECT_TRUE(*high == *h);
}

// The destination start rounds half up, and a negative start skips that many source columns or
// rows: -4 skips 4 columns, -23.4 skips 23 and leaves one, and -23.6 skips all 24. A start past 55
// before rounding, such as 55.4, copies nothing, as do ±1e300. Bytes are copied as they are, alpha
// included, with no blending.
TEST(Pix, BlitClipping) {
    Pix source = *pix_text("q=4");
    struct Case {
        double x, y;
        uint32_t copied_from_column;  // of the source
        uint32_t copied_to_column;    // of the destination
        uint32_t copied_columns;
        uint32_t copied_rows;
    } cases[] = {
        {-4, 0, 4, 0, 20, 8},    // the rightmost 20 columns at column 0
        {56, 0, 0, 0, 0, 0},     // beyond the right edge: nothing
        {55.4, 0, 0, 0, 0, 0},   // beyond width - 1
        {54.6, 0, 0, 55, 1, 8},  // rounds to the last column
        {40, 4, 0, 40, 16, 4},   // clipped right and below
        {-23.6, 0, 0, 0, 0, 0},  // skips all 24 columns
        {-23.4, -7.4, 23, 0, 1, 1},
        {-1e300, 0, 0, 0, 0, 0},
        {1e300, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Pix destination = *pix_new(56, 8);
        std::vector<uint8_t> before = destination.rgba();
        ASSERT_TRUE(pix_blit(destination, c.x, c.y, source)) << c.x;
        // This uses the rounding under test: trunc(v + 0.5) is half-up rounding for v of 0 or
        // more.
        const int skip_rows = c.y < 0 ? int(std::trunc(-c.y + 0.5)) : 0;
        const int to_row = c.y < 0 ? 0 : int(std::trunc(c.y + 0.5));
        std::vector<uint8_t> expected = before;
        for (uint32_t r = 0; r < c.copied_rows; ++r)
            std::memcpy(expected.data() + ((to_row + r) * 56 + c.copied_to_column) * 4,
                        source.row(skip_rows + r) + c.copied_from_column * 4, c.copied_columns * 4);
        EXPECT_EQ(destination.rgba(), expected) << c.x << "," << c.y;
    }
}

// Blitting an image onto itself fails, and so do a NaN origin and a closed source.
TEST(Pix, BlitFailures) {
    Pix destination = *pix_new(8, 8), source = *pix_new(2, 2);
    EXPECT_FALSE(pix_blit(destination, 0, 0, destination));
    EXPECT_FALSE(pix_blit(destination, NAN, 0, source));
    EXPECT_FALSE(pix_blit(destination, 0, NAN, source));
    source.close();
    EXPECT_FALSE(pix_blit(destination, 0, 0, source));
}

// Pixels whose R, G and B match the key get alpha 0, and all others get alpha 255 whatever alpha
// they had. The key's own alpha is ignored.
TEST(Pix, ColorKey) {
    Pix pix = image_of(3, 1, {10, 20, 30, 77, 10, 20, 31, 0, 10, 20, 30, 255});
    Color key = *color_new(10, 20, 30, 0);
    ASSERT_TRUE(pix_color_key(pix, &key));
    EXPECT_EQ(pix.rgba(), (std::vector<uint8_t>{10, 20, 30, 0, 10, 20, 31, 255, 10, 20, 30, 0}));
    // Without a colour the pen is the key: 1, 1, 1 for a new image.
    Pix pen = image_of(2, 1, {1, 1, 1, 255, 0, 0, 0, 0});
    ASSERT_TRUE(pix_color_key(pen));
    EXPECT_EQ(pen.rgba(), (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 255}));
    pen.close();
    EXPECT_FALSE(pix_color_key(pen, &key));
}
