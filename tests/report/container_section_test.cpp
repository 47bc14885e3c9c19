/*
 * Tests the container section of the report, which report_container builds from an AnalysisState.
 * When the state holds no fileinfo it gives a hex dump of the file at state.path. Otherwise it
 * gives a "Generic infos" block shaped by the fileinfo kind (Matroska, MP4, FLV or still image),
 * or nothing for raw audio. Tests render through render_file and compare either the whole text or
 * single fields and lines, and debug lines appear only with enabled_debug.
 */
#include "report/container_section.h"

#include "analysis/test_files.h"
#include "report/raw_text.h"
#include "report/section_render.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

using test::field;
using test::render_file;

std::string container(const AnalysisState& state, const ReportSettings& settings = {}) {
    return render_file([&](ReportContext& ctx) { return report_container(ctx, state); }, settings);
}

// The path names no file, and the cases built this way expect only the fileinfo lines, with no hex
// dump.
AnalysisState with(Fileinfo fileinfo) {
    AnalysisState state;
    state.path = "/nonexistent/file";
    state.fileinfo = std::move(fileinfo);
    return state;
}

TEST(HexDump, LinesOfSixteenBytesWithBlanksPastTheEnd) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // Each line is an eight-digit hex offset, then sixteen byte columns split 8 and 8 by an extra
    // blank, then the bytes as text between bars with a dot for each unprintable byte. A short
    // last line is padded with blanks so the text column stays aligned.
    const Case cases[] = {
        {"twenty bytes give two lines, the second with 4 bytes and 12 blank positions",
         std::string("RIFF\x10\x00\x00\x00WAVEfmt \x01\x02\x03\x04", 20),
         "\n[ Hex dump ]\n\n"
         "00000000: 52 49 46 46 10 00 00 00  57 41 56 45 66 6d 74 20  |RIFF....WAVEfmt |\n"
         "00000010: 01 02 03 04                                       |....            |\n"},
        {"an empty file gives one line of blanks", "",
         "\n[ Hex dump ]\n\n"
         "00000000:                                                   |                |\n"},
    };
    for (const Case& c : cases) {
        AnalysisState state;
        state.path = dir.write("dump.bin", c.bytes);
        EXPECT_EQ(container(state), c.expected) << c.name;
    }
}

TEST(HexDump, StopsAtTheLimitOnAWholeLine) {
    test::TempDir dir;
    AnalysisState state;
    state.path = dir.write("long.bin", std::string(100, 'a'));
    ReportSettings settings;
    // A limit of 20 does not cut a line: the line holding byte 20 is printed whole, so 32 of the
    // 100 bytes appear.
    settings.hex_dump_max = 20;
    const auto lines = test::lines_of(container(state, settings));
    // Title, blank, then lines at 0 and 16; the second shows all 16 bytes.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].substr(0, 8), "00000000");
    EXPECT_EQ(lines[4], "00000010: 61 61 61 61 61 61 61 61  61 61 61 61 61 61 61 61  |aaaaaaaaaaaaaaaa|");
}

TEST(HexDump, AFileThatCannotBeOpenedLeavesTheTitle) {
    AnalysisState state;
    state.path = "/nonexistent/quarvelin/file";
    EXPECT_EQ(container(state), "\n[ Hex dump ]\n\n");
}

TEST(Container, RawAudioHasNoSection) {
    // Raw audio yields the empty string, not even a title.
    AnalysisState state = with(FileinfoAud{std::make_unique<Aud>()});
    EXPECT_EQ(container(state), "");
}

