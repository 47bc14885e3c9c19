// Saving, exporting and copying a report that cannot be rendered: each
// says "operation failed" in a box over the main window and writes or shows
// nothing, where it used to end without a word.
#include "analysis/test_files.h"
#include "app_fixture.h"
#include "ui/report_actions.h"

#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace quarvelin;
using quarvelin::test::answer_next_box;
using quarvelin::test::AppTest;

namespace {

const std::string kFixtures = QUARVELIN_FIXTURES;

class ReportActionsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Save the report writes beside the analysed file, whose name here
        // is empty: a file it wrote would land in the current folder.
        char* here = ::getcwd(nullptr, 0);
        ASSERT_TRUE(here);
        previous_folder = here;
        std::free(here);
        ASSERT_EQ(::chdir(scratch.c_str()), 0);
    }
    void TearDown() override {
        AppTest::TearDown();
        (void)::chdir(previous_folder.c_str());
    }

    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(scratch))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    test::TempDir dir;
    const std::string scratch = dir.path();
    std::string previous_folder;
};

}  // namespace

// Once the AVI reader's tracks no longer fail the audio section, no analysis
// of a real file is known to give a report that cannot be rendered. The
// refusal left is the report's own: it needs the analysed file's name. A
// real analysis whose path is then emptied (the analysis never leaves one
// so) stands here for any report that cannot be rendered. Save the report as
// and both exports choose their file, then write through the same step as
// Save the report (gui_save_report_to), which is driven here with that file.
TEST_F(ReportActionsTest, AReportThatCannotBeRenderedSaysSoInABox) {
    const std::string target = scratch + "/chosen.txt";
    struct Case {
        const char* action;
        Language language;
        std::function<bool(AppState&)> run;
        const char* box;
    };
    const Case cases[] = {
        {"Save the report", Language::English, gui_save, "operation failed"},
        {"Save the report as...", Language::English,
         [&](AppState& a) { return gui_save_report_to(a, DisplayMode::File, a.win, target); }, "operation failed"},
        {"Export (BBcode)...", Language::English,
         [&](AppState& a) { return gui_save_report_to(a, DisplayMode::Bbcode, a.win, target); }, "operation failed"},
        {"Export (HTML)...", Language::English,
         [&](AppState& a) { return gui_save_report_to(a, DisplayMode::Html, a.win, target); }, "operation failed"},
        {"Copy > Report", Language::English, [](AppState& a) { return gui_save_window(a, DisplayMode::File); },
         "operation failed"},
        {"Copy > BBcode", Language::English, [](AppState& a) { return gui_save_window(a, DisplayMode::Bbcode); },
         "operation failed"},
        {"Copy > HTML", Language::English, [](AppState& a) { return gui_save_window(a, DisplayMode::Html); },
         "operation failed"},
        {"Save the report, in Italian", Language::Italian, gui_save, "operazione fallita"},
        {"Copy > Report, in Italian", Language::Italian,
         [](AppState& a) { return gui_save_window(a, DisplayMode::File); }, "operazione fallita"},
    };
    const std::string film = scratch + "/film.avi";
    std::filesystem::copy_file(kFixtures + "/report/xvid_mp3.avi", film);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        set_current_language(c.language);
        app.analysis.path = film;
        ASSERT_TRUE(gui_parse_file(app, false));
        app.analysis.path = std::string();
        const std::vector<std::string> before = files();

        std::string box;
        GtkWindow* over = nullptr;
        answer_next_box(box, &over);
        EXPECT_FALSE(c.run(app));
        gui_drain_events();
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(over, GTK_WINDOW(app.win.widget()));
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(window_titled(msg(53)));
    }
    set_current_language(Language::English);
}

// The same actions on the same analysis with its path: the report renders,
// and each writes its file or opens its window with no error box.
TEST_F(ReportActionsTest, AReportThatRendersIsSavedOrShown) {
    const std::string film = scratch + "/film.avi";
    std::filesystem::copy_file(kFixtures + "/report/xvid_mp3.avi", film);
    app.analysis.path = film;
    ASSERT_TRUE(gui_parse_file(app, false));

    std::string box;
    GtkWindow* over = nullptr;
    answer_next_box(box, &over);
    EXPECT_TRUE(gui_save(app));
    gui_drain_events();
    EXPECT_EQ(box, "Report saved as `" + scratch + "/film.txt'");
    EXPECT_TRUE(std::filesystem::exists(scratch + "/film.txt"));

    EXPECT_TRUE(gui_save_window(app, DisplayMode::File));
    gui_drain_events();
    EXPECT_TRUE(window_titled(msg(53)));
}
