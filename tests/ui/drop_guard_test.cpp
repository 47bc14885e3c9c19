// A file dropped on the main window while one of the program's modal windows
// is open changes nothing: each of them works on the current analysis, and
// GTK hands drops to the main window even then.
#include "analysis/demux.h"
#include "analysis/test_files.h"
#include "app_fixture.h"
#include "ui/credits_window.h"
#include "ui/demux_dialogs.h"
#include "ui/help_menu.h"
#include "ui/open_file.h"
#include "ui/preferences.h"
#include "ui/report_actions.h"
#include "widgets/handlers.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace quarvelin;
using quarvelin::test::answer_next_box;
using quarvelin::test::AppTest;
using quarvelin::test::button_labelled;

namespace {

const std::string kFixtures = QUARVELIN_FIXTURES;

std::string uri_list(const std::string& path) { return "file://" + path + "\r\n"; }

bool exists(const std::string& path) { return std::filesystem::exists(path); }

class DropGuardTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Saves propose names beside the analysed file: a copy of its own.
        film = scratch + "/film.mkv";
        std::filesystem::copy_file(kFixtures + "/mkv/mkv_merged.mkv", film);
        other = scratch + "/other.avi";
        std::filesystem::copy_file(kFixtures + "/avi_mpeg4_mp3.avi", other);
        app.analysis.path = film;
        ASSERT_TRUE(gui_parse_file(app, true));
        gui_show_report(app);
    }

    // What a drop must leave as it was.
    struct Seen {
        std::optional<std::string> path;
        uint64_t result_id;
        std::string report;
    };
    Seen seen() const { return {app.analysis.path, app.analysis.result_id, report_text()}; }
    void expect_unchanged(const Seen& before) const {
        Seen now = seen();
        EXPECT_EQ(now.path, before.path);
        EXPECT_EQ(now.result_id, before.result_id);
        EXPECT_TRUE(now.report == before.report) << "the report changed";
    }

    // Every window but the main one closed, as their Cancel or Close would.
    void close_windows() {
        for (const Widget& w : live_windows().entries())
            if (w != app.win)
                w.close();
        gui_drain_events();
    }

    // Runs `inside` from the main loop once a dialog of ours (a message box
    // or a chooser) runs its own loop, then answers it with Cancel.
    void inside_dialog(std::function<void()> inside) {
        (void)timeout_add(Rational(1, 50), [inside] {
            std::vector<Widget> dialogs = live_dialogs().entries();
            for (const Widget& w : live_file_choosers().entries())
                dialogs.push_back(w);
            for (const Widget& w : dialogs)
                if (gtk_widget_get_visible(w.widget())) {
                    inside();
                    gtk_dialog_response(GTK_DIALOG(w.widget()), GTK_RESPONSE_CANCEL);
                    return false;
                }
            return true;
        });
    }

    test::TempDir dir;
    const std::string scratch = dir.path();
    std::string film, other;
};

}  // namespace

