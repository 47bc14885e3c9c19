// The MP4 walker on hand-built files: the box tree and its failures, the
// track boxes, the sample descriptions and the feeding of the samples.
#include "analysis/mp4_walker.h"

#include "analysis/mp4_test_util.h"
#include "analysis/test_files.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

using namespace quarvelin::test;

// The length argument keeps the embedded zero byte, which a plain C string would end at.
const std::string kAvcC = std::string("\x01\x64\x00\x0A\xFF\xE1", 6);  // the start of an AVC configuration

// ok is parse_mp4's result; info keeps whatever was filled even when the walk fails.
struct Walked {
    bool ok = false;
    FileinfoMp4 info;
};

// The file lives in a directory that goes away when walk returns, so every check runs on the
// returned info alone.
Walked walk(const std::string& bytes, Mp4WalkOptions options = {}) {
    TempDir dir;
    FileReader file;
    Walked w;
    EXPECT_TRUE(file.open(dir.write("in.mp4", bytes)));
    w.ok = parse_mp4(file, options, w.info);
    return w;
}

std::string movie(const std::string& moov_children) {
    // Every movie has an isom ftyp and an mvhd created at 3672563696 (2020-05-17 12:34:56) with
    // timescale 1000 and duration 2500, that is 5/2 seconds.
    return ftyp("isom", {"isom", "avc1"}) + box("moov", mvhd(3672563696u, 1000, 2500) + moov_children);
}

TEST(Mp4Walker, Recognition) {
    const std::string moov = box("moov", mvhd(0, 1000, 1000));
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // The first box must be ftyp or moov. The walk fails on stray bytes too short for a header, a
    // first box smaller than its header, an empty moov or edts, and a largesize that no file can
    // hold. A 32-bit size past the file's end is cut instead, and a zero size runs to the end.
    const Case cases[] = {
        {"ftyp first", ftyp("isom", {}) + moov, true},
        {"moov first", moov, true},
        {"ftyp without moov", ftyp("isom", {}) + box("mdat", "xxxx"), true},
        {"a free box first", box("free", "") + moov, false},
        {"three stray bytes after the last box", ftyp("isom", {}) + moov + "abc", false},
        {"a first box below its header length", box_sized(4, "ftyp", "isom"), false},
        {"an empty moov", ftyp("isom", {}) + box("moov", ""), false},
        {"a box that crosses the file's end is cut there", ftyp("isom", {}) + box_sized(100, "mdat", "xxxx"), true},
        {"a header that crosses its parent's end",
         ftyp("isom", {}) + box_sized(8 + 12, "moov", mvhd(0, 1, 1).substr(0, 4)) + mvhd(0, 1, 1).substr(4), false},
        {"an empty edts", movie(box("trak", tkhd(1, 0, 0) + box("edts", ""))), false},
        {"an edts with an elst", movie(box("trak", tkhd(1, 0, 0) + box("edts", full_box("elst", 0, 0, zeros(4))))),
         true},
        {"largesize near 2^64", ftyp("isom", {}) + moov + u32(1) + "mdat" + u64(0xFFFFFFFFFFFFFFF8ull), false},
        {"a zero-size mdat to the end", ftyp("isom", {}) + moov + u32(0) + "mdat" + zeros(50), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(walk(c.bytes).ok, c.ok);
    }
}

TEST(Mp4Walker, BoxRunningPastItsParentIsCutThere) {
    // The udta claims 100 bytes more than moov holds: it is cut at moov's
    // end, and the walk goes on after moov.
    std::string udta = box_sized(8 + 100, "udta", "");
    // The udta's 108 claimed bytes go past moov, which ends right after it; the free box after
    // moov is still walked.
    std::string moov = box("moov", mvhd(0, 1000, 1000) + udta);
    Walked w = walk(ftyp("isom", {}) + moov + box("free", ""));
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.info.unknown_ids.size(), 1u);
    // The fields are the box type, its parent's type and a depth of 1 inside moov; a top-level box
    // has no parent and 0.
    EXPECT_EQ(w.info.unknown_ids[0], (Mp4UnknownId{"udta", "moov", 1}));
}

TEST(Mp4Walker, UnknownBoxesAreRecordedOnce) {
    // Two udta and two moof boxes give one entry each, in the order first met, and the mvhd that
    // is read gives none.
    Walked w = walk(ftyp("isom", {}) + box("moov", box("udta", "") + mvhd(0, 1, 1) + box("udta", "x") +
                                                         box("iods", "") + box("meta", "")) +
                    box("moof", "") + box("moof", ""));
    ASSERT_TRUE(w.ok);
    const std::vector<Mp4UnknownId> expected = {
        {"udta", "moov", 1}, {"iods", "moov", 1}, {"meta", "moov", 1}, {"moof", std::nullopt, 0}};
    EXPECT_EQ(w.info.unknown_ids, expected);
}

