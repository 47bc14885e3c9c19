/*
 * Thin wrappers over GTK 2 calls that work on Widget handles instead of raw pointers. Most
 * operations on an existing widget resolve the handle through of_type, which also checks the GTK
 * type; a gone or mistyped widget makes setters do nothing and getters return nullopt, while show,
 * hide and similar calls need only a live widget. Constructors wrap the new GTK object, and
 * windows, dialogs and file choosers are also recorded in their live lists. Numbers go to GTK as
 * doubles and come back as exact rationals, with spin values rounded to the digits the button
 * shows.
 */
#include "widgets/primitives.h"

#include "widgets/gobject_ptr.h"

#include <cmath>
#include <cstring>

namespace quarvelin {

namespace {

// The live widget when it is of the given GTK type.
GtkWidget* of_type(const Widget& w, GType type) {
    // G_TYPE_CHECK_INSTANCE_TYPE accepts subtypes, so a dialog passes as a window and a check
    // button as a toggle button.
    GtkWidget* p = w.widget();
    return p && G_TYPE_CHECK_INSTANCE_TYPE(p, type) ? p : nullptr;
}

// Records the new handle in list before handing it out.
Widget tracked(GtkWidget* created, LiveList& list) {
    Widget w(created);
    list.track(w);
    return w;
}

// nullopt becomes a null pointer, which GTK reads as no text (a frame without a label, for
// instance).
const char* or_null(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// Only the three channels are copied into GdkColor's 16-bit fields; GdkColor has no alpha, so
// Color's fourth field is dropped and the pixel field stays zero.
GdkColor gdk_color(const Color& c) {
    GdkColor g{};
    g.red = c.red;
    g.green = c.green;
    g.blue = c.blue;
    return g;
}

// GTK takes its fractional arguments as doubles.
double to_double(const Rational& r) { return r.to_double(); }

}  // namespace

// Every finite double is a binary fraction, so mpq_class holds it exactly: 0.1 becomes
// 3602879701896397/36028797018963968. NaN and the infinities have no rational value and give
// nullopt.
std::optional<Rational> exact_rational(double v) {
    if (!std::isfinite(v))
        return std::nullopt;
    return Rational(mpq_class(v));
}

// Rounds the exact value to digits decimal places through num_round_decimals, so a spin button
// showing one decimal reports a value with at most one decimal instead of the double's long binary
// fraction; a non-finite value gives 0.
Rational spin_value_exact(double v, unsigned digits) {
    std::optional<Rational> exact = exact_rational(v);
    return exact ? num_round_decimals(*exact, digits) : Rational(0);
}

// Any '_' counts, and the text is then parsed with '_' marking the access key, as in "_Save".
bool label_is_mnemonic(const std::string& text) { return text.find('_') != std::string::npos; }

Widget message_dialog_new(const Widget* parent, GtkDialogFlags flags, GtkMessageType type,
                          GtkButtonsType buttons, const std::string& text) {
    // A parent that is given but is not a live window yields an empty handle and no dialog; a null
    // parent makes an unparented box.
    GtkWindow* parent_window = nullptr;
    if (parent) {
        GtkWidget* p = of_type(*parent, GTK_TYPE_WINDOW);
        if (!p)
            return Widget();
        parent_window = GTK_WINDOW(p);
    }
    // The text goes through "%s": a '%' in a file name is not a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent_window, flags, type, buttons, "%s", text.c_str());
    return tracked(dialog, live_dialogs());
}

// gtk_dialog_run blocks in a nested main loop until a response arrives; closing through the title
// bar gives GTK_RESPONSE_DELETE_EVENT, a negative id.
std::optional<int> dialog_run(const Widget& dialog) {
    GtkWidget* d = of_type(dialog, GTK_TYPE_DIALOG);
    if (!d)
        return std::nullopt;
    return gtk_dialog_run(GTK_DIALOG(d));
}

Widget file_chooser_dialog_new(const std::string& title, GtkFileChooserAction action,
                               const Widget* parent) {
    // As for message boxes, a parent that is not a live window means no chooser is made.
    GtkWindow* parent_window = nullptr;
    if (parent) {
        GtkWidget* p = of_type(*parent, GTK_TYPE_WINDOW);
        if (!p)
            return Widget();
        parent_window = GTK_WINDOW(p);
    }
    // Cancel answers GTK_RESPONSE_CANCEL and OK answers GTK_RESPONSE_ACCEPT; the trailing nullptr
    // ends GTK's variadic list of label and response pairs.
    GtkWidget* chooser = gtk_file_chooser_dialog_new(title.c_str(), parent_window, action,
                                                     GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                                                     GTK_STOCK_OK, GTK_RESPONSE_ACCEPT, nullptr);
    return tracked(chooser, live_file_choosers());
}

Widget window_new(GtkWindowType type) { return tracked(gtk_window_new(type), live_windows()); }

void window_set_title(const Widget& window, const std::string& title) {
    if (GtkWidget* w = of_type(window, GTK_TYPE_WINDOW))
        gtk_window_set_title(GTK_WINDOW(w), title.c_str());
}

// Nothing changes unless both handles are live windows.
void window_set_transient_for(const Widget& window, const Widget& parent) {
    GtkWidget* w = of_type(window, GTK_TYPE_WINDOW);
    GtkWidget* p = of_type(parent, GTK_TYPE_WINDOW);
    if (w && p)
        gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(p));
}

void window_set_modal(const Widget& window, bool modal) {
    if (GtkWidget* w = of_type(window, GTK_TYPE_WINDOW))
        gtk_window_set_modal(GTK_WINDOW(w), modal);
}

bool modal_window_shown() {
    // gtk_window_list_toplevels returns a new list without taking references to the windows, so
    // only the list itself is freed afterwards.
    GList* windows = gtk_window_list_toplevels();
    bool shown = false;
    // Stops at the first toplevel that is both modal and visible; a hidden modal window does not
    // count, and with no toplevels the result is false.
    for (GList* w = windows; w && !shown; w = w->next)
        shown = gtk_window_get_modal(GTK_WINDOW(w->data)) && gtk_widget_get_visible(GTK_WIDGET(w->data));
    g_list_free(windows);
    return shown;
}

void window_set_resizable(const Widget& window, bool resizable) {
    if (GtkWidget* w = of_type(window, GTK_TYPE_WINDOW))
        gtk_window_set_resizable(GTK_WINDOW(w), resizable);
}

void window_set_default_size(const Widget& window, int width, int height) {
    if (GtkWidget* w = of_type(window, GTK_TYPE_WINDOW))
        gtk_window_set_default_size(GTK_WINDOW(w), width, height);
}

void window_set_position(const Widget& window, GtkWindowPosition position) {
    if (GtkWidget* w = of_type(window, GTK_TYPE_WINDOW))
        gtk_window_set_position(GTK_WINDOW(w), position);
}

void window_move(const Widget& window, int x, int y) {
    if (GtkWidget* w = of_type(window, GTK_TYPE_WINDOW))
        gtk_window_move(GTK_WINDOW(w), x, y);
}

std::optional<std::pair<int64_t, int64_t>> window_get_position(const Widget& window) {
    GtkWidget* w = of_type(window, GTK_TYPE_WINDOW);
    if (!w)
        return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w), &x, &y);
    // GTK's int coordinates are widened to 64 bits, so negative values pass through unchanged.
    return std::pair<int64_t, int64_t>(x, y);
}

