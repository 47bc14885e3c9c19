// Help > About Quarvelin: its text, and the window opened and closed.
#include "ui/help_menu.h"

#include "app_fixture.h"
#include "ui/http.h"

#include <gnu/libc-version.h>
#include <gtk/gtk.h>

using namespace quarvelin;
using quarvelin::test::AppTest;
using quarvelin::test::button_labelled;
using quarvelin::test::widgets_where;

namespace {

// Fixed facts let about_text be matched line for line; heap holds the free bytes and then the heap
// size, in the order the last line prints them.
AboutFacts facts() {
    return AboutFacts{.site_url = "http://www.example.org",
                      .gmp_version = "6.2.1",
                      .gtk_compile_version = "2.24.33",
                      .gtk_run_version = "2.24.32",
                      .curl_version = "libcurl/7.88.1",
                      .allocator_version = "glibc 2.36",
                      .heap = std::pair<int64_t, int64_t>(1200, 135168)};
}

// Adds to AppTest a reader for the About window's text and a probe that shows whether the menus
// were refreshed.
class AboutWindowTest : public AppTest {
protected:
    // The label of the open About window.
    std::string label_of(const Widget& window) {
        // The first label in depth-first order is taken as the window's text, and an empty string
        // is returned when there is none.
        auto labels = widgets_where(window, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
        return labels.empty() ? "" : gtk_label_get_text(GTK_LABEL(labels.front()));
    }
    // A menu item whose sensitivity gui_update sets (greyed out: no file).
    void watch_updates() {
        app.menu.save = menu_item_new("save");
        // The item starts sensitive, so it turning insensitive later is the sign that gui_update
        // ran.
        widget_set_sensitive(app.menu.save, true);
    }
    bool updated() const { return !gtk_widget_get_sensitive(app.menu.save.widget()); }
};

}  // namespace

TEST(AboutText, EveryLine) {
    // The language is set first because the selected-language line and the translated words depend
    // on it.
    set_current_language(Language::English);
    EXPECT_EQ(about_text(facts()),
              "Quarvelin (18-12-2011) was coded in Kalvo by Tamberlo\n"
              "Latest version: http://www.example.org\n"
              "Selected language: English\n"
              "GC version: glibc 2.36\n"
              "GMP version: 6.2.1\n"
              "GTK+ version (compile time): 2.24.33\n"
              "GTK+ version (running time): 2.24.32\n"
              "libcurl/7.88.1\n"
              "Free bytes/heap size: 1200/135168");

    // A memory manager that gives no version, and figures of 0: both lines
    // are there all the same.
    AboutFacts unknown = facts();
    // With no allocator version and zero heap figures the text keeps the same shape, with fallback
    // text in place of the version.
    unknown.allocator_version.reset();
    unknown.heap = {0, 0};
    std::string text = about_text(unknown);
    EXPECT_NE(text.find("\nSelected language: English\nGC version: < 7.1\nGMP version: "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Free bytes/heap size: 0/0");
}

TEST(AboutText, InItalian) {
    set_current_language(Language::Italian);
    std::string text = about_text(facts());
    // The language is reset straight after rendering, so a failing expectation can't leave Italian
    // in place for later tests.
    set_current_language(Language::English);
    // The translated pieces are fetched with msg, so the test follows the message catalogue
    // instead of spelling out Italian text.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Quarvelin (18-12-2011) " + msg(Language::Italian, 47) + " Tamberlo");
    EXPECT_NE(text.find(msg(Language::Italian, 49) + "Italiano\n"), std::string::npos);
    EXPECT_NE(text.find("GTK+ version (" + msg(Language::Italian, 50) + "): 2.24.33\n"), std::string::npos);
    EXPECT_NE(text.find("GTK+ version (" + msg(Language::Italian, 51) + "): 2.24.32\n"), std::string::npos);
    // These two lines read the same in both languages.
    EXPECT_NE(text.find("Italiano\nGC version: glibc 2.36\nGMP version: 6.2.1\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Free bytes/heap size: 1200/135168");
}

TEST_F(AboutWindowTest, FactsOfThisProgram) {
    // The site line's URL is taken from the update-url setting.
    ASSERT_TRUE(settings_->cfg_set("update-url", "http://127.0.0.1:8080"));
    AboutFacts f = about_facts(*settings_);
    EXPECT_EQ(f.site_url, "http://127.0.0.1:8080");
    // The compile-time version is built from the GTK header macros and the running one from the
    // library's variables, each joined with dots.
    EXPECT_EQ(f.gtk_compile_version, std::to_string(GTK_MAJOR_VERSION) + "." + std::to_string(GTK_MINOR_VERSION) +
                                         "." + std::to_string(GTK_MICRO_VERSION));
    EXPECT_EQ(f.gtk_run_version, std::to_string(gtk_major_version) + "." + std::to_string(gtk_minor_version) + "." +
                                     std::to_string(gtk_micro_version));
    EXPECT_EQ(f.curl_version, http_version());
    EXPECT_EQ(f.curl_version.rfind("libcurl/", 0), 0u);
    EXPECT_FALSE(f.gmp_version.empty());
    // The allocator in use: the sanitizer's in a sanitizer build, which
    // gives no version, else glibc's.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(f.allocator_version);
#else
    EXPECT_EQ(f.allocator_version, std::string("glibc ") + gnu_get_libc_version());
#endif
    // The heap size must be positive, and the free bytes can't exceed it.
    EXPECT_GT(f.heap.second, 0);
    EXPECT_GE(f.heap.second, f.heap.first);
}

TEST_F(AboutWindowTest, OpensAndClosesWithClose) {
    watch_updates();
    // gui_about returns with the window open, and the window is then found by its title among the
    // visible top-level windows.
    ASSERT_TRUE(gui_about(app));
    Widget window = window_titled("About Quarvelin");
    ASSERT_TRUE(window);
    GtkWindow* w = GTK_WINDOW(window.widget());
    // The window is modal, fixed in size, and stands over the main window.
    EXPECT_TRUE(gtk_window_get_modal(w));
    EXPECT_FALSE(gtk_window_get_resizable(w));
    EXPECT_EQ(gtk_window_get_transient_for(w), GTK_WINDOW(app.win.widget()));

    // The text as about_text writes it, up to the heap figures, which move.
    std::string shown = label_of(window);
    std::string expected = about_text(about_facts(*settings_));
    // Everything up to the final heap line must match; that line is left out because the figures
    // change between the two renderings.
    EXPECT_EQ(shown.substr(0, shown.rfind('\n')), expected.substr(0, expected.rfind('\n')));
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "Quarvelin (18-12-2011) was coded in Kalvo by Tamberlo");
    EXPECT_NE(shown.find("\nGC version: "), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.rfind('\n') + 1, 22), "Free bytes/heap size: ");
    // The logo is the first image found in the window.
    auto images = widgets_where(window, [](GtkWidget* x) { return GTK_IS_IMAGE(x); });
    ASSERT_FALSE(images.empty());
    GdkPixbuf* logo = gtk_image_get_pixbuf(GTK_IMAGE(images.front()));
    ASSERT_TRUE(logo);
    EXPECT_EQ(gdk_pixbuf_get_width(logo), 128);
    EXPECT_EQ(gdk_pixbuf_get_height(logo), 128);

    // While the window is open the menus are untouched; only closing it triggers the refresh.
    EXPECT_FALSE(updated());
    GtkWidget* close = button_labelled(window, "Close");
    ASSERT_TRUE(close);
    gtk_button_clicked(GTK_BUTTON(close));
    // Closing takes effect in the main loop, so pending events are drained before the window
    // handle is checked.
    gui_drain_events();
    EXPECT_FALSE(window);
    EXPECT_TRUE(updated());
}

// A delete event, as sent by the title bar, must go the same way as the Close button, destroying
// the window and refreshing the menus.
TEST_F(AboutWindowTest, ClosingFromTheTitleBarUpdatesTheMenus) {
    watch_updates();
    ASSERT_TRUE(gui_about(app));
    Widget window = window_titled("About Quarvelin");
    ASSERT_TRUE(window);
    quarvelin::test::send_delete_event(window.widget());
    gui_drain_events();
    EXPECT_FALSE(window);
    EXPECT_TRUE(updated());
}
