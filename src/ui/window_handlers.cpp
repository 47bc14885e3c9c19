#include "ui/window_handlers.h"

namespace quarvelin {

bool gui_drf_window(AppState&) { return true; }
bool gui_srt(AppState&) { return true; }

}  // namespace quarvelin
