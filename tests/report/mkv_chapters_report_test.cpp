// The chapters section of a Matroska file muxed by mkvmerge from a chapter
// XML (see tests/fixtures/make_mkv.sh): nested chapters, two languages.
#include "analysis/driver.h"
#include "report/analysis_input.h"
#include "report/chapters.h"
#include "settings/db.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

struct QuietMessages final : MessageOut {
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};

TEST(MkvChaptersReport, NestedChaptersInTwoLanguages) {
    auto db = Db::open(":memory:");
    Settings settings(*db);
    ASSERT_TRUE(settings.create_table());
    HeadlessProgress progress;
    QuietMessages messages;
    AnalysisServices services{settings, progress, messages};
    AnalysisState state;
    state.path = std::string(QUARVELIN_FIXTURES) + "/mkv/mkv_merged.mkv";
    ASSERT_TRUE(parse_file(state, false, services));
    const ReportInput in = report_input(state);
    ASSERT_EQ(in.attachments.size(), 2u);
    EXPECT_EQ(in.attachments[0].description, "Notes");
    EXPECT_EQ(in.attachments[1].size, 8);

    for (bool grouped : {true, false}) {
        ReportSettings s;
        s.chapter_display_grouped = grouped;
        ReportContext ctx(s, DisplayMode::File);
        report_editions(ctx, in.editions);
        // The last chapter ends with the segment (2.043 s); a chapter
        // without an end ends where the next one starts.
        const std::string opening = "00:00:00,000-00:00:01,000: ";
        const std::string titles = "  00:00:00,250-00:00:00,500: ";
        const std::string ending = "00:00:01,000-00:00:02,043: ";
        const std::string expected = std::string("\n[ Edition entry ]\n\nUID: 4242\nHidden: No\n") +
                                     "Selected by default: Yes\nPlaylist: No\nChapters: \n" + opening +
                                     "Opening {eng}\n" + (grouped ? "" : opening) + "Anfang {ger}\n" + titles +
                                     "  Titles {eng}\n" + (grouped ? "" : titles) + "  Vorspann {ger}\n" + ending +
                                     "Ending {eng}\n" + (grouped ? "" : ending) + "Schluss {ger}\n";
        EXPECT_EQ(ctx.text(), expected) << (grouped ? "grouped" : "not grouped");
    }
}

}  // namespace
}  // namespace quarvelin