FileinfoMkv mkv_file() {
    FileinfoMkv f;
    f.doc_type = "webm";
    f.multisegment = true;
    // 3661/2 = 1830.5 s, which the expected text shows as 00:30:31 with the exact seconds in
    // parentheses.
    f.duration = Rational(3661, 2);
    f.muxing_app = "libebml v1.4.2 + libmatroska v1.6.4";
    MkvTrack video;
    video.number = 1;
    video.track_type = "video";
    video.codec_id = "V_MPEG4/ISO/AVC";
    video.language = "und";
    MkvTrack audio;
    audio.number = 2;
    audio.track_type = "audio";
    audio.codec_id = "A_AC3";
    audio.name = "Commentary";
    f.tracks.push_back(std::move(video));
    f.tracks.push_back(std::move(audio));
    // Each unknown id carries the id, an optional parent and a level. The debug test reads them
    // back as lowercase hex, with "none" for a missing parent.
    f.unknown_ids = {{0x1254C367, std::nullopt, 0}, {0x7BAB, 0x1549A966, 2}};
    return f;
}

TEST(Container, MatroskaLines) {
    // The audio track sets no language yet shows {eng}, while the video track's "und" prints as
    // given; a track without a name gets no brackets.
    const std::string text = container(with(mkv_file()));
    EXPECT_EQ(text,
              "\n[ Generic infos ]\n\n"
              "Duration: 00:30:31 (1830.5 s)\n"
              "Container: webm (multisegment)\n"
              "Total tracks: 2\n"
              "Track nr. 1: video (V_MPEG4/ISO/AVC) {und}\n"
              "Track nr. 2: audio (A_AC3) [Commentary] {eng}\n"
              "Muxing library: libebml v1.4.2 + libmatroska v1.6.4\n");
}

TEST(Container, MatroskaDebugLinesOnlyWhenEnabled) {
    ReportSettings debug;
    debug.enabled_debug = true;
    // The debug lines come last, in the order of unknown_ids.
    const auto lines = test::lines_of(container(with(mkv_file()), debug));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[debug] unknown id: 0x1254c367 (parent: none, level: 0)");
    EXPECT_EQ(lines.back(), "[debug] unknown id: 0x7bab (parent: 0x1549a966, level: 2)");
}

TEST(Container, Mp4WithoutBrandIsAQuickTimeMovie) {
    FileinfoMp4 f;
    f.duration = 10;
    Mp4Track t;
    t.type = "vide";
    t.codingname = "avc1";
    f.tracks.push_back(std::move(t));
    // With no major brand set, the container reads as a QuickTime movie with fast start, and the
    // track type "vide" is shown as video.
    const std::string text = container(with(std::move(f)));
    EXPECT_EQ(field(text, "Container"), "Apple QuickTime movie (fast start)");
    EXPECT_EQ(field(text, "Major brand"), "<none>");
    EXPECT_EQ(field(text, "Track nr. 1"), "video (avc1)");
}

