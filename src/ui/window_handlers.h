// The handlers of the windows the main window opens from its menu and
// toolbar that are not part of the program yet. Each is connected now so the
// menus are complete; until its window exists it does nothing and succeeds.
#pragma once

#include "ui/app_state.h"

namespace quarvelin {

// The subtitles button: no analysis loads subtitles, so it is never
// sensitive.
bool gui_srt(AppState& app);

}  // namespace quarvelin
