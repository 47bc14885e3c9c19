/*
 * Exercises JpegCodec: opening from a file or from memory, reducing to a requested size, choosing
 * a pixel layout, reading clipped regions, handling CMYK, reading and writing markers, cropping,
 * and re-encoding into memory or a file. Settings such as size, colour space and region are given
 * first, then pixels are read or scale or trim is called. Once pixels are decoded, the size and
 * colour space stay fixed, which is why most cases open a fresh codec. A helper makes large
 * synthetic JPEGs by writing a gradient through pix_save_jpeg to a temporary file and reading its
 * bytes back.
 */
#include "image/image_file.h"
#include "image/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace quarvelin;

namespace {

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/image/" + name; }

// The same whole-file read as a byte vector; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    return {bytes.begin(), bytes.end()};
}

// The codec is handed the data pointer and length of the vector.
std::unique_ptr<JpegCodec> open_bytes(const std::vector<uint8_t>& bytes) {
    return JpegCodec::open_memory(bytes.data(), bytes.size());
}

// A width x height JPEG in memory: a smooth pattern, so that scaling is
// visible but the file stays small.
std::vector<uint8_t> encoded(uint32_t width, uint32_t height) {
    char name[] = "/tmp/quarvelin-jpeg-XXXXXX";
    // mkstemp creates and opens a unique file; the descriptor is closed at once because
    // pix_save_jpeg writes by name.
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::vector<uint8_t> rgba(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = rgba.data() + (size_t{y} * width + x) * 4;
            // Red rises from left to right and green from top to bottom; at width 1600, x = 1599
            // gives 1599 x 255 / 1600 = 254.
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = 128;
            p[3] = 255;
        }
    auto pix = Pix::from_rgba(width, height, std::move(rgba));
    // Quality 50 keeps a 1600 x 1200 file small.
    EXPECT_TRUE(pix_save_jpeg(*pix, name, 50));
    auto bytes = read_bytes(name);
    unlink(name);
    return bytes;
}

}  // namespace

TEST(JpegCodec, ReducesToTheRequestedSize) {
    const std::vector<uint8_t> big = encoded(1600, 1200);
    struct Case {
        int width, height;
    } cases[] = {{200, 150}, {500, 400}, {1600, 1200}, {800, 600}, {3, 2}};
    for (const auto& c : cases) {
        auto codec = open_bytes(big);
        ASSERT_TRUE(codec);
        EXPECT_EQ(codec->source_width(), 1600);
        codec->set_size(c.width, c.height);
        auto rgb = codec->pixels(0, 0, c.width, c.height);
        ASSERT_TRUE(rgb) << c.width;
        EXPECT_EQ(rgb->size(), size_t(c.width) * size_t(c.height) * 3);
        // The red ramp runs left to right whatever the reduction.
        EXPECT_LT((*rgb)[0], 20);
        // The last pixel of the first row must have more than 100 more red than the first pixel,
        // so the ramp survives the reduction.
        EXPECT_GT((*rgb)[(size_t(c.width) - 1) * 3], (*rgb)[0] + 100);
        // Re-encoded, the file has the requested size.
        std::vector<uint8_t> out;
        // scale re-encodes at the set size into the vector, and reopening the result confirms the
        // size written in its header.
        codec->set_output_memory(&out);
        ASSERT_EQ(codec->scale(), JpegScaleResult::ok);
        auto again = open_bytes(out);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->source_width(), c.width);
        EXPECT_EQ(again->source_height(), c.height);
    }
}

TEST(JpegCodec, SizesAreClampedAndFixedOnceDecoded) {
    auto codec = JpegCodec::open_file(fixture("baseline.jpg"));
    ASSERT_TRUE(codec);
    // Width 0 is raised to 1, and height 1000 is lowered to the source height of 16.
    codec->set_size(0, 1000);  // 1 x 16
    auto column = codec->pixels(0, 0, 1, 16);
    ASSERT_TRUE(column);
    EXPECT_EQ(column->size(), 16u * 3);
    codec->set_size(24, 16);  // too late: the reduced block stays
    // The block stays 1 pixel wide, so column 1 lies outside it and the read fails; the colour
    // space can no longer be changed either.
    EXPECT_FALSE(codec->pixels(1, 0, 1, 1));
    EXPECT_FALSE(codec->set_colorspace(JpegColor::grey));
}

