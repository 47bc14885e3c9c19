#include "ui/window_handlers.h"

namespace quarvelin {

bool gui_preferences(AppState&) { return true; }
bool gui_credits(AppState&) { return true; }
bool gui_check_for_updates(AppState&) { return true; }
bool gui_about(AppState&) { return true; }
bool gui_drf_window(AppState&) { return true; }
bool gui_srt(AppState&) { return true; }

}  // namespace quarvelin
