// Whole reports of small AVI files (among them one with two video streams,
// one of audio alone, which the AVI index reader refuses, and one with nine
// audio tracks, one more than the reader keeps), an MP4, a Matroska and an
// FLV file, as the program writes them in mode "file", against the reports
// kept beside the fixtures. The file date and the signature line (the time
// of the analysis) are masked; libmagic's section is left out, its texts
// change with the installed database.
//
// After a deliberate change of the report, QUARVELIN_UPDATE_GOLDEN=1 writes
// the kept reports anew; review their diff before committing it.
#include "analysed_file.h"
#include "analysis/driver.h"
#include "report/analysis_input.h"
#include "settings/db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace quarvelin {
namespace {

std::string report_of(const std::string& path) {
    const AnalysisState state = test::analysed_file(path, true);

    ReportSettings report_settings;
    report_settings.enabled_magic = false;
    ReportContext ctx(report_settings, DisplayMode::File);
    AnalysisSections sections(state);
    EXPECT_TRUE(report_build(ctx, report_input(state), sections));
    std::string text = ctx.text();
    text = std::regex_replace(text, std::regex("\nDate: [^\n]*\n"), "\nDate: <masked>\n");
    text = std::regex_replace(text, std::regex("\nThis report was created by [^\n]*\n"),
                              "\nThis report was created by <masked>\n");
    return text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GoldenReport, SmallAviFiles) {
    for (const char* name : {"xvid_mp3", "dx50_ac3", "two_video", "mp3_only", "nine_mp3"}) {
        const std::string base = std::string(QUARVELIN_FIXTURES) + "/report/" + name;
        const std::string text = report_of(base + ".avi");
        if (std::getenv("QUARVELIN_UPDATE_GOLDEN"))
            std::ofstream(base + ".report", std::ios::binary) << text;
        EXPECT_EQ(text, read_file(base + ".report")) << name;
    }
}

TEST(GoldenReport, SmallMp4File) {
    const std::string base = std::string(QUARVELIN_FIXTURES) + "/mp4/x264_aac.mp4";
    const std::string text = report_of(base);
    if (std::getenv("QUARVELIN_UPDATE_GOLDEN"))
        std::ofstream(base + ".report", std::ios::binary) << text;
    EXPECT_EQ(text, read_file(base + ".report"));
}

}  // namespace
}  // namespace quarvelin

namespace quarvelin {
namespace {

// mkvmerge's remux of an x264 + AAC file with a title, chapters and
// attachments (tests/fixtures/make_mkv.sh).
TEST(GoldenReport, MatroskaFile) {
    const std::string base = std::string(QUARVELIN_FIXTURES) + "/report/mkv_merged";
    const std::string text = report_of(std::string(QUARVELIN_FIXTURES) + "/mkv/mkv_merged.mkv");
    if (std::getenv("QUARVELIN_UPDATE_GOLDEN"))
        std::ofstream(base + ".report", std::ios::binary) << text;
    EXPECT_EQ(text, read_file(base + ".report"));
}

TEST(GoldenReport, SmallFlvFile) {
    const std::string base = std::string(QUARVELIN_FIXTURES) + "/flv/flv_x264_aac";
    const std::string text = report_of(base + ".flv");
    if (std::getenv("QUARVELIN_UPDATE_GOLDEN"))
        std::ofstream(base + ".report", std::ios::binary) << text;
    EXPECT_EQ(text, read_file(base + ".report"));
}

}  // namespace
}  // namespace quarvelin