TEST(Mp4Walker, Brands) {
    // A compatible brand is left out when it has no name or its name is the major brand's or one
    // already listed: of six brands only avc1 remains, once.
    Walked w = walk(ftyp("isom", {"isom", "iso2", "avc1", "mp41", "dash", "avc1"}) + box("moov", mvhd(0, 1, 1)));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.major_brand, "ISO Base Media");
    EXPECT_EQ(w.info.minor_version, 512);
    EXPECT_EQ(w.info.compatible_brands, std::vector<std::string>{"JVT AVC"});
    EXPECT_TRUE(w.info.isomedia);

    // The qt brand names QuickTime, and the file is not counted as ISO media.
    w = walk(ftyp("qt  ", {"qt  "}) + box("moov", mvhd(0, 1, 1)));
    EXPECT_EQ(w.info.major_brand, "QuickTime");
    EXPECT_TRUE(w.info.compatible_brands.empty());
    EXPECT_FALSE(w.info.isomedia);

    // The isom and iso2 that follow both name "ISO Base Media", so the name is listed once.
    w = walk(ftyp("3gp6", {"3gp6", "isom", "iso2"}) + box("moov", mvhd(0, 1, 1)));
    EXPECT_EQ(w.info.major_brand, "3G MP4");
    EXPECT_EQ(w.info.compatible_brands, std::vector<std::string>{"ISO Base Media"});
    EXPECT_TRUE(w.info.isomedia);

    // An unknown major brand is named by its text; the compatible ones
    // still count.
    w = walk(ftyp("abcd", {"mp42"}) + box("moov", mvhd(0, 1, 1)));
    EXPECT_EQ(w.info.major_brand, "abcd");
    EXPECT_EQ(w.info.compatible_brands, std::vector<std::string>{"ISO Base Media"});
}

TEST(Mp4Walker, UnknownMajorBrandIsNamedByItsText) {
    struct Case {
        const char* what;
        std::string major;
        std::optional<std::string> name;
    };
    // A known brand is replaced by its name. An unknown one keeps its four bytes, without trailing
    // blanks and with control bytes as read, and four zero bytes give an empty name.
    const Case cases[] = {
        {"ffmpeg's -brand iso5", "iso5", "iso5"},
        {"a CMAF file", "iso6", "iso6"},
        {"a DASH segment", "dash", "dash"},
        {"-f ipod with video: the trailing blank goes", "M4V ", "M4V"},
        {"Flash video", "f4v ", "f4v"},
        {"a known brand keeps its name", "isom", "ISO Base Media"},
        {"a control byte stays as read", std::string("\x01" "abc", 4), std::string("\x01" "abc", 4)},
        {"no text at all", zeros(4), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each file has iso2 as its only compatible brand, so only the major brand changes from
        // case to case.
        Walked w = walk(box("ftyp", c.major + u32(512) + "iso2") + box("moov", mvhd(0, 1, 1)));
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.info.major_brand, c.name);
        EXPECT_EQ(w.info.minor_version, 512);
    }
    // Without ftyp there is no brand at all.
    Walked w = walk(box("moov", mvhd(0, 1, 1)));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.major_brand, std::nullopt);
}

TEST(Mp4Walker, MovieHeaderVersions) {
    Walked w = walk(movie(""));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.creation_time->to_string(), "2020-05-17 12:34:56");
    EXPECT_EQ(w.info.timescale, 1000);
    // A duration of 2500 at timescale 1000 is kept as the fraction 5/2 seconds.
    EXPECT_EQ(w.info.duration, Rational(5, 2));

    // Version 1: 64-bit times and duration (28 bytes after version and flags).
    std::string v1 =
        full_box("mvhd", 1, 0, u64(2082844800ull - 86400) + u64(0x100000000ull) + u32(90000) + u64(900000));
    // The creation time is one day before 1970; the modification time 2^32 is one second past the
    // last 32-bit time; 900000 at timescale 90000 is 10 seconds.
    w = walk(ftyp("isom", {}) + box("moov", v1));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.creation_time->to_string(), "1969-12-31 00:00:00");
    EXPECT_EQ(w.info.modification_time->to_string(), "2040-02-06 06:28:16");
    EXPECT_EQ(w.info.duration, Rational(10));
    // One byte short of the fields: the walk fails.
    w = walk(ftyp("isom", {}) + box("moov", full_box("mvhd", 1, 0, zeros(27))));
    EXPECT_FALSE(w.ok);

    // A timescale of 0 leaves the duration undefined.
    w = walk(ftyp("isom", {}) + box("moov", mvhd(0, 0, 100)));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.duration, std::nullopt);
}

