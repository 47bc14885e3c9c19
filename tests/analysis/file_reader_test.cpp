#include "analysis/file_reader.h"

#include "analysis/riff_test_util.h"

#include <gtest/gtest.h>

using namespace quarvelin;
using namespace riff_test;

namespace {

std::string counting_bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t k = 0; k < n; ++k)
        s[k] = static_cast<char>((k * 7 + k / 256) & 0xFF);
    return s;
}

}  // namespace

TEST(FileReader, OpenFailures) {
    TempDir dir;
    FileReader file;
    EXPECT_FALSE(file.open("/nonexistent/quarvelin/file"));
    EXPECT_NE(file.open_error(), 0);
    EXPECT_FALSE(file.open("/tmp"));  // a folder
    EXPECT_FALSE(file.is_open());
    ASSERT_TRUE(file.open(dir.write("empty", "")));
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.read_u8(), std::nullopt);
}

// Mixed small and large reads and seeks, with a tiny buffer so that reads
// straddle refills and large ones bypass it, must give the file's bytes.
TEST(FileReader, ReadsWhatTheFileHolds) {
    TempDir dir;
    const std::string bytes = counting_bytes(5000);
    const std::string path = dir.write("data", bytes);
    for (size_t buffer : {16u, 100u, 4096u, 1u << 20}) {
        SCOPED_TRACE(buffer);
        FileReader file(buffer);
        ASSERT_TRUE(file.open(path));
        EXPECT_EQ(file.size(), 5000);
        struct Step {
            int64_t seek;  // -1: read on from where the last read ended
            size_t n;
        } steps[] = {{0, 3}, {-1, 5}, {-1, 40}, {10, 1000}, {-1, 7}, {4990, 10}, {2, 4998}, {100, 1}, {99, 2}};
        for (const auto& s : steps) {
            if (s.seek >= 0) {
                ASSERT_TRUE(file.seek(s.seek));
            }
            int64_t at = file.position();
            std::vector<uint8_t> got;
            ASSERT_TRUE(file.read_into(got, s.n));
            EXPECT_EQ(std::string(got.begin(), got.end()), bytes.substr(static_cast<size_t>(at), s.n));
            EXPECT_EQ(file.position(), at + static_cast<int64_t>(s.n));
        }
    }
}

TEST(FileReader, BoundsAndIntegers) {
    TempDir dir;
    FileReader file(16);
    ASSERT_TRUE(file.open(dir.write("ints", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9))));
    EXPECT_EQ(file.read_u16le(), 0x0201);
    EXPECT_EQ(file.read_u32le(), 0x06050403u);
    EXPECT_EQ(file.read_u64le(), std::nullopt);  // 3 bytes left
    EXPECT_EQ(file.position(), 6);
    EXPECT_EQ(file.remaining(), 3);
    std::vector<uint8_t> big;
    EXPECT_FALSE(file.read_into(big, 4));
    EXPECT_FALSE(file.read_into(big, 0xFFFFFFFFFFFFull));
    EXPECT_TRUE(big.empty());
    uint8_t three[4];
    EXPECT_EQ(file.read(three, 4), 3u);
    EXPECT_EQ(file.remaining(), 0);
    EXPECT_TRUE(file.seek(9));
    EXPECT_FALSE(file.seek(10));
    EXPECT_FALSE(file.seek(-1));
    EXPECT_FALSE(file.skip(1));
    EXPECT_FALSE(file.skip(INT64_MAX));
    EXPECT_TRUE(file.skip(-9));
    EXPECT_EQ(file.read_u8(), 1);
    ASSERT_TRUE(file.seek(1));
    EXPECT_EQ(file.read_u64le(), 0x0908070605040302ull);

    FileReader moved(std::move(file));
    EXPECT_TRUE(moved.is_open());
    EXPECT_FALSE(file.is_open());  // NOLINT: moved-from state is defined
    EXPECT_EQ(moved.position(), 9);
}
