#include "ui/help_menu.h"

#include "settings/date.h"
#include "settings/messages.h"
#include "settings/text.h"
#include "ui/http.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/update_check.h"
#include "widgets/geometry.h"
#include "widgets/handlers.h"
#include "widgets/image_button.h"
#include "widgets/image_widgets.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"

#include <gmp.h>
#include <gtk/gtk.h>
#include <malloc.h>
#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator statistics (its allocator_interface.h).
extern "C" size_t __sanitizer_get_heap_size();
extern "C" size_t __sanitizer_get_free_bytes();
#endif

namespace quarvelin {

namespace {

constexpr int kMsgAbout = 46;         // "About Quarvelin"
constexpr int kMsgCodedBy = 47;       // "was coded in Kalvo by"
constexpr int kMsgLatest = 48;        // "Latest version: "
constexpr int kMsgLanguage = 49;      // "Selected language: "
constexpr int kMsgCompileTime = 50;   // "compile time"
constexpr int kMsgRunningTime = 51;   // "running time"
constexpr int kMsgClose = 52;         // "Close"

std::string dotted(unsigned major, unsigned minor, unsigned micro) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

// The program allocates through malloc (there is no garbage collector):
// the free bytes and the heap size of the allocator in use. In a sanitizer
// build that is the sanitizer's own allocator, which glibc's figures do not
// see; elsewhere glibc's main arena and mapped blocks together.
std::pair<int64_t, int64_t> malloc_heap() {
#if defined(__SANITIZE_ADDRESS__)
    return {static_cast<int64_t>(__sanitizer_get_free_bytes()), static_cast<int64_t>(__sanitizer_get_heap_size())};
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    struct mallinfo2 info = mallinfo2();
    return {static_cast<int64_t>(info.fordblks), static_cast<int64_t>(info.arena + info.hblkhd)};
#else
    return {0, 0};
#endif
}

// The allocator's name and version. The sanitizer's allocator gives no
// version of its own.
std::optional<std::string> malloc_version() {
#if defined(__SANITIZE_ADDRESS__)
    return std::nullopt;
#elif defined(__GLIBC__)
    return std::string("glibc ") + gnu_get_libc_version();
#else
    return std::nullopt;
#endif
}

}  // namespace

bool gui_check_for_updates(AppState& app) {
    check_for_updates(*app.settings, Date::now(), [&app](UpdateBox kind, const std::string& text) {
        const Widget* parent = app.win ? &app.win : nullptr;
        if (kind == UpdateBox::Info)
            msg_info(parent, text);
        else
            msg_warning(parent, text);
    });
    widget_grab_focus(app.text);
    return true;
}

AboutFacts about_facts(const Settings& settings) {
    return AboutFacts{
        .site_url = update_site_url(settings),
        .gmp_version = gmp_version,
        .gtk_compile_version = dotted(GTK_MAJOR_VERSION, GTK_MINOR_VERSION, GTK_MICRO_VERSION),
        .gtk_run_version = dotted(gtk_major_version, gtk_minor_version, gtk_micro_version),
        .curl_version = http_version(),
        .allocator_version = malloc_version(),
        .heap = malloc_heap(),
    };
}

std::string about_text(const AboutFacts& facts) {
    std::string text = "Quarvelin (" + build_date() + ") " + msg(kMsgCodedBy) + " Tamberlo\n";
    text += msg(kMsgLatest) + facts.site_url + "\n";
    text += msg(kMsgLanguage) + (current_language() == Language::Italian ? "Italiano" : "English") + "\n";
    text += "GC version: " + facts.allocator_version.value_or("< 7.1") + "\n";
    text += "GMP version: " + facts.gmp_version + "\n";
    text += "GTK+ version (" + msg(kMsgCompileTime) + "): " + facts.gtk_compile_version + "\n";
    text += "GTK+ version (" + msg(kMsgRunningTime) + "): " + facts.gtk_run_version + "\n";
    text += facts.curl_version + "\n";
    text += "Free bytes/heap size: " + std::to_string(facts.heap.first) + "/" + std::to_string(facts.heap.second);
    return text;
}

bool gui_about(AppState& app) {
    Widget window = window_new();
    if (!window)
        return false;
    if (app.win)
        window_set_transient_for(window, app.win);
    window_set_modal(window, true);
    window_set_resizable(window, false);
    window_set_title(window, msg(kMsgAbout));
    container_set_border_width(window, 10);
    (void)connect(window, "destroy", [&app] { return gui_update(app); });

    Widget column = vbox_new(false, 10);
    container_add(window, column);
    Widget top = hbox_new(false, 20);
    box_pack_start(column, top, true, false, 0);
    box_pack_start(top, image_new_from_pix(icon_logo()), false, false, 0);
    Widget label = label_new(about_text(about_facts(*app.settings)));
    label_set_justify(label, GTK_JUSTIFY_CENTER);
    // libcurl's version text names every library it was built with, far
    // wider than a screen: the label wraps what does not fit.
    if (GtkWidget* l = label.widget())
        gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    box_pack_start(top, label, true, false, 0);

    Widget bottom = hbox_new(false, 6);
    box_pack_start(column, bottom, false, false, 0);
    box_pack_end(bottom, gui_image_button(icon_close(), msg(kMsgClose), [window] {
                     gtk_close_win(window);
                     return true;
                 }),
                 false, false, 0);

    window_set_position(window, GTK_WIN_POS_CENTER);
    widget_show_all(window);
    return true;
}

}  // namespace quarvelin
