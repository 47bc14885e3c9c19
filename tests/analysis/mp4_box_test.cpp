// The MP4 box primitives: box headers, full boxes, descriptor sizes, brand
// names and the 1904 epoch of MP4 dates.
#include "analysis/mp4_box.h"
#include "analysis/mp4_walker.h"

#include "analysis/mp4_test_util.h"
#include "analysis/test_files.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

using namespace quarvelin::test;

// Each case puts the header after a prefix and before trailing bytes, so a size field of 0 is
// measured against the whole file: in "size 0 runs to the end" the box starts at 12 in a file of
// 12 + 8 + 30 = 50 bytes, giving 38, and "largesize 0" gives 4 + 16 + 10 bytes minus the prefix,
// 26.
TEST(Mp4BoxHeader, Forms) {
    struct Case {
        const char* what;
        std::string prefix;  // bytes before the header
        std::string bytes;
        std::string after;   // bytes after the header, to the end of the file
        int64_t header_length;
        // An empty size marks a refused header; header_length and type are then left unchecked.
        std::optional<int64_t> size;
        std::string type;
    };
    // When the type field reads "uuid", these 16 bytes become the type and add 16 to the header
    // length: 8 + 16 = 24, or 16 + 16 = 32 with a largesize.
    const std::string uuid(16, 'u');
    const Case cases[] = {
        {"plain", "", u32(100) + "moov", "", 8, 100, "moov"},
        {"largesize", "", u32(1) + "mdat" + u64(1000), "", 16, 1000, "mdat"},
        {"largesize and uuid", "", u32(1) + "uuid" + u64(1000) + uuid, "", 32, 1000, uuid},
        {"uuid", "", u32(40) + "uuid" + uuid, "", 24, 40, uuid},
        {"size 0 runs to the end", zeros(12), u32(0) + "mdat", zeros(30), 8, 38, "mdat"},
        {"largesize 0 runs to the end", zeros(4), u32(1) + "mdat" + u64(0), zeros(10), 16, 26, "mdat"},
        {"largesize near 2^64 is refused", "", u32(1) + "mdat" + u64(0xFFFFFFFFFFFFFFF0ull), "", 16, std::nullopt,
         "mdat"},
        {"largesize 2^63 is refused", "", u32(1) + "mdat" + u64(0x8000000000000000ull), "", 16, std::nullopt,
         "mdat"},
        {"cut off", "", u32(100) + "mo", "", 8, std::nullopt, ""},
        {"largesize cut off", "", u32(1) + "mdat" + u32(0), "", 16, std::nullopt, "mdat"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileReader file;
        ASSERT_TRUE(file.open(dir.write("box", c.prefix + c.bytes + c.after)));
        // The read starts at the prefix's end, so a box running to the end is measured from its
        // own start, not from the file's.
        ASSERT_TRUE(file.seek(static_cast<int64_t>(c.prefix.size())));
        const Mp4BoxHeader h = read_mp4_box_header(file);
        EXPECT_EQ(h.size, c.size);
        // A refused header may have read only part of its fields, so its length and type are
        // compared only when a size came back.
        if (c.size) {
            EXPECT_EQ(h.header_length, c.header_length);
            EXPECT_EQ(h.type, c.type);
        }
    }
}

// A descriptor length takes up to four bytes of seven bits each, a set high bit asking for another
// byte, and each byte read is taken off the counter: "\x81\x10" is 1 * 128 + 16 = 144. The
// five-byte case stops after four bytes and leaves the fifth unread.
TEST(Mp4Box, FullBoxAndDescriptorLengths) {
    struct Case {
        std::string bytes;
        // The bytes the enclosing box still holds, which the parse may not read past.
        int64_t counter;
        std::optional<int64_t> length;
        int64_t left;       // counter afterwards
        int64_t position;   // bytes read
    };
    const Case cases[] = {
        {"\x80\x80\x80\x22", 10, 34, 6, 4},
        {"\x81\x10", 10, 144, 8, 2},
        {"\xFF\xFF\xFF\xFF\x01", 10, 268435455, 6, 4},
        {"\x05", 1, 5, 0, 1},
        {"\x81\x10", 1, std::nullopt, 0, 1},  // the counter runs out before the second byte
    };
    TempDir dir;
    for (const Case& c : cases) {
        FileReader file;
        ASSERT_TRUE(file.open(dir.write("d", c.bytes)));
        int64_t counter = c.counter;
        EXPECT_EQ(parse_mp4_descriptor_length(file, counter), c.length);
        EXPECT_EQ(counter, c.left);
        EXPECT_EQ(file.position(), c.position);
    }
    FileReader file;
    // One version byte and three flag bytes: with 3 bytes left the parse is refused and the
    // counter is unchanged, with 4 it takes all of them and the counter reaches 0.
    ASSERT_TRUE(file.open(dir.write("f", u8(1) + be(0x123456, 3))));
    int64_t counter = 3;
    EXPECT_FALSE(parse_mp4_full_box(file, counter));
    EXPECT_EQ(counter, 3);
    counter = 4;
    auto full = parse_mp4_full_box(file, counter);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, 1);
    EXPECT_EQ(full->flags, 0x123456u);
    EXPECT_EQ(counter, 0);
}

// Lookups are case-sensitive, so "3GP6" has no name, and short brands such as "qt" and "M4A" are
// matched as written here.
TEST(Mp4Box, BrandNames) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"isom", "ISO Base Media"},   {"iso2", "ISO Base Media"},
        {"mp42", "ISO Base Media"},   {"qt", "QuickTime"},
        {"avc1", "JVT AVC"},          {"3gp4", "3G MP4"},
        {"3gp6", "3G MP4"},           {"3GP6", std::nullopt},
        {"M4A", "Apple AAC audio w/ iTunes info"},
        {"M4B", "Apple audio w/ iTunes position"},
        {"mmp4", "3G Mobile MP4"},    {"mp71", "ISO 14496-12 MPEG-7"},
        {"dash", std::nullopt},       {"", std::nullopt},
    };
    for (const auto& [brand, name] : cases)
        EXPECT_EQ(mp4_brand_name(brand), name) << brand;
}

// Seconds count from 1904-01-01 in UTC: 2082844800 is 24107 days (66 years with 17 leap days) of
// 86400 seconds, which lands on 1970, and 0xFFFFFFFF is the last 32-bit time. Every date has a
// zone offset of 0.
TEST(Mp4Box, DatesFrom1904) {
    const std::pair<uint64_t, std::string> cases[] = {
        {0, "1904-01-01 00:00:00"},
        {2082844800, "1970-01-01 00:00:00"},
        {2082844799, "1969-12-31 23:59:59"},
        {3672563696, "2020-05-17 12:34:56"},
        {0xFFFFFFFFu, "2040-02-06 06:28:15"},
        // 64-bit times past the year 9999 are clamped there.
        {0xFFFFFFFFFFFFFFFFull, "9999-12-31 23:59:59"},
    };
    for (const auto& [seconds, text] : cases) {
        Date d = mp4_date(seconds);
        EXPECT_EQ(d.to_string(), text) << seconds;
        EXPECT_EQ(d.zone_offset, 0);
    }
}

}  // namespace
}  // namespace quarvelin
