/*
 * Tests the DRF analysis section of the report. chunks_of builds synthetic MPEG-4 streams of VOPs
 * with chosen types and quantisers. ChunkFeeder feeds those chunks into a Vid. drf renders
 * report_drf_analysis in mode File, and the result is compared either as whole text or line by
 * line through report_lines and line_value. The cases cover the edges of the histogram, frames
 * that are not counted, skipping start and end credits, and the raw totals of vid_drf_totals.
 */
#include "report/drf_section.h"

#include "report/fed_fixture.h"
#include "streams/mpeg4_bits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvelin {
namespace {

using test::cat;
using test::ChunkFeeder;
using test::vol;
using test::VolSpec;
using test::vop;
using test::VopSpec;

// One VOP to build: type 0 is counted as an I-VOP, 1 as a P-VOP and 2 as a B-VOP, as the expected
// sections show; quant is its quantiser and so its DRF.
struct Frame {
    uint32_t type, quant;
};

// An MPEG-4 stream of one VOP per chunk, the first behind the VOL.
std::vector<test::Bytes> chunks_of(const std::vector<Frame>& frames) {
    std::vector<test::Bytes> chunks;
    for (size_t i = 0; i < frames.size(); ++i) {
        test::Bytes v = vop(VopSpec{.type = frames[i].type, .quant = frames[i].quant, .payload = 2});
        // Each chunk holds exactly one frame; only the first also carries the VOL, concatenated in
        // front of its VOP.
        chunks.push_back(i == 0 ? cat({vol(VolSpec{}), v}) : v);
    }
    return chunks;
}

// With percent_line_length 10 the bars stay short, so a quarter of the frames gives "###".
// decimals sets the rounding of averages and positions, and fps turns frame counts into credit
// time positions.
std::string drf(const Vid& vid, int64_t skip_first, int64_t skip_last, int64_t decimals = 6,
                const Rational& fps = Rational(25)) {
    ReportSettings s;
    s.decimals = decimals;
    s.percent_line_length = 10;
    ReportContext ctx(s, DisplayMode::File);
    report_drf_analysis(ctx, vid, fps, skip_first, skip_last);
    return ctx.text();
}

// Case one: quantisers 2 to 5 average 3.5, and the deviation is sqrt((1.5² + 0.5² + 0.5² + 1.5²) /
// 4) = 1.118034, so it divides by the count and not the count minus one. A DRF< line appears only
// when the smallest quantiser is above 1.
TEST(DrfSection, HistogramEdges) {
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::string text;
    } cases[] = {
        {"quantisers 2 to 5: a DRF< line, DRF= up to the maximum, an empty DRF>",
         {{0, 2}, {1, 3}, {1, 4}, {1, 5}},
         "\n[ DRF analysis ]\n\n"
         "average DRF: 3.5\nstandard deviation: 1.118034\nmax DRF: 5\n\n"
         "DRF<2: 0 (  0.000 %)\n"
         "DRF=2: 1 ( 25.000 %) ###\nDRF=3: 1 ( 25.000 %) ###\nDRF=4: 1 ( 25.000 %) ###\n"
         "DRF=5: 1 ( 25.000 %) ###\n"
         "DRF>5: 0 (  0.000 %)\n\n"
         "I-VOPs average DRF: 2\nI-VOPs std. deviation: 0\nI-VOPs max DRF: 2\n\n"
         "P-VOPs average DRF: 4\nP-VOPs std. deviation: 0.816497\nP-VOPs max DRF: 5\n"},
        {"quantisers up to 31: DRF= stops at 9, DRF>9 holds 10 and more",
         {{0, 1}, {1, 9}, {2, 10}, {2, 31}},
         "\n[ DRF analysis ]\n\n"
         "average DRF: 12.75\nstandard deviation: 11.098986\nmax DRF: 31\n\n"
         "DRF=1: 1 ( 25.000 %) ###\nDRF=2: 0 (  0.000 %)\nDRF=3: 0 (  0.000 %)\nDRF=4: 0 (  0.000 %)\n"
         "DRF=5: 0 (  0.000 %)\nDRF=6: 0 (  0.000 %)\nDRF=7: 0 (  0.000 %)\nDRF=8: 0 (  0.000 %)\n"
         "DRF=9: 1 ( 25.000 %) ###\n"
         "DRF>9: 2 ( 50.000 %) #####\n\n"
         "I-VOPs average DRF: 1\nI-VOPs std. deviation: 0\nI-VOPs max DRF: 1\n\n"
         "P-VOPs average DRF: 9\nP-VOPs std. deviation: 0\nP-VOPs max DRF: 9\n\n"
         "B-VOPs average DRF: 20.5\nB-VOPs std. deviation: 10.5\nB-VOPs max DRF: 31\n"},
    };
    // Each case gets a new feeder, so frames of one case never reach another.
    for (const auto& c : cases) {
        ChunkFeeder f(chunks_of(c.frames));
        ASSERT_EQ(f.feed_all(), 0) << c.what;
        EXPECT_EQ(drf(*f.vid, 0, 0), c.text) << c.what;
    }
}