Widget hbox_new(bool homogeneous, int spacing) {
    // A negative spacing gives an empty handle, and no box is created.
    return spacing < 0 ? Widget() : Widget(gtk_hbox_new(homogeneous, spacing));
}

Widget vbox_new(bool homogeneous, int spacing) {
    return spacing < 0 ? Widget() : Widget(gtk_vbox_new(homogeneous, spacing));
}

void box_pack_start(const Widget& box, const Widget& child, bool expand, bool fill, int padding) {
    GtkWidget* b = of_type(box, GTK_TYPE_BOX);
    GtkWidget* c = child.widget();
    // Padding is checked before the cast to guint, so -1 is refused instead of becoming
    // 4294967295; a child that is gone or a container that is not a box also leaves everything
    // unpacked.
    if (b && c && padding >= 0)
        gtk_box_pack_start(GTK_BOX(b), c, expand, fill, static_cast<guint>(padding));
}

// Same checks as box_pack_start; GTK packs from the end, so later calls place their child further
// toward the start.
void box_pack_end(const Widget& box, const Widget& child, bool expand, bool fill, int padding) {
    GtkWidget* b = of_type(box, GTK_TYPE_BOX);
    GtkWidget* c = child.widget();
    if (b && c && padding >= 0)
        gtk_box_pack_end(GTK_BOX(b), c, expand, fill, static_cast<guint>(padding));
}

