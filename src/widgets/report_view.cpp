#include "widgets/report_view.h"

#include "widgets/primitives.h"
#include "widgets/text_view.h"

namespace quarvelin {

Widget report_view_new(const std::string& font, const Color& background) {
    Widget view = text_view_new();
    text_view_set_editable(view, false);
    text_view_set_cursor_visible(view, false);
    text_view_set_wrap_mode(view, GTK_WRAP_NONE);
    widget_modify_font(view, font);
    widget_modify_base(view, GTK_STATE_NORMAL, background);
    return view;
}

// The role has already chosen the colour; the view only draws it.
void ReportTextView::append(TextRole, const std::optional<Color>& color, std::string_view text) {
    text_view_append(view_, color, text);
}

void ReportTextView::clear() { text_view_set_text(view_, ""); }

}  // namespace quarvelin
