// The main window: the menu bar, the toolbar and the report view, and the
// rule that greys out what the loaded analysis does not allow.
#pragma once

#include "ui/app_state.h"

namespace quarvelin {

// Builds and shows the main window into app (win, text, menu, toolbar) and
// sets up the progress window and message boxes the analysis uses over it.
// The window keeps its geometry under "win-main"; destroying it ends the
// main loop. False when it could not be built.
[[nodiscard]] bool build_main_window(AppState& app);

// Sets the sensitivity of the menu items and buttons from the analysis,
// then gives the report view the keyboard focus.
bool gui_update(AppState& app);

}  // namespace quarvelin
