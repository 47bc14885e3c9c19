// The Demux dialogs' Save when there is nothing to save: the analysed file
// changed or went away after its analysis, or the chosen track yields no
// frame. Each says so in a box and leaves no file behind. And a track the
// AVI reader keeps no index of is listed and saved all the same.
#include "analysis/demux.h"
#include "analysis/test_files.h"
#include "app_fixture.h"
#include "ui/demux_dialogs.h"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace quarvelin;
using quarvelin::test::answer_next_box;
using quarvelin::test::AppTest;
using quarvelin::test::button_labelled;

namespace {

const std::string kFixtures = QUARVELIN_FIXTURES;

class DemuxDialogsTest : public AppTest {
protected:
    // A copy of fixture name in the scratch folder, analysed: the dialogs
    // propose their names beside it.
    std::string analyse_copy(const std::string& name, const std::string& as) {
        const std::string path = scratch + "/" + as;
        std::filesystem::copy_file(kFixtures + "/" + name, path, std::filesystem::copy_options::overwrite_existing);
        app.analysis.path = path;
        EXPECT_TRUE(gui_parse_file(app, false));
        return path;
    }

    // The names of the files in the scratch folder and below.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch))
            if (entry.is_regular_file())
                out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Presses button of the dialog titled title; returns the text of the box
    // that answers and the window it stands over.
    std::pair<std::string, GtkWindow*> press(const std::string& title, const std::string& button) {
        Widget dialog = window_titled(title);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return {};
        gui_drain_events();
        std::string box;
        GtkWindow* over = nullptr;
        answer_next_box(box, &over);
        GtkWidget* b = button_labelled(dialog, button);
        EXPECT_TRUE(b);
        if (b)
            gtk_button_clicked(GTK_BUTTON(b));
        gui_drain_events();
        return {box, over};
    }

    void close_windows() {
        for (const Widget& w : live_windows().entries())
            if (w != app.win)
                w.close();
        gui_drain_events();
    }

    test::TempDir dir;
    const std::string scratch = dir.path();
};

// Writes the bytes of fixture name into the file at path itself, as
// `cp name path` does: the same inode, another size.
void overwrite_in_place(const std::string& path, const std::string& name) {
    struct stat before {}, after {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::filesystem::copy_file(kFixtures + "/" + name, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(before.st_ino, after.st_ino) << "not written in place";
    ASSERT_NE(before.st_size, after.st_size);
}

}  // namespace

// Every dialog of the menu, opened over an analysis whose file is then
// written over in place or removed: its Save (or Ok) shows the box over the
// dialog, which stays open, and writes nothing.
TEST_F(DemuxDialogsTest, ASaveFromAFileChangedOrGoneSinceItsAnalysisWritesNothing) {
    struct Dialog {
        const char* title;
        std::function<bool(AppState&)> open;
        const char* button;
    };
    const Dialog dialogs[] = {
        {"Save audio track as...", gui_save_audio_as, "Save"},
        {"Save attachment as...", gui_save_attachment_as, "Save"},
        {"Select destination folder", gui_save_attachments_in, "Ok"},
    };
    struct Change {
        const char* what;
        std::function<void(const std::string&)> meanwhile;
        bool gone;
    };
    const Change changes[] = {
        {"written over in place", [](const std::string& path) { overwrite_in_place(path, "avi_mpeg4_mp3.avi"); },
         false},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }, true},
    };
    for (const Dialog& d : dialogs)
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(d.title) + ", " + c.what);
            const std::string film = analyse_copy("mkv/mkv_merged.mkv", "film.mkv");
            ASSERT_TRUE(d.open(app));
            c.meanwhile(film);
            const std::vector<std::string> before = files();

            auto [box, over] = press(d.title, d.button);
            EXPECT_EQ(box, c.gone ? film + ": file not found" : "operation failed");
            Widget dialog = window_titled(d.title);
            EXPECT_TRUE(dialog) << "the dialog closed";
            EXPECT_EQ(over, dialog ? GTK_WINDOW(dialog.widget()) : nullptr);
            EXPECT_EQ(files(), before);
            close_windows();
        }
}

// A track the analysis lists but whose frames it does not reach (samples in
// movie fragments, a track compressed with zlib): Save closes the dialog and
// says "operation failed" over the main window, leaving no file.
TEST_F(DemuxDialogsTest, AnExtractionThatCountsNoFrameLeavesNoFile) {
    struct Case {
        const char* fixture;
        const char* as;
        const char* target;  // the proposed name
    };
    const Case cases[] = {
        {"mp4/fragmented.mp4", "fragmented.mp4", "fragmented.1.aac"},
        {"mkv/mkv_mp3_zlib.mkv", "zlib.mkv", "zlib.1.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        analyse_copy(c.fixture, c.as);
        ASSERT_TRUE(gui_save_audio_as(app));
        auto [box, over] = press("Save audio track as...", "Save");
        EXPECT_EQ(box, "operation failed");
        EXPECT_EQ(over, GTK_WINDOW(app.win.widget()));
        EXPECT_FALSE(window_titled("Save audio track as..."));
        EXPECT_FALSE(std::filesystem::exists(scratch + "/" + c.target));
        EXPECT_EQ(files(), std::vector<std::string>{c.as});
        close_windows();
        std::filesystem::remove(scratch + "/" + c.as);
    }
}

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// An AVI file with nine MP3 tracks, one more than the AVI reader keeps: the
// dialog lists all nine, and the ninth saves as ffmpeg's stream copy of it
// (make_demux.sh).
TEST_F(DemuxDialogsTest, EveryTrackOfNineIsListedAndTheNinthSaves) {
    analyse_copy("report/nine_mp3.avi", "nine.avi");
    ASSERT_TRUE(gui_save_audio_as(app));
    Widget dialog = window_titled("Save audio track as...");
    ASSERT_TRUE(dialog);
    // The track combo, not those inside the file chooser.
    const auto combos = quarvelin::test::widgets_where(dialog, [](GtkWidget* w) {
        return GTK_IS_COMBO_BOX(w) && !gtk_widget_get_ancestor(w, GTK_TYPE_FILE_CHOOSER_WIDGET);
    });
    ASSERT_EQ(combos.size(), 1u);
    GtkComboBox* combo = GTK_COMBO_BOX(combos[0]);
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(combo), nullptr), 9);
    gtk_combo_box_set_active(combo, 8);
    gchar* row = gtk_combo_box_get_active_text(combo);
    EXPECT_STREQ(row, "Audio track nr. 9 (MP3)");
    g_free(row);

    auto [box, over] = press("Save audio track as...", "Save");
    const std::string target = scratch + "/nine.9.mp3";
    EXPECT_EQ(box, "Audio track saved as `" + target + "'");
    EXPECT_EQ(over, GTK_WINDOW(app.win.widget()));
    EXPECT_EQ(file_bytes(target), file_bytes(kFixtures + "/demux/nine_mp3.9.mp3"));
    EXPECT_EQ(files(), (std::vector<std::string>{"nine.9.mp3", "nine.avi"}));
}
