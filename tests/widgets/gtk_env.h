// GTK for the GUI tests: initialised once per test program, on the display
// the test runner provides (Xvfb).
#pragma once

#include "widgets/message_box.h"
#include "widgets/widget.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

namespace quarvelin::test {

inline bool gtk_ready() {
    static const bool ready = [] {
        int argc = 1;
        static char name[] = "tests";
        static char* args[] = {name, nullptr};
        char** argv = args;
        return widget_module_init(argc, argv);
    }();
    return ready;
}

class GtkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gtk_ready()) << "no display"; }
    void TearDown() override { gui_drain_events(); }
};

// Sends the window a "closed from the title bar" request as the window
// manager would, through GTK's own event dispatch: when no handler takes it,
// GTK destroys the window.
inline void send_delete_event(GtkWidget* window) {
    gtk_widget_realize(window);
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace quarvelin::test