// A stored time of 0 leaves that time unset in either version, while 1 is already a date. Each
// time is checked apart from the other, and the duration is read in every case.
TEST(Mp4Walker, ZeroTimesAreNotSet) {
    struct Case {
        const char* what;
        int version;
        uint64_t created;
        uint64_t modified;
        std::optional<std::string> creation;
        std::optional<std::string> modification;
    };
    const Case cases[] = {
        {"both 0, as ffmpeg writes them", 0, 0, 0, std::nullopt, std::nullopt},
        {"both 0 in 64 bits", 1, 0, 0, std::nullopt, std::nullopt},
        {"only the creation time set", 0, 3672563696u, 0, "2020-05-17 12:34:56", std::nullopt},
        {"only the modification time set", 1, 0, 3672563696u, std::nullopt, "2020-05-17 12:34:56"},
        {"one second after the epoch is a time", 0, 1, 1, "1904-01-01 00:00:01", "1904-01-01 00:00:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Version 0 writes the times and the duration in 4 bytes, version 1 in 8; the timescale is
        // 4 bytes in both.
        const int bytes = c.version == 0 ? 4 : 8;
        const std::string times = be(c.created, bytes) + be(c.modified, bytes) + u32(1000) + be(2500, bytes);
        Walked w = walk(ftyp("isom", {}) + box("moov", full_box("mvhd", c.version, 0, times + zeros(80))));
        ASSERT_TRUE(w.ok);
        // Turning each time into an optional string lets an unset time match an expected nullopt.
        EXPECT_EQ(w.info.creation_time ? std::optional(w.info.creation_time->to_string()) : std::nullopt,
                  c.creation);
        EXPECT_EQ(w.info.modification_time ? std::optional(w.info.modification_time->to_string()) : std::nullopt,
                  c.modification);
        EXPECT_EQ(w.info.duration, Rational(5, 2));
    }
}

TEST(Mp4Walker, TrackBoxes) {
    // The id and the display size come from tkhd, the type and the name from hdlr, and the
    // 10-second duration from mdhd's 6000 at timescale 600.
    Walked w = walk(movie(trak("vide", stsz(5000, {}))));
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.info.tracks.size(), 1u);
    const Mp4Track& t = w.info.tracks[0];
    EXPECT_EQ(t.track_id, 1);
    EXPECT_EQ(t.display_width, 64 << 16);
    EXPECT_EQ(t.display_height, 48 << 16);
    EXPECT_EQ(t.type, "vide");
    EXPECT_EQ(t.name, "Handler");
    EXPECT_EQ(t.duration, Rational(10));
    // 5 samples of 5000 bytes in 10 seconds.
    EXPECT_EQ(t.total_frames, 5);
    // 5 samples in 10 seconds is half a frame per second.
    EXPECT_EQ(t.framerate, Rational(1, 2));
    EXPECT_EQ(t.tracksize, 25000);
    // 25000 bytes in 10 seconds is 200000 bits a second, 20 in kbit/s.
    EXPECT_EQ(t.bitrate, Rational(20));
}

TEST(Mp4Walker, FrameRateAndBitRate) {
    // 250 samples in 10 seconds, 1250000 bytes: 25 fps and 1000 kbit/s.
    std::vector<uint32_t> sizes(250, 5000);
    Walked w = walk(movie(trak("soun", stsz(0, sizes))));
    ASSERT_TRUE(w.ok);
    const Mp4Track& t = w.info.tracks[0];
    EXPECT_EQ(t.framerate, Rational(25));
    EXPECT_EQ(t.tracksize, 1250000);
    EXPECT_EQ(t.bitrate, Rational(1000));

    // Without a media duration there is no rate.
    w = walk(movie(trak("soun", stsz(0, sizes), 0, 0)));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.tracks[0].framerate, std::nullopt);
    EXPECT_EQ(w.info.tracks[0].bitrate, std::nullopt);
    EXPECT_EQ(w.info.tracks[0].tracksize, 1250000);
}

