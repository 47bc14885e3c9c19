/*
 * Checks the conversion of RGB to BT.601 studio-range YCbCr and its clamped inverse, the order in
 * which pix_to_ycbcr lays out its planes, and pix_halve_plane's 2 x 2 averaging. Each case builds
 * a tiny Pix from literal RGBA bytes through image_of, so the expected bytes can be read straight
 * off the input.
 */
#include "image/ycbcr.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarvelin;

namespace {

Pix image_of(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
    auto pix = Pix::from_rgba(width, height, std::move(rgba));
    EXPECT_TRUE(pix);
    return std::move(*pix);
}

}  // namespace

// The studio-range values of BT.601 (Y 16..235, chroma 16..240 around 128),
// rounded to nearest.
TEST(Ycbcr, PrimariesInStudioRange) {
    struct Case {
        const char* what;
        uint8_t r, g, b;
        uint8_t y, cb, cr;
    } cases[] = {
        {"black", 0, 0, 0, 16, 128, 128},      {"white", 255, 255, 255, 235, 128, 128},
        {"red", 255, 0, 0, 81, 90, 240},       {"green", 0, 255, 0, 145, 54, 34},
        {"blue", 0, 0, 255, 41, 240, 110},     {"mid grey", 128, 128, 128, 126, 128, 128},
        {"yellow", 255, 255, 0, 210, 16, 146},
    };
    for (const auto& c : cases) {
        // The alpha byte here is 0, yet black still gives 16, 128, 128, so alpha plays no part in
        // the conversion.
        auto planes = pix_to_ycbcr(image_of(1, 1, {c.r, c.g, c.b, 0}));
        ASSERT_TRUE(planes);
        EXPECT_EQ(*planes, (std::vector<uint8_t>{c.y, c.cb, c.cr})) << c.what;
        // And back, within a step of the fixed-point rounding.
        auto rgb = ycbcr_to_rgb(c.y, c.cb, c.cr);
        // The Y, Cb and Cr in the table are already rounded, so converting them back may land a
        // step or two away from the original channel.
        EXPECT_NEAR(rgb[0], c.r, 2) << c.what;
        EXPECT_NEAR(rgb[1], c.g, 2) << c.what;
        EXPECT_NEAR(rgb[2], c.b, 2) << c.what;
    }
    // Beyond the studio range the inverse clamps.
    EXPECT_EQ(ycbcr_to_rgb(0, 128, 128), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(ycbcr_to_rgb(255, 128, 128), (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST(Ycbcr, PlanesInOrder) {
    auto planes = pix_to_ycbcr(image_of(2, 1, {0, 0, 0, 255, 255, 255, 255, 255}));
    ASSERT_TRUE(planes);
    // The planes follow one another rather than being interleaved: both Y values (16 for black,
    // 235 for white), then both Cb, then both Cr.
    EXPECT_EQ(*planes, (std::vector<uint8_t>{16, 235, 128, 128, 128, 128}));
    // A 0 x 0 image still succeeds, with an empty vector; only the closed Pix below yields no
    // value.
    auto empty = pix_to_ycbcr(image_of(0, 0, {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    Pix closed = image_of(1, 1, {0, 0, 0, 0});
    closed.close();
    EXPECT_FALSE(pix_to_ycbcr(closed));
}

TEST(Ycbcr, HalvePlane) {
    struct Case {
        const char* what;
        std::vector<uint8_t> plane;
        uint32_t width, height;
        bool ok;
        std::vector<uint8_t> expected_start;
    } cases[] = {
        {"4 x 2", {0, 1, 2, 3, 4, 5, 6, 7}, 4, 2, true, {2, 4}},
        {"2 x 4", {0, 1, 2, 3, 4, 5, 6, 7}, 2, 4, true, {1, 5}},
        {"the mean is truncated", {1, 1, 1, 0}, 2, 2, true, {0}},
        {"4 x 4 in place", {0, 0, 8, 8, 0, 0, 8, 8, 4, 4, 255, 255, 4, 4, 255, 255}, 4, 4, true,
         {0, 8, 4, 255}},
        {"an empty plane", {}, 0, 0, true, {}},
        {"an odd width", {1, 2, 3, 4, 5, 6}, 3, 2, false, {1, 2}},
        {"an odd height", {1, 2, 3, 4, 5, 6}, 2, 3, false, {1, 2}},
        {"a plane shorter than its size", {1, 2, 3}, 2, 2, false, {1, 2, 3}},
    };
    // Each 2 x 2 block becomes the truncated mean of its four values, written at the front of the
    // same vector. For 4 x 2 of 0..7: (0+1+4+5)/4 = 2 and (2+3+6+7)/4 = 4. A rejected plane keeps
    // its first bytes unchanged.
    for (const auto& c : cases) {
        std::vector<uint8_t> plane = c.plane;
        EXPECT_EQ(pix_halve_plane(plane, c.width, c.height), c.ok) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(plane.begin(), plane.begin() + c.expected_start.size()), c.expected_start)
            << c.what;
    }
}