// The container is type-checked, but the child only needs to be live.
void container_add(const Widget& container, const Widget& child) {
    GtkWidget* p = of_type(container, GTK_TYPE_CONTAINER);
    GtkWidget* c = child.widget();
    if (p && c)
        gtk_container_add(GTK_CONTAINER(p), c);
}

// A negative width is ignored rather than cast to a huge unsigned value.
void container_set_border_width(const Widget& container, int width) {
    GtkWidget* p = of_type(container, GTK_TYPE_CONTAINER);
    if (p && width >= 0)
        gtk_container_set_border_width(GTK_CONTAINER(p), static_cast<guint>(width));
}

Widget frame_new(const std::optional<std::string>& label) { return Widget(gtk_frame_new(or_null(label))); }

// Null adjustments let GTK create its own pair.
Widget scrolled_window_new() { return Widget(gtk_scrolled_window_new(nullptr, nullptr)); }

void scrolled_window_set_policy(const Widget& scrolled, GtkPolicyType horizontal,
                                GtkPolicyType vertical) {
    if (GtkWidget* s = of_type(scrolled, GTK_TYPE_SCROLLED_WINDOW))
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(s), horizontal, vertical);
}

Widget event_box_new() { return Widget(gtk_event_box_new()); }

Widget notebook_new() { return Widget(gtk_notebook_new()); }

std::optional<int> notebook_append_page(const Widget& notebook, const Widget& page,
                                        const Widget* tab_label) {
    GtkWidget* n = of_type(notebook, GTK_TYPE_NOTEBOOK);
    GtkWidget* p = page.widget();
    GtkWidget* label = tab_label ? tab_label->widget() : nullptr;
    // A null tab_label pointer means GTK's default tab text; one that is given but whose widget is
    // gone refuses the page instead of falling back to that default.
    if (!n || !p || (tab_label && !label))
        return std::nullopt;
    int index = gtk_notebook_append_page(GTK_NOTEBOOK(n), p, label);
    // GTK returns -1 when it cannot add the page.
    if (index < 0)
        return std::nullopt;
    return index;
}

// The show, hide, focus, sensitivity and tooltip calls below accept any live widget without a type
// check and ignore an empty handle.
void widget_show(const Widget& widget) {
    if (GtkWidget* w = widget.widget())
        gtk_widget_show(w);
}

void widget_hide(const Widget& widget) {
    if (GtkWidget* w = widget.widget())
        gtk_widget_hide(w);
}

void widget_show_all(const Widget& widget) {
    if (GtkWidget* w = widget.widget())
        gtk_widget_show_all(w);
}

void widget_grab_focus(const Widget& widget) {
    if (GtkWidget* w = widget.widget())
        gtk_widget_grab_focus(w);
}

void widget_set_sensitive(const Widget& widget, bool sensitive) {
    if (GtkWidget* w = widget.widget())
        gtk_widget_set_sensitive(w, sensitive);
}

void widget_set_tooltip_text(const Widget& widget, const std::string& text) {
    if (GtkWidget* w = widget.widget())
        gtk_widget_set_tooltip_text(w, text.c_str());
}

void widget_modify_font(const Widget& widget, const std::optional<std::string>& font) {
    GtkWidget* w = widget.widget();
    if (!w)
        return;
    // nullopt removes an earlier font override, returning the widget to its style's font.
    if (!font) {
        gtk_widget_modify_font(w, nullptr);
        return;
    }
    // Pango answers a name it cannot read with its fallback description.
    PangoFontDescription* description = pango_font_description_from_string(font->c_str());
    gtk_widget_modify_font(w, description);
    pango_font_description_free(description);
}

