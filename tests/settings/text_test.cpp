/*
 * Checks the text and number helpers and the printed forms of values against literal cases,
 * comparing exact strings or numbers. Each test calls the helpers directly, shares no state and
 * may run in any order.
 */
#include "settings/text.h"
#include "settings/value.h"

#include <gtest/gtest.h>

using namespace quarvelin;

TEST(Text, Trim) {
    // The length-3 strings keep their NUL bytes: a trailing NUL is trimmed like a blank, an inner
    // one is kept, and a lone byte 0xE9 comes back as its two-byte UTF-8 form.
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string(" \t\0", 3), ""},
        {"\xE9", "\xC3\xA9"},
        {"  abc\t", "abc"},
        {"caf\xC3\xA9 ", "caf\xC3\xA9"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str_trim(c.in), c.out);
}

TEST(Text, PadLeft) {
    EXPECT_EQ(str_pad_left(7, 3, "0"), "007");
    EXPECT_EQ(str_pad_left(1234, 3, "0"), "1234");
    // The pad string repeats from its start to fill the width, so "x" at width 5 takes "abab"; an
    // empty pad leaves the input unchanged.
    EXPECT_EQ(str_pad_left("x", 5, "ab"), "ababx");
    EXPECT_EQ(str_pad_left("x", 5, ""), "x");
}

TEST(Text, HexAndPrintable) {
    EXPECT_EQ(hex_digit_value('0'), 0);
    EXPECT_EQ(hex_digit_value('f'), 15);
    EXPECT_EQ(hex_digit_value('F'), 15);
    EXPECT_EQ(hex_digit_value('g'), std::nullopt);
    EXPECT_EQ(hex_digit(31), 'f');
    EXPECT_EQ(hex_digit(std::nullopt), ' ');
    EXPECT_EQ(num_hex(255), "0xff");
    EXPECT_EQ(num_hex(0), "0x0");
    EXPECT_EQ(char_printable(65), 'A');
    EXPECT_EQ(char_printable(127), '.');
    EXPECT_EQ(char_printable(10), '.');
    EXPECT_EQ(char_printable(std::nullopt), ' ');
}

TEST(Text, Thousands) {
    struct Case {
        int64_t n;
        const char* out;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {1000005, "1,000,005"}};
    for (const auto& c : cases)
        EXPECT_EQ(num_thousands(c.n), c.out);
}

TEST(Text, BitsAlignmentChars) {
    // Takes 8 bits from bit 4 upward: 0xABCD shifted right by 4 is 0xABC, whose low byte is 0xBC.
    EXPECT_EQ(num_bits(0xABCD, 4, 8), 0xBCu);
    // The largest power of two up to 32 dividing the value: 720 = 16·45 gives 16, 1366 = 2·683
    // gives 2, and 0 gives 32.
    EXPECT_EQ(num_alignment(720, 32), 16);
    EXPECT_EQ(num_alignment(1920, 32), 32);
    EXPECT_EQ(num_alignment(1366, 32), 2);
    EXPECT_EQ(num_alignment(0, 32), 32);
    EXPECT_EQ(num_alignment(7, 32), 1);
    EXPECT_EQ(num_to_chars(1635148593), "avc1");
    EXPECT_EQ(num_to_chars(0), "");
    EXPECT_EQ(num_to_chars(0x58564944), "XVID");
}

TEST(Text, Paths) {
    struct Case {
        const char *path, *ext, *out;
    } cases[] = {
        {"a.avi", "txt", "a.txt"},
        {"a", "txt", "a.txt"},
        {"a.txt", "txt", "a.txt.txt"},
        {"/v.1/movie", "txt", "/v.1/movie.txt"},
        {"/a/my.videos/movie", "txt", "/a/my.videos/movie.txt"},
        {"/a/my.videos/movie.mkv", "html", "/a/my.videos/movie.html"},
    };
    // Only a dot in the last path component marks an extension, and a matching extension is still
    // appended.
    for (const auto& c : cases)
        EXPECT_EQ(path_set_extension(c.path, c.ext), c.out) << c.path;
    EXPECT_EQ(path_basename("/a/b/c.avi"), "c.avi");
    EXPECT_EQ(path_basename("c.avi"), "c.avi");
    EXPECT_EQ(path_basename("/a/"), "");
}

TEST(Text, ReplaceAll) {
    // Replacements are not rescanned, and matches do not overlap: "aaaa" holds two "aa" pairs. An
    // empty pattern changes nothing.
    EXPECT_EQ(str_replace_all("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(str_replace_all("abab", "ab", "x"), "xx");
    EXPECT_EQ(str_replace_all("aaaa", "aa", "a"), "aa");
    EXPECT_EQ(str_replace_all("abc", "", "x"), "abc");
    EXPECT_EQ(str_replace_all("abc", "d", "x"), "abc");
    std::string s = "a<b";
    str_replace_all_in_place(s, "<", "&lt;");
    EXPECT_EQ(s, "a&lt;b");
}

TEST(Text, UriUnescape) {
    struct Case {
        // Each escape is decoded once, so "%2541" leaves "%41"; short or non-hex escapes and "%00"
        // stay as written.
        const char *in, *out;
    } cases[] = {
        {"a%2541", "a%41"},
        {"%20x%41", " xA"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"a%00b", "a%00b"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uri_unescape(c.in), c.out) << c.in;
}

TEST(Text, BuildDate) { EXPECT_EQ(build_date(), "18-12-2011"); }

TEST(Value, PrintedForms) {
    EXPECT_EQ(printed(Undefined{}), "#undef#");
    EXPECT_EQ(printed(Nil{}), "#nil#");
    EXPECT_EQ(printed(true), "#true#");
    EXPECT_EQ(printed(false), "#false#");
    EXPECT_EQ(printed(make_list({1, "a", Rational(1, 2)})), "[1 a 0.5]");
    EXPECT_EQ(printed(make_pair(1, 2)), "[1 . 2]");
    EXPECT_EQ(printed(Color::from8(255, 255, 255)), "#color r=255, g=255, b=255, a=255#");
    // Channels are 16-bit but print as 8-bit: 32768 prints 128 and 32767 prints 127.
    EXPECT_EQ(printed(Color{32768, 0, 0, 65535}), "#color r=128, g=000, b=000, a=255#");
    EXPECT_EQ(printed(Color{32767, 0, 0, 65535}), "#color r=127, g=000, b=000, a=255#");
    EXPECT_EQ(printed(Rational(4, 2)), "2");
}
