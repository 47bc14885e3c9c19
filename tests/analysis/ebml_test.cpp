/*
 * Checks the EBML and Matroska helpers against hand-built bytes. ebml_read_id and ebml_read_size
 * pull one byte at a time from a SpanReader through a lambda. The ebml_read_* payload readers take
 * a FileReader over a temporary file and move its position forward. mkv_lace_sizes splits a block
 * into frame sizes and lowers a remaining-bytes count as it goes. mkv_chapters_normalize sorts
 * chapter atoms and fills in their ends in place.
 */
#include "analysis/ebml.h"
#include "analysis/mkv_block.h"

#include "analysis/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

// Narrows each int to uint8_t so that case tables can list bytes as plain literals; a value above
// 255 keeps only its low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

}  // namespace

// The marker bit stays part of the returned id, so 1A 45 DF A3 gives 0x1A45DFA3 = 440786851 and
// the single byte EC gives 236; value bits that are all ones, as in FF and 7F FF, are rejected
// just like a missing marker.
TEST(Ebml, ElementIds) {
    struct Case {
        std::vector<uint8_t> in;
        std::optional<uint64_t> id;
    };
    const Case cases[] = {
        {bytes({0x1A, 0x45, 0xDF, 0xA3}), 440786851},
        {bytes({0x18, 0x53, 0x80, 0x67}), 408125543},
        {bytes({0xEC}), 236},
        {bytes({0x00}), std::nullopt},            // no marker in the first byte
        {bytes({0xFF}), std::nullopt},            // all bits after the marker set
        {bytes({0x7F, 0xFF}), std::nullopt},
        {bytes({0x1A, 0x45}), std::nullopt},      // cut short
        {bytes({}), std::nullopt},
    };
    for (const Case& c : cases) {
        SpanReader r(c.in);
        EXPECT_EQ(ebml_read_id([&r] { return r.u8(); }), c.id);
    }
}

// following counts the bytes after the first: 40 02 is a two-byte size of value 2 with one
// following byte. All value bits set reads successfully but gives no value, meaning unknown size;
// a zero first byte, or a length the input cannot fill, fails outright.
TEST(Ebml, ElementSizes) {
    struct Case {
        std::vector<uint8_t> in;
        bool read;
        std::optional<uint64_t> value;  // nullopt: unknown size
        int following;
    };
    const Case cases[] = {
        {bytes({0x81}), true, 1, 0},
        {bytes({0x40, 0x02}), true, 2, 1},
        {bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), true, std::nullopt, 7},
        {bytes({0xFF}), true, std::nullopt, 0},
        {bytes({0x7F, 0xFF}), true, std::nullopt, 1},
        {bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}), true, 5, 7},
        {bytes({0x00}), false, std::nullopt, 0},
        {bytes({0x40}), false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SpanReader r(c.in);
        auto size = ebml_read_size([&r] { return r.u8(); });
        // ASSERT rather than EXPECT, so that a failed read never reaches the size-> dereference
        // below.
        ASSERT_EQ(size.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(size->value, c.value);
            EXPECT_EQ(size->following, c.following);
        }
    }
}