void widget_modify_base(const Widget& widget, GtkStateType state, const std::optional<Color>& color) {
    GtkWidget* w = widget.widget();
    if (!w)
        return;
    // nullopt undoes an earlier base colour for that state only.
    if (!color) {
        gtk_widget_modify_base(w, state, nullptr);
        return;
    }
    GdkColor c = gdk_color(*color);
    gtk_widget_modify_base(w, state, &c);
}

Widget button_new(const std::optional<std::string>& label) {
    return Widget(label ? gtk_button_new_with_label(label->c_str()) : gtk_button_new());
}

// Without text the check button has no label at all; with text, label_is_mnemonic chooses between
// a mnemonic and a literal label, as menu_item_new does.
Widget check_button_new(const std::optional<std::string>& label) {
    if (!label)
        return Widget(gtk_check_button_new());
    return Widget(label_is_mnemonic(*label) ? gtk_check_button_new_with_mnemonic(label->c_str())
                                            : gtk_check_button_new_with_label(label->c_str()));
}

Widget menu_item_new(const std::optional<std::string>& label) {
    if (!label)
        return Widget(gtk_menu_item_new());
    return Widget(label_is_mnemonic(*label) ? gtk_menu_item_new_with_mnemonic(label->c_str())
                                            : gtk_menu_item_new_with_label(label->c_str()));
}

void toggle_button_set_active(const Widget& button, bool active) {
    if (GtkWidget* b = of_type(button, GTK_TYPE_TOGGLE_BUTTON))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), active);
}

std::optional<bool> toggle_button_get_active(const Widget& button) {
    GtkWidget* b = of_type(button, GTK_TYPE_TOGGLE_BUTTON);
    if (!b)
        return std::nullopt;
    // != FALSE turns the gboolean into a strict bool.
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)) != FALSE;
}

// The pattern underlines characters in step with its '_' marks: text "Hello" with pattern "_"
// underlines the H.
Widget label_new(const std::string& text, const std::optional<std::string>& pattern) {
    GtkWidget* label = gtk_label_new(text.c_str());
    if (pattern)
        gtk_label_set_pattern(GTK_LABEL(label), pattern->c_str());
    return Widget(label);
}

void label_set_text(const Widget& label, const std::string& text) {
    if (GtkWidget* l = of_type(label, GTK_TYPE_LABEL))
        gtk_label_set_text(GTK_LABEL(l), text.c_str());
}

void label_set_justify(const Widget& label, GtkJustification justify) {
    if (GtkWidget* l = of_type(label, GTK_TYPE_LABEL))
        gtk_label_set_justify(GTK_LABEL(l), justify);
}

Widget entry_new(const std::optional<std::string>& text) {
    GtkWidget* entry = gtk_entry_new();
    if (text)
        gtk_entry_set_text(GTK_ENTRY(entry), text->c_str());
    return Widget(entry);
}

std::optional<std::string> entry_get_text(const Widget& entry) {
    GtkWidget* e = of_type(entry, GTK_TYPE_ENTRY);
    if (!e)
        return std::nullopt;
    // GTK keeps the text buffer, so the text is copied out; an empty entry gives an empty string,
    // not nullopt.
    return std::string(gtk_entry_get_text(GTK_ENTRY(e)));
}

void entry_set_text(const Widget& entry, const std::string& text) {
    if (GtkWidget* e = of_type(entry, GTK_TYPE_ENTRY))
        gtk_entry_set_text(GTK_ENTRY(e), text.c_str());
}

// In GTK a limit of 0 means no limit.
void entry_set_max_length(const Widget& entry, int characters) {
    if (GtkWidget* e = of_type(entry, GTK_TYPE_ENTRY))
        gtk_entry_set_max_length(GTK_ENTRY(e), characters);
}

// GTK 2's text-only combo box, the kind that the text append and remove calls below are meant for.
Widget combo_box_new_text() { return Widget(gtk_combo_box_new_text()); }

void combo_box_append_text(const Widget& combo, const std::string& text) {
    if (GtkWidget* c = of_type(combo, GTK_TYPE_COMBO_BOX))
        gtk_combo_box_append_text(GTK_COMBO_BOX(c), text.c_str());
}

void combo_box_remove_text(const Widget& combo, int index) {
    if (GtkWidget* c = of_type(combo, GTK_TYPE_COMBO_BOX))
        gtk_combo_box_remove_text(GTK_COMBO_BOX(c), index);
}

