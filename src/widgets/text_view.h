// The report view: a GTK text view whose text carries colours as tags of its
// buffer, one tag per distinct colour, made the first time that colour is
// written and reused for the buffer's lifetime (clearing the text keeps
// them). The report writes into it as many short appends.
#pragma once

#include "settings/color.h"
#include "widgets/widget.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// "c" and the 16-bit red, green and blue as four lower-case hex digits each;
// alpha does not count.
std::string color_tag_name(const Color& color);
// What the view is given to show: the bytes up to the first zero byte; a rest
// that is not UTF-8 is taken as Latin-1, as everywhere else in the program,
// since GTK refuses text that is not UTF-8.
std::string text_view_displayable(std::string_view text);

// A text view over a new buffer, or sharing the given text buffer (a closed
// or foreign handle gives an empty Widget).
Widget text_view_new(const Widget* buffer = nullptr);
void text_view_set_editable(const Widget& view, bool editable);
void text_view_set_cursor_visible(const Widget& view, bool visible);
void text_view_set_wrap_mode(const Widget& view, GtkWrapMode mode);
void text_view_set_overwrite(const Widget& view, bool overwrite);

// The core routine. target: a text view or its buffer. Clears the text first
// when asked, then appends text at the end, in the colour when one is given.
// The view does not scroll; the cursor stays where GTK keeps it.
void text_view_write(const Widget& target, bool clear, const std::optional<Color>& color,
                     std::string_view text);
inline void text_view_append(const Widget& view, const std::optional<Color>& color,
                             std::string_view text) {
    text_view_write(view, false, color, text);
}
inline void text_view_set_text(const Widget& view, std::string_view text) {
    text_view_write(view, true, std::nullopt, text);
}
void text_view_select_all(const Widget& target);
// The whole text; nullopt unless a live view or buffer.
std::optional<std::string> text_view_get_text(const Widget& target, bool include_hidden = true);

}  // namespace quarvelin
