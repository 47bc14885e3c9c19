/*
 * The subtitles button's handler: it does nothing and reports success.
 */
#include "ui/window_handlers.h"

namespace quarvelin {

bool gui_srt(AppState&) { return true; }

}  // namespace quarvelin
