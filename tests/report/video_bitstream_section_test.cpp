/*
 * Tests the video bitstream section by feeding MPEG-4 Part 2, MS-MPEG4 and H.264 data into a Vid
 * and checking the rendered lines. render builds a ReportContext from a few settings and calls
 * report_video_bitstream, and render_one wraps one Vid as a 25 fps, 176 x 144 stream with an
 * optional correction row. The fixture helpers report_lines and line_value then split the text
 * into name/value pairs. Short MPEG-4 streams come from the vol/vop builders through a
 * ChunkFeeder, and small H.264 parameter sets come from RbspWriter. The encoders' fixtures are
 * checked against the values in their .expected files.
 */
#include "report/video_bitstream_section.h"

#include "report/fed_fixture.h"
#include "settings/text.h"
#include "streams/mpeg4_bits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvelin {
namespace {

using test::bar_count;
using test::cat;
using test::ChunkFeeder;
using test::line_value;
using test::report_lines;
using test::vol;
using test::VolSpec;
using test::vop;
using test::VopSpec;

// Renders the section alone in File display mode. complete says whether the analysis saw every
// chunk, and the frame counts and DRF lines appear only then; grouped and decimals set the user
// data grouping and the number precision.
std::string render(std::span<const VideoStreamEntry> streams, bool complete, bool grouped = true,
                   int64_t decimals = 6) {
    ReportSettings s;
    s.user_data_grouped = grouped;
    s.decimals = decimals;
    ReportContext ctx(s, DisplayMode::File);
    report_video_bitstream(ctx, streams, complete);
    return ctx.text();
}

// The correction row, when given, makes the section add a corrected DRF analysis after the plain
// one.
std::string render_one(Vid& vid, bool complete, bool grouped = true,
                       std::optional<CorrectionRow> correction = std::nullopt) {
    const std::vector<VideoStreamEntry> streams = {{VideoStream{&vid, Rational(25), 176, 144}, correction}};
    return render(streams, complete, grouped);
}

// Keeps every matching value in text order, so a repeated name such as "[" for the section titles,
// or "User data", yields each occurrence.
std::vector<std::string> values_of(const test::ReportLines& lines, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& [n, v] : lines)
        if (n == name)
            out.push_back(v);
    return out;
}

// A short MPEG-4 stream: I, P, B, B, P.
std::unique_ptr<ChunkFeeder> small_stream(const VolSpec& spec = {}) {
    // The first chunk joins the VOL header with the I-VOP, and each other VOP is a chunk of its
    // own. VOP types 0, 1 and 2 give the I, P and B letters that the tests count, and the
    // quantisers 3, 4, 6, 6 and 4 give the average DRF of 23 / 5 = 4.6.
    auto f = std::make_unique<ChunkFeeder>(std::vector<test::Bytes>{
        cat({vol(spec), vop(VopSpec{.type = 0, .quant = 3})}), vop(VopSpec{.type = 1, .quant = 4}),
        vop(VopSpec{.type = 2, .quant = 6}), vop(VopSpec{.type = 2, .quant = 6}), vop(VopSpec{.type = 1, .quant = 4})});
    // The stream must be fed through without a nonzero result before any test reads it.
    EXPECT_EQ(f->feed_all(), 0);
    return f;
}

// A single stream gets a bare title, and with several streams each title carries its position in
// the list.
TEST(VideoBitstreamSection, TitlesAreNumberedWithSeveralStreams) {
    auto f = small_stream();
    const VideoStream query{f->vid.get(), Rational(25), 176, 144};
    const std::vector<VideoStreamEntry> one = {{query, {}}};
    EXPECT_EQ(values_of(report_lines(render(one, false)), "["), std::vector<std::string>{"Video bitstream"});
    // A stream whose query failed keeps its number.
    const std::vector<VideoStreamEntry> three = {{query, {}}, {}, {query, {}}};
    EXPECT_EQ(values_of(report_lines(render(three, false)), "["),
              (std::vector<std::string>{"Video bitstream nr. 1", "Video bitstream nr. 3"}));
}