TEST(Mp4Walker, CompactSampleSizes) {
    // After 3 reserved bytes come the field size, the count and the packed entries.
    auto stz2 = [](int field, uint32_t count, const std::string& entries) {
        return full_box("stz2", 0, 0, zeros(3) + u8(field) + u32(count) + entries);
    };
    struct Case {
        const char* what;
        std::string box;
        bool ok;
        int64_t total;
    };
    // Two 4-bit entries share a byte, high half first: 1 + 2 + 3 + 4 + 5 = 15 in three bytes, with
    // the last low half unused. Entries cut short and a field size of 12 both fail the walk.
    const Case cases[] = {
        {"4-bit entries, 5 in 3 bytes", stz2(4, 5, "\x12\x34\x50"), true, 15},
        {"4-bit entries, one byte short", stz2(4, 5, "\x12\x34"), false, 0},
        {"16-bit entries", stz2(16, 2, u16(1000) + u16(24)), true, 1024},
        {"field size 12", stz2(12, 2, zeros(3)), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walked w = walk(movie(trak("soun", c.box)));
        // A fatal assertion, so a failed walk never reaches the track's total.
        ASSERT_EQ(w.ok, c.ok);
        if (c.ok)
            EXPECT_EQ(w.info.tracks[0].tracksize, c.total);
    }
}

TEST(Mp4Walker, HandlerNames) {
    // In an ISO file the name is all the box holds, without its NUL.
    Walked w = walk(movie(box("trak", box("mdia", hdlr("soun", std::string("Sound\0", 6))))));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.tracks[0].name, "Sound");
    // A file that begins with moov is QuickTime: the first byte is the
    // counted string's length.
    w = walk(box("moov", mvhd(0, 1, 1) + box("trak", box("mdia", hdlr("vide", "\x05Video")))));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.tracks[0].name, "Video");
    EXPECT_FALSE(w.info.isomedia);
}

// A first byte is read as a count only when it equals the bytes after it, optionally followed by
// one NUL. This holds in files without ftyp and in files with only 3GPP brands; with ISO or DASH
// brands the field is text up to its NUL. "\x04Video" is one short and stays text; a lone NUL is a
// count of 0.
TEST(Mp4Walker, HandlerNameCountedOnlyWhenItsCountFits) {
    // Left empty, so the file begins with moov.
    const std::string quicktime;  // no ftyp: the file begins with moov
    const std::string iso = ftyp("isom", {"isom"});
    const std::string phone = ftyp("3gp4", {"3gp4", "3gp5"});
    const std::string dash = ftyp("iso5", {"iso5", "iso6", "mp41"});
    struct Case {
        const char* what;
        std::string head;
        std::string field;
        std::string name;
    };
    const Case cases[] = {
        {"ISO: a NUL-terminated name", iso, std::string("SoundHandler\0", 13), "SoundHandler"},
        {"ISO: a first byte that counts the rest is still text", iso, "\x05Video", "\x05Video"},
        {"QuickTime: a counted name", quicktime, "\x0cVideoHandler", "VideoHandler"},
        {"QuickTime: a counted name with a closing NUL", quicktime, std::string("\x05Video\0", 7), "Video"},
        {"QuickTime: an empty counted name", quicktime, std::string("\0", 1), ""},
        {"QuickTime: a count one short is no count", quicktime, "\x04Video", "\x04Video"},
        {"QuickTime: a NUL-terminated name", quicktime, std::string("VideoHandler\0", 13), "VideoHandler"},
        {"QuickTime: no name field at all", quicktime, "", ""},
        {"3GPP brands only: a NUL-terminated name", phone, std::string("VideoHandler\0", 13), "VideoHandler"},
        {"DASH brands: a NUL-terminated name", dash, std::string("SoundHandler\0", 13), "SoundHandler"},
        {"3GPP brands only: a counted name", phone, "\x0cVideoHandler", "VideoHandler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walked w = walk(c.head + box("moov", mvhd(0, 1, 1) + box("trak", box("mdia", hdlr("vide", c.field)))));
        ASSERT_TRUE(w.ok);
        ASSERT_EQ(w.info.tracks.size(), 1u);
        EXPECT_EQ(w.info.tracks[0].name, c.name);
    }
}

// Each count promises more entries than the box holds: 0x40000000 offsets of 4 bytes and
// 0x20000000 of 8 are both 2^32 bytes, and 0xFFFFFFFF sizes or runs far more. Each case must fail
// the walk.
TEST(Mp4Walker, HugeCountsFailBeforeAnythingIsRead) {
    const std::string boxes[] = {
        full_box("stsz", 0, 0, u32(0) + u32(0xFFFFFFFFu)),
        full_box("stsc", 0, 0, u32(0xFFFFFFFFu)),
        full_box("stco", 0, 0, u32(0x40000000u) + zeros(16)),
        full_box("co64", 0, 0, u32(0x20000000u) + zeros(16)),
        full_box("stz2", 0, 0, zeros(3) + u8(16) + u32(0xFFFFFFFFu)),
    };
    for (const std::string& b : boxes) {
        // The four bytes after the size are the box type, which names the case.
        SCOPED_TRACE(b.substr(4, 4));
        EXPECT_FALSE(walk(movie(trak("vide", stsd(visual_entry("avc1", 64, 48, box("avcC", kAvcC))) + b))).ok);
    }
}

TEST(Mp4Walker, EmptyTablesOfAFragmentedFile) {
    // The empty tables a fragmented file keeps in moov, followed by an mvex in moov and a
    // top-level moof and mdat.
    const std::string stbl = stsd(visual_entry("avc1", 64, 48, box("avcC", kAvcC))) + stsz(0, {}) + stsc({}) +
                             stco({}) + full_box("stts", 0, 0, u32(0));
    Walked w = walk(movie(trak("vide", stbl) + box("mvex", "")) + box("moof", "") + box("mdat", "abcd"));
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.info.tracks.size(), 1u);
    const Mp4Track& t = w.info.tracks[0];
    EXPECT_EQ(t.codingname, "avc1");
    // Empty tables give a track with no frames and no size, yet its coding name and video object
    // are still set.
    EXPECT_EQ(t.total_frames, 0);
    EXPECT_EQ(t.tracksize, 0);
    ASSERT_TRUE(t.vid);
    EXPECT_EQ(t.vid->frames(), 0);
    EXPECT_TRUE(w.info.movie_extends);
}

