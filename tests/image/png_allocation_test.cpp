// A damaged PNG header must not make the reader allocate what the file
// cannot hold. The largest single allocation is watched through a
// replacement of the global operator new (the pixel buffer is a vector), so
// the test sees the fault itself and not only the failed load.
#include "image/image_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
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

}  // namespace
}  // namespace quarvelin