void combo_box_set_active(const Widget& combo, int index) {
    if (GtkWidget* c = of_type(combo, GTK_TYPE_COMBO_BOX))
        gtk_combo_box_set_active(GTK_COMBO_BOX(c), index);
}

std::optional<int> combo_box_get_active(const Widget& combo) {
    GtkWidget* c = of_type(combo, GTK_TYPE_COMBO_BOX);
    if (!c)
        return std::nullopt;
    // -1, meaning no row is active, is returned as a value; nullopt only means the widget is not a
    // combo box.
    return gtk_combo_box_get_active(GTK_COMBO_BOX(c));
}

Widget spin_button_new_with_range(const Rational& min, const Rational& max, const Rational& step) {
    // The bounds are compared as exact rationals before being rounded to doubles; the step is not
    // compared.
    if (min > max)
        return Widget();
    return Widget(gtk_spin_button_new_with_range(to_double(min), to_double(max), to_double(step)));
}

void spin_button_set_value(const Widget& spin, const Rational& value) {
    if (GtkWidget* s = of_type(spin, GTK_TYPE_SPIN_BUTTON))
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), to_double(value));
}

void spin_button_set_numeric(const Widget& spin, bool numeric) {
    if (GtkWidget* s = of_type(spin, GTK_TYPE_SPIN_BUTTON))
        gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(s), numeric);
}

void spin_button_set_wrap(const Widget& spin, bool wrap) {
    if (GtkWidget* s = of_type(spin, GTK_TYPE_SPIN_BUTTON))
        gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(s), wrap);
}

std::optional<Rational> spin_button_get_value(const Widget& spin) {
    GtkWidget* s = of_type(spin, GTK_TYPE_SPIN_BUTTON);
    if (!s)
        return std::nullopt;
    GtkSpinButton* button = GTK_SPIN_BUTTON(s);
    // GTK's current double is rounded to the button's digits setting through spin_value_exact.
    return spin_value_exact(gtk_spin_button_get_value(button), gtk_spin_button_get_digits(button));
}

Widget hscale_new_with_range(const Rational& min, const Rational& max, const Rational& step) {
    if (min > max)
        return Widget();
    return Widget(gtk_hscale_new_with_range(to_double(min), to_double(max), to_double(step)));
}

std::optional<Rational> range_get_value(const Widget& range) {
    GtkWidget* r = of_type(range, GTK_TYPE_RANGE);
    if (!r)
        return std::nullopt;
    // Unlike spin buttons, the value is not rounded: it is the exact rational of GTK's double.
    return exact_rational(gtk_range_get_value(GTK_RANGE(r)));
}

void range_set_value(const Widget& range, const Rational& value) {
    if (GtkWidget* r = of_type(range, GTK_TYPE_RANGE))
        gtk_range_set_value(GTK_RANGE(r), to_double(value));
}

Widget color_button_new(const std::optional<Color>& color) {
    // With nullopt the button starts with GTK's default colour.
    if (!color)
        return Widget(gtk_color_button_new());
    GdkColor c = gdk_color(*color);
    return Widget(gtk_color_button_new_with_color(&c));
}

std::optional<Color> color_button_get_color(const Widget& button) {
    GtkWidget* b = of_type(button, GTK_TYPE_COLOR_BUTTON);
    if (!b)
        return std::nullopt;
    // The fourth field comes from the button's separate 16-bit alpha setting.
    GdkColor c;
    gtk_color_button_get_color(GTK_COLOR_BUTTON(b), &c);
    return Color{c.red, c.green, c.blue, gtk_color_button_get_alpha(GTK_COLOR_BUTTON(b))};
}

Widget font_button_new(const std::optional<std::string>& font) {
    return Widget(font ? gtk_font_button_new_with_font(font->c_str()) : gtk_font_button_new());
}

std::optional<std::string> font_button_get_font_name(const Widget& button) {
    GtkWidget* b = of_type(button, GTK_TYPE_FONT_BUTTON);
    if (!b)
        return std::nullopt;
    const char* name = gtk_font_button_get_font_name(GTK_FONT_BUTTON(b));
    // A null name from GTK becomes an empty string; the name is copied because GTK keeps
    // ownership.
    return std::string(name ? name : "");
}