TEST(JpegCodec, Layouts) {
    auto reference = JpegCodec::open_file(fixture("yuv444.jpg"));
    ASSERT_TRUE(reference);
    auto rgb = *reference->pixels(0, 0, 24, 16);
    struct Case {
        JpegColor color;
        size_t bytes;
        // Each output byte takes the R, G or B value at that index, or 255 where the index is -1.
        std::array<int, 4> from_rgb;  // index into R, G, B, or -1 for 255
    } cases[] = {
        {JpegColor::bgr, 3, {2, 1, 0, 0}},
        {JpegColor::rgba, 4, {0, 1, 2, -1}},
        {JpegColor::abgr, 4, {-1, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        auto codec = JpegCodec::open_file(fixture("yuv444.jpg"));
        ASSERT_TRUE(codec->set_colorspace(c.color));
        auto block = codec->pixels(0, 0, 24, 16);
        ASSERT_TRUE(block);
        ASSERT_EQ(block->size(), 24 * 16 * c.bytes);
        for (size_t i = 0; i < 24 * 16; ++i)
            for (size_t k = 0; k < c.bytes; ++k) {
                int source = c.from_rgb[k];
                ASSERT_EQ((*block)[i * c.bytes + k], source < 0 ? 255 : rgb[i * 3 + size_t(source)]);
            }
    }
    auto words = JpegCodec::open_file(fixture("yuv444.jpg"));
    ASSERT_TRUE(words->set_colorspace(JpegColor::argb32));
    auto block = *words->pixels(0, 0, 24, 16);
    uint32_t first;
    std::memcpy(&first, block.data(), 4);
    // argb32 stores one native 32-bit word per pixel with alpha in the top byte; RGB (10, 20, 30)
    // gives 0xFF0A141E.
    EXPECT_EQ(first, 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
}

TEST(JpegCodec, Regions) {
    auto codec = JpegCodec::open_file(fixture("yuv444.jpg"));
    auto whole = *codec->pixels(0, 0, 24, 16);
    // A region hanging over the top left corner: the outside stays 0.
    auto corner = codec->pixels(-2, -1, 4, 3);
    ASSERT_TRUE(corner);
    EXPECT_EQ((*corner)[0], 0);
    EXPECT_EQ(std::memcmp(corner->data() + (1 * 4 + 2) * 3, whole.data(), 6), 0);
    // A region starting past the right edge, one entirely to the left, or one with zero width
    // gives no block.
    EXPECT_FALSE(codec->pixels(24, 0, 2, 2));
    EXPECT_FALSE(codec->pixels(-5, 0, 5, 1));
    EXPECT_FALSE(codec->pixels(0, 0, 0, 1));
}

TEST(JpegCodec, GreyAndCmyk) {
    auto grey = JpegCodec::open_file(fixture("grey.jpg"));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->colorspace(), JpegColor::grey);
    // A grey source refuses the CMYK layout but accepts RGBA, which repeats the grey value in R, G
    // and B.
    EXPECT_FALSE(grey->set_colorspace(JpegColor::cmyk));
    ASSERT_TRUE(grey->set_colorspace(JpegColor::rgba));
    auto rgba = grey->pixels(0, 0, 17, 11);
    ASSERT_TRUE(rgba);
    for (size_t i = 0; i < rgba->size(); i += 4) {
        ASSERT_EQ((*rgba)[i], (*rgba)[i + 1]);
        ASSERT_EQ((*rgba)[i], (*rgba)[i + 2]);
        ASSERT_EQ((*rgba)[i + 3], 255);
    }
    // pixels_rgb gives 3 bytes per pixel from a codec left at its default colour space.
    auto grey_rgb = JpegCodec::open_file(fixture("grey.jpg"))->pixels_rgb(0, 0, 17, 11);
    ASSERT_TRUE(grey_rgb);
    EXPECT_EQ(grey_rgb->size(), 17u * 11 * 3);

    auto cmyk = JpegCodec::open_file(fixture("cmyk.jpg"));
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->colorspace(), JpegColor::cmyk);
    auto block = cmyk->pixels(0, 0, 8, 8);
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)[3], 255);
    auto rgb = cmyk->pixels_rgb(0, 0, 8, 8);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->size(), 8u * 8 * 3);
    auto ycbcr = JpegCodec::open_file(fixture("baseline.jpg"));
    ASSERT_TRUE(ycbcr->set_colorspace(JpegColor::ycbcr));
    // With the YCbCr layout chosen, pixels_rgb refuses.
    EXPECT_FALSE(ycbcr->pixels_rgb(0, 0, 2, 2));
}

