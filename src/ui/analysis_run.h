// Running the analysis from the interface: with the progress window and the
// message boxes over the main window, and never inside another analysis
// (the progress reports handle events, which could otherwise start one).
#pragma once

#include "ui/app_state.h"

namespace quarvelin {

// Whether the current analysis may be replaced now (a new file analysed, a
// log attached): not while an analysis runs, and not while a modal window is
// open. Every modal window works on the current analysis or stands in for a
// step of it (a Demux dialog copies from its file, the credits window edits
// its rows, the DRF graph draws from its stream objects, a message box
// belongs to an action on it), and a drop on the main window still arrives
// meanwhile.
bool analysis_replaceable(const AppState& app);

// The analysis of app.analysis.path (see parse_file). False, and nothing
// done, while another analysis runs.
[[nodiscard]] bool gui_parse_file(AppState& app, bool complete);
// The ordinary analysis whose failure the driver has already told the user.
void gui_parse_file_quiet(AppState& app);

}  // namespace quarvelin
