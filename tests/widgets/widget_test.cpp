/*
 * Checks the Widget handle. Copies share one state, and a handle becomes empty when it is closed
 * or when GTK destroys the widget. Getters such as length, nth and width return nothing for an
 * empty handle or for a widget of the wrong kind. Live top-level windows are kept in a list, which
 * drops a window once it is destroyed.
 */
#include "gtk_env.h"
#include "widgets/primitives.h"
#include "widgets/text_view.h"

using namespace quarvelin;
using quarvelin::test::GtkTest;

using WidgetTest = GtkTest;

TEST_F(WidgetTest, PrintsAndClosesOnce) {
    Widget label = label_new("x");
    g_object_ref_sink(label.object());  // a floating label would die unowned
    GObject* native = label.object();
    EXPECT_EQ(label.print(), "#gtk#");
    Widget copy = label;
    label.close();
    EXPECT_EQ(label.print(), "#gtk (closed)#");
    EXPECT_EQ(copy.print(), "#gtk (closed)#");  // copies share the state
    label.close();                              // a second close does nothing
    EXPECT_FALSE(label);
    g_object_unref(native);
}

TEST_F(WidgetTest, EmptiesWhenGtkDestroysTheWidget) {
    Widget window = window_new();
    Widget box = vbox_new(false, 5);
    Widget entry = entry_new(std::string("abc"));
    container_add(window, box);
    box_pack_start(box, entry, false, false, 0);
    ASSERT_TRUE(entry);
    // Destroying the window destroys its children; their handles are told.
    gtk_widget_destroy(window.widget());
    EXPECT_FALSE(window);
    EXPECT_FALSE(box);
    EXPECT_FALSE(entry);
    EXPECT_EQ(entry_get_text(entry), std::nullopt);
    entry_set_text(entry, "ignored");  // no crash on an empty handle
}

TEST_F(WidgetTest, Length) {
    Widget notebook = notebook_new();
    // Each appended page returns its own index: 0, then 1, then 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(notebook_append_page(notebook, label_new("page")), i);
    Widget entry = entry_new(std::string("abc"));
    Widget accented = entry_new(std::string("caf\xC3\xA9"));
    Widget label = label_new("label");
    Widget view = text_view_new();
    text_view_set_text(view, "caf\xC3\xA9s");
    EXPECT_EQ(notebook.length(), 3);
    EXPECT_EQ(entry.length(), 3);
    EXPECT_EQ(accented.length(), 4);  // characters, not bytes
    // A label has no length.
    EXPECT_EQ(label.length(), std::nullopt);
    // "cafés" is five characters, though it takes six bytes.
    EXPECT_EQ(view.length(), 5);
    Widget window = window_new();
    container_add(window, notebook);
    ASSERT_TRUE(notebook.nth(1));
    // Only indexes 0 to 2 exist.
    EXPECT_EQ(notebook.nth(3), std::nullopt);
    EXPECT_EQ(label.nth(0), std::nullopt);
    window.close();
    // These widgets were never packed, so each floating reference is sunk before closing.
    for (Widget* w : {&entry, &accented, &label, &view})
        g_object_ref_sink(w->object()), w->close();
}

TEST_F(WidgetTest, SizeIsAtLeastTheRequestedSize) {
    Widget window = window_new();
    Widget label = label_new("a label that asks for some width");
    container_add(window, label);
    widget_show_all(window);
    gui_drain_events();
    GtkRequisition requested;
    gtk_widget_size_request(window.widget(), &requested);
    // Asking for 1x1 must not shrink the window below what its label requests.
    gtk_window_resize(GTK_WINDOW(window.widget()), 1, 1);
    gui_drain_events();
    EXPECT_GE(window.width(), requested.width);
    EXPECT_GE(window.height(), requested.height);
    // An empty handle has no size.
    EXPECT_EQ(Widget().width(), std::nullopt);
    window.close();
}

TEST_F(WidgetTest, TopLevelsLeaveTheirListWhenDestroyed) {
    Widget window = window_new();
    ASSERT_TRUE(live_windows().find(window.object()));
    EXPECT_EQ(live_windows().entries().front(), window);
    GObject* native = window.object();
    quarvelin::test::send_delete_event(window.widget());  // nobody refuses: GTK destroys it
    EXPECT_FALSE(window);
    // The destroyed window is gone from the list.
    EXPECT_FALSE(live_windows().find(native));
}
