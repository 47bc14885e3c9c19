// A file reaching the program from the Open chooser or a drop on the main
// window, and the command that turns an ordinary analysis into a complete
// one. While an H.264 video is loaded, a file that reads as an x264 log is
// attached to the analysis instead of being analysed.
#pragma once

#include "ui/app_state.h"

#include <string>

namespace quarvelin {

// Each of these does nothing (false) while the analysis may not be replaced
// (analysis_replaceable: an analysis runs, or a modal window is open).
//
// File > Open file and the open button.
bool gui_open(AppState& app);
// A "text/uri-list" dropped on the main window: its first regular file.
bool gui_drag_and_drop(AppState& app, const std::string& uri_list);
// What both do with the chosen file: attach it as the x264 log or analyse
// it, then show the report and update the menus.
bool gui_open_file(AppState& app, const std::string& file);

// Misc > Full analysis/DRF Graph and its button: after an ordinary analysis
// of a container file, the complete analysis and its report; after a
// complete one, the DRF graph window.
bool gui_drf(AppState& app);

// Where the Open chooser starts, from the last analysed file: the file when
// it exists, else the nearest existing folder above it.
struct ChooserStart {
    std::string path;
    bool is_file;
};
std::optional<ChooserStart> open_chooser_start(const std::optional<std::string>& last_path);

}  // namespace quarvelin
