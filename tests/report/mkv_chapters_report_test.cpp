// The chapters section of a Matroska file muxed by mkvmerge from a chapter
// XML (see tests/fixtures/make_mkv.sh): nested chapters, two languages.
#include "analysed_file.h"
#include "report/analysis_input.h"
#include "report/chapters.h"
#include "settings/db.h"
#include "settings/messages.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

// The walk of the mkvmerge file, as the report reads it.
ReportInput merged_file() {
    return report_input(test::analysed_file(std::string(QUARVELIN_FIXTURES) + "/mkv/mkv_merged.mkv", false));
}

std::string editions_text(const ReportInput& in, bool grouped, DisplayMode mode) {
    ReportSettings s;
    s.chapter_display_grouped = grouped;
    ReportContext ctx(s, mode);
    report_editions(ctx, in.editions);
    return ctx.text();
}

TEST(MkvChaptersReport, NestedChaptersInTwoLanguages) {
    const ReportInput in = merged_file();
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

// Mode "text": a 26-character name column, two blanks, the value. The
// time range of the nested chapter (two blanks and 25 characters) is cut
// like every long name; a grouped display's empty name is all blanks.
TEST(MkvChaptersReport, NestedChaptersInTextMode) {
    const ReportInput in = merged_file();
    // A name in its column, padded with blanks, then the divider.
    auto column = [](std::string name) { return name + std::string(28 - name.size(), ' '); };
    const std::string blank = column("");
    for (bool grouped : {true, false}) {
        const std::string opening = column("00:00:00,000-00:00:01,000");
        const std::string titles = column("  00:00:00,250-00:00:00...");
        const std::string ending = column("00:00:01,000-00:00:02,043");
        const std::string expected =
            "\nEdition entry\n\n" + column("UID") + "4242\n" + column("Hidden") + "No\n" +
            column("Selected by default") + "Yes\n" + column("Playlist") + "No\n" + column("Chapters") + "\n" +
            opening + "Opening {eng}\n" + (grouped ? blank : opening) + "Anfang {ger}\n" +  //
            titles + "  Titles {eng}\n" + (grouped ? blank : titles) + "  Vorspann {ger}\n" +
            ending + "Ending {eng}\n" + (grouped ? blank : ending) + "Schluss {ger}\n";
        EXPECT_EQ(editions_text(in, grouped, DisplayMode::Text), expected) << (grouped ? "grouped" : "not grouped");
    }
}

// The edition's labels in Italian; the chapter lines hold no message.
TEST(MkvChaptersReport, ItalianLabels) {
    const ReportInput in = merged_file();
    set_current_language(Language::Italian);
    const std::string text = editions_text(in, true, DisplayMode::File);
    set_current_language(Language::English);
    EXPECT_EQ(text,
              "\n[ Edition entry ]\n\nUID: 4242\nNascosto: No\nSelezionato di default: S\xC3\xAC\nPlaylist: No\n"
              "Capitoli: \n00:00:00,000-00:00:01,000: Opening {eng}\nAnfang {ger}\n"
              "  00:00:00,250-00:00:00,500:   Titles {eng}\n  Vorspann {ger}\n"
              "00:00:01,000-00:00:02,043: Ending {eng}\nSchluss {ger}\n");
}

}  // namespace
}  // namespace quarvelin
