// A damaged PNG or JPEG header must not make the reader allocate what the
// file cannot hold, and measuring a large image holds a few rows of it. The largest single allocation is watched through a
// replacement of the global operator new (the pixel buffer is a vector), so
// the test sees the fault itself and not only the failed load.
#include "image/image_file.h"
#include "image/jpeg_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

namespace {

std::atomic<size_t> largest_allocation{0};

}  // namespace

namespace {

void* allocate(size_t size) {
    size_t seen = largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

// Every plain form is replaced, so the sanitizers see malloc and free paired.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace quarvelin {
namespace {

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(crc);
}

// A valid PNG but for its size: a header of width x height 8-bit RGBA and
// one tiny IDAT.
std::string png_of(uint32_t width, uint32_t height) {
    std::string ihdr = be32(width) + be32(height) + std::string{8, 6, 0, 0, 0};
    // zlib's compression of 100 zero bytes.
    const std::string idat("\x78\x9c\x63\x60\xa0\x3d\x00\x00\x00\x64\x00\x01", 12);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) +
           png_chunk("IEND", "");
}

TEST(PngAllocation, HeaderLargerThanTheFileCanHoldAllocatesNothingOfItsSize) {
    char folder[] = "/tmp/quarvelin-png-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    struct Case {
        uint32_t width, height;
        bool loads;
    };
    // 16384 x 16384 is kMaxPixels: a 1 GiB buffer for a file of 69 bytes.
    // 5 x 5 RGBA needs 105 bytes of image data, which 100 inflated bytes
    // cannot give either, but is small enough to reach libpng's own check.
    for (const Case& c : {Case{16384, 16384, false}, Case{4000, 3000, false}, Case{5, 5, false}}) {
        const std::string path = std::string(folder) + "/damaged.png";
        std::ofstream(path, std::ios::binary) << png_of(c.width, c.height);
        largest_allocation = 0;
        EXPECT_EQ(pix_load(path).has_value(), c.loads) << c.width << "x" << c.height;
        EXPECT_LT(largest_allocation.load(), size_t{1} << 20) << c.width << "x" << c.height;
        unlink(path.c_str());
    }
    // A real image of the same shape still loads: 4 x 5 RGBA needs exactly
    // the 5 filter bytes and 80 pixel bytes inside the 100 bytes.
    const std::string path = std::string(folder) + "/intact.png";
    std::ofstream(path, std::ios::binary) << png_of(4, 5);
    auto pix = pix_load(path);
    ASSERT_TRUE(pix);
    EXPECT_EQ(pix->width(), 4u);
    unlink(path.c_str());
    rmdir(folder);
}

// A Huffman-coded JPEG codes at least one bit for every 8 x 8 block, so its
// header may declare at most 512 pixels per byte of the file; one that
// declares more is refused before anything of its size is allocated. The
// 105-byte fixture declares 4096 x 32769 pixels (400 MB decoded).
TEST(JpegAllocation, HeaderLargerThanTheFileCanCodeAllocatesNothingOfItsSize) {
    const std::string hostile = std::string(QUARVELIN_FIXTURES) + "/image_hostile/huge_header.jpg";
    largest_allocation = 0;
    EXPECT_FALSE(pix_file_info(hostile));
    EXPECT_FALSE(pix_load(hostile));
    EXPECT_FALSE(pix_probe_file(hostile));
    EXPECT_LT(largest_allocation.load(), size_t{1} << 20);
}

// The floor at its edge, on a real file whose frame header is rewritten: a
// Huffman-coded file of n bytes may declare 512 n pixels, not one more; an
// arithmetic-coded one (SOF9) is held only to kMaxPixels.
TEST(JpegAllocation, PixelsPerByteOfTheFile) {
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/image/tiny2x2.jpg", std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t sof = original.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    const uint64_t limit = 512 * uint64_t{original.size()};
    char folder[] = "/tmp/quarvelin-jpeg-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    struct Case {
        uint8_t marker;
        uint32_t width, height;
        bool opens;
    };
    // 64 rows and as many columns as the floor allows, then one column more.
    const auto columns = static_cast<uint32_t>(limit / 64);
    for (const Case& c : {Case{0xC0, columns, 64, true}, Case{0xC0, columns + 1, 64, false},
                          Case{0xC0, 4096, 32769, false}, Case{0xC9, 4096, 32769, true},
                          Case{0xC9, 16384, 16385, false}}) {
        SCOPED_TRACE(std::to_string(c.marker) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_LE(c.width, 0xFFFFu);
        std::string bytes = original;
        bytes[sof + 1] = static_cast<char>(c.marker);
        bytes[sof + 5] = static_cast<char>(c.height >> 8);
        bytes[sof + 6] = static_cast<char>(c.height);
        bytes[sof + 7] = static_cast<char>(c.width >> 8);
        bytes[sof + 8] = static_cast<char>(c.width);
        const std::string path = std::string(folder) + "/sized.jpg";
        std::ofstream(path, std::ios::binary) << bytes;
        largest_allocation = 0;
        auto probe = pix_probe_file(path);
        EXPECT_EQ(probe.has_value(), c.opens);
        if (probe) {
            EXPECT_EQ(probe->width, c.width);
            EXPECT_EQ(probe->height, c.height);
        }
        EXPECT_LT(largest_allocation.load(), size_t{1} << 20);
        unlink(path.c_str());
    }
    rmdir(folder);
}

// The still-image measurement decodes row by row: a 4000 x 3000 baseline
// JPEG gives the figures of the whole decoded image while holding a few
// rows; so does a PNG of that size.
TEST(ImageMeasurement, LargeImagesRowByRow) {
    constexpr uint32_t kWidth = 4000, kHeight = 3000;
    auto pix = pix_blank(kWidth, kHeight);
    ASSERT_TRUE(pix);
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t* p = pix->row(y);
        for (uint32_t x = 0; x < kWidth; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>((x / 16) ^ (y / 16));
            p[2] = static_cast<uint8_t>(y * 3);
            p[3] = 255;
        }
    }
    char folder[] = "/tmp/quarvelin-measure-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string jpeg = std::string(folder) + "/large.jpg";
    const std::string png = std::string(folder) + "/large.png";
    ASSERT_TRUE(pix_save_jpeg(*pix, jpeg, 90));
    ASSERT_TRUE(pix_save_png(*pix, png));
    pix.reset();
    for (const auto& [path, format] : {std::pair{jpeg, "jpeg"}, std::pair{png, "png"}}) {
        SCOPED_TRACE(format);
        largest_allocation = 0;
        auto info = pix_file_info(path);
        const size_t measured_peak = largest_allocation.load();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->format, format);
        EXPECT_EQ(info->width, kWidth);
        EXPECT_EQ(info->height, kHeight);
        EXPECT_LT(measured_peak, size_t{1} << 20);
        auto whole = pix_load(path);
        ASSERT_TRUE(whole);
        EXPECT_EQ(info->mean_luminance, pix_mean_luminance(*whole));
        EXPECT_EQ(info->luminance_deviation, pix_luminance_deviation(*whole));
        unlink(path.c_str());
    }
    rmdir(folder);
}

}  // namespace
}  // namespace quarvelin