Widget progress_bar_new() { return Widget(gtk_progress_bar_new()); }

void progress_bar_set_text(const Widget& bar, const std::string& text) {
    if (GtkWidget* b = of_type(bar, GTK_TYPE_PROGRESS_BAR))
        gtk_progress_bar_set_text(GTK_PROGRESS_BAR(b), text.c_str());
}

void progress_bar_set_fraction(const Widget& bar, const Rational& fraction) {
    GtkWidget* b = of_type(bar, GTK_TYPE_PROGRESS_BAR);
    // A fraction outside 0..1, such as 3/2, is ignored and the bar keeps its previous fill; the
    // range test is exact and runs before conversion to double.
    if (b && fraction >= Rational(0) && fraction <= Rational(1))
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(b), to_double(fraction));
}

std::optional<std::string> file_chooser_get_filename(const Widget& chooser) {
    GtkWidget* c = of_type(chooser, GTK_TYPE_FILE_CHOOSER);
    if (!c)
        return std::nullopt;
    // GTK returns a newly allocated string, freed with g_free once copied; null, when nothing is
    // chosen or the choice has no local path, gives nullopt.
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(c));
    if (!name)
        return std::nullopt;
    std::string out(name);
    g_free(name);
    return out;
}

void file_chooser_set_filename(const Widget& chooser, const std::string& name) {
    if (GtkWidget* c = of_type(chooser, GTK_TYPE_FILE_CHOOSER))
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(c), name.c_str());
}

// Only fills the name field, as for a file about to be saved; the folder is left as it is.
void file_chooser_set_current_name(const Widget& chooser, const std::string& name) {
    if (GtkWidget* c = of_type(chooser, GTK_TYPE_FILE_CHOOSER))
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(c), name.c_str());
}

void file_chooser_set_current_folder(const Widget& chooser, const std::string& folder) {
    if (GtkWidget* c = of_type(chooser, GTK_TYPE_FILE_CHOOSER))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(c), folder.c_str());
}

void file_chooser_select_filename(const Widget& chooser, const std::string& name) {
    if (GtkWidget* c = of_type(chooser, GTK_TYPE_FILE_CHOOSER))
        gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(c), name.c_str());
}

void file_chooser_set_show_hidden(const Widget& chooser, bool show) {
    if (GtkWidget* c = of_type(chooser, GTK_TYPE_FILE_CHOOSER))
        gtk_file_chooser_set_show_hidden(GTK_FILE_CHOOSER(c), show);
}

Widget file_chooser_widget_new(GtkFileChooserAction action) {
    return Widget(gtk_file_chooser_widget_new(action));
}

Widget menu_bar_new() { return Widget(gtk_menu_bar_new()); }

Widget menu_new() { return Widget(gtk_menu_new()); }

void menu_shell_append(const Widget& shell, const Widget& item) {
    GtkWidget* s = of_type(shell, GTK_TYPE_MENU_SHELL);
    GtkWidget* i = item.widget();
    if (s && i)
        gtk_menu_shell_append(GTK_MENU_SHELL(s), i);
}

void menu_item_set_submenu(const Widget& item, const Widget& menu) {
    GtkWidget* i = of_type(item, GTK_TYPE_MENU_ITEM);
    if (!i)
        return;
    // A handle that tests false removes the submenu; any other handle sets it only when it still
    // yields a widget, and otherwise nothing changes.
    if (!menu) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(i), nullptr);
        return;
    }
    if (GtkWidget* m = menu.widget())
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(i), m);
}

Widget image_new_blank(uint32_t width, uint32_t height) {
    // Zero sides and sides past G_MAXINT, which gdk_pixbuf_new cannot take as an int, give an
    // empty handle.
    if (width == 0 || height == 0 || width > G_MAXINT || height > G_MAXINT)
        return Widget();
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width), static_cast<int>(height)));
    if (!pixbuf)
        return Widget();
    // 0xFFFFFFFF sets red, green, blue and alpha all to 255: opaque white.
    gdk_pixbuf_fill(pixbuf.get(), 0xFFFFFFFFu);
    // The image takes a reference of its own; ours goes with the handle.
    return Widget(gtk_image_new_from_pixbuf(pixbuf.get()));
}

}  // namespace quarvelin
