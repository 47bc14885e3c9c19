/*
 * Writes report text into a GTK text view or its buffer. buffer_of accepts either kind of handle,
 * and text_view_write, which the append and set-text helpers call, clears on request, makes the
 * bytes displayable as UTF-8 and inserts them at the end. Coloured text goes under a per-colour
 * tag that color_tag finds or creates in the buffer's tag table. The setters act only on live text
 * views through view_of; selection and reading go through the buffer.
 */
#include "widgets/text_view.h"

#include "settings/text.h"

#include <cstdio>

namespace quarvelin {

namespace {

// A view yields its own buffer and a buffer is used directly. An empty handle or any other object
// yields nullptr, so callers do nothing.
GtkTextBuffer* buffer_of(const Widget& target) {
    GObject* o = target.object();
    if (!o)
        return nullptr;
    if (GTK_IS_TEXT_VIEW(o))
        return gtk_text_view_get_buffer(GTK_TEXT_VIEW(o));
    if (GTK_IS_TEXT_BUFFER(o))
        return GTK_TEXT_BUFFER(o);
    return nullptr;
}

GtkTextView* view_of(const Widget& view) {
    GObject* o = view.object();
    return o && GTK_IS_TEXT_VIEW(o) ? GTK_TEXT_VIEW(o) : nullptr;
}

// The buffer's tag for the colour, made on first use.
GtkTextTag* color_tag(GtkTextBuffer* buffer, const Color& color) {
    // The lookup is by name, so colours with equal red, green and blue share one tag.
    std::string name = color_tag_name(color);
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer);
    if (GtkTextTag* tag = gtk_text_tag_table_lookup(table, name.c_str()))
        return tag;
    GdkColor foreground{};
    foreground.red = color.red;
    foreground.green = color.green;
    foreground.blue = color.blue;
    return gtk_text_buffer_create_tag(buffer, name.c_str(), "foreground-gdk", &foreground, nullptr);
}

}  // namespace

std::string color_tag_name(const Color& color) {
    // 16 bytes hold "c", twelve hex digits and the terminator while each channel is at most
    // 0xffff. For example, red 0xffff, green 0 and blue 0x8000 give "cffff00008000".
    char name[16];
    std::snprintf(name, sizeof name, "c%04x%04x%04x", static_cast<unsigned>(color.red),
                  static_cast<unsigned>(color.green), static_cast<unsigned>(color.blue));
    return name;
}

std::string text_view_displayable(std::string_view text) {
    // With no zero byte, find returns npos and substr keeps the whole text.
    std::string_view shown = text.substr(0, text.find('\0'));
    return utf8_valid(shown) ? std::string(shown) : latin1_to_utf8(shown);
}

Widget text_view_new(const Widget* buffer) {
    if (!buffer)
        return Widget(gtk_text_view_new());
    GObject* b = buffer->object();
    if (!b || !GTK_IS_TEXT_BUFFER(b))
        return Widget();
    return Widget(gtk_text_view_new_with_buffer(GTK_TEXT_BUFFER(b)));
}

void text_view_set_editable(const Widget& view, bool editable) {
    if (GtkTextView* v = view_of(view))
        gtk_text_view_set_editable(v, editable);
}

void text_view_set_cursor_visible(const Widget& view, bool visible) {
    if (GtkTextView* v = view_of(view))
        gtk_text_view_set_cursor_visible(v, visible);
}

void text_view_set_wrap_mode(const Widget& view, GtkWrapMode mode) {
    if (GtkTextView* v = view_of(view))
        gtk_text_view_set_wrap_mode(v, mode);
}

void text_view_set_overwrite(const Widget& view, bool overwrite) {
    if (GtkTextView* v = view_of(view))
        gtk_text_view_set_overwrite(v, overwrite);
}

void text_view_write(const Widget& target, bool clear, const std::optional<Color>& color,
                     std::string_view text) {
    GtkTextBuffer* buffer = buffer_of(target);
    if (!buffer)
        return;
    // The tag is fetched before the clear; clearing the text leaves the tag table as it is.
    GtkTextTag* tag = color ? color_tag(buffer, *color) : nullptr;
    if (clear)
        gtk_text_buffer_set_text(buffer, "", 0);
    std::string shown = text_view_displayable(text);
    // Empty text appends nothing, though any clear has already happened. Text longer than G_MAXINT
    // cannot pass as a gint length, so it is dropped.
    if (shown.empty() || shown.size() > G_MAXINT)
        return;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    auto length = static_cast<gint>(shown.size());
    if (tag)
        gtk_text_buffer_insert_with_tags(buffer, &end, shown.data(), length, tag, nullptr);
    else
        gtk_text_buffer_insert(buffer, &end, shown.data(), length);
}

void text_view_select_all(const Widget& target) {
    GtkTextBuffer* buffer = buffer_of(target);
    if (!buffer)
        return;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_select_range(buffer, &start, &end);
}

std::optional<std::string> text_view_get_text(const Widget& target, bool include_hidden) {
    GtkTextBuffer* buffer = buffer_of(target);
    if (!buffer)
        return std::nullopt;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, include_hidden);
    // A null result from GTK becomes an empty string.
    std::string out(text ? text : "");
    g_free(text);
    return out;
}

}  // namespace quarvelin