// libjpeg decodes a CMYK file only to CMYK; asked for an RGB layout the
// codec gives each of R, G, B as component x K / 255 (expected.txt holds
// ImageMagick's figures for that rule). Every RGB layout, pixels_rgb() and
// the row-by-row decode give the same pixels, for a YCCK-coded file
// (ImageMagick's) and a plain CMYK one (the codec's own re-encoding).
TEST(JpegCodec, CmykFilesInTheRgbLayouts) {
    auto ycck = read_bytes(fixture("cmyk_gradient.jpg"));
    std::vector<uint8_t> plain;
    {
        auto codec = open_bytes(ycck);
        ASSERT_TRUE(codec);
        // Re-encoding at 12 x 8 gives the second, plainly coded CMYK case; the braces end the
        // codec's life before the bytes are used.
        codec->set_size(12, 8);
        codec->set_output_memory(&plain);
        ASSERT_EQ(codec->scale(), JpegScaleResult::ok);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int width, height;
    } cases[] = {{"YCCK", ycck, 24, 16}, {"plain CMYK", plain, 12, 8}};
    for (const auto& c : cases) {
        const size_t n = size_t(c.width) * size_t(c.height);
        // Each layout needs a fresh codec because the colour space is fixed once pixels are
        // decoded.
        auto pixels_in = [&](JpegColor layout) {
            auto codec = open_bytes(c.bytes);
            EXPECT_TRUE(codec && codec->colorspace() == JpegColor::cmyk) << c.what;
            EXPECT_TRUE(codec->set_colorspace(layout)) << c.what;
            return codec->pixels(0, 0, c.width, c.height);
        };
        auto rgb = pixels_in(JpegColor::rgb);
        ASSERT_TRUE(rgb) << c.what;
        ASSERT_EQ(rgb->size(), n * 3);
        auto rgb_only = open_bytes(c.bytes)->pixels_rgb(0, 0, c.width, c.height);
        ASSERT_TRUE(rgb_only) << c.what;
        EXPECT_EQ(*rgb_only, *rgb) << c.what;
        auto bgr = pixels_in(JpegColor::bgr), rgba = pixels_in(JpegColor::rgba), abgr = pixels_in(JpegColor::abgr),
             argb32 = pixels_in(JpegColor::argb32);
        ASSERT_TRUE(bgr && rgba && abgr && argb32) << c.what;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = rgb->data() + 3 * i;
            // The expected bytes for each layout are rearrangements of the RGB pixel, with 255 for
            // alpha.
            const uint8_t want_bgr[3] = {p[2], p[1], p[0]}, want_rgba[4] = {p[0], p[1], p[2], 255},
                          want_abgr[4] = {255, p[2], p[1], p[0]};
            ASSERT_EQ(std::memcmp(bgr->data() + 3 * i, want_bgr, 3), 0) << c.what << " " << i;
            ASSERT_EQ(std::memcmp(rgba->data() + 4 * i, want_rgba, 4), 0) << c.what << " " << i;
            ASSERT_EQ(std::memcmp(abgr->data() + 4 * i, want_abgr, 4), 0) << c.what << " " << i;
            uint32_t word = 0;
            std::memcpy(&word, argb32->data() + 4 * i, 4);
            ASSERT_EQ(word, 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) << c.what << " " << i;
        }
        struct Rows {
            std::vector<uint8_t> bytes;
        } rows;
        auto codec = open_bytes(c.bytes);
        // decode_rows calls the plain function with the opaque pointer and one row of width RGB
        // pixels (3 bytes each); appending the rows in order must rebuild the pixels() block.
        ASSERT_TRUE(codec->decode_rows(
            [](void* into, const uint8_t* row, int width) {
                auto& bytes = static_cast<Rows*>(into)->bytes;
                bytes.insert(bytes.end(), row, row + 3 * width);
            },
            &rows));
        EXPECT_EQ(rows.bytes, *rgb) << c.what;
    }
    // Grey and YCbCr have no way from CMYK.
    auto cmyk = open_bytes(ycck);
    // Choosing YCbCr on a CMYK file is accepted, but the read then fails.
    ASSERT_TRUE(cmyk->set_colorspace(JpegColor::ycbcr));
    EXPECT_FALSE(cmyk->pixels(0, 0, 24, 16));
}

TEST(JpegCodec, OpenRefusals) {
    // Refused: a JPEG 1 pixel wide, a PNG, a missing file and an empty memory block.
    EXPECT_FALSE(JpegCodec::open_file(fixture("narrow1x16.jpg")));
    EXPECT_FALSE(JpegCodec::open_file(fixture("rgb8.png")));
    EXPECT_FALSE(JpegCodec::open_file(fixture("no-such-file.jpg")));
    EXPECT_TRUE(JpegCodec::open_file(fixture("tiny2x2.jpg")));
    EXPECT_FALSE(JpegCodec::open_memory(nullptr, 0));
}

