// The video part of the whole report over an analysis state: the stream
// queries find the video object, the credits rows correct the DRF analysis
// and the profile check runs on the first stream.
#include "analysis/fileinfo_flv.h"
#include "analysis/state.h"
#include "report/analysis_input.h"
#include "report/fed_fixture.h"
#include "report/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quarvelin {
namespace {

TEST(VideoPart, CompleteAnalysisOfAnH264Stream) {
    auto fed = test::FedFixture::h264("h264_cabac", "mp4");
    ASSERT_EQ(fed->failed_feeds, 0);
    const auto expected = test::read_fixture_values(test::fixture_path("h264_cabac.expected")).values;

    AnalysisState state;
    state.path = test::fixture_path("h264_cabac.mp4");
    state.short_path = "h264_cabac.mp4";
    FileinfoFlv flv;
    flv.framerate = Rational(30000, 1001);
    flv.width = Rational(64);
    flv.height = Rational(56);
    flv.vid = std::move(fed->vid);
    // The raw pointer is taken after the move into flv, so it stays valid for the correction row
    // once the file info moves into the state.
    Vid* vid = flv.vid.get();
    state.fileinfo = std::move(flv);
    state.video = 1;
    state.complete = true;
    state.correction = {CorrectionRow{vid, 1, 2}};

    AnalysisSections sections(state);
    const auto text = render_report(report_input(state), sections, ReportSettings{}, DisplayMode::File);
    ASSERT_TRUE(text);
    const auto lines = test::report_lines(*text);
    std::vector<std::string> titles;
    for (const auto& [name, value] : lines)
        if (name == "[")
            titles.push_back(value);
    const std::vector<std::string> video_part = {"Video bitstream", "DRF analysis", "DRF analysis (corrected)",
                                                 "Profile compliancy"};
    // std::search requires the four titles as one run, in this order, anywhere among the report's
    // titles.
    EXPECT_NE(std::search(titles.begin(), titles.end(), video_part.begin(), video_part.end()), titles.end())
        << *text;

    for (const auto& [letter, slices] : std::map<std::string, std::string>{{"I", "I-slices"}, {"P", "P-slices"},
                                                                           {"B", "B-slices"}})
        EXPECT_EQ(test::bar_count(test::line_value(lines, slices)), std::stoll(expected.at("frames." + letter)))
            << slices;
    // At 30000/1001 fps the second frame ends the opening credits.
    EXPECT_EQ(test::line_value(lines, "End of start credits time position", "DRF analysis (corrected)"),
              "00:00:00 (0.033367 s) - ignored frames: 1");
    // The line shows the stream's rate rounded to 29.97003, set against 25.
    EXPECT_EQ(test::line_value(lines, "Framerate", "Profile compliancy"), "29.97003 <> 25");
    EXPECT_EQ(test::line_value(lines, "Resolution", "Profile compliancy"), "Ok");
    // Only the presence of the line is checked, not its value.
    EXPECT_TRUE(test::line_value(lines, "Min buffer fill", "Profile compliancy"));
}

}  // namespace
}  // namespace quarvelin
