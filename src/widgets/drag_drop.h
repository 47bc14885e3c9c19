// Files dropped from a file manager: a widget made a drop target hands the
// dropped "text/uri-list" text, as received (one percent-encoded "file://"
// URI per line, CR LF line ends), to its handler. Decoding the list and
// choosing a file is the handler's business.
#pragma once

#include "widgets/widget.h"

#include <functional>
#include <string>

namespace quarvelin {

// Called with the dropped text, up to its first zero byte (empty when the
// drop carried no data). Its result does not change the drop: the drop is
// always finished as done, and the handler shows its own messages.
using DropHandler = std::function<bool(const std::string& uri_list)>;

// The target description the program offers: "text/uri-list", flags 0 and
// this info number; a drop of any other target calls nothing.
constexpr unsigned kUriListInfo = 3;

// Makes the widget a drop target (GTK's motion, highlight and drop defaults;
// actions default, copy and move) for URI lists. Nothing when the widget is
// gone.
void drag_dest_set(const Widget& widget, DropHandler handler);
// The widget stops being a drop target, so drops over it reach the nearest
// ancestor that is one.
void drag_dest_unset(const Widget& widget);

}  // namespace quarvelin
