// The Help menu: the update check and the About window.
#pragma once

#include "ui/app_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quarvelin {

// Help > Check for updates: the check's boxes over the main window, then the
// keyboard focus back to the report view.
bool gui_check_for_updates(AppState& app);

// What the About window tells beside the program's name and date.
struct AboutFacts {
    std::string site_url;
    std::string gmp_version;
    std::string gtk_compile_version;  // the GTK the program was built against
    std::string gtk_run_version;      // the GTK loaded at run time
    std::string curl_version;
    // The memory manager's name and version ("glibc 2.36"), where it can
    // be had; the text then reads "< 7.1", the form for a collector that
    // gives none.
    std::optional<std::string> allocator_version;
    // The memory manager's free bytes and heap size.
    std::pair<int64_t, int64_t> heap;
};

// The facts of this process, read now (the heap figures change from one
// opening to the next).
AboutFacts about_facts(const Settings& settings);
// The About window's text in the current language, lines joined by a line
// feed, none after the last.
std::string about_text(const AboutFacts& facts);

// Help > About Quarvelin: a small modal window over the main window with the
// logo, the text and Close. Its destruction, however it is closed, updates
// the main window's menus.
bool gui_about(AppState& app);

}  // namespace quarvelin