TEST_F(DropGuardTest, NothingChangesWhileAWindowOfTheAnalysisIsOpen) {
    struct Case {
        const char* window;
        std::function<bool(AppState&)> open;
    };
    const Case cases[] = {
        {"Save audio track as...", gui_save_audio_as},
        {"Save attachment as...", gui_save_attachment_as},
        {"Save attachments in...", gui_save_attachments_in},
        {"Set credits position", gui_credits},
        {"Preferences", gui_preferences},
        {"About", gui_about},
        {"DRF graph", gui_drf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_FALSE(modal_window_shown());
        (void)c.open(app);
        ASSERT_TRUE(modal_window_shown());
        const Seen before = seen();
        EXPECT_FALSE(gui_drag_and_drop(app, uri_list(other)));
        // Opening a file by any other way is refused alike.
        EXPECT_FALSE(gui_open_file(app, other));
        EXPECT_FALSE(gui_drf(app));
        expect_unchanged(before);
        close_windows();
    }

    // With every window closed the same drop is analysed.
    ASSERT_FALSE(modal_window_shown());
    const uint64_t before = app.analysis.result_id;
    EXPECT_TRUE(gui_drag_and_drop(app, uri_list(other)));
    EXPECT_EQ(app.analysis.path, other);
    EXPECT_NE(app.analysis.result_id, before);
    EXPECT_NE(report_text().find("other.avi"), std::string::npos);
}

// Message boxes and choosers run their own loop, in which the drop arrives.
TEST_F(DropGuardTest, NothingChangesWhileADialogRuns) {
    struct Case {
        const char* dialog;
        std::function<void(AppState&)> run;
    };
    const Case cases[] = {
        {"message box", [](AppState& a) { msg_info(&a.win, "a message"); }},
        {"question", [](AppState& a) { (void)msg_ask(&a.win, "a question"); }},
        {"Open file", [](AppState& a) { (void)gui_open(a); }},
        {"Save as...", [](AppState& a) { (void)gui_save_report_as(a, DisplayMode::File); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        const Seen before = seen();
        bool shown = false, dropped = true;
        inside_dialog([&] {
            shown = modal_window_shown();
            dropped = gui_drag_and_drop(app, uri_list(other));
        });
        c.run(app);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(dropped);
        expect_unchanged(before);
        EXPECT_FALSE(modal_window_shown());
    }
}

// The window closes when a new analysis starts, the one way left to replace
// the analysis under it; a drop while it is open changes nothing.
TEST_F(DropGuardTest, TheDrfGraphWindowClosesWhenANewAnalysisStarts) {
    ASSERT_TRUE(gui_drf(app));
    ASSERT_TRUE(app.drf_window);
    EXPECT_FALSE(gui_drag_and_drop(app, uri_list(other)));
    EXPECT_TRUE(app.drf_window);
    EXPECT_EQ(app.analysis.path, film);
    app.analysis.path = other;
    ASSERT_TRUE(gui_parse_file(app, false));
    gui_drain_events();
    EXPECT_FALSE(app.drf_window);
}

// Should the analysis be replaced under a Demux dialog all the same, its
// Save writes nothing from the new file and says why.
TEST_F(DropGuardTest, ADemuxDialogOverAReplacedAnalysisWritesNothing) {
    struct Case {
        const char* dialog;
        std::function<bool(AppState&)> open;
        std::string target;  // what Save would write
        std::string button;
    };
    const Case cases[] = {
        {"Save attachment as...", gui_save_attachment_as, scratch + "/notes.txt", "Save"},
        {"Save audio track as...", gui_save_audio_as, scratch + "/film.1.aac", "Save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        app.analysis.path = film;
        ASSERT_TRUE(gui_parse_file(app, false));
        ASSERT_TRUE(c.open(app));
        Widget dialog = window_titled(c.dialog);
        ASSERT_TRUE(dialog);
        gui_drain_events();
        // Past the guard, as nothing the user can do gets.
        app.analysis.path = other;
        ASSERT_TRUE(gui_parse_file(app, false));

        std::string box;
        GtkWindow* over = nullptr;
        answer_next_box(box, &over);
        gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, c.button)));
        gui_drain_events();
        EXPECT_EQ(box, "can't create file");
        EXPECT_EQ(over, GTK_WINDOW(dialog.widget()));
        EXPECT_FALSE(exists(c.target));
        EXPECT_TRUE(window_titled(c.dialog));
        close_windows();
    }
}

// The same for the folder dialog: nothing lands in the folder.
TEST_F(DropGuardTest, TheFolderDialogOverAReplacedAnalysisWritesNothing) {
    ASSERT_TRUE(gui_save_attachments_in(app));
    Widget dialog = window_titled("Select destination folder");
    ASSERT_TRUE(dialog);
    gui_drain_events();
    app.analysis.path = other;
    ASSERT_TRUE(gui_parse_file(app, false));
    const auto files = [this] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch))
            n += entry.is_regular_file();
        return n;
    };
    const size_t before = files();
    std::string box;
    answer_next_box(box);
    gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "Ok")));
    gui_drain_events();
    EXPECT_EQ(box, "can't create file");
    EXPECT_EQ(files(), before);
}

// The credits window keeps no video object of the analysis it was opened
// over: after a new analysis its Ok is refused and reads none of them.
TEST_F(DropGuardTest, TheCreditsWindowOverAReplacedAnalysisStoresNothing) {
    ASSERT_EQ(app.analysis.correction.size(), 1u);
    ASSERT_TRUE(gui_credits(app));
    Widget window = window_titled("Set credits position");
    ASSERT_TRUE(window);
    app.analysis.path = other;
    ASSERT_TRUE(gui_parse_file(app, true));
    const std::vector<CorrectionRow> proposed = app.analysis.correction;
    ASSERT_EQ(proposed.size(), 1u);

    std::string box;
    answer_next_box(box);
    gtk_button_clicked(GTK_BUTTON(button_labelled(window, "Ok")));
    gui_drain_events();
    EXPECT_EQ(box, "Invalid data");
    ASSERT_EQ(app.analysis.correction.size(), 1u);
    EXPECT_EQ(app.analysis.correction[0].vid, proposed[0].vid);
    EXPECT_EQ(app.analysis.correction[0].skip_first, proposed[0].skip_first);
    EXPECT_EQ(app.analysis.correction[0].skip_last, proposed[0].skip_last);
    EXPECT_TRUE(window_titled("Set credits position"));
}
