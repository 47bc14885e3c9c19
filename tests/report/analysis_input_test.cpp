/*
 * Checks that report_input carries an analysed state's fields into a ReportInput and that
 * render_report builds a text from it. The state comes from an mp3 fixture analysed through
 * test::analysed_file, and a state that was never analysed renders no report.
 */
#include "report/analysis_input.h"

#include "analysis/driver.h"
#include "report/output.h"
#include "analysed_file.h"
#include "settings/db.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

TEST(AnalysisInput, FromAnAnalysedRawStream) {
    const AnalysisState state =
        test::analysed_file(std::string(QUARVELIN_FIXTURES) + "/analysis/tagged.mp3", false);

    ReportInput in = report_input(state);
    EXPECT_EQ(in.path, *state.path);
    EXPECT_EQ(in.short_path, "tagged.mp3");
    EXPECT_EQ(in.filesize, state.filesize);
    EXPECT_EQ(in.filetype, FileType::Aud);
    EXPECT_EQ(in.id3tag, *state.id3tag);
    EXPECT_FALSE(in.relevant_video.width) << "no video stream";
    EXPECT_FALSE(in.log_x264);

    AnalysisSections sections(state);
    // The name line shows short_path, which is the file name without its folder.
    auto text = render_report(in, sections, ReportSettings{}, DisplayMode::File);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Name: tagged.mp3\n"), std::string::npos);
    EXPECT_NE(text->find("[ ID3 Tags ]"), std::string::npos);
}

TEST(AnalysisInput, NoAnalysisRendersNothing) {
    AnalysisState state;
    AnalysisSections sections(state);
    // A default-constructed AnalysisState has nothing parsed, so it yields no text at all rather
    // than an empty one.
    EXPECT_FALSE(render_report(report_input(state), sections, ReportSettings{}, DisplayMode::File));
}

}  // namespace
}  // namespace quarvelin
