// The ID3 tags around a raw audio stream, found from the file's bytes.
#include "analysis/audio_tags.h"

#include "analysis/test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace quarvelin {
namespace {

// A 10-byte ID3v2 header: version, flags and a size of four 7-bit bytes.
std::string id3v2_header(uint8_t version, uint8_t flags, uint32_t size) {
    // Byte 3 is the version, byte 4 the revision (always 0 here) and byte 5 the flags; the size
    // follows in the last four bytes.
    std::string h = "ID3";
    h += static_cast<char>(version);
    h += '\0';
    h += static_cast<char>(flags);
    // Each byte keeps 7 bits, most significant group first, so bits above 28 are dropped: 1000
    // (0x3E8) becomes 0x00 0x00 0x07 0x68, as 7 × 128 + 104 = 1000.
    for (int shift : {21, 14, 7, 0})
        h += static_cast<char>(size >> shift & 0x7F);
    return h;
}

// The header, then size bytes of filler, then a 10-byte footer when flag 0x10 is set: id3v2_tag(4,
// 0x10, 200) is 220 bytes and id3v2_tag(3, 0, 3000) is 3010.
std::string id3v2_tag(uint8_t version, uint8_t flags, uint32_t size) {
    return id3v2_header(version, flags, size) + std::string(size, 'p') + (flags & 0x10 ? std::string(10, 'f') : "");
}

// An ID3v1 tag is a fixed 128 bytes that start with TAG.
std::string id3v1_tag() { return "TAG" + std::string(125, ' '); }

// The expected length is the size plus the 10-byte header, plus 10 more when the footer flag 0x10
// is set. A size byte with bit 7 set, a version or revision of 0xFF, or a mark other than ID3
// gives no length at all.
TEST(AudioTags, Id3v2HeaderLengths) {
    struct Case {
        const char* what;
        std::string header;
        std::optional<int64_t> length;
    } cases[] = {
        {"ID3v2.3", id3v2_header(3, 0, 1000), 1010},
        {"ID3v2.4 with a footer", id3v2_header(4, 0x10, 1000), 1020},
        {"ID3v2.2", id3v2_header(2, 0, 0), 10},
        {"the largest size", id3v2_header(4, 0, 0x0FFFFFFF), 0x0FFFFFFF + 10},
        {"a size byte with its high bit set", id3v2_header(3, 0, 0).replace(9, 1, "\x80"), std::nullopt},
        {"version 0xFF", id3v2_header(0xFF, 0, 10), std::nullopt},
        {"revision 0xFF", id3v2_header(3, 0, 10).replace(4, 1, "\xFF"), std::nullopt},
        {"no ID3 mark", "ID4" + id3v2_header(3, 0, 10).substr(3), std::nullopt},
    };
    for (const Case& c : cases) {
        // The copy below fills a fixed array, so each built header has to be exactly that many
        // bytes.
        ASSERT_EQ(c.header.size(), kId3v2HeaderBytes) << c.what;
        std::array<uint8_t, kId3v2HeaderBytes> bytes{};
        std::copy(c.header.begin(), c.header.end(), bytes.begin());
        EXPECT_EQ(id3v2_tag_length(bytes), c.length) << c.what;
    }
}

// leading adds up the ID3v2 tags that follow one another from offset 0, each of which must lie
// wholly inside the file. trailing_from is where a final 128-byte ID3v1 tag starts, and it is only
// set when that start is at or after the end of those tags. For example, v24 + audio + ID3v1 gives
// 220 and 220 + 5000, and v23 + v24 gives 3010 + 220 = 3230.
TEST(AudioTags, TagsOfAFile) {
    const std::string audio(5000, '\xAA');
    const std::string v23 = id3v2_tag(3, 0, 3000), v24 = id3v2_tag(4, 0x10, 200);
    struct Case {
        const char* what;
        std::string bytes;
        int64_t leading;
        std::optional<int64_t> trailing_from;
    } cases[] = {
        {"no tags", audio, 0, std::nullopt},
        {"an ID3v2 tag", v23 + audio, 3010, std::nullopt},
        {"an ID3v2.4 tag with its footer, then ID3v1", v24 + audio + id3v1_tag(), 220, 220 + 5000},
        {"two ID3v2 tags in a row", v23 + v24 + audio, 3230, std::nullopt},
        {"ID3v1 alone", audio + id3v1_tag(), 0, 5000},
        {"a tag running past the end is no tag", id3v2_header(3, 0, 9000) + audio, 0, std::nullopt},
        {"the second of two runs past the end", v23 + id3v2_header(3, 0, 9000) + audio, 3010, std::nullopt},
        {"nothing but a tag", v23, 3010, std::nullopt},
        {"ID3v1 right behind ID3v2", id3v2_tag(3, 0, 100) + id3v1_tag(), 110, 110},
        {"the last 128 bytes inside the ID3v2 tag are no ID3v1 tag",
         id3v2_header(3, 0, 200) + std::string(72, 'p') + id3v1_tag(), 210, std::nullopt},
        {"an empty file", "", 0, std::nullopt},
    };
    test::TempDir dir;
    // In the case where the last 128 bytes lie inside the ID3v2 tag, the file is 10 + 72 + 128 =
    // 210 bytes and the tag ends at 210, but TAG sits at 82, so no trailing tag is reported.
    for (const Case& c : cases) {
        const std::string path = dir.write("tagged", c.bytes);
        // Every case writes to the same path, so the deleter closes each file when its iteration
        // ends.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        ASSERT_TRUE(file) << c.what;
        // The file size is passed from the string's length instead of being read from the file.
        const AudTags tags = raw_audio_tags(file.get(), static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(tags.leading, c.leading) << c.what;
        EXPECT_EQ(tags.trailing_from, c.trailing_from) << c.what;
    }
}

}  // namespace
}  // namespace quarvelin
