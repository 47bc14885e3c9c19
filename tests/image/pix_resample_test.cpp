/*
 * Checks area-average resampling into a destination of a set size, pix_scale choosing that size,
 * and pix_load_scaled decoding a file straight to a size. Grey helper images make red stand for
 * each pixel's value, so results read as one number per pixel. Resample tables are cached by size,
 * so one test alternates sizes to see them rebuilt. File cases read fixtures under
 * QUARVELIN_FIXTURES and a JPEG written to a temporary directory.
 */
#include "image/image_file.h"
#include "image/pix_resample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quarvelin;

namespace {

Pix image_of(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
    auto pix = Pix::from_rgba(width, height, std::move(rgba));
    EXPECT_TRUE(pix);
    return std::move(*pix);
}

// Grey pixels of the given values, opaque.
Pix greys(uint32_t width, uint32_t height, std::vector<uint8_t> values) {
    std::vector<uint8_t> rgba;
    for (uint8_t v : values)
        rgba.insert(rgba.end(), {v, v, v, 255});
    return image_of(width, height, rgba);
}

std::vector<int> reds(const Pix& pix) {
    std::vector<int> out;
    for (uint64_t i = 0; i < pix.pixel_count(); ++i)
        out.push_back(pix.data()[i * 4]);
    return out;
}

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/image/" + name; }

}  // namespace

// Each destination pixel averages the source span it covers, weighted by overlap, and rounds half
// up. From 3 to 2: (0 + 128 / 2) / 1.5 = 42.67, which gives 43. From 4 to 3 each pixel spans 4 /
// 3: (0 + 30 / 3) * 3 / 4 = 7.5, which gives 8. Enlarging 2 to 3, the middle pixel covers a third
// of each source pixel and gets 45.
TEST(PixResample, AreaAverages) {
    struct Case {
        const char* what;
        uint32_t sw, sh;
        std::vector<uint8_t> source;
        uint32_t dw, dh;
        std::vector<int> expected;
    } cases[] = {
        {"3 x 1 to 2 x 1 weighs the middle pixel half each", 3, 1, {0, 128, 255}, 2, 1, {43, 213}},
        {"2 x 2 to 1 x 1: the mean", 2, 2, {10, 20, 30, 40}, 1, 1, {25}},
        {"a mean of exactly .5 rounds up", 2, 1, {0, 1}, 1, 1, {1}},
        {"a mean below .5 rounds down", 2, 2, {0, 0, 0, 1}, 1, 1, {0}},
        {"1 x 1 to 3 x 2 repeats the pixel", 1, 1, {77}, 3, 2, {77, 77, 77, 77, 77, 77}},
        {"2 x 1 to 3 x 1: the middle is the mean", 2, 1, {0, 90}, 3, 1, {0, 45, 90}},
        {"1 x 3 to 1 x 2 along the height", 1, 3, {0, 128, 255}, 1, 2, {43, 213}},
        {"4 x 1 to 3 x 1", 4, 1, {0, 30, 60, 90}, 3, 1, {8, 45, 83}},
    };
    for (const auto& c : cases) {
        Pix source = greys(c.sw, c.sh, c.source);
        Pix destination = *pix_blank(c.dw, c.dh);
        ASSERT_TRUE(pix_resample(source, destination)) << c.what;
        EXPECT_EQ(reds(destination), c.expected) << c.what;
        EXPECT_EQ(destination.data()[3], 255) << c.what;
    }
}

// The bytes i * 37 wrap modulo 256 and give varied values. Alpha is averaged like colour: 0 and
// 255 give 127.5, which rounds to 128.
TEST(PixResample, SameSizeCopiesExactlyAndAlphaIsAveraged) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 5 * 3 * 4; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 37));
    Pix source = image_of(5, 3, bytes);
    Pix destination = *pix_blank(5, 3);
    ASSERT_TRUE(pix_resample(source, destination));
    EXPECT_TRUE(destination == source);

    Pix half = image_of(2, 1, {0, 0, 0, 0, 0, 0, 0, 255});
    Pix one = *pix_blank(1, 1);
    ASSERT_TRUE(pix_resample(half, one));
    EXPECT_EQ(one.data()[3], 128);
}

TEST(PixResample, TablesFollowTheSizes) {
    // The same sizes twice, then other sizes, then the first again: the
    // cached tables are rebuilt whenever a size changes.
    Pix a = greys(3, 1, {0, 128, 255});
    Pix b = greys(4, 1, {0, 30, 60, 90});
    // The second round repeats sizes already used once, with other sizes in between.
    for (int round = 0; round < 2; ++round) {
        Pix two = *pix_blank(2, 1);
        ASSERT_TRUE(pix_resample(a, two));
        EXPECT_EQ(reds(two), (std::vector<int>{43, 213}));
        Pix three = *pix_blank(3, 1);
        ASSERT_TRUE(pix_resample(b, three));
        EXPECT_EQ(reds(three), (std::vector<int>{8, 45, 83}));
    }
}