TEST(JpegCodec, TruncatedMemoryReadsAsEndOfImage) {
    auto bytes = read_bytes(fixture("progressive.jpg"));
    // The 600 bytes left end inside the data of the last scan, yet the full 24 x 16 block still
    // decodes.
    bytes.resize(600);  // inside the entropy-coded data of the last scan
    auto codec = open_bytes(bytes);
    ASSERT_TRUE(codec);
    EXPECT_TRUE(codec->pixels(0, 0, 24, 16));
}

TEST(JpegCodec, Markers) {
    auto comment = JpegCodec::open_file(fixture("comment.jpg"));
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->comment(), "quarvelin test comment");

    // Our own comment and thumbnail markers come back.
    auto codec = JpegCodec::open_file(fixture("baseline.jpg"));
    codec->set_comment("made by the test");
    // The thumbnail markers record the source as a file URI, a modification time above zero, the
    // source size of 24 x 16 and the MIME type.
    codec->set_thumbnail_markers(true);
    codec->set_size(12, 8);
    std::vector<uint8_t> out;
    codec->set_output_memory(&out);
    ASSERT_EQ(codec->scale(), JpegScaleResult::ok);
    auto thumb = open_bytes(out);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->comment(), "made by the test");
    EXPECT_EQ(thumb->thumbnail_info().uri, "file://" + fixture("baseline.jpg"));
    EXPECT_GT(thumb->thumbnail_info().mtime, 0u);
    EXPECT_EQ(thumb->thumbnail_info().width, 24);
    EXPECT_EQ(thumb->thumbnail_info().height, 16);
    EXPECT_EQ(thumb->thumbnail_info().mime_type, "image/jpeg");

    // An APP7 marker put in by hand, with and without the line feed.
    auto insert_app7 = [](std::vector<uint8_t> jpeg, const std::string& text) {
        // APP7 is FF E7, and its big-endian length counts its own two bytes;
        // "Thumb::Image::Width\n640" has 23 characters, so the length is 25, written as 0x00 0x19.
        std::vector<uint8_t> segment = {0xFF, 0xE7, uint8_t((text.size() + 2) >> 8), uint8_t(text.size() + 2)};
        segment.insert(segment.end(), text.begin(), text.end());
        // The segment goes straight after the two-byte start-of-image marker.
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
        return jpeg;
    };
    auto plain = read_bytes(fixture("tiny2x2.jpg"));
    auto with = open_bytes(insert_app7(plain, "Thumb::Image::Width\n640"));
    ASSERT_TRUE(with);
    EXPECT_EQ(with->thumbnail_info().width, 640);
    auto without = open_bytes(insert_app7(plain, "Thumb::Image::Width 640"));
    ASSERT_TRUE(without);
    // Without the line feed, the key and value are not separated and the width stays 0.
    EXPECT_EQ(without->thumbnail_info().width, 0);
}

TEST(JpegCodec, TrimCropsByReencoding) {
    auto codec = JpegCodec::open_file(fixture("yuv444.jpg"));
    // 20 + 8 runs past width 24, leaving 4 columns, and 10 + 8 runs past height 16, leaving 6
    // rows.
    codec->set_region(20, 10, 8, 8);  // clipped to the image: 4 x 6
    std::vector<uint8_t> out;
    codec->set_output_memory(&out);
    ASSERT_TRUE(codec->trim());
    auto cropped = open_bytes(out);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->source_width(), 4);
    EXPECT_EQ(cropped->source_height(), 6);

    auto whole = JpegCodec::open_file(fixture("yuv444.jpg"));
    whole->set_output_memory(&out);
    // With no region set the region is the whole image, and trim returns false.
    EXPECT_FALSE(whole->trim());  // the region is the whole image
}

TEST(JpegCodec, EncodeFailures) {
    auto codec = JpegCodec::open_file(fixture("baseline.jpg"));
    // With no output set, scale reports encode_failed; an output file in a folder that does not
    // exist fails the same way.
    EXPECT_EQ(codec->scale(), JpegScaleResult::encode_failed);  // no output given
    auto missing = JpegCodec::open_file(fixture("baseline.jpg"));
    missing->set_output_file("/nonexistent-folder/out.jpg");
    EXPECT_EQ(missing->scale(), JpegScaleResult::encode_failed);
}
