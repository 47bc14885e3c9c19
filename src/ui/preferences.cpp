/*
 * Builds the modal Preferences window and carries its edits into the settings. gui_preferences
 * makes a PreferencesWindow holding a ProfileEditor over the stored profile table and keeps it in
 * app.cfg_info; build_window fills the notebook, the ordinary pages from the settings table and
 * the Profiles page by hand, recording every widget by name. Signal handlers share that state
 * through a shared_ptr. Ok gathers one value per table entry, saves them in one transaction,
 * applies the background and font to the report view and reloads the layout; destroying the window
 * by any path clears app.cfg_info and refreshes the menus.
 */
#include "ui/preferences.h"

#include "settings/messages.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/report_actions.h"
#include "ui/single_line_dialog.h"
#include "widgets/handlers.h"
#include "widgets/image_button.h"
#include "widgets/image_widgets.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>

namespace quarvelin {

namespace {

using Info = std::shared_ptr<PreferencesWindow>;

// The longest name read_single_line accepts for a new profile.
constexpr int kProfileNameMax = 20;
// Indexed by language number, 0 English and 1 Italian; the combo box index is what gets stored
// under "lang".
const char* const kLanguageNames[] = {"English", "Italiano"};

// The spin buttons of the profile editor, one per number of a row.
struct ProfileSpin {
    std::string_view widget;
    PrefText label;
    IntRange range;
    ProfileField field;
};
// The order is the layout: build_profiles_page starts a new row every three entries, giving two
// rows of three. Width, height and framerate may be 0; the buffer and rate fields start at 8192.
const ProfileSpin kProfileSpins[] = {
    {"sb-prf-width", {22, {}}, {0, 16384}, ProfileField::Width},
    {"sb-prf-height", {23, {}}, {0, 16384}, ProfileField::Height},
    {"sb-prf-fps", {-1, "Framerate"}, {0, 120}, ProfileField::Fps},
    {"sb-prf-size", {24, {}}, {8192, 67108864}, ProfileField::BufferSize},
    {"sb-prf-init", {-1, "Buffer init"}, {8192, 67108864}, ProfileField::BufferInit},
    {"sb-prf-rate", {-1, "Max rate"}, {8192, 100000000}, ProfileField::MaxRate},
};

// An empty window handle becomes no parent for message boxes and dialogs.
const Widget* live_or_none(const Widget& w) { return w ? &w : nullptr; }

// A frame titled title at the start of box, holding child with a border.
void cfg_framed_box(const Widget& box, const Widget& child, const std::string& title) {
    Widget frame = frame_new(title);
    // Not expanded but filling, so in a homogeneous row the frames share the width equally.
    box_pack_start(box, frame, false, true, 0);
    container_set_border_width(child, 6);
    container_add(frame, child);
}

// The widget at its natural width at the start of a frame.
void cfg_labelled_row(const Widget& box, const Widget& widget, const std::string& title) {
    Widget row = hbox_new(false, 0);
    // The inner hbox neither expands nor fills, so the widget keeps its natural width inside a
    // frame that does fill.
    box_pack_start(row, widget, false, false, 0);
    cfg_framed_box(box, row, title);
}

Widget spin_new(IntRange range, const Rational& value) {
    // Steps of 1 between the range's bounds; numeric mode takes digits only.
    Widget spin = spin_button_new_with_range(Rational(range.min), Rational(range.max), Rational(1));
    spin_button_set_numeric(spin, true);
    spin_button_set_value(spin, value);
    return spin;
}

// The widget of one setting, showing the stored value or, when nothing
// usable is stored, the default.
Widget setting_widget(const Settings& settings, const PrefSetting& s) {
    // No default, or one of another type, leaves the typed pointers below null, so each case falls
    // back to an empty colour, an empty string, false or the range's minimum.
    const SettingValue& fallback = settings.defaults().count(s.key) ? settings.defaults().find(s.key)->second
                                                                    : SettingValue();
    switch (s.kind) {
    case PrefKind::ColorButton: {
        const Color* d = fallback.get<Color>();
        return color_button_new(settings.get_color(s.key).value_or(d ? *d : Color{}));
    }
    case PrefKind::FontButton:
    case PrefKind::Entry: {
        const std::string* d = fallback.get<std::string>();
        std::string text = settings.get_string(s.key).value_or(d ? *d : "");
        return s.kind == PrefKind::Entry ? entry_new(text) : font_button_new(text);
    }
    case PrefKind::CheckButton: {
        Widget check = check_button_new(s.label.text());
        const bool* d = fallback.get<bool>();
        toggle_button_set_active(check, settings.get_bool(s.key).value_or(d && *d));
        return check;
    }
    case PrefKind::SpinButton: {
        // Spin buttons read through cfg_get_default_number first, then the default table, and show
        // range.min when neither gives a number.
        std::optional<Rational> n = settings.cfg_get_default_number(s.key);
        if (!n)
            n = cfg_number(fallback);
        return spin_new(s.range, n.value_or(Rational(s.range.min)));
    }
    case PrefKind::LanguageChoice: {
        Widget combo = combo_box_new_text();
        for (const char* name : kLanguageNames)
            combo_box_append_text(combo, name);
        // The language in use, which is the stored one only until a change
        // is confirmed.
        combo_box_set_active(combo, static_cast<int>(current_language()));
        return combo;
    }
    // Both belong to the Profiles page, built by build_profiles_page; on any other page the empty
    // Widget returned makes build_settings_page fail.
    case PrefKind::Profiles:
    case PrefKind::ProfileChoice:
        break;
    }
    return Widget();
}

// A page other than Profiles: its rows of frames, from the settings table.
bool build_settings_page(const Settings& settings, PreferencesWindow& info, PrefPage page, const Widget& box) {
    // Sorted maps lay the page out by row, then group, whatever the table order; within a group
    // the widgets keep table order. Example: General row 1 holds the font in group 0 and, in group
    // 1, the tile pattern entry and the tile-left check side by side in one frame.
    std::map<int, std::map<int, std::vector<const PrefSetting*>>> rows;
    for (const PrefSetting& s : preference_settings())
        if (s.page == page)
            rows[s.row][s.group].push_back(&s);
    for (const auto& [row_index, groups] : rows) {
        Widget row = hbox_new(row_homogeneous(page, row_index), 5);
        box_pack_start(box, row, false, false, 0);
        for (const auto& [group_index, members] : groups) {
            std::vector<Widget> made;
            for (const PrefSetting* s : members) {
                Widget w = setting_widget(settings, *s);
                if (!w)
                    return false;
                // Recorded by name for preference_values and for the chapter switch wiring in
                // build_window.
                info.widgets[std::string(s->widget)] = w;
                made.push_back(w);
            }
            // members is never empty: a group exists only once a setting was pushed into it.
            Widget child = made.front();
            if (made.size() > 1) {
                child = hbox_new(false, 5);
                for (const Widget& w : made)
                    box_pack_start(child, w, false, false, 0);
            }
            // Later members' frame and labelled values are not read.
            const PrefSetting& first = *members.front();
            if (first.labelled)
                cfg_labelled_row(row, child, first.frame.text());
            else
                cfg_framed_box(row, child, first.frame.text());
        }
    }
    return true;
}

// The spin buttons show the chosen row.
void load_profile_spins(const PreferencesWindow& info) {
    // Each set fires value-changed, so cfg_spin_changed writes the shown number back into the
    // active row.
    const ProfileEntry& row = info.profiles.active_row();
    for (const ProfileSpin& spin : kProfileSpins)
        spin_button_set_value(info.widget(spin.widget), Rational(profile_field(row, spin.field)));
}

void update_delete_button(const PreferencesWindow& info) {
    // Re-checked after every change of rows, as the editor decides when deletion is allowed.
    widget_set_sensitive(info.widget("btn-delete"), info.profiles.can_delete());
}

// The combo box shows the table again from its first row, then the chosen
// row. Entries removed and added meanwhile are not choices.
void mirror_profile_combo(PreferencesWindow& info, size_t old_count) {
    const Widget combo = info.widget("cb-profiles");
    // While mirroring is set, cfg_profile_changed ignores the changed signals that removing and
    // appending raise. Removing from the last index down keeps the lower indices valid; with
    // old_count 3, entries 2, 1 and 0 go.
    info.mirroring = true;
    for (size_t i = old_count; i > 0; --i)
        combo_box_remove_text(combo, static_cast<int>(i - 1));
    for (const ProfileEntry& row : info.profiles.rows())
        combo_box_append_text(combo, row.name);
    info.mirroring = false;
    // Set after the flag is cleared, so this change reaches cfg_profile_changed and selects the
    // row.
    combo_box_set_active(combo, static_cast<int>(info.profiles.active()));
    load_profile_spins(info);
    update_delete_button(info);
}

bool cfg_profile_changed(PreferencesWindow& info) {
    // Always true: the signal counts as handled even when the choice is ignored.
    if (info.mirroring)
        return true;
    std::optional<int> index = combo_box_get_active(info.widget("cb-profiles"));
    // -1 while the active entry is being removed: no choice at all.
    if (!index || !info.profiles.select(*index))
        return true;
    load_profile_spins(info);
    return true;
}

bool cfg_spin_changed(PreferencesWindow& info, const ProfileSpin& spin) {
    std::optional<Rational> value = spin_button_get_value(info.widget(spin.widget));
    // A value that cannot be read as an integer leaves the row unchanged and returns false.
    std::optional<int64_t> n = value ? value->to_int64() : std::nullopt;
    if (!n)
        return false;
    info.profiles.set_field(spin.field, *n);
    return true;
}

bool cfg_profile_add(PreferencesWindow& info) {
    std::optional<std::string> name = read_single_line(msg(38), msg(1), std::nullopt, kProfileNameMax,
                                                       live_or_none(info.win));
    // Cancelling the name dialog is no error.
    if (!name)
        return true;
    // A duplicate name only warns; the table and the combo box stay as they were.
    if (info.profiles.add(*name) == ProfileAdd::NameExists) {
        msg_warning(live_or_none(info.win), profile_exists_text(*name));
        return false;
    }
    const Widget combo = info.widget("cb-profiles");
    info.mirroring = true;
    // The combo box keeps one entry per row in the same order, so the new row's name is appended.
    combo_box_append_text(combo, *name);
    info.mirroring = false;
    // The index to show comes from the editor, not from the combo box.
    combo_box_set_active(combo, static_cast<int>(info.profiles.active()));
    load_profile_spins(info);
    update_delete_button(info);
    return true;
}

bool cfg_profile_delete(PreferencesWindow& info) {
    if (!info.profiles.can_delete() ||
        !msg_ask(live_or_none(info.win), profile_delete_question(info.profiles.active_row().name)))
        return false;
    const Widget combo = info.widget("cb-profiles");
    // Taken before remove_active moves the active row, so the matching entry can still be removed.
    size_t removed = info.profiles.active();
    if (!info.profiles.remove_active())
        return false;
    // The entry goes with its row, so the two lists never differ.
    info.mirroring = true;
    combo_box_remove_text(combo, static_cast<int>(removed));
    info.mirroring = false;
    combo_box_set_active(combo, static_cast<int>(info.profiles.active()));
    load_profile_spins(info);
    update_delete_button(info);
    return true;
}

bool cfg_profile_restore(const Settings& settings, PreferencesWindow& info) {
    if (!msg_ask(live_or_none(info.win), msg(44)))
        return false;
    // The combo box still holds this many entries; mirror_profile_combo needs the count to remove
    // them all.
    size_t old_count = info.profiles.rows().size();
    auto it = settings.defaults().find("profile");
    // The default row is the "profile" default when it reads as a whole number, else
    // kDefaultProfileRow.
    std::optional<Rational> row = it != settings.defaults().end() ? cfg_number(it->second) : std::nullopt;
    std::optional<int64_t> default_row = row ? row->to_int64() : std::nullopt;
    info.profiles.restore(default_profiles(), default_row.value_or(kDefaultProfileRow));
    mirror_profile_combo(info, old_count);
    return true;
}

Widget icon_button(const Pix& icon, ClickHandler handler) {
    Widget picture = image_new_from_pix(icon);
    Widget button = button_new();
    container_add(button, picture);
    (void)connect(button, "clicked", std::move(handler));
    return button;
}

bool build_profiles_page(const Settings& settings, const Info& info, const Widget& box) {
    PreferencesWindow& w = *info;
    Widget top = hbox_new(false, 5);
    box_pack_start(box, top, false, false, 0);
    Widget combo = combo_box_new_text();
    w.widgets["cb-profiles"] = combo;
    box_pack_start(top, combo, false, false, 0);
    // Connected before the combo box is filled, so the filling below runs under mirroring.
    if (!connect(combo, "changed", [info] { return cfg_profile_changed(*info); }))
        return false;

    // Packed from the right: restore rightmost, then delete, then add.
    const Settings* store = &settings;
    // Each handler captures the shared_ptr, keeping the PreferencesWindow alive while its signals
    // may fire, even after app.cfg_info is reset.
    Widget restore = icon_button(icon_restore(), [store, info] { return cfg_profile_restore(*store, *info); });
    Widget remove = icon_button(icon_delete(), [info] { return cfg_profile_delete(*info); });
    Widget add = icon_button(icon_add(), [info] { return cfg_profile_add(*info); });
    w.widgets["btn-restore"] = restore;
    w.widgets["btn-delete"] = remove;
    w.widgets["btn-add"] = add;
    for (const Widget& button : {restore, remove, add})
        box_pack_end(top, button, false, false, 0);

    Widget row;
    for (size_t i = 0; i < std::size(kProfileSpins); ++i) {
        const ProfileSpin& spin = kProfileSpins[i];
        if (i % 3 == 0) {
            row = hbox_new(false, 5);
            box_pack_start(box, row, false, false, 0);
        }
        Widget sb = spin_new(spin.range, Rational(profile_field(w.profiles.active_row(), spin.field)));
        w.widgets[std::string(spin.widget)] = sb;
        cfg_labelled_row(row, sb, spin.label.text());
        // spin refers into the static kProfileSpins array, so the captured reference stays valid.
        if (!connect(sb, "value-changed", [info, &spin] { return cfg_spin_changed(*info, spin); }))
            return false;
    }

    w.mirroring = true;
    for (const ProfileEntry& r : w.profiles.rows())
        combo_box_append_text(combo, r.name);
    w.mirroring = false;
    // Fires changed outside mirroring, selecting the editor's active row before the spins are
    // loaded once more.
    combo_box_set_active(combo, static_cast<int>(w.profiles.active()));
    load_profile_spins(w);
    update_delete_button(w);
    return true;
}

bool cfg_destroy(AppState& app) {
    // Runs however the window is destroyed: Ok, Cancel or the window's own close. Clearing
    // app.cfg_info lets gui_preferences open it again, and gui_update recomputes the menus.
    app.cfg_info.reset();
    return gui_update(app);
}

bool build_window(AppState& app, const Info& info) {
    const Settings& settings = *app.settings;
    Widget win = window_new();
    if (!win)
        return false;
    info->win = win;
    // Transient and modal over the main window; the handlers capture app by reference, so app must
    // outlive the window.
    window_set_transient_for(win, app.win);
    window_set_modal(win, true);
    window_set_resizable(win, false);
    window_set_title(win, msg(8));
    container_set_border_width(win, 10);
    if (!connect(win, "destroy", [&app] { return cfg_destroy(app); }))
        return false;
    Widget column = vbox_new(false, 10);
    container_add(win, column);

    Widget notebook = notebook_new();
    for (PrefPage page : kPrefPages) {
        Widget box = vbox_new(false, 5);
        container_set_border_width(box, 6);
        bool built = page == PrefPage::Profiles ? build_profiles_page(settings, info, box)
                                                : build_settings_page(settings, *info, page, box);
        // A failed page stops the build; gui_preferences then closes the half-built window.
        if (!built)
            return false;
        Widget tab = label_new(page_title(page).text());
        if (!notebook_append_page(notebook, box, &tab))
            return false;
    }

    Widget chapters = info->widget("tb-chapters");
    Widget grouped = info->widget("tb-chapter-display-grouped");
    // The grouped-chapters switch is usable only while chapters are enabled, following the check
    // button as it toggles.
    if (!connect(chapters, "toggled", [chapters, grouped] {
            widget_set_sensitive(grouped, toggle_button_get_active(chapters).value_or(false));
            return true;
        }))
        return false;
    // The starting sensitivity comes from the stored setting; an unset one leaves the switch
    // insensitive.
    widget_set_sensitive(grouped, settings.get_bool("enabled-chapters") == true);

    box_pack_start(column, notebook, true, true, 0);
    Widget buttons = hbox_new(false, 6);
    Widget cancel = gui_image_button(icon_abort(), msg(2), [&app] { return cfg_cancel(app); });
    Widget ok = gui_image_button(icon_ok(), "Ok", [&app] { return cfg_ok(app); });
    info->widgets["btn-cancel"] = cancel;
    info->widgets["btn-ok"] = ok;
    // Packed from the end: Cancel at the right edge, Ok to its left.
    box_pack_end(buttons, cancel, false, false, 0);
    box_pack_end(buttons, ok, false, false, 0);
    box_pack_start(column, buttons, false, false, 0);

    window_set_position(win, GTK_WIN_POS_CENTER);
    widget_show_all(win);
    return true;
}

}  // namespace

// An empty Widget when nothing was recorded under name.
Widget PreferencesWindow::widget(std::string_view name) const {
    auto it = widgets.find(name);
    return it != widgets.end() ? it->second : Widget();
}

bool gui_preferences(AppState& app) {
    // One Preferences window at a time: a call while one exists does nothing.
    if (app.cfg_info)
        return false;
    const Settings& settings = *app.settings;
    // The stored profiles, or the defaults when none are stored; the editor starts at the stored
    // "profile" row.
    ProfileTable stored = settings.get_profiles().value_or(default_profiles());
    auto info = std::make_shared<PreferencesWindow>(ProfileEditor(std::move(stored), settings.get_integer("profile")));
    // Stored before building, since the destroy handler connected during the build clears it.
    app.cfg_info = info;
    if (!build_window(app, info)) {
        // The handle is copied out before the reset drops the window state, then closed.
        Widget win = info->win;
        app.cfg_info.reset();
        win.close();
        return false;
    }
    return true;
}

bool cfg_cancel(AppState& app) {
    if (!app.cfg_info)
        return false;
    // Closing destroys the window, and cfg_destroy clears the state.
    app.cfg_info->win.close();
    return true;
}

std::vector<PrefValue> preference_values(const PreferencesWindow& info) {
    std::vector<PrefValue> values;
    // One value per table entry in table order, so the save writes in that order; a widget that
    // gives no value leaves nullopt and fails the whole save.
    for (const PrefSetting& s : preference_settings()) {
        PrefValue v{&s, std::nullopt};
        Widget w = info.widget(s.widget);
        switch (s.kind) {
        case PrefKind::ColorButton:
            if (std::optional<Color> c = color_button_get_color(w)) {
                c->alpha = 65535;  // the settings' colours are opaque
                v.value = *c;
            }
            break;
        case PrefKind::FontButton:
            if (auto font = font_button_get_font_name(w))
                v.value = *font;
            break;
        case PrefKind::Entry:
            if (auto text = entry_get_text(w))
                v.value = *text;
            break;
        case PrefKind::CheckButton:
            if (auto on = toggle_button_get_active(w))
                v.value = *on;
            break;
        case PrefKind::SpinButton:
            if (auto n = spin_button_get_value(w))
                v.value = *n;
            break;
        case PrefKind::Profiles:
            // The edited table comes from the editor, not from a widget.
            v.value = profiles_value(info.profiles.rows());
            break;
        case PrefKind::ProfileChoice:
        case PrefKind::LanguageChoice:
            // No active row (-1) is no value: the save fails.
            if (auto index = combo_box_get_active(w); index && *index >= 0)
                v.value = static_cast<int64_t>(*index);
            break;
        }
        values.push_back(std::move(v));
    }
    return values;
}

bool cfg_ok(AppState& app) {
    // A local copy keeps the window state alive while closing the window lets cfg_destroy reset
    // app.cfg_info.
    Info info = app.cfg_info;
    if (!info)
        return false;
    Widget win = info->win;
    std::vector<PrefValue> values = preference_values(*info);
    PrefSaveResult saved = store_preferences(*app.settings, values);
    switch (saved.outcome) {
    // Nothing was written, or the rollback's effect is unknown: the window stays open for another
    // try.
    case PrefSaveOutcome::NotBegun:
    case PrefSaveOutcome::RollbackFailed:
        return false;
    case PrefSaveOutcome::Saved:
        // Only what was stored reaches the report view.
        for (const PrefValue& v : values) {
            // Only the background colour and the font are applied here; the other settings reach
            // the view through the layout reload and redraw below.
            if (v.setting->key == "color-background")
                widget_modify_base(app.text, GTK_STATE_NORMAL, *v.value->get<Color>());
            else if (v.setting->key == "font")
                widget_modify_font(app.text, *v.value->get<std::string>());
        }
        if (saved.language_changed)
            msg_warning(live_or_none(win), msg(45));
        break;
    case PrefSaveOutcome::RolledBack:
        // After a rollback the window still closes, with the settings as they were.
        msg_error(live_or_none(win), std::string(kPrefSaveError));
        break;
    }
    win.close();
    // Pending events are handled before the layout is reloaded and the report redrawn.
    gui_drain_events();
    app.layout = app.settings->cfg_load_layout();
    // The report is redrawn only when a file has been analysed.
    if (app.analysis.path)
        gui_show_report(app);
    return true;
}

}  // namespace quarvelin
