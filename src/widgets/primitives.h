// The widgets the windows are built from: one call per GTK operation the
// program needs, on Widget handles. Every call first checks that its handles
// are live and of the kind it needs; otherwise it does nothing, and calls
// with a result return nullopt (or an empty Widget). None shows a message.
//
// Constructors return a new Widget; windows, message dialogs and file
// choosers are also listed in their live list until GTK destroys them.
#pragma once

#include "settings/color.h"
#include "settings/rational.h"
#include "widgets/widget.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quarvelin {

// The exact value of a double; nullopt for NaN and the infinities.
std::optional<Rational> exact_rational(double v);
// A spin button's value with `digits` decimals as the program reads it:
// floor(v * 10^digits + 1/2) / 10^digits, exactly.
Rational spin_value_exact(double v, unsigned digits);
// Labels of check buttons and menu items underline their access key exactly
// when the text holds a '_'.
bool label_is_mnemonic(const std::string& text);

// Dialogs. The message dialog shows its text as it is (never as a format or
// mark-up); an empty parent means none, a closed one refuses the dialog.
Widget message_dialog_new(const Widget* parent, GtkDialogFlags flags, GtkMessageType type,
                          GtkButtonsType buttons, const std::string& text);
// Runs the dialog's own main loop until it answers: GTK's response id.
std::optional<int> dialog_run(const Widget& dialog);
// A chooser with the buttons "gtk-cancel" (cancel) and "gtk-ok" (accept).
Widget file_chooser_dialog_new(const std::string& title, GtkFileChooserAction action,
                               const Widget* parent);

// Windows.
Widget window_new(GtkWindowType type = GTK_WINDOW_TOPLEVEL);
void window_set_title(const Widget& window, const std::string& title);
void window_set_transient_for(const Widget& window, const Widget& parent);
void window_set_modal(const Widget& window, bool modal);
void window_set_resizable(const Widget& window, bool resizable);
void window_set_default_size(const Widget& window, int width, int height);
void window_set_position(const Widget& window, GtkWindowPosition position);
void window_move(const Widget& window, int x, int y);
std::optional<std::pair<int64_t, int64_t>> window_get_position(const Widget& window);
// Whether a modal window is shown: any of the process's top-level windows,
// whoever made it modal (the program, or GTK for a running dialog). GTK
// keeps input from the other windows then, but not drops: those still
// reach the window under the pointer.
bool modal_window_shown();

// Containers and boxes. Sizes, spacings and paddings below 0 do nothing.
Widget hbox_new(bool homogeneous, int spacing);
Widget vbox_new(bool homogeneous, int spacing);
void box_pack_start(const Widget& box, const Widget& child, bool expand, bool fill, int padding);
void box_pack_end(const Widget& box, const Widget& child, bool expand, bool fill, int padding);
void container_add(const Widget& container, const Widget& child);
void container_set_border_width(const Widget& container, int width);
Widget frame_new(const std::optional<std::string>& label = std::nullopt);
Widget scrolled_window_new();
void scrolled_window_set_policy(const Widget& scrolled, GtkPolicyType horizontal,
                                GtkPolicyType vertical);
Widget event_box_new();
Widget notebook_new();
// The index of the new page; nullopt when GTK refuses it.
std::optional<int> notebook_append_page(const Widget& notebook, const Widget& page,
                                        const Widget* tab_label = nullptr);

// Any widget.
void widget_show(const Widget& widget);
void widget_hide(const Widget& widget);
void widget_show_all(const Widget& widget);
void widget_grab_focus(const Widget& widget);
void widget_set_sensitive(const Widget& widget, bool sensitive);
void widget_set_tooltip_text(const Widget& widget, const std::string& text);
// A Pango font description such as "Monospace 10"; nullopt restores the
// theme's font.
void widget_modify_font(const Widget& widget, const std::optional<std::string>& font);
// The base (text background) colour for a state; nullopt restores the
// theme's.
void widget_modify_base(const Widget& widget, GtkStateType state, const std::optional<Color>& color);

// Buttons, labels, entries.
Widget button_new(const std::optional<std::string>& label = std::nullopt);  // label as plain text
Widget check_button_new(const std::optional<std::string>& label = std::nullopt);
Widget menu_item_new(const std::optional<std::string>& label = std::nullopt);
void toggle_button_set_active(const Widget& button, bool active);
std::optional<bool> toggle_button_get_active(const Widget& button);
Widget label_new(const std::string& text, const std::optional<std::string>& pattern = std::nullopt);
void label_set_text(const Widget& label, const std::string& text);
void label_set_justify(const Widget& label, GtkJustification justify);
Widget entry_new(const std::optional<std::string>& text = std::nullopt);
std::optional<std::string> entry_get_text(const Widget& entry);
void entry_set_text(const Widget& entry, const std::string& text);
void entry_set_max_length(const Widget& entry, int characters);

// Choosers and selectors.
Widget combo_box_new_text();
void combo_box_append_text(const Widget& combo, const std::string& text);
void combo_box_remove_text(const Widget& combo, int index);
void combo_box_set_active(const Widget& combo, int index);
// The active row, -1 when none.
std::optional<int> combo_box_get_active(const Widget& combo);
// Empty when min > max.
Widget spin_button_new_with_range(const Rational& min, const Rational& max, const Rational& step);
void spin_button_set_value(const Widget& spin, const Rational& value);
void spin_button_set_numeric(const Widget& spin, bool numeric);
void spin_button_set_wrap(const Widget& spin, bool wrap);
// Rounded to the button's digits (spin_value_exact): an integer for 0 digits.
std::optional<Rational> spin_button_get_value(const Widget& spin);
Widget hscale_new_with_range(const Rational& min, const Rational& max, const Rational& step);
// The exact value of the double, not rounded.
std::optional<Rational> range_get_value(const Widget& range);
void range_set_value(const Widget& range, const Rational& value);
// Shows red, green and blue; alpha is not set.
Widget color_button_new(const std::optional<Color>& color = std::nullopt);
std::optional<Color> color_button_get_color(const Widget& button);
Widget font_button_new(const std::optional<std::string>& font = std::nullopt);
std::optional<std::string> font_button_get_font_name(const Widget& button);
Widget progress_bar_new();
void progress_bar_set_text(const Widget& bar, const std::string& text);
// fraction from 0 to 1; anything else does nothing.
void progress_bar_set_fraction(const Widget& bar, const Rational& fraction);

// File choosers. Names are used as GTK gives them: on this platform a
// backslash is an ordinary file-name character.
std::optional<std::string> file_chooser_get_filename(const Widget& chooser);
void file_chooser_set_filename(const Widget& chooser, const std::string& name);
void file_chooser_set_current_name(const Widget& chooser, const std::string& name);
void file_chooser_set_current_folder(const Widget& chooser, const std::string& folder);
void file_chooser_select_filename(const Widget& chooser, const std::string& name);
void file_chooser_set_show_hidden(const Widget& chooser, bool show);
Widget file_chooser_widget_new(GtkFileChooserAction action);

// Menus.
Widget menu_bar_new();
Widget menu_new();
void menu_shell_append(const Widget& shell, const Widget& item);
// An empty menu detaches the present submenu.
void menu_item_set_submenu(const Widget& item, const Widget& menu);

// Images. An image widget over a new width x height picture of opaque
// white; empty when a size is 0.
Widget image_new_blank(uint32_t width, uint32_t height);

}  // namespace quarvelin
