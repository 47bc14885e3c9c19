// The report of the loaded analysis in the main window, in a file and in the
// copy-and-paste window. Every delivery renders it again from the analysis.
#pragma once

#include "report/context.h"
#include "ui/app_state.h"

#include <string>

namespace quarvelin {

// The report's settings as the main window shows them: the stored ones with
// the layout the program holds.
ReportSettings gui_report_settings(const AppState& app);

// Draws the report into the main window's report view.
void gui_show_report(AppState& app);

// File > Save the report: plain text beside the analysed file, named after
// it with the extension "txt".
bool gui_save(AppState& app);
// File > Save the report as..., Export (BBcode)..., Export (HTML)...: the
// file chooser, then the writing step. mode is File, Bbcode or Html.
bool gui_save_report_as(AppState& app, DisplayMode mode);
// Writes the report as path in mode: asks over parent before overwriting a
// file, tells the outcome, and updates the menus whatever happened after
// the question. A report that cannot be rendered writes nothing and says
// "operation failed" over the main window.
bool gui_save_report_to(AppState& app, DisplayMode mode, const Widget& parent, const std::string& path);

// Copy > Report, BBcode, HTML: the report in a copy-and-paste window; when
// the report cannot be rendered, the box "operation failed" over the main
// window instead. Nothing without a file loaded.
bool gui_save_window(AppState& app, DisplayMode mode);
// The text a copy-and-paste window shows: valid UTF-8, each invalid byte
// replaced by U+FFFD, so a report with a file name in another encoding
// still shows (GTK shows nothing of text that is not UTF-8).
std::string copy_window_text(std::string_view text);

}  // namespace quarvelin
