// Running the analysis from the interface: with the progress window and the
// message boxes over the main window, and never inside another analysis
// (the progress reports handle events, which could otherwise start one).
#pragma once

#include "ui/app_state.h"

namespace quarvelin {

// The analysis of app.analysis.path (see parse_file). False, and nothing
// done, while another analysis runs.
[[nodiscard]] bool gui_parse_file(AppState& app, bool complete);
// The ordinary analysis whose failure the driver has already told the user.
void gui_parse_file_quiet(AppState& app);

}  // namespace quarvelin