TEST(Container, Mp4DurationOfAFragmentedFile) {
    struct Case {
        const char* what;
        bool movie_extends;
        std::optional<Rational> duration;
        std::string line;
    };
    const Case cases[] = {
        {"a fragmented file's 0 says nothing: no line", true, Rational(0), "<none>"},
        {"a fragmented file with its duration", true, Rational(10), "00:00:10 (10 s)"},
        {"0 without movie extends is shown", false, Rational(0), "00:00:00 (0 s)"},
        {"no duration, no line", true, std::nullopt, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileinfoMp4 f;
        f.major_brand = "ISO Base Media";
        f.movie_extends = c.movie_extends;
        f.duration = c.duration;
        const std::string text = container(with(std::move(f)));
        EXPECT_EQ(field(text, "Duration"), c.line);
        EXPECT_EQ(field(text, "Container"), "MP4/MOV");
    }
}

TEST(Container, Mp4MajorBrandLines) {
    struct Case {
        const char* what;
        std::string major_brand;
        std::string line;
    };
    // Every case keeps the MP4/MOV container; only the brand text changes, with control bytes
    // escaped as \xNN and the minor version appended.
    const Case cases[] = {
        {"a brand of the table by its name", "ISO Base Media", "ISO Base Media version 512"},
        {"a brand the table does not know by its text", "iso5", "iso5 version 512"},
        {"a control byte of the file is escaped", std::string("\x01" "abc", 4), "\\x01abc version 512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileinfoMp4 f;
        f.major_brand = c.major_brand;
        f.minor_version = 512;
        const std::string text = container(with(std::move(f)));
        EXPECT_EQ(field(text, "Container"), "MP4/MOV");
        EXPECT_EQ(field(text, "Major brand"), c.line);
    }
}

TEST(Container, Mp4BrandsTracksAndDebugLines) {
    FileinfoMp4 f;
    f.major_brand = "ISO Base Media";
    f.minor_version = 512;
    f.compatible_brands = {"JVT AVC", "MP4 v1"};
    // Only the first 16 characters of the creation time, the weekday and date, are compared, and
    // the unset modification time gives no line.
    f.creation_time = Date{2012, 3, 5, 9, 5, 7, {}, 0};
    Mp4Track video;
    video.track_id = 1;
    video.type = "vide";
    video.codingname = "avc1";
    video.name = "VideoHandler";
    Mp4Track sound;
    sound.track_id = 2;
    sound.type = "soun";
    // A coding name is bytes from the file: a control byte is escaped.
    sound.codingname = std::string("mp4\x01", 4);
    Mp4Track hint;
    hint.type = "hint";
    Mp4Track untyped;
    f.tracks.push_back(std::move(video));
    f.tracks.push_back(std::move(sound));
    f.tracks.push_back(std::move(hint));
    f.tracks.push_back(std::move(untyped));
    // Four-character MP4 ids print in debug lines as their big-endian hex value followed by the
    // text, in a "parent=", "level=" form unlike the Matroska lines.
    f.unknown_ids = {{"udta", "moov", 1}, {"free", std::nullopt, 0}};
    ReportSettings debug;
    debug.enabled_debug = true;
    const std::string text = container(with(std::move(f)), debug);
    EXPECT_EQ(field(text, "Container"), "MP4/MOV");
    EXPECT_EQ(field(text, "Major brand"), "ISO Base Media version 512");
    EXPECT_EQ(field(text, "Compatible brands"), "JVT AVC, MP4 v1");
    EXPECT_EQ(field(text, "Creation time").substr(0, 16), "Mon, 05 Mar 2012");
    EXPECT_EQ(field(text, "Modification time"), "<none>");
    // All four tracks count, including the hint track and the one with no type, which are shown
    // without a codec.
    EXPECT_EQ(field(text, "Total tracks"), "4");
    EXPECT_EQ(field(text, "Track nr. 1"), "video (avc1) [VideoHandler]");
    EXPECT_EQ(field(text, "Track nr. 2"), "audio (mp4\\x01)");
    EXPECT_EQ(field(text, "Track nr. 3"), "hint");
    EXPECT_EQ(field(text, "Track nr. 4"), "unknown type");
    const auto lines = test::lines_of(text);
    EXPECT_EQ(lines[lines.size() - 2],
              "[debug] unknown id: 0x75647461 (udta), parent=0x6d6f6f76 (moov), level=1");
    EXPECT_EQ(lines.back(), "[debug] unknown id: 0x66726565 (free), parent=none, level=0");
}

TEST(Container, FlvLines) {
    FileinfoFlv f;
    f.version = 1;
    f.video = 1;
    f.audio = 1;
    // 121/4 = 30.25 s shows as 00:00:30, 2097152 bytes is exactly 2 MiB, and 1001/3 prints with
    // six decimals as 333.666667.
    f.duration = Rational(121, 4);
    f.vcodec = "On2 VP6";
    f.acodec = "MP3";
    f.bytelength = 2097152;
    f.totaldatarate = Rational(1001, 3);
    // The script entries come out in key order (aspect, creator, encryption), not in the order
    // written here. A bool prints as No and 4/3 as 1.333333.
    f.script = {{"encryption", false}, {"creator", std::string("ffmpeg")}, {"aspect", Rational(4, 3)}};
    EXPECT_EQ(container(with(std::move(f))),
              "\n[ Generic infos ]\n\n"
              "Duration: 00:00:30 (30.25 s)\n"
              "Container: FLV version 1\n"
              "Total tracks: 2\n"
              "Track nr. 0: video (On2 VP6)\n"
              "Track nr. 1: audio (MP3)\n"
              "Byte length: 2,097,152 bytes (2 MiB)\n"
              "Total datarate: 333.666667 kbps\n"
              "aspect: 1.333333\n"
              "creator: ffmpeg\n"
              "encryption: No\n");
}

// FLV tracks are numbered from 0, so a lone audio track is track 0.
TEST(Container, FlvAudioOnlyIsTrackZero) {
    FileinfoFlv f;
    f.version = 1;
    f.audio = 1;
    f.acodec = "AAC";
    const std::string text = container(with(std::move(f)));
    EXPECT_EQ(field(text, "Total tracks"), "1");
    EXPECT_EQ(field(text, "Track nr. 0"), "audio (AAC)");
}

TEST(Container, StillImage) {
    // Luminance 1234567/10000 prints exactly as 123.4567, while 1/3 is cut to six decimals.
    FileinfoPix f{"png", 320, 240, Rational(1234567, 10000), Rational(1, 3)};
    EXPECT_EQ(container(with(std::move(f))),
              "\n[ Generic infos ]\n\n"
              "Image format: png\n"
              "Resolution: 320 x 240\n"
              "Luminance: 123.4567\n"
              "Contrast: 0.333333\n");
}

std::string encodings(const MkvTrack& track) {
    return render_file([&](ReportContext& ctx) {
        report_content_encodings(ctx, track);
        return true;
    });
}

TEST(ContentEncodings, OneHeaderStrippingEncoding) {
    MkvTrack t;
    MkvContentEncoding e;
    e.comp_algo = 3;
    e.comp_settings = std::vector<uint8_t>{0x00, 0x00, 0x01};
    t.content_encodings.push_back(e);
    // A single encoding has no number in its heading. Unset order, scope and type show as 0, all
    // frames and compression, and algorithm 3 is header stripping, with the length of the settings
    // (3 bytes) as the stripped size.
    EXPECT_EQ(encodings(t),
              "Content encoding: \n"
              "  order: 0\n"
              "  scope: all frames\n"
              "  type: compression\n"
              "  compression algorithm: header stripping\n"
              "  stripped header: 3 bytes\n");
}

TEST(ContentEncodings, SeveralAreNumberedAndUnnamedCodesShowTheirNumber) {
    MkvTrack t;
    MkvContentEncoding zlib;
    zlib.order = 1;
    zlib.scope = 3;
    MkvContentEncoding odd;
    odd.type = 7;
    t.content_encodings = {zlib, odd};
    // The first encoding takes five lines and the second four, because type 7 is not compression
    // and gets no algorithm line. An unset algorithm reads as zlib, and scope 3 reads as frames
    // plus codec private.
    const auto lines = test::lines_of(encodings(t));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Content encoding nr. 1: ");
    EXPECT_EQ(lines[2], "  scope: all frames + codec private");
    EXPECT_EQ(lines[4], "  compression algorithm: zlib");
    EXPECT_EQ(lines[5], "Content encoding nr. 2: ");
    EXPECT_EQ(lines[8], "  type: 7");
}

TEST(RawText, UnprintableBytesAreEscaped) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Printable bytes pass through, and all others, including 0x7f, 0xff and newline, become
    // lowercase \xNN.
    for (const Case& c : {Case{"DX50", "DX50"}, Case{std::string("DX5\x01", 4), "DX5\\x01"},
                          Case{"\x7f\xff\n", "\\x7f\\xff\\x0a"}, Case{"", ""}})
        EXPECT_EQ(report_raw_text(c.bytes), c.text);
    // Leading zero bytes are dropped before the hex print. report_id_text also drops leading NULs
    // but escapes a later control byte.
    EXPECT_EQ(report_hex_bytes(std::string("\0\0\x01\xa0", 4)), "0x1a0");
    EXPECT_EQ(report_hex_bytes(std::string(4, '\0')), "0x0");
    EXPECT_EQ(report_id_text(std::string("\0\0ab \x02", 6)), "ab \\x02");
}

}  // namespace
}  // namespace quarvelin