// The x264 banner splits at " - " and, after "options:", at spaces, and the word "options:" itself
// is dropped. Grouped output joins the pieces with " | " and wraps the lines: the first line of
// the long banner is 54 bytes, and adding " | Copyleft 2003-2022" would make it 75, so that piece
// starts the next line.
TEST(VideoBitstreamSection, UserData) {
    const std::string banner = "x264 - core 164 - H.264/MPEG-4 AVC codec - options: cabac=1 ref=3";
    struct Case {
        const char* what;
        std::vector<std::string> strings;
        bool grouped;
        std::vector<std::string> lines;
    } cases[] = {
        {"x264 banner, one piece a line", {banner}, false,
         {"x264", "core 164", "H.264/MPEG-4 AVC codec", "cabac=1", "ref=3"}},
        {"x264 banner grouped", {banner}, true, {"x264 | core 164 | H.264/MPEG-4 AVC codec | cabac=1 | ref=3"}},
        {"grouped into lines of at most 68 bytes",
         {"x264 - core 164 r3095 baf4a8a - H.264/MPEG-4 AVC codec - Copyleft 2003-2022 - "
          "options: cabac=1 ref=3 deblock=1:0:0 analyse=0x3:0x113"},
         true,
         {"x264 | core 164 r3095 baf4a8a | H.264/MPEG-4 AVC codec", "Copyleft 2003-2022 | cabac=1 | ref=3 | deblock=1:0:0",
          "analyse=0x3:0x113"}},
        {"only blanks, tabs, CR, LF and DEL", {" \t\r\n\x7f\x7f"}, false, {}},
        {"padding at the end goes", {"XviD0069\x7f\r\n"}, false, {"XviD0069"}},
        {"dash-separated text without options", {"DivX - 503 - b1393"}, false, {"DivX", "503", "b1393"}},
        {"plain text, grouped or not", {"Lavc59.37.100"}, true, {"Lavc59.37.100"}},
        {"a dash left at the end once trimmed", {"Lavc59.37.100 - "}, false, {"Lavc59.37.100 -"}},
    };
    // A new stream for each case keeps the user data of earlier cases out of its lines.
    for (const auto& c : cases) {
        auto f = small_stream();
        for (const std::string& s : c.strings)
            f->vid->add_user_data(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        EXPECT_EQ(values_of(report_lines(render_one(*f->vid, false, c.grouped)), "User data"), c.lines) << c.what;
    }
}

// Aspect code 15 with a 64:45 shape is the MPEG-4 extended pixel aspect, which shows as 64 / 45 =
// 1.422222 at six decimals.
TEST(VideoBitstreamSection, VideoObjectLayer) {
    auto f = small_stream(VolSpec{.aspect = 15, .par_width = 64, .par_height = 45});
    // A quick render, without a complete analysis, shows the VOL flags but none of the counts.
    const auto quick = report_lines(render_one(*f->vid, false));
    EXPECT_EQ(line_value(quick, "Bitstream type"), "MPEG-4 Part 2");
    // Unknown until a complete analysis has seen every chunk.
    EXPECT_EQ(line_value(quick, "Packed bitstream"), std::nullopt);
    EXPECT_EQ(line_value(quick, "QPel"), "No");
    EXPECT_EQ(line_value(quick, "GMC"), "No");
    EXPECT_EQ(line_value(quick, "Interlaced"), "No");
    EXPECT_EQ(line_value(quick, "Aspect ratio"), "Custom pixel shape (64:45 = 1.422222)");
    EXPECT_EQ(line_value(quick, "Quant type"), "H.263");
    EXPECT_EQ(line_value(quick, "Total frames"), std::nullopt);

    // Five frames fed: one I, two P and two B. The two B-VOPs in a row give a maximum run of 2,
    // one run of length 2 and no line for runs of length 1.
    const auto complete = report_lines(render_one(*f->vid, true));
    EXPECT_EQ(line_value(complete, "Packed bitstream"), "No");
    EXPECT_EQ(line_value(complete, "Total frames"), "5");
    EXPECT_EQ(line_value(complete, "Drop/delay frames"), "0");
    EXPECT_EQ(line_value(complete, "Corrupt frames"), "0");
    // Every type has its line, also those without a frame.
    EXPECT_EQ(bar_count(line_value(complete, "I-VOPs")), 1);
    EXPECT_EQ(bar_count(line_value(complete, "P-VOPs")), 2);
    EXPECT_EQ(bar_count(line_value(complete, "B-VOPs")), 2);
    EXPECT_EQ(bar_count(line_value(complete, "S-VOPs")), 0);
    EXPECT_EQ(bar_count(line_value(complete, "N-VOPs")), 0);
    EXPECT_EQ(line_value(complete, "Max consecutive B-VOPs"), "2");
    EXPECT_EQ(bar_count(line_value(complete, "    2 consec")), 1);
    EXPECT_EQ(line_value(complete, "    1 consec"), std::nullopt);
    // The average DRF is (3 + 4 + 6 + 6 + 4) / 5 = 4.6, read from the line under the "DRF
    // analysis" title.
    EXPECT_EQ(line_value(complete, "average DRF", "DRF analysis"), "4.6");
    EXPECT_EQ(values_of(complete, "["), (std::vector<std::string>{"Video bitstream", "DRF analysis"}));

    // The credits add the corrected analysis.
    const auto corrected = report_lines(render_one(*f->vid, true, true, CorrectionRow{f->vid.get(), 1, 0}));
    EXPECT_EQ(values_of(corrected, "["),
              (std::vector<std::string>{"Video bitstream", "DRF analysis", "DRF analysis (corrected)"}));
    EXPECT_EQ(line_value(corrected, "average DRF", "DRF analysis (corrected)"), "5");
}

TEST(VideoBitstreamSection, AnErrorEndsTheSection) {
    auto f = small_stream();
    // The error is set after a clean feed, so the Error line is the only reason for the section to
    // stop early.
    f->vid->set_error("Errore di lettura");
    const auto lines = report_lines(render_one(*f->vid, true));
    EXPECT_EQ(line_value(lines, "Error"), "Errore di lettura");
    // The Error line must be the last line of the text, even in a complete render.
    EXPECT_EQ(lines.back(), (std::pair<std::string, std::string>("Error", "Errore di lettura")));
}

// The lavc matrix fixture must report a custom MPEG matrix and print it row by row; the Xvid
// fixture must report GMC with three warp points and a bar chart of the warp points it used.
TEST(VideoBitstreamSection, CustomMatrixAndGmcFromTheEncoders) {
    auto matrix = test::FedFixture::mpeg4("mpeg4_lavc_matrix");
    ASSERT_EQ(matrix->failed_feeds, 0);
    const auto text = render_one(*matrix->vid, true);
    const auto lines = report_lines(text);
    EXPECT_EQ(line_value(lines, "Quant type"), "MPEG custom");
    // The rows of the raster-order matrix 8, 9, ..., 71 follow its line.
    const size_t at = text.find("Custom intra quant matrix: \n");
    ASSERT_NE(at, std::string::npos);
    // Eight rows of 33 bytes: eight values right-aligned in four columns, plus the newline. Row 0
    // holds 8 to 15, and row 7, at offset 33 * 7 = 231, holds 64 to 71.
    const std::string rows = text.substr(at + std::string("Custom intra quant matrix: \n").size(), 33 * 8);
    EXPECT_EQ(rows.substr(0, 33), "   8   9  10  11  12  13  14  15\n");
    EXPECT_EQ(rows.substr(33 * 7, 33), "  64  65  66  67  68  69  70  71\n");

    auto gmc = test::FedFixture::mpeg4("mpeg4_xvid_gmc");
    ASSERT_EQ(gmc->failed_feeds, 0);
    const auto gmc_lines = report_lines(render_one(*gmc->vid, true));
    EXPECT_EQ(line_value(gmc_lines, "GMC"), "Yes (warp points: 3) (*)");
    // The "Used warp points" heading has an empty value, and the chart lines under it follow.
    EXPECT_EQ(line_value(gmc_lines, "Used warp points"), "");
    int64_t warped = 0;
    for (int n = 1; n <= 4; ++n)
        warped += bar_count(line_value(gmc_lines, str_pad_left(n, 5, " "))).value_or(0);
    EXPECT_GT(warped, 0);
}

// Unlike MPEG-4 Part 2, the MS-MPEG4 object already shows "Packed bitstream" in a quick render,
// and it has no line for consecutive B-VOPs.
TEST(VideoBitstreamSection, MsMpeg4ShowsWhatItsObjectReports) {
    auto fed = test::FedFixture::mpeg4("msmpeg4_lavc");
    ASSERT_EQ(fed->failed_feeds, 0);
    const auto lines = report_lines(render_one(*fed->vid, false));
    EXPECT_EQ(line_value(lines, "Bitstream type"), "MS-MPEG4");
    EXPECT_EQ(line_value(lines, "Packed bitstream"), "No");
    EXPECT_EQ(line_value(lines, "QPel"), "No");
    EXPECT_EQ(line_value(lines, "GMC"), "No");
    EXPECT_EQ(line_value(lines, "Interlaced"), "No");
    // The expected aspect name comes from the object's own aspect info, passed through the same
    // naming function as the report's.
    EXPECT_EQ(line_value(lines, "Aspect ratio"), report_mpeg4_aspect_name(*fed->vid->aspect_info()));
    EXPECT_EQ(line_value(lines, "Quant type"), "H.263");
    EXPECT_EQ(line_value(lines, "Max consecutive B-VOPs"), std::nullopt);
}

// Reads an x264 fixture that has custom scaling lists, out of an MP4 container. The expected
// profile line is built from the parsed SPS: profile_idc 100 names High, and level_idc is shown
// divided by 10, so 31 gives "L3.1" and 30 gives "L3".
TEST(VideoBitstreamSection, H264ParameterSets) {
    auto fed = test::FedFixture::h264("h264_cqm", "mp4");
    ASSERT_EQ(fed->failed_feeds, 0);
    Vid& vid = *fed->vid;
    // codec_kind must be 3 before the H.264 lines are read.
    ASSERT_EQ(vid.codec_kind(), 3);
    const std::string text = render_one(vid, false);
    const auto lines = report_lines(text);
    EXPECT_EQ(line_value(lines, "Bitstream type"), "MPEG-4 Part 10");
    const H264Sps& sps = *vid.sps_at(0);
    EXPECT_EQ(line_value(lines, "SPS id"), "0");
    EXPECT_EQ(line_value(lines, "  Profile"),
              std::string(sps.profile_idc == 100 ? "High" : "?") + "@L" +
                  Rational(static_cast<int64_t>(sps.level_idc), 10).to_string());
    EXPECT_EQ(line_value(lines, "  Num ref frames"), std::to_string(sps.max_num_ref_frames));
    EXPECT_EQ(line_value(lines, "  Aspect ratio"), "Square pixels");
    EXPECT_EQ(line_value(lines, "  Chroma format"), "YUV 4:2:0");
    // The PPS line also names the SPS it refers to.
    EXPECT_EQ(line_value(lines, "PPS id"), "0 (SPS: 0)");
    EXPECT_EQ(line_value(lines, "  Entropy coding type"), "CABAC");
    // ffmpeg's trace_headers read weighted_pred_flag 1 and
    // weighted_bipred_idc 2 in this stream.
    EXPECT_EQ(line_value(lines, "  Weighted prediction"), "P slices - explicit weighted prediction");
    EXPECT_EQ(line_value(lines, "  Weighted bipred idc"), "B slices - implicit weighted prediction");
    EXPECT_EQ(line_value(lines, "  8x8dct"), "Yes");
    // Only checks that at least one User data line exists, since the text depends on the encoder's
    // banner.
    EXPECT_EQ(values_of(lines, "User data").empty(), false);

    // x264's custom lists: 4 x 4 lists as 4 lines of 16 characters, 8 x 8
    // lists as 8 lines of 32, wherever x264 put them.
    for (const auto& [name, n] : {std::pair<std::string, size_t>{"Custom intra4X4 luma", 4},
                                  std::pair<std::string, size_t>{"Custom inter8X8 luma", 8}}) {
        const std::string head = "  " + name + ": \n";
        const size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << name;
        // The rows are read from just after the heading. getline drops the newline, so a row of n
        // values, each four characters wide, must be exactly 4 * n characters long.
        std::istringstream rows(text.substr(at + head.size()));
        std::string row;
        for (size_t r = 0; r < n; ++r) {
            ASSERT_TRUE(std::getline(rows, row));
            EXPECT_EQ(row.size(), 4 * n) << name << " row " << r;
        }
        if (n == 4) {
            // INTRA4X4_LUMA of make_h264.sh, in raster order.
            std::istringstream first(text.substr(at + head.size()));
            std::getline(first, row);
            EXPECT_EQ(row, "   6   7   8   9");
        }
    }
}

// Just enough of an H.264 SPS and PPS to set the fields the section shows.
class RbspWriter {
public:
    // Writes the n low bits of v, highest first; an n of 0 writes nothing.
    RbspWriter& u(unsigned n, uint64_t v) {
        for (unsigned i = n; i-- > 0;)
            bit((v >> i) & 1);
        return *this;
    }
    // This is the Exp-Golomb code: bits ends as floor(log2(v + 1)), and then that many zeros are
    // written, followed by v + 1 in bits + 1 bits. For v 3, v + 1 is 4, bits is 2, and the output
    // is 00 100. For v 0 the output is the single bit 1.
    RbspWriter& ue(uint64_t v) {
        unsigned bits = 0;
        while (((v + 1) >> bits) > 1)
            ++bits;
        return u(bits, 0).u(bits + 1, v + 1);
    }
    // The stop bit, then NAL header and emulation prevention.
    test::Bytes nal(uint8_t header) {
        // This appends to bytes_, so nal must be called only once for each writer.
        bit(1);
        while (count_ % 8 != 0)
            bit(0);
        // The four-byte start code and the header byte are not escaped; only the payload is.
        test::Bytes out = {0, 0, 0, 1, header};
        int zeros = 0;
        for (uint8_t b : bytes_) {
            // Once two zero bytes have been written, a byte of 0 to 3 gets a 3 inserted before it
            // and the zero run starts over. For example, 00 00 01 becomes 00 00 03 01, so the
            // payload never forms a start code.
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    // Opens a new zero byte at every multiple of eight bits and sets bit count_ % 8, counting from
    // the top.
    void bit(uint64_t b) {
        if (count_ % 8 == 0)
            bytes_.push_back(0);
        if (b)
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
        ++count_;
    }
    test::Bytes bytes_;
    unsigned count_ = 0;
};

// profile_idc 244 (High 4:4:4 Predictive) carries the chroma format.
test::Bytes sps_nal(uint32_t profile, uint32_t level, uint32_t aspect_idc, uint32_t sar_w = 0, uint32_t sar_h = 0) {
    RbspWriter w;
    // Writes profile_idc, the constraint byte 0, level_idc and an SPS id of 0.
    w.u(8, profile).u(8, 0).u(8, level).ue(0);
    if (profile == 244)
        w.ue(2).ue(0).ue(0).u(1, 0).u(1, 0);  // 4:2:2, 8-bit, no matrices
    // After the id come the frame number and picture order fields, one reference frame, a size of
    // 4 x 4 macroblocks, frame_mbs_only and direct 8x8 set, and no cropping, in the field order of
    // the H.264 SPS.
    w.ue(0).ue(2).ue(1).u(1, 0).ue(3).ue(3).u(1, 1).u(1, 1).u(1, 0);
    w.u(1, 1).u(1, 1).u(8, aspect_idc);  // VUI with the aspect ratio
    // Code 255 is the H.264 extended SAR, which carries its width and height as two 16-bit fields.
    if (aspect_idc == 255)
        w.u(16, sar_w).u(16, sar_h);
    w.u(8, 0);  // the VUI flags that follow, all off
    return w.nal(0x67);
}

// Entropy coding flag 0 and weighted bipred idc 0 give the CAVLC and "No" lines that the test
// expects. The RBSP ends before the optional 8x8 transform fields, so 8x8dct shows "No".
test::Bytes pps_nal() {
    RbspWriter w;
    w.ue(0).ue(0).u(1, 0).u(1, 0).ue(0).ue(0).ue(0).u(1, 0).u(2, 0).ue(0).ue(0).ue(0).u(1, 1).u(1, 0).u(1, 0);
    return w.nal(0x68);
}

TEST(VideoBitstreamSection, H264AspectAndProfileNames) {
    struct Case {
        const char* what;
        test::Bytes sps;
        std::optional<std::string> profile, aspect, chroma;
    } cases[] = {
        {"aspect_ratio_idc 0 shows no line", sps_nal(66, 30, 0), "Baseline@L3", std::nullopt, "YUV 4:2:0"},
        {"a code beyond the table", sps_nal(77, 31, 20), "Main@L3.1", "Invalid aspect_ratio setting", "YUV 4:2:0"},
        {"a code of the table", sps_nal(66, 9, 14), "Baseline@L0.9", "4:3", "YUV 4:2:0"},
        {"a custom shape", sps_nal(66, 40, 255, 64, 45), "Baseline@L4", "Custom pixel shape (64:45 = 1.422222)",
         "YUV 4:2:0"},
        {"a profile the table does not name", sps_nal(244, 51, 1), "profile_idc 244@L5.1", "Square pixels",
         "YUV 4:2:2"},
    };
    // Levels 30, 31 and 9 show as L3, L3.1 and L0.9. Aspect code 0 leaves its line out, code 20 is
    // past the table, and profile 244 has no name, so its number is shown.
    for (const auto& c : cases) {
        // A single chunk holds the SPS and the PPS back to back, and it must be accepted before
        // codec_kind is checked.
        ChunkFeeder f({cat({c.sps, pps_nal()})});
        ASSERT_TRUE(f.feed(0)) << c.what;
        ASSERT_EQ(f.vid->codec_kind(), 3) << c.what;
        const auto lines = report_lines(render_one(*f.vid, false));
        EXPECT_EQ(line_value(lines, "  Profile"), c.profile) << c.what;
        EXPECT_EQ(line_value(lines, "  Aspect ratio"), c.aspect) << c.what;
        EXPECT_EQ(line_value(lines, "  Chroma format"), c.chroma) << c.what;
        EXPECT_EQ(line_value(lines, "  Entropy coding type"), "CAVLC") << c.what;
        EXPECT_EQ(line_value(lines, "  Weighted bipred idc"), "No") << c.what;
        EXPECT_EQ(line_value(lines, "  8x8dct"), "No") << c.what;
    }
}

// Complete feeds of the encoders' fixtures: the frame counts by type are
// ffprobe's, and the DRF averages by type are the quantisers the encoders
// were given (or reported).
TEST(VideoBitstreamSection, Mpeg4FixturesCountsAndQuantisers) {
    struct Case {
        const char* name;
        // extra_b is added only to the expected B count. The per-type averages of such a fixture
        // are not compared, because the extra VOP has no expected quantiser.
        int64_t extra_b;  // a B-VOP packed into the last chunk that ffmpeg never shows
    } cases[] = {{"mpeg4_lavc_bf2", 0},   {"mpeg4_lavc_qpel", 0}, {"mpeg4_lavc_matrix", 0},
                 {"mpeg4_lavc_interlaced", 0}, {"mpeg4_xvid_gmc", 0}, {"mpeg4_xvid_packed", 1},
                 {"msmpeg4_lavc", 0}};
    const std::string letters = "IPBS";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fed = test::FedFixture::mpeg4(c.name);
        ASSERT_EQ(fed->failed_feeds, 0);
        const auto expected = test::read_fixture_values(test::fixture_path(std::string(c.name) + ".expected"));
        const auto lines = report_lines(render_one(*fed->vid, true));
        // Sums the expected per-VOP quantisers by type letter, so each average is the sum divided
        // by the count.
        std::map<char, std::pair<int64_t, int64_t>> quant;  // count, sum of each type
        for (const auto& [type, q] : expected.vops) {
            quant[type[0]].first += 1;
            quant[type[0]].second += q;
        }
        for (char letter : letters) {
            const std::string name = std::string(1, letter) + "-VOPs";
            const auto it = expected.values.find(std::string("count.") + letter);
            // A count missing from the expected values means 0, and then the type's "average DRF"
            // line must be absent.
            const int64_t n = it == expected.values.end() ? 0 : std::stoll(it->second);
            EXPECT_EQ(bar_count(line_value(lines, name)), n + (letter == 'B' ? c.extra_b : 0)) << name;
            if (n == 0) {
                EXPECT_EQ(line_value(lines, name + " average DRF"), std::nullopt) << name;
                continue;
            }
            const auto shown = line_value(lines, name + " average DRF", "DRF analysis");
            ASSERT_TRUE(shown) << name;
            if (c.extra_b == 0) {
                // Compared at six decimals, so quantisers 3, 4 and 6 give 13 / 3 = 4.333333.
                EXPECT_EQ(Rational::parse(*shown),
                          num_round_decimals(Rational(quant[letter].second, quant[letter].first), 6))
                    << name;
            }
        }
        // ffmpeg's own encoders keep every VOP at the -q:v of the script's
        // command line, which heads the expected values.
        if (std::string(c.name).find("lavc") != std::string::npos) {
            std::ifstream in(test::fixture_path(std::string(c.name) + ".expected"));
            std::string head;
            std::getline(in, head);
            const size_t at = head.find("-q:v ");
            ASSERT_NE(at, std::string::npos);
            // stoll reads the digits after "-q:v " and stops at the first character that is not a
            // digit.
            const int64_t q = std::stoll(head.substr(at + 5));
            EXPECT_EQ(line_value(lines, "average DRF", "DRF analysis"), std::to_string(q));
            // With every VOP at the same q, the standard deviation is 0, and the maximum equals
            // the average.
            EXPECT_EQ(line_value(lines, "standard deviation", "DRF analysis"), "0");
            EXPECT_EQ(line_value(lines, "max DRF", "DRF analysis"), std::to_string(q));
        }
    }
}

TEST(VideoBitstreamSection, H264FixturesCountsAndQuantisers) {
    const std::map<std::string, std::string> slice_names = {{"I", "I-slices"}, {"P", "P-slices"}, {"B", "B-slices"}};
    for (const char* name : {"h264_cabac", "h264_cavlc", "h264_cqm", "h264_interlaced", "h264_444", "h264_422i10",
                             "h264_10bit"}) {
        const auto expected = test::read_fixture_values(test::fixture_path(std::string(name) + ".expected")).values;
        // x264's "Avg QP" counts from the lowest QP of the bit depth.
        const auto depth = expected.find("sps.bit_depth_luma_minus8");
        // For example, a 10-bit stream has bit_depth_luma_minus8 2 and an offset of 12, so a shown
        // DRF of 20 matches a logged Avg QP of 32.
        const int64_t offset = depth == expected.end() ? 0 : 6 * std::stoll(depth->second);
        // Each fixture is checked in both containers, and both must give the same counts.
        for (const std::string container : {"avi", "mp4"}) {
            SCOPED_TRACE(std::string(name) + "." + container);
            auto fed = test::FedFixture::h264(name, container);
            ASSERT_EQ(fed->failed_feeds, 0);
            const auto lines = report_lines(render_one(*fed->vid, true));
            for (const auto& [letter, slices] : slice_names) {
                const int64_t n = std::stoll(expected.at("frames." + letter));
                EXPECT_EQ(bar_count(line_value(lines, slices)), n) << slices;
                const auto avg = expected.find("avg_qp." + letter);
                // A type without avg_qp skips only the average check; its count has already been
                // compared.
                if (avg == expected.end())
                    continue;
                const auto shown = line_value(lines, slices + " average DRF", "DRF analysis");
                ASSERT_TRUE(shown) << slices;
                // The log prints two decimals.
                EXPECT_EQ(num_round_decimals(*Rational::parse(*shown) + offset, 2), *Rational::parse(avg->second))
                    << slices;
            }
            // The SP and SI lines must be present with no bars, because bar_count returns no value
            // for a missing line.
            EXPECT_EQ(bar_count(line_value(lines, "SP-slices")), 0);
            EXPECT_EQ(bar_count(line_value(lines, "SI-slices")), 0);
        }
    }
}

}  // namespace
}  // namespace quarvelin
