// Window geometry kept in a real settings file, saved when the window is
// closed from its title bar.
#include "gtk_env.h"
#include "widgets/geometry.h"
#include "widgets/handlers.h"
#include "widgets/primitives.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace quarvelin;
using quarvelin::test::GtkTest;
using quarvelin::test::send_delete_event;

namespace {

class GeometryTest : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        // mkdtemp replaces the XXXXXX in place, so the folder path is read back from the template
        // buffer.
        char folder_template[] = "/tmp/quarvelin-geometry-XXXXXX";
        ASSERT_NE(mkdtemp(folder_template), nullptr);
        folder = folder_template;
        reopen();
        ASSERT_TRUE(settings->create_table());
    }
    void TearDown() override {
        // Settings is dropped before the database is closed, since it was built on *db.
        settings.reset();
        if (db)
            (void)db->close();
        std::filesystem::remove_all(folder);
        GtkTest::TearDown();
    }
    // Reads what is on disk, through a new connection.
    void reopen() {
        settings.reset();
        if (db)
            (void)db->close();
        db = Db::open(folder + "/quarvelin.cfg");
        ASSERT_TRUE(db);
        settings = std::make_unique<Settings>(*db);
    }

    // A main-window-like window that keeps its geometry under "win-main",
    // shown and closed from its title bar.
    Widget open_window() {
        Widget window = window_new();
        container_add(window, label_new("report"));
        // The delete-event handler returns win_delete's result, and a false result lets GTK
        // destroy the window.
        EXPECT_TRUE(connect(window, "delete-event", [this, window](int) {
            return win_delete(*settings, window, kWinMain.key);
        }));
        // Geometry is restored before the window is shown, so the default size and position apply
        // when it first maps.
        win_restore_geometry(*settings, window, kWinMain);
        widget_show_all(window);
        gui_drain_events();
        return window;
    }
    void move_to(const Widget& window, int x, int y) {
        // Draining, syncing with the display and draining again lets the move reach the display
        // and its position change come back before it is read.
        window_move(window, x, y);
        gui_drain_events();
        gdk_display_sync(gdk_display_get_default());
        gui_drain_events();
    }

    std::string folder;
    std::unique_ptr<Db> db;
    std::unique_ptr<Settings> settings;
};

}  // namespace

// With nothing stored, the main window gets an 800 by 600 default size and is centred.
TEST_F(GeometryTest, FirstStartOpensAtTheDefaultSizeCentred) {
    Widget window = window_new();
    win_restore_geometry(*settings, window, kWinMain);
    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window.widget()), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    GtkWindowPosition position;
    g_object_get(window.widget(), "window-position", &position, nullptr);
    EXPECT_EQ(position, GTK_WIN_POS_CENTER);
    window.close();
}

TEST_F(GeometryTest, ClosingFromTheTitleBarStoresTheGeometry) {
    Widget window = open_window();
    move_to(window, 40, 30);
    std::optional<std::pair<int64_t, int64_t>> where = window_get_position(window);
    ASSERT_TRUE(where);
    send_delete_event(window.widget());
    EXPECT_FALSE(window);  // win_delete failed on purpose: GTK destroyed it

    reopen();
    // Width and height come back as the text "800" and "600", while the position is read back as a
    // pair.
    EXPECT_EQ(settings->cfg_get("win-main-width"), SettingValue("800"));
    EXPECT_EQ(settings->cfg_get("win-main-height"), SettingValue("600"));
    EXPECT_EQ(settings->get_position("win-main-position"), where);
}

TEST_F(GeometryTest, SmallMovesKeepTheStoredPosition) {
    ASSERT_TRUE(settings->cfg_set("win-main-width", int64_t{700}));
    ASSERT_TRUE(settings->cfg_set("win-main-height", int64_t{500}));
    Widget window = open_window();
    move_to(window, 100, 100);
    ASSERT_TRUE(win_save_geometry(*settings, window, kWinMain.key));
    std::optional<std::pair<int64_t, int64_t>> first = settings->get_position("win-main-position");
    ASSERT_TRUE(first);

    // A move of 2 pixels on each axis leaves the stored position unchanged, and the stored width
    // stays 700.
    move_to(window, static_cast<int>(first->first) + 2, static_cast<int>(first->second) - 2);
    ASSERT_TRUE(win_save_geometry(*settings, window, kWinMain.key));
    EXPECT_EQ(settings->get_position("win-main-position"), first);
    EXPECT_EQ(settings->cfg_get_number("win-main-width"), Rational(700));

    // A 3-pixel move is large enough to replace the stored position with the current one.
    move_to(window, static_cast<int>(first->first) + 3, static_cast<int>(first->second));
    ASSERT_TRUE(win_save_geometry(*settings, window, kWinMain.key));
    EXPECT_EQ(settings->get_position("win-main-position"), window_get_position(window));
    EXPECT_NE(settings->get_position("win-main-position"), first);
    window.close();
}

TEST_F(GeometryTest, StoredGeometryIsRestored) {
    ASSERT_TRUE(settings->cfg_set("win-main-width", int64_t{640}));
    ASSERT_TRUE(settings->cfg_set("win-main-height", int64_t{480}));
    ASSERT_TRUE(settings->cfg_set("win-main-position", position_value(33, 44)));
    Widget window = window_new();
    win_restore_geometry(*settings, window, kWinMain);
    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window.widget()), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    widget_show_all(window);
    gui_drain_events();
    EXPECT_EQ(window_get_position(window), (std::pair<int64_t, int64_t>{33, 44}));
    window.close();

    // A width of 25/2, which is not a whole number, makes restore set no default size at all, so
    // both values stay -1.
    ASSERT_TRUE(settings->cfg_set("win-main-width", Rational(25, 2)));
    Widget natural = window_new();
    win_restore_geometry(*settings, natural, kWinMain);
    gtk_window_get_default_size(GTK_WINDOW(natural.widget()), &width, &height);
    EXPECT_EQ(width, -1);  // not set at all
    EXPECT_EQ(height, -1);
    natural.close();
}

TEST_F(GeometryTest, CloseKeepsTheWindowOpenWhenTheTransactionCannotBegin) {
    Widget window = open_window();
    // Closing the database makes the save transaction fail to begin, so win_close returns false
    // and the window stays open.
    ASSERT_TRUE(db->close());
    EXPECT_FALSE(win_close(*settings, window, kWinMain.key));
    EXPECT_TRUE(window);
    // gtk_close_win closes the window whatever the settings state is.
    gtk_close_win(window);
    EXPECT_FALSE(window);
}