// The second chunk is empty and stands for a dropped frame; the first VOP is uncoded, making it an
// N-VOP. Vid still counts both frames, yet neither enters the DRF statistics.
TEST(DrfSection, NotCountedTypesGiveNoSection) {
    // An N-VOP and a dropped frame only.
    ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{.type = 1, .coded = false})}), {}});
    ASSERT_EQ(f.feed_all(), 0);
    ASSERT_EQ(f.vid->frames(), 2);
    EXPECT_EQ(drf(*f.vid, 0, 0), "");
    EXPECT_EQ(drf(*f.vid, 1, 0), "");
}

// 998 P-VOPs at q 4 lie between an I-VOP at q 2 and an I-VOP at q 8. Skipping one frame at each
// end removes both I-VOPs, which the first checks rely on.
TEST(DrfSection, CorrectedByTheCredits) {
    std::vector<Frame> frames(1000, Frame{1, 4});
    frames[0] = {0, 2};
    frames[999] = {0, 8};
    ChunkFeeder f(chunks_of(frames));
    ASSERT_EQ(f.feed_all(), 0);
    const Vid& vid = *f.vid;

    // Leaving out 250 frames at the end of 1000 at 25 fps ends the film at
    // 30 s; the first frame at 0.04 s.
    const std::string corrected = drf(vid, 1, 250);
    // The section title marks a corrected analysis whenever frames are skipped.
    EXPECT_EQ(corrected.rfind("\n[ DRF analysis (corrected) ]\n", 0), 0u);
    const auto lines = test::report_lines(corrected);
    EXPECT_EQ(test::line_value(lines, "End of start credits time position"),
              "00:00:00 (0.04 s) - ignored frames: 1");
    EXPECT_EQ(test::line_value(lines, "End credits time position"), "00:00:30 (30 s) - ignored frames: 250");
    EXPECT_EQ(test::line_value(lines, "average DRF"), "4");
    EXPECT_EQ(test::line_value(lines, "max DRF"), "4");
    // With no I-VOPs left in range, the whole I-VOP block is left out.
    EXPECT_EQ(test::line_value(lines, "I-VOPs average DRF"), std::nullopt);

    // Whole seconds with no decimals; an end position of 37.48 s rounds to 37.
    const auto rounded = test::report_lines(drf(vid, 0, 63, 0));
    // With 63 frames skipped at the end, the end falls at frame 937, and 937 / 25 = 37.48 s. Only
    // the last I-VOP is dropped, so the I-VOP at q 2 stays.
    EXPECT_EQ(test::line_value(rounded, "End credits time position"), "00:00:37 (37 s) - ignored frames: 63");
    EXPECT_EQ(test::line_value(rounded, "End of start credits time position"), std::nullopt);
    // (2 + 997 * 4 - 61 * 4) / 937 = 3.998 shown as 4.
    EXPECT_EQ(test::line_value(rounded, "average DRF"), "4");
    EXPECT_EQ(test::line_value(rounded, "I-VOPs average DRF"), "2");

    // Skips that leave out every frame give nothing, as does a negative one.
    EXPECT_EQ(drf(vid, 600, 400), "");
    EXPECT_EQ(drf(vid, -1, 0), "");
    // Without a frame rate the positions cannot be placed.
    EXPECT_EQ(test::line_value(test::report_lines(drf(vid, 1, 1, 6, Rational(0))), "End credits time position"),
              std::nullopt);
}

// With the first frame skipped, the I-VOP count is 0. P sums 4 + 6 = 10 and squares 16 + 36 = 52;
// B holds only the 8.
TEST(DrfSection, TotalsForTheGrades) {
    ChunkFeeder f(chunks_of({{0, 2}, {1, 4}, {1, 6}, {2, 8}}));
    ASSERT_EQ(f.feed_all(), 0);
    const auto totals = vid_drf_totals(*f.vid, 1, 0);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->codec, DrfCodec::Mpeg4Part2);
    // The totals hold one entry per VOP type index, counted or not.
    ASSERT_EQ(totals->types.size(), 4u);
    EXPECT_EQ(totals->types[0].count, 0);
    EXPECT_EQ(totals->types[1].count, 2);
    EXPECT_EQ(totals->types[1].quant_sum, 10);
    EXPECT_EQ(totals->types[1].quant_sumsq, 52);
    EXPECT_EQ(totals->types[2].quant_sum, 8);
}

}  // namespace
}  // namespace quarvelin