// The values sit in one file and are read in order, each reader moving the position forward by its
// length. 3F C0 00 00 is 1.5, compared as the exact 3/2; 3B 9A CA 00 is 1,000,000,000, which the
// expected text shows as one second after 2001-01-01 00:00:00.
TEST(Ebml, PayloadReaders) {
    test::TempDir dir;
    // float 1.5 (4 bytes), double 0.1, NaN, +infinity, 2, 0x01 0x00, a
    // string with NULs and blanks, a DateUTC of 1 s, a 7-byte date.
    const std::string data = std::string("\x3F\xC0\x00\x00", 4) + std::string("\x3F\xB9\x99\x99\x99\x99\x99\x9A", 8) +
                             std::string("\x7F\xC0\x00\x00", 4) + std::string("\x7F\xF0\0\0\0\0\0\0", 8) + "\x02" +
                             std::string("\x01\x00", 2) + std::string(" Lavf\0\0", 7) +
                             std::string("\x00\x00\x00\x00\x3B\x9A\xCA\x00", 8) + std::string(7, '\0');
    FileReader f;
    ASSERT_TRUE(f.open(dir.write("values", data)));
    EXPECT_EQ(ebml_read_float(f, 4), Rational(3, 2));
    EXPECT_EQ(ebml_read_float(f, 8), Rational(mpq_class(0.1)));  // the double's exact value
    EXPECT_EQ(ebml_read_float(f, 4), std::nullopt);                // NaN
    EXPECT_EQ(ebml_read_float(f, 8), std::nullopt);                // infinity
    EXPECT_FALSE(ebml_read_flag(f, 1));                            // 2 is not "set"
    EXPECT_EQ(ebml_read_uint(f, 2), 256u);
    EXPECT_EQ(ebml_read_string(f, 7), "Lavf");
    const auto date = ebml_read_date(f, 8);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->to_string(), "2001-01-01 00:00:01");
    // A rejected date length leaves the position where it was, so the seven zero bytes are still
    // unread.
    const int64_t here = f.position();
    EXPECT_EQ(ebml_read_date(f, 7), std::nullopt);  // only 8 bytes make a date
    EXPECT_EQ(f.position(), here);
    EXPECT_EQ(ebml_read_uint(f, 0), std::nullopt);
    EXPECT_EQ(ebml_read_uint(f, 9), std::nullopt);
    // Only those seven bytes remain, one short of eight.
    EXPECT_EQ(ebml_read_uint(f, 8), std::nullopt);  // short read
    EXPECT_EQ(ebml_read_bytes(f, kEbmlMaxTextBytes + 1), std::nullopt);
}

