/*
 * Tests the file probes: probe_magic against answers recorded from `file -k -b` and against its
 * own extension rules, probe_id3 against a hand-built ID3v2.3 tag, a recorded fixture and files
 * with no tag, and probe_exif on inputs with no image data. The Probes fixture loads libmagic once
 * before its tests and unloads it after them. MagicRules unloads libmagic partway through and must
 * load it again before it ends, so the suite's final exit call still matches a load. PrintTo lets
 * gtest show Id3Frame values when a comparison fails.
 */
#include "analysis/probes.h"

#include "analysis/test_files.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quarvelin {

// gtest finds this overload through argument-dependent lookup, because it sits in the same
// namespace as Id3Frame. A failing frame comparison then prints the id, the quoted description and
// each value in brackets.
void PrintTo(const Id3Frame& f, std::ostream* os) {
    *os << f.id << " \"" << f.description << "\"";
    for (const std::string& v : f.values)
        *os << " [" << v << "]";
}

namespace {

using test::fixture;
using test::TempDir;

class Probes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { probe_magic_init(); }
    static void TearDownTestSuite() { probe_magic_exit(); }
};

// Splits a description into its separate matches. The separator is the literal text backslash,
// "012", dash and space that `file -k` writes between matches, not a real newline. For example,
// "A\\012- B" gives {"A", "B"}; a string with no separator gives one element, and an empty string
// gives {""}.
std::vector<std::string> split_matches(const std::string& description) {
    std::vector<std::string> lines;
    const std::string separator = "\\012- ";
    size_t from = 0;
    for (size_t at; (at = description.find(separator, from)) != std::string::npos; from = at + separator.size())
        lines.push_back(description.substr(from, at - from));
    // The text after the last separator is always added, so a trailing separator leaves an empty
    // last element.
    lines.push_back(description.substr(from));
    return lines;
}

// The answers of `file -k -b` for the fixtures, recorded by the fixture
// script.
TEST_F(Probes, MagicAgreesWithTheFileCommand) {
    // The test stops here if libmagic did not load, since every row below would fail anyway.
    ASSERT_TRUE(probe_magic_available());
    std::istringstream expected(test::read_file(fixture("magic.expected")));
    int checked = 0;
    // Each row holds a fixture name, a tab and the recorded description. Both sides are split into
    // matches, so the matches must agree in number and in order.
    for (std::string row; std::getline(expected, row);) {
        size_t tab = row.find('\t');
        ASSERT_NE(tab, std::string::npos) << row;
        std::string name = row.substr(0, tab);
        auto description = probe_magic(fixture(name));
        ASSERT_TRUE(description) << name;
        EXPECT_EQ(split_matches(*description), split_matches(row.substr(tab + 1))) << name;
        ++checked;
    }
    // The count keeps an empty or cut-short expected file from passing; exactly six rows must be
    // read.
    EXPECT_EQ(checked, 6);
}

TEST_F(Probes, MagicRules) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string path;
        std::optional<std::string> expected;
    };
    // These extensions are answered without opening the file, so missing paths still get a
    // description. The match is case-sensitive, so ".LYX" goes to libmagic, which gives nullopt
    // for a missing file.
    std::vector<Case> cases = {
        // libmagic is not asked for these sources: the file need not exist.
        {"Kalvo source", dir.path() + "/missing.klv", "Kalvo source code text"},
        {"Kalvo header", dir.path() + "/missing.klh", "Kalvo source code text"},
        {"LyX document", dir.path() + "/missing.lyx", "LyX source code text"},
        {"upper-case extension goes to libmagic", dir.path() + "/missing.LYX", std::nullopt},
        {"missing file", dir.path() + "/missing.bin", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe_magic(c.path), c.expected) << c.what;
    // With libmagic unloaded, even an extension that would be answered without it gives nullopt,
    // so availability is checked before the extension rules.
    probe_magic_exit();
    EXPECT_FALSE(probe_magic_available());
    EXPECT_EQ(probe_magic(dir.path() + "/a.lyx"), std::nullopt) << "no libmagic: no answer at all";
    // Loading libmagic again restores what SetUpTestSuite set up, so TearDownTestSuite's exit call
    // matches a load.
    probe_magic_init();
}

