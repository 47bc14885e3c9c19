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

// Reads at a position leave the reader's own position alone and give the
// file's bytes, whether the read-ahead holds them or not; a walk that steps
// over payloads and then reads on sequentially gets the file's bytes while
// the read-ahead shrinks and grows again.
TEST(FileReader, ReadsAtPositionsAndSparseWalks) {
    TempDir dir;
    const std::string bytes = counting_bytes(3 << 20);
    const std::string path = dir.write("data", bytes);
    for (const size_t buffer : {size_t{16}, size_t{4096}, FileReader::default_buffer_size}) {
        SCOPED_TRACE(buffer);
        FileReader file(buffer);
        ASSERT_TRUE(file.open(path));
        struct At {
            int64_t position;
            size_t n;
            size_t expected;
        } reads[] = {{0, 10, 10}, {5, 3, 3}, {100000, 64, 64}, {static_cast<int64_t>(bytes.size()) - 4, 64, 4},
                     {static_cast<int64_t>(bytes.size()), 1, 0}, {-1, 1, 0}, {1 << 20, 300000, 300000}};
        ASSERT_TRUE(file.seek(7));
        std::vector<uint8_t> got;
        ASSERT_TRUE(file.read_into(got, 5));  // the read-ahead now holds the start
        for (const At& r : reads) {
            std::vector<uint8_t> into(r.n);
            EXPECT_EQ(file.read_at(r.position, into.data(), r.n), r.expected) << r.position;
            into.resize(r.expected);
            if (r.expected > 0) {
                EXPECT_EQ(std::string(into.begin(), into.end()), bytes.substr(static_cast<size_t>(r.position), r.expected));
            }
            EXPECT_EQ(file.position(), 12);
        }

        // Headers of 12 bytes with 40000-byte payloads stepped over, a peek
        // into each payload, then everything read in small pieces.
        int64_t at = 12;
        for (int k = 0; k < 40; ++k) {
            ASSERT_TRUE(file.read_into(got, 12));
            EXPECT_EQ(std::string(got.begin(), got.end()), bytes.substr(static_cast<size_t>(at), 12));
            uint8_t peek[20];
            ASSERT_EQ(file.read_at(at + 12, peek, sizeof peek), sizeof peek);
            EXPECT_EQ(std::string(peek, peek + sizeof peek), bytes.substr(static_cast<size_t>(at + 12), sizeof peek));
            ASSERT_TRUE(file.skip(40000));
            at += 12 + 40000;
        }
        while (file.remaining() > 0) {
            const size_t n = std::min<int64_t>(file.remaining(), 1000 + at % 3000);
            ASSERT_TRUE(file.read_into(got, n));
            ASSERT_EQ(std::string(got.begin(), got.end()), bytes.substr(static_cast<size_t>(at), n)) << at;
            at += static_cast<int64_t>(n);
        }
    }
}