TEST(Mp4Walker, MovieExtendsOnlyInsideMoov) {
    const std::string mvex = box("mvex", full_box("trex", 0, 0, zeros(20)));
    struct Case {
        const char* what;
        std::string bytes;
        bool movie_extends;
    };
    // Only an mvex directly in moov sets the flag, whether before or after the tracks; one at the
    // top level or in a track does not.
    const Case cases[] = {
        {"an mvex in moov", movie(mvex), true},
        {"an mvex before the tracks", movie(mvex + trak("vide", stsz(0, {}))), true},
        {"no mvex", movie(trak("vide", stsz(0, {}))), false},
        {"an mvex at the top level", movie("") + mvex, false},
        {"an mvex inside a track", movie(box("trak", tkhd(1, 0, 0) + mvex)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walked w = walk(c.bytes);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.info.movie_extends, c.movie_extends);
    }
    // Nothing in it is read: it stays among the unknown boxes.
    Walked w = walk(movie(mvex));
    ASSERT_EQ(w.info.unknown_ids.size(), 1u);
    EXPECT_EQ(w.info.unknown_ids[0], (Mp4UnknownId{"mvex", "moov", 1}));
}

// An esds for MPEG-4 Visual whose decoder specific information may be
// longer than the one-byte lengths of esds() allow: every descriptor length
// takes four bytes.
std::string esds_long(const std::string& specific) {
    // Each length is four groups of seven bits, the high bit set on all but the last: 2^20 is
    // 0x80, 0xC0, 0x80, 0x00.
    auto length = [](size_t n) {
        return u8(0x80 | ((n >> 21) & 0x7F)) + u8(0x80 | ((n >> 14) & 0x7F)) + u8(0x80 | ((n >> 7) & 0x7F)) +
               u8(n & 0x7F);
    };
    // Object type 32 as esds builds it, but with a four-byte length for each descriptor.
    std::string config = u8(32) + u8(0x11) + zeros(3) + zeros(8) + u8(5) + length(specific.size()) + specific;
    std::string es = zeros(2) + u8(0) + u8(4) + length(config.size()) + config;
    return full_box("esds", 0, 0, u8(3) + length(es.size()) + es);
}

TEST(Mp4Walker, VisualSampleEntries) {
    const std::string vol(22, '\x01');
    // A configuration of exactly 2^20 bytes is kept; one byte more is refused.
    const int64_t mib = int64_t{1} << 20;
    const std::string config_of_a_mib(static_cast<size_t>(mib), '\x01');
    const std::string config_past_a_mib(static_cast<size_t>(mib) + 1, '\x01');
    struct Case {
        const char* what;
        std::string entry;
        bool has_vid;
        int64_t priv_len;
    };
    // A refused configuration leaves no video object unless a later avcC is accepted; a broken
    // esds before avcC does not stop it, and an mp4v whose esds names object type 108 gets none.
    // Width, height and compressor name are read in every case, and each counts one video track.
    const Case cases[] = {
        {"avc1 with avcC", visual_entry("avc1", 64, 48, box("avcC", kAvcC)), true, 6},
        {"mp4v with MPEG-4 Visual", visual_entry("mp4v", 64, 48, esds(32, vol)), true, 22},
        {"mp4v naming JPEG", visual_entry("mp4v", 64, 48, esds(108, vol)), false, 0},
        {"H.263 without configuration", visual_entry("s263", 64, 48, ""), false, 0},
        {"a broken esds, then avcC", visual_entry("avc1", 64, 48, box("esds", "xx") + box("avcC", kAvcC)), true, 6},
        {"an avcC of 1 MiB", visual_entry("avc1", 64, 48, box("avcC", config_of_a_mib)), true, mib},
        {"an avcC over 1 MiB is refused", visual_entry("avc1", 64, 48, box("avcC", config_past_a_mib)), false, 0},
        {"an oversized avcC, then a good one",
         visual_entry("avc1", 64, 48, box("avcC", config_past_a_mib) + box("avcC", kAvcC)), true, 6},
        {"a VOL of 1 MiB", visual_entry("mp4v", 64, 48, esds_long(config_of_a_mib)), true, mib},
        {"a VOL over 1 MiB is refused", visual_entry("mp4v", 64, 48, esds_long(config_past_a_mib)), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string head = movie("");
        Walked w = walk(movie(trak("vide", stsd(c.entry))));
        ASSERT_TRUE(w.ok);
        const Mp4Track& t = w.info.tracks[0];
        EXPECT_EQ(t.width, 64);
        EXPECT_EQ(t.height, 48);
        EXPECT_EQ(t.compressorname, "abc");
        EXPECT_EQ(t.vid != nullptr, c.has_vid);
        EXPECT_EQ(w.info.video, 1);
        if (c.has_vid)
            EXPECT_EQ(t.priv_len, c.priv_len);
    }
}

TEST(Mp4Walker, AvcConfigurationPosition) {
    std::string before = movie(trak("vide", ""));  // only to measure the fixed part
    std::string file = movie(trak("vide", stsd(visual_entry("avc1", 64, 48, box("avcC", kAvcC)))));
    Walked w = walk(file);
    ASSERT_TRUE(w.ok);
    const Mp4Track& t = w.info.tracks[0];
    ASSERT_TRUE(t.priv_pos);
    // priv_pos is the file position of the avcC payload, just past its four-byte type.
    EXPECT_EQ(file.substr(static_cast<size_t>(*t.priv_pos) - 4, 4), "avcC");
    EXPECT_EQ(file.substr(static_cast<size_t>(*t.priv_pos), 6), kAvcC);
}

TEST(Mp4Walker, AudioSampleEntries) {
    struct Case {
        const char* what;
        std::string stsd_box;
        bool moov_first;  // QuickTime
        std::optional<AudFormat> format;
        Rational frequency;
    };
    const std::string asc("\x12\x10", 2);  // AAC LC, 44100 Hz, stereo
    // The wave box holds frma, an mp4a, the esds with its configuration and 8 trailing bytes; the
    // walker finds the esds inside it.
    const std::string wave = box("wave", box("frma", "mp4a") + box("mp4a", zeros(4)) + esds(64, asc) + zeros(8));
    // Object types 64 and 103 give AAC, 107 MPEG audio and 165 AC3; 221, or AAC without its
    // configuration, gives no audio object. A version 1 or 2 description is read as QuickTime only
    // in a file that begins with moov, and version 2 takes its rate from its own fields, not from
    // the 1 in the common one.
    const Case cases[] = {
        {"AAC", stsd(audio_entry("mp4a", 44100, esds(64, asc))), false, AudFormat::aac, 44100},
        {"MPEG-2 AAC LC", stsd(audio_entry("mp4a", 44100, esds(103, asc))), false, AudFormat::aac, 44100},
        {"MP3", stsd(audio_entry("mp4a", 48000, esds(107, ""))), false, AudFormat::mpeg, 48000},
        {"AC3", stsd(audio_entry("mp4a", 48000, esds(165, ""))), false, AudFormat::ac3, 48000},
        {"Vorbis", stsd(audio_entry("mp4a", 48000, esds(221, ""))), false, std::nullopt, 48000},
        {"AAC without its configuration", stsd(audio_entry("mp4a", 44100, esds(64, ""))), false, std::nullopt, 44100},
        {"QuickTime version 1 with wave", stsd(audio_entry("mp4a", 44100, wave, 1, zeros(16))), true, AudFormat::aac,
         44100},
        {"QuickTime version 2 with wave",
         stsd(audio_entry("mp4a", 1, wave, 2, u32(72) + u64(0x40D7700000000000ull) + zeros(24))), true, AudFormat::aac,
         24000},
        {"a version 1 description in an ISO file is not QuickTime",
         stsd(audio_entry("mp4a", 44100, esds(64, asc), 1)), false, AudFormat::aac, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string moov = box("moov", mvhd(0, 1000, 1000) + trak("soun", c.stsd_box));
        Walked w = walk(c.moov_first ? moov : ftyp("isom", {"isom"}) + moov);
        ASSERT_TRUE(w.ok);
        const Mp4Track& t = w.info.tracks[0];
        EXPECT_EQ(t.codingname, "mp4a");
        EXPECT_EQ(t.frequency, c.frequency);
        EXPECT_EQ(w.info.audio, 1);
        EXPECT_EQ(t.aud != nullptr, c.format.has_value());
        if (t.aud) {
            EXPECT_EQ(t.aud->scanning_format(), *c.format);
            EXPECT_TRUE(t.aud->locked());
        }
    }
}

TEST(Mp4Walker, SampleDescriptionErrorsStayInside) {
    const std::string asc("\x12\x10", 2);
    // Three entries announced, two present: the keys of both stay.
    std::string two = audio_entry("mp4a", 44100, esds(64, asc)) + audio_entry("ac-3", 48000, "");
    // stsd announces 3 entries while 2 are present. The walk still succeeds: the later entry's
    // keys win (ac-3, 48000), both count as audio, the first entry's audio object stays, and the
    // stsz after stsd is still read.
    Walked w = walk(movie(trak("soun", stsd(two, 3) + stsz(0, {1}))));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.tracks[0].codingname, "ac-3");
    EXPECT_EQ(w.info.tracks[0].frequency, Rational(48000));
    EXPECT_EQ(w.info.audio, 2);
    EXPECT_TRUE(w.info.tracks[0].aud);  // the first entry's object stays
    EXPECT_EQ(w.info.tracks[0].tracksize, 1);

    // A handler after the sample table: the description is not read.
    std::string late = box("trak", box("mdia", box("minf", box("stbl", stsd(audio_entry("mp4a", 1, esds(64, asc))))) +
                                                    hdlr("soun", "x")));
    // The handler type is not yet known when stsd is met, so the description is skipped and the
    // track has no coding name.
    w = walk(movie(late));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.tracks[0].codingname, std::nullopt);
    EXPECT_FALSE(w.info.tracks[0].aud);
}

TEST(Mp4Walker, LaterSampleEntryReplacesTheObjects) {
    const std::string asc("\x12\x10", 2);
    std::string entries = audio_entry("mp4a", 44100, esds(64, asc)) + audio_entry("mp4a", 48000, esds(107, ""));
    // Both entries build an audio object; the second one, for MPEG audio, is the one kept.
    Walked w = walk(movie(trak("soun", stsd(entries, 2))));
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(w.info.tracks[0].aud);
    EXPECT_EQ(w.info.tracks[0].aud->scanning_format(), AudFormat::mpeg);
}

// A file of one AAC track whose samples are count copies of a 10-byte frame,
// in chunks of 4, after the moov.
std::string aac_file(int count, int tracks = 1) {
    // The samples hold the frames of the mdat in order, and every track points at the same frames.
    const std::string asc("\x12\x10", 2);
    std::string frames;
    for (int i = 0; i < count; ++i)
        frames += std::string("frame") + char('A' + i % 26) + "1234";
    std::vector<uint32_t> sizes(static_cast<size_t>(count), 10);
    // Called first with 0 only to measure the part before mdat, then with that size; the offsets
    // are fixed-width, so the size is the same in both calls and chunk c lands at mdat_at + 8 + 10
    // * c, inside the mdat payload.
    auto build = [&](uint32_t mdat_at) {
        std::string traks;
        for (int k = 0; k < tracks; ++k) {
            std::vector<uint32_t> chunks;
            for (int c = 0; c < count; c += 4)
                chunks.push_back(mdat_at + 8 + 10 * c);
            traks += trak("soun", stsd(audio_entry("mp4a", 44100, esds(64, asc))) + stsz(0, sizes) +
                                      stsc({{1, 4, 1}}) + stco(chunks));
        }
        return ftyp("isom", {"isom"}) + box("moov", mvhd(0, 1000, 1000) + traks);
    };
    std::string head = build(0);
    return build(static_cast<uint32_t>(head.size())) + box("mdat", frames);
}

TEST(Mp4Walker, FeedsTwentySamplesOrAll) {
    // Without complete at most 20 samples are fed, 200 bytes; with it all 25, 250 bytes. In both
    // the tables are let go after feeding.
    for (bool complete : {false, true}) {
        Mp4WalkOptions options;
        options.complete = complete;
        Walked w = walk(aac_file(25), options);
        ASSERT_TRUE(w.ok);
        const Mp4Track& t = w.info.tracks[0];
        ASSERT_TRUE(t.aud);
        EXPECT_EQ(t.aud->frames(), complete ? 25 : 20);
        EXPECT_EQ(t.aud->bytes_read(), complete ? 250 : 200);
        EXPECT_FALSE(t.tables);  // released once fed
    }
}

TEST(Mp4Walker, ProgressEveryThreeHundredSamplesAndAbort) {
    Mp4WalkOptions options;
    options.complete = true;
    int reports = 0;
    // progress is called every 300 samples of a track, and false ends that track: the first call
    // returns true, the second (600 samples) and third (300 samples into the second track) return
    // false.
    options.progress = [&reports](FileReader&) { return ++reports < 2; };
    Walked w = walk(aac_file(1000, 2), options);
    ASSERT_TRUE(w.ok);
    // The first track stops at its second report (600 samples), the second
    // at its first.
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(w.info.tracks[0].aud->frames(), 600);
    EXPECT_EQ(w.info.tracks[1].aud->frames(), 300);
}

TEST(Mp4Walker, ExtractionFeedsOnlyTheChosenTrack) {
    TempDir dir;
    Mp4WalkOptions options;
    options.complete = true;
    // The number picks the second track, so only tracks[1] gets an audio object and the extraction
    // points at it.
    options.audio_demux = 2;
    options.audio_output = dir.path() + "/track.aac";
    Walked w = walk(aac_file(5, 3), options);
    ASSERT_TRUE(w.ok);
    EXPECT_FALSE(w.info.tracks[0].aud);
    ASSERT_TRUE(w.info.tracks[1].aud);
    EXPECT_FALSE(w.info.tracks[2].aud);
    EXPECT_EQ(w.info.extraction, w.info.tracks[1].aud.get());
    EXPECT_EQ(w.info.tracks[1].aud->frames(), 5);
    ASSERT_TRUE(w.info.extraction->flush_output());
    // Five frames of 10 bytes, each behind a 7-byte ADTS header.
    EXPECT_EQ(read_file(options.audio_output).size(), 5u * 17u);
}

TEST(Mp4Walker, OverlappingSamplesAreBoundedByTheFile) {
    // 2^32 - 1 samples of one byte, every chunk at offset 0: a table that
    // would feed without end is cut once its samples exceed the file.
    const std::string asc("\x12\x10", 2);
    std::string stbl = stsd(audio_entry("mp4a", 44100, esds(64, asc))) +
                       full_box("stsz", 0, 0, u32(1) + u32(0xFFFFFFFFu)) + stsc({{1, 1, 1}}) +
                       stco(std::vector<uint32_t>(64, 0));
    std::string file = movie(trak("soun", stbl));
    Mp4WalkOptions options;
    options.complete = true;
    Walked w = walk(file, options);
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(w.info.tracks[0].aud);
    EXPECT_EQ(w.info.tracks[0].total_frames, 0xFFFFFFFFll);
    // The table keeps its full count, but the bytes fed stay within the file's size.
    EXPECT_LE(w.info.tracks[0].aud->bytes_read(), static_cast<int64_t>(file.size()));
}

TEST(Mp4Walker, SamplesPastTheFileEndTheTrack) {
    const std::string asc("\x12\x10", 2);
    // The second sample claims 0x7FFFFFFF bytes from offset 0, far past the file's end, so the
    // track stops there and only the first sample is fed; the third is never reached.
    std::string stbl = stsd(audio_entry("mp4a", 44100, esds(64, asc))) + stsz(0, {4, 0x7FFFFFFF, 4}) +
                       stsc({{1, 1, 1}}) + stco({0, 0, 0});
    Mp4WalkOptions options;
    options.complete = true;
    Walked w = walk(movie(trak("soun", stbl)), options);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.tracks[0].aud->frames(), 1);
}

}  // namespace
}  // namespace quarvelin
