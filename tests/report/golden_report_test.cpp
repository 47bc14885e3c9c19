// Whole reports of two small AVI files and an FLV file, as the program
// writes them in mode "file", against the reports kept beside the fixtures.
// The file date and the signature line (the time of the analysis) are
// masked; libmagic's section is left out, its texts change with the
// installed database.
//
// After a deliberate change of the report, QUARVELIN_UPDATE_GOLDEN=1 writes
// the kept reports anew; review their diff before committing it.
#include "analysis/driver.h"
#include "report/analysis_input.h"
#include "settings/db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace quarvelin {
namespace {

struct QuietMessages final : MessageOut {
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};

std::string report_of(const std::string& path) {
    auto db = Db::open(":memory:");
    Settings settings(*db);
    EXPECT_TRUE(settings.create_table());
    HeadlessProgress progress;
    QuietMessages messages;
    AnalysisServices services{settings, progress, messages};
    AnalysisState state;
    state.path = path;
    EXPECT_TRUE(parse_file(state, true, services)) << path;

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
    for (const char* name : {"xvid_mp3", "dx50_ac3"}) {
        const std::string base = std::string(QUARVELIN_FIXTURES) + "/report/" + name;
        const std::string text = report_of(base + ".avi");
        if (std::getenv("QUARVELIN_UPDATE_GOLDEN"))
            std::ofstream(base + ".report", std::ios::binary) << text;
        EXPECT_EQ(text, read_file(base + ".report")) << name;
    }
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