// Without a height, the longer side becomes the size and the other side scales with it, rounded to
// nearest. For 9 x 7 to 3, 7 * 3 / 9 = 2.33 gives 2. For 1024 x 1 to 65535, 63.999 gives 64. A
// given height is used as it is. Sizes that round to 0, sides above 65535 and too many pixels give
// nothing.
TEST(PixResample, Scale) {
    struct Case {
        const char* what;
        uint32_t sw, sh;
        double size;
        std::optional<double> height;
        uint32_t dw, dh;  // 0: no image
    } cases[] = {
        {"the longer side becomes the size", 8, 6, 4, std::nullopt, 4, 3},
        {"a tall image", 6, 8, 4, std::nullopt, 3, 4},
        {"the other side rounded to nearest", 9, 7, 3, std::nullopt, 3, 2},
        {"a square", 5, 5, 2.4, std::nullopt, 2, 2},
        {"upwards", 2, 1, 6, std::nullopt, 6, 3},
        {"the other side would be 0", 1000, 1, 10, std::nullopt, 0, 0},
        {"a given height", 8, 6, 3, 5, 3, 5},
        {"a size of 0", 8, 6, 0.4, std::nullopt, 0, 0},
        {"a size above 65535", 8, 6, 65536, std::nullopt, 0, 0},
        {"65535 x 65535 is beyond the pixel limit", 2, 2, 65535, 65535, 0, 0},
        {"the largest side", 1024, 1, 65535, std::nullopt, 65535, 64},
    };
    for (const auto& c : cases) {
        // Every pixel is 99, so any averaging still reads 99.
        Pix source = greys(c.sw, c.sh, std::vector<uint8_t>(size_t{c.sw} * c.sh, 99));
        auto scaled = pix_scale(source, c.size, c.height);
        if (c.dw == 0) {
            EXPECT_FALSE(scaled) << c.what;
            continue;
        }
        ASSERT_TRUE(scaled) << c.what;
        EXPECT_EQ(scaled->width(), c.dw) << c.what;
        EXPECT_EQ(scaled->height(), c.dh) << c.what;
        EXPECT_EQ(scaled->data()[0], 99) << c.what;
    }
}

TEST(PixResample, DegenerateImagesFail) {
    Pix empty = image_of(0, 4, {});
    Pix one = *pix_blank(1, 1);
    Pix closed = *pix_blank(2, 2);
    closed.close();
    EXPECT_FALSE(pix_resample(empty, one));
    EXPECT_FALSE(pix_resample(one, empty));
    EXPECT_FALSE(pix_resample(closed, one));
    EXPECT_FALSE(pix_resample(one, closed));
    EXPECT_FALSE(pix_scale(empty, 3));
    EXPECT_FALSE(pix_scale(closed, 3));
    // The longest rows and columns the image objects allow.
    Pix wide = *pix_blank(65535, 1), narrow = *pix_blank(3, 1);
    ASSERT_TRUE(pix_resample(wide, narrow));
    EXPECT_EQ(reds(narrow), (std::vector<int>{255, 255, 255}));
    Pix tall = *pix_blank(1, 65535);
    ASSERT_TRUE(pix_resample(narrow, tall));
}

namespace {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char name[] = "/tmp/quarvelin_scaled_XXXXXX";
        // mkdtemp replaces the X's in the writable array and creates the directory. The destructor
        // removes the directory with its contents.
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

}  // namespace

// Size and optional height follow the same outcomes as pix_scale, and a JPEG may already be
// reduced while it is decoded. A zero size, a height above 65535, a non-image and a missing file
// give nothing.
TEST(PixLoadScaled, JpegAndPng) {
    TempDir dir;
    ASSERT_TRUE(pix_save_jpeg(*pix_blank(800, 600), dir.file("800x600.jpg")));
    struct Case {
        const char* what;
        std::string path;
        int64_t size;
        std::optional<int64_t> height;
        uint32_t width_out, height_out;  // 0: no image
    } cases[] = {
        {"an 800 x 600 JPEG to 100", dir.file("800x600.jpg"), 100, std::nullopt, 100, 75},
        {"the same to 100 x 30", dir.file("800x600.jpg"), 100, 30, 100, 30},
        {"a 24 x 16 JPEG reduced by its decoder", fixture("baseline.jpg"), 12, std::nullopt, 12, 8},
        {"a 24 x 16 JPEG enlarged by resampling", fixture("baseline.jpg"), 48, std::nullopt, 48, 32},
        {"a JPEG taller than wanted, narrower too", fixture("baseline.jpg"), 30, 8, 30, 8},
        {"a 9 x 7 PNG to 18", fixture("rgb8.png"), 18, std::nullopt, 18, 14},
        {"a 9 x 7 PNG to 3", fixture("rgb8.png"), 3, std::nullopt, 3, 2},
        {"a PNG at its own size", fixture("rgb8.png"), 9, 7, 9, 7},
        {"a size of 0", fixture("rgb8.png"), 0, std::nullopt, 0, 0},
        {"a height above 65535", fixture("rgb8.png"), 5, 65536, 0, 0},
        {"not an image", fixture("expected.txt"), 10, std::nullopt, 0, 0},
        {"no such file", dir.file("none.png"), 10, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        auto pix = pix_load_scaled(c.path, c.size, c.height);
        if (c.width_out == 0) {
            EXPECT_FALSE(pix) << c.what;
            continue;
        }
        ASSERT_TRUE(pix) << c.what;
        EXPECT_EQ(pix->width(), c.width_out) << c.what;
        EXPECT_EQ(pix->height(), c.height_out) << c.what;
    }
    // A PNG scaled on loading is the loaded image resampled.
    auto loaded = pix_load(fixture("rgb8.png"));
    auto scaled = pix_scale(*loaded, 18);
    auto on_load = pix_load_scaled(fixture("rgb8.png"), 18);
    EXPECT_TRUE(*scaled == *on_load);
    // The white JPEG stays white through the decoder's reduction.
    auto white = pix_load_scaled(dir.file("800x600.jpg"), 100);
    EXPECT_EQ(white->data()[0], 255);
}