// The first header byte is the frame count minus one, and the last frame takes what is left after
// the header and the listed sizes. Xiph: 255 + 10 = 265, then 20, then 1004 − 4 − 265 − 20 = 715.
// EBML: 41 00 is 256, and BF is the signed difference 63 − 63 = 0, so 256 again; the last is 1000
// − 512 = 488.
TEST(Ebml, LaceSizes) {
    struct Case {
        const char* name;
        MkvLacing lacing;
        std::vector<uint8_t> header;  // the frame count byte and the sizes
        int64_t block;                // bytes after the flags byte
        std::optional<std::vector<int64_t>> sizes;
    };
    // Fixed lacing splits evenly: (1001 − 1) / 4 = 250. With EBML lacing, 81 BD takes a size of 1
    // down by 2 and fails; a count byte of 0 fails; FF is an unknown size; C0 means 64, more than
    // the 48 bytes left.
    const Case cases[] = {
        {"none", MkvLacing::none, {}, 700, std::vector<int64_t>{700}},
        {"xiph 3 frames", MkvLacing::xiph, bytes({2, 255, 10, 20}), 1004, std::vector<int64_t>{265, 20, 715}},
        {"fixed 4 frames", MkvLacing::fixed, bytes({3}), 1001, std::vector<int64_t>{250, 250, 250, 250}},
        {"ebml 3 frames", MkvLacing::ebml, bytes({2, 0x41, 0x00, 0xBF}), 1004, std::vector<int64_t>{256, 256, 488}},
        {"ebml negative difference", MkvLacing::ebml, bytes({2, 0x81, 0xBD}), 103, std::nullopt},
        {"ebml difference down", MkvLacing::ebml, bytes({2, 0x8A, 0xBD}), 103, std::vector<int64_t>{10, 8, 82}},
        {"ebml single frame", MkvLacing::ebml, bytes({0}), 50, std::nullopt},
        {"ebml unknown size", MkvLacing::ebml, bytes({1, 0xFF}), 50, std::nullopt},
        {"ebml sizes beyond the block", MkvLacing::ebml, bytes({1, 0xC0}), 50, std::nullopt},
        {"xiph sizes beyond the block", MkvLacing::xiph, bytes({1, 255, 255, 1}), 100, std::nullopt},
        {"xiph header cut", MkvLacing::xiph, bytes({3, 255}), 2, std::nullopt},
        {"no frame count", MkvLacing::fixed, {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpanReader r(c.header);
        int64_t remaining = c.block;
        std::vector<int64_t> sizes;
        const bool ok = mkv_lace_sizes([&r] { return r.u8(); }, remaining, c.lacing, sizes);
        ASSERT_EQ(ok, c.sizes.has_value());
        if (ok) {
            EXPECT_EQ(sizes, *c.sizes);
            // On success remaining drops by exactly the header bytes read, so with no lacing 700
            // stays 700.
            EXPECT_EQ(remaining, c.block - static_cast<int64_t>(c.header.size()));
        }
    }
}

namespace {

// Chapter times are in nanoseconds, so 1500 ms becomes 1,500,000,000; with no end_ms, time_end is
// not set.
MkvChapterAtom atom(uint64_t start_ms, std::optional<uint64_t> end_ms = std::nullopt) {
    MkvChapterAtom a;
    a.time_start = start_ms * 1000000;
    if (end_ms)
        a.time_end = *end_ms * 1000000;
    return a;
}

// Rationals in seconds, as the expected values show (1500 ms gives 3/2), with −1 standing for an
// end left empty.
std::vector<std::pair<Rational, Rational>> times(const std::vector<MkvChapterAtom>& atoms) {
    std::vector<std::pair<Rational, Rational>> out;
    for (const MkvChapterAtom& a : atoms)
        out.emplace_back(a.start, a.end.value_or(Rational(-1)));
    return out;
}

}  // namespace

// Unordered atoms are sorted by start and each ends where the next begins, the last at duration.
// With ordered, file order is kept, so the atom at 10 s ends at 0. An explicit end stays (0.7 s),
// and with no duration the last atom ends at its own start.
TEST(Ebml, ChapterNormalisation) {
    using T = std::vector<std::pair<Rational, Rational>>;
    struct Case {
        const char* name;
        std::vector<MkvChapterAtom> atoms;
        std::optional<Rational> duration;
        bool ordered;
        T expected;
    };
    const Case cases[] = {
        {"sorted by start", {atom(10000), atom(0), atom(5000)}, Rational(20), false,
         T{{0, 5}, {5, 10}, {10, 20}}},
        {"ordered keeps file order", {atom(10000), atom(0), atom(5000)}, Rational(20), true,
         T{{10, 0}, {0, 5}, {5, 20}}},
        {"last without duration ends at its start", {atom(0), atom(1500)}, std::nullopt, false,
         T{{0, Rational(3, 2)}, {Rational(3, 2), Rational(3, 2)}}},
        {"explicit end kept", {atom(0, 700), atom(1000)}, Rational(2), false, T{{0, Rational(7, 10)}, {1, 2}}},
    };
    // Taken by value because normalisation changes the atoms in place.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        mkv_chapters_normalize(c.atoms, c.duration, c.ordered);
        EXPECT_EQ(times(c.atoms), c.expected);
    }
}

// Starts alternate between 5 s for odd uids and 1 s for even ones; afterwards all even uids come
// first, each group in rising uid order, as only a stable sort guarantees.
TEST(Ebml, ChapterSortIsStable) {
    std::vector<MkvChapterAtom> atoms;
    for (uint64_t uid = 1; uid <= 40; ++uid) {
        MkvChapterAtom a = atom(uid % 2 ? 5000 : 1000);
        a.uid = uid;
        atoms.push_back(a);
    }
    mkv_chapters_normalize(atoms, Rational(10), false);
    uint64_t last_even = 0, last_odd = 0;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const uint64_t uid = *atoms[i].uid;
        EXPECT_EQ(uid % 2 == 0, i < 20);
        uint64_t& last = uid % 2 ? last_odd : last_even;
        EXPECT_GT(uid, last);
        last = uid;
    }
}

// Children at 3 s and 1 s become 1–3 and 3–4, the last ending with its 4 s parent. The 100-deep
// chain hangs under the 3 s child, which sorting moves to index 1; after normalisation, that chain
// counts kMkvMaxChapterDepth − 1 levels from there down.
TEST(Ebml, NestedChaptersEndWithTheirParentAndStopAtTheDepthLimit) {
    std::vector<MkvChapterAtom> atoms{atom(0, 4000)};
    atoms[0].children = {atom(3000), atom(1000)};
    // A chain deeper than the limit.
    MkvChapterAtom* deepest = &atoms[0].children[0];
    for (int d = 0; d < 100; ++d) {
        deepest->children.push_back(atom(3000));
        deepest = &deepest->children[0];
    }
    mkv_chapters_normalize(atoms, Rational(10), false);
    const auto& children = atoms[0].children;
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(times(children), (std::vector<std::pair<Rational, Rational>>{{1, 3}, {3, 4}}));
    int depth = 1;
    for (const MkvChapterAtom* a = &children[1]; !a->children.empty(); a = &a->children[0])
        ++depth;
    EXPECT_EQ(depth, kMkvMaxChapterDepth - 1);
}
