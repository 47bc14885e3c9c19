// The modal message boxes through which every error, warning and question
// reaches the user, titled "Quarvelin". Each runs its own nested main loop
// until answered, so other handlers may run meanwhile. The text is shown as
// given, never read as a format or as mark-up. A null parent means none; a parent that is not
// a live window keeps the box from being shown at all.
#pragma once

#include "widgets/widget.h"

#include <gtk/gtk.h>

#include <string>

namespace quarvelin {

// A question with OK and Cancel: true exactly when the user answered OK;
// false for Cancel, for closing the box (title bar, Escape) and when it could
// not be shown.
[[nodiscard]] bool msg_ask(const Widget* parent, const std::string& text);
// A box of the given type with a single Close button.
void msg_box(GtkMessageType type, const Widget* parent, const std::string& text);
void msg_error(const Widget* parent, const std::string& text);
void msg_info(const Widget* parent, const std::string& text);
void msg_warning(const Widget* parent, const std::string& text);

// Handles every pending GUI event, then returns. Long work calls it at each
// progress step so that the windows stay alive.
void gui_drain_events();

}  // namespace quarvelin