// An ID3v2.3 tag of the given frames (each already ID + flags + body).
std::string id3v23_tag(const std::vector<std::pair<std::string, std::string>>& frames) {
    // Each frame gets a ten-byte header: the four-character id, the content size as a plain
    // big-endian 32-bit value, and two zero flag bytes.
    std::string body;
    for (const auto& [id, content] : frames) {
        uint32_t n = static_cast<uint32_t>(content.size());
        body += id;
        body += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                 static_cast<char>(n)};
        body += std::string(2, '\0');
        body += content;
    }
    uint32_t n = static_cast<uint32_t>(body.size());
    std::string tag = "ID3";
    // Major version 3, revision 0 and header flags 0.
    tag += {3, 0, 0};
    // The tag size is syncsafe: seven bits per byte, most significant first. For example, a
    // 300-byte body gives the bytes 0, 0, 2 and 0x2C.
    tag += {static_cast<char>((n >> 21) & 0x7f), static_cast<char>((n >> 14) & 0x7f),
            static_cast<char>((n >> 7) & 0x7f), static_cast<char>(n & 0x7f)};
    return tag + body;
}

TEST(Id3, FramesOfAHandBuiltTag) {
    TempDir dir;
    // The zero first byte of each text frame selects ISO-8859-1 as its encoding.
    const std::string latin1 = std::string(1, '\0');
    std::string tag = id3v23_tag({
        {"TIT2", latin1 + "Song  "},
        {"TCON", latin1 + "17"},
        {"TPE1", latin1 + " \t"},  // nothing left after cleaning: left out
        {"APIC", latin1 + "image/png" + std::string(1, '\0') + "\x03" + "cover" + std::string(1, '\0') + "PNG"},
        {"WXXX", latin1 + "home" + std::string(1, '\0') + "http://example.org/"},
        {"COMM", latin1 + "eng" + "desc" + std::string(1, '\0') + "the text\n"},
        {"PRIV", "owner@example" + std::string(1, '\0') + "data"},
    });
    auto frames = probe_id3(dir.write("tagged.mp3", tag + std::string(64, '\0')));
    ASSERT_TRUE(frames);
    std::vector<std::pair<std::string, std::vector<std::string>>> got;
    for (const Id3Frame& f : *frames) {
        got.emplace_back(f.id, f.values);
        // Every frame that is kept must carry a description, whatever its values are.
        EXPECT_FALSE(f.description.empty()) << f.id;
    }
    // Trailing spaces are trimmed from the title, genre 17 becomes its name, the all-blank TPE1
    // frame is dropped and the picture is hidden. WXXX and COMM give their description and then
    // their text; the comment's language and trailing newline are not kept. PRIV shows only its
    // owner.
    std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"TIT2", {"Song"}},
        {"TCON", {"Rock"}},
        {"APIC", {"value not displayed"}},
        {"WXXX", {"home", "http://example.org/"}},
        {"COMM", {"desc", "the text"}},
        {"PRIV", {"owner@example"}},
    };
    EXPECT_EQ(got, expected);
}

TEST(Id3, FfmpegTaggedMp3) {
    auto frames = probe_id3(fixture("tagged.mp3"));
    ASSERT_TRUE(frames);
    std::istringstream expected(test::read_file(fixture("tagged.mp3.id3")));
    std::vector<Id3Frame> want;
    for (std::string row; std::getline(expected, row);) {
        std::vector<std::string> cols;
        std::istringstream fields(row);
        for (std::string col; std::getline(fields, col, '\t');)
            cols.push_back(col);
        // Each row is an id, a description and one tab-separated column per value, so it needs at
        // least three columns.
        ASSERT_GE(cols.size(), 3u) << row;
        want.push_back({cols[0], cols[1], {cols.begin() + 2, cols.end()}});
    }
    // The frames must match the rows one for one and in the same order.
    EXPECT_EQ(*frames, want);
}

TEST(Id3, NoTagAndNoFile) {
    TempDir dir;
    auto none = probe_id3(fixture("plain.mp3"));
    ASSERT_TRUE(none);
    // A file with no tag gives an empty list, while a missing file gives nullopt, so "no tag" and
    // "unreadable" stay apart.
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(probe_id3(dir.path() + "/missing.mp3"));
}

TEST(Exif, LoadsAndReleases) {
    TempDir dir;
    // Neither a missing path nor an MP3 holds image data; the results are not checked.
    probe_exif(dir.path() + "/missing.jpg");
    probe_exif(fixture("plain.mp3"));
    SUCCEED() << "nothing is kept; the sanitizers check the release";
}

}  // namespace
}  // namespace quarvelin
