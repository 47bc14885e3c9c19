/*
 * Builds the main window, with its menus, toolbar and scrolled report view, and keeps its menu
 * items, toolbar buttons and report view in AppState so that gui_update can enable or disable them
 * from the current analysis. Every menu and toolbar action is a closure holding a reference to the
 * AppState, so that state must outlive the window. build_main_window must run before gui_update,
 * which uses the widgets it stores. Items that are not stored in MainMenu or MainToolbar are never
 * disabled.
 */
#include "ui/main_window.h"

#include "report/context.h"
#include "settings/messages.h"
#include "settings/text.h"
#include "ui/credits_window.h"
#include "ui/demux_dialogs.h"
#include "ui/gui_messages.h"
#include "ui/help_menu.h"
#include "ui/icons.h"
#include "ui/open_file.h"
#include "ui/preferences.h"
#include "ui/progress_window.h"
#include "ui/report_actions.h"
#include "ui/sensitivity.h"
#include "ui/window_handlers.h"
#include "widgets/drag_drop.h"
#include "widgets/geometry.h"
#include "widgets/handlers.h"
#include "widgets/image_button.h"
#include "widgets/primitives.h"
#include "widgets/report_view.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace quarvelin {

namespace {

using Action = std::function<bool()>;

// A menu of the menu bar; empty when it could not be made.
Widget add_menu(const Widget& bar, const std::string& label) {
    Widget title = menu_item_new(label);
    Widget menu = menu_new();
    menu_item_set_submenu(title, menu);
    menu_shell_append(bar, title);
    return menu;
}

// An item that runs action when activated; empty when it could not be
// connected.
Widget add_item(const Widget& menu, const std::string& label, Action action) {
    // If the handler cannot be connected, the item is not added to the menu and the caller gets an
    // empty widget.
    Widget item = menu_item_new(label);
    if (!connect(item, "activate", std::move(action)))
        return Widget();
    menu_shell_append(menu, item);
    return item;
}

bool build_menus(AppState& app, const Widget& bar) {
    Settings& settings = *app.settings;
    MainMenu& m = app.menu;
    Widget win = app.win;
    // Turns a handler that takes AppState& into a closure with no arguments. The closure holds app
    // by reference, so app must outlive every menu item.
    auto on = [&app](bool (*handler)(AppState&)) { return [&app, handler] { return handler(app); }; };
    auto save_as = [&app](DisplayMode mode) { return [&app, mode] { return gui_save_report_as(app, mode); }; };
    auto copy = [&app](DisplayMode mode) { return [&app, mode] { return gui_save_window(app, mode); }; };

    Widget file = add_menu(bar, "File");
    // Each step is combined with &= rather than &&, so every item is still built and stored after
    // an earlier one fails; the result is false if any step failed. The stored widgets are what
    // gui_update later enables or disables.
    bool ok = bool(add_item(file, msg(64), on(gui_open)));
    ok &= bool(m.save = add_item(file, msg(65), on(gui_save)));
    ok &= bool(m.save_as = add_item(file, msg(66), save_as(DisplayMode::File)));
    ok &= bool(m.save_as_bbcode = add_item(file, msg(67), save_as(DisplayMode::Bbcode)));
    ok &= bool(m.save_as_html = add_item(file, msg(68), save_as(DisplayMode::Html)));
    ok &= bool(add_item(file, msg(8), on(gui_preferences)));
    // Quit copies win here, so app.win must already be set when this runs, which is why
    // build_main_window assigns it before building the menus.
    ok &= bool(add_item(file, msg(69), [&settings, win] { return win_close(settings, win, kWinMain.key); }));

    Widget copy_menu = add_menu(bar, msg(70));
    ok &= bool(m.copy = add_item(copy_menu, msg(71), copy(DisplayMode::File)));
    ok &= bool(m.copy_bbcode = add_item(copy_menu, "BBcode", copy(DisplayMode::Bbcode)));
    ok &= bool(m.copy_html = add_item(copy_menu, "HTML", copy(DisplayMode::Html)));

    Widget demux = add_menu(bar, "Demux");
    ok &= bool(m.save_audio_as = add_item(demux, msg(72), on(gui_save_audio_as)));
    ok &= bool(m.save_attachment_as = add_item(demux, msg(73), on(gui_save_attachment_as)));
    ok &= bool(m.save_attachments_in = add_item(demux, msg(74), on(gui_save_attachments_in)));

    Widget misc = add_menu(bar, "Misc");
    ok &= bool(m.drf = add_item(misc, msg(75), on(gui_drf)));
    ok &= bool(m.credits = add_item(misc, msg(76), on(gui_credits)));

    Widget help = add_menu(bar, msg(77));
    ok &= bool(add_item(help, msg(78), on(gui_check_for_updates)));
    ok &= bool(add_item(help, msg(46), on(gui_about)));
    return ok;
}

bool build_toolbar(AppState& app, const Widget& row) {
    MainToolbar& t = app.toolbar;
    auto on = [&app](bool (*handler)(AppState&)) -> ClickHandler { return [&app, handler] { return handler(app); }; };
    // Open and Preferences are not stored, so they stay enabled whatever the analysis holds.
    bool ok = bool(gui_toolbar_button(msg(79), row, icon_open(), on(gui_open)));
    ok &= bool(t.btn_save = gui_toolbar_button(msg(80), row, icon_save(), on(gui_save)));
    ok &= bool(t.btn_save_as = gui_toolbar_button(msg(81), row, icon_save_as(), [&app] {
                   return gui_save_report_as(app, DisplayMode::File);
               }));
    ok &= bool(t.btn_drf = gui_toolbar_button(msg(82), row, icon_drf(), on(gui_drf)));
    ok &= bool(t.btn_srt = gui_toolbar_button(msg(83), row, icon_subtitles(), on(gui_srt)));
    ok &= bool(gui_toolbar_button(msg(84), row, icon_preferences(), on(gui_preferences)));
    return ok;
}

}  // namespace

bool build_main_window(AppState& app) {
    Settings& settings = *app.settings;
    Widget win = window_new();
    if (!win)
        return false;
    // Must come before build_menus, which copies app.win into the Quit item.
    app.win = win;
    window_set_title(win, "Quarvelin (" + build_date() + ")");
    container_set_border_width(win, 5);
    // Closing the main window leaves the GTK main loop, which ends the program. An early return
    // below leaves the window created and app.win set.
    if (!connect(win, "delete-event", [&settings, win](int) { return win_delete(settings, win, kWinMain.key); }) ||
        !connect(win, "destroy", [] { gtk_main_quit(); }))
        return false;
    drag_dest_set(win, [&app](const std::string& uri_list) { return gui_drag_and_drop(app, uri_list); });

    Widget column = vbox_new(false, 5);
    container_add(win, column);
    Widget bar = menu_bar_new();
    box_pack_start(column, bar, false, false, 0);
    if (!build_menus(app, bar))
        return false;
    Widget row = hbox_new(false, 0);
    box_pack_start(column, row, false, false, 0);
    if (!build_toolbar(app, row))
        return false;

    // A setting of the wrong type (a hand-edited file) gives way to the
    // built-in default.
    const std::string* default_font = settings.defaults().at("font").get<std::string>();
    // If the default is not a string either, the font name is empty.
    std::string font = settings.get_string("font").value_or(default_font ? *default_font : "");
    Color background = settings.get_color("color-background").value_or(ReportSettings{}.color_background);
    Widget scrolled = scrolled_window_new();
    scrolled_window_set_policy(scrolled, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    app.text = report_view_new(font, background);
    container_add(scrolled, app.text);
    box_pack_start(column, scrolled, true, true, 0);

    // The progress and message dialogs are given the finished main window as their parent.
    app.progress = std::make_unique<GuiProgress>(win);
    app.messages = std::make_unique<GuiMessages>(win);

    // Restoring the geometry before the window is shown means it first appears at the saved size
    // and position.
    win_restore_geometry(settings, win, kWinMain);
    widget_show_all(win);
    // Files dropped on the report reach the window. Only once the view is
    // realized: realizing it sets its paste targets as drop targets again.
    drag_dest_unset(app.text);
    return true;
}

// Recomputes which actions the current analysis allows and returns true in every case. The one
// save flag covers all nine save and copy widgets, and the attachments flag covers both attachment
// items.
bool gui_update(AppState& app) {
    Sensitivity s = sensitivity(sensitivity_input(app.analysis));
    const MainMenu& m = app.menu;
    const MainToolbar& t = app.toolbar;
    for (const Widget* w : {&m.save, &m.save_as, &m.save_as_bbcode, &m.save_as_html, &m.copy, &m.copy_bbcode,
                            &m.copy_html, &t.btn_save, &t.btn_save_as})
        widget_set_sensitive(*w, s.save);
    widget_set_sensitive(m.drf, s.drf);
    widget_set_sensitive(t.btn_drf, s.drf);
    widget_set_sensitive(t.btn_srt, s.subtitles);
    widget_set_sensitive(m.credits, s.credits);
    widget_set_sensitive(m.save_audio_as, s.save_audio);
    widget_set_sensitive(m.save_attachment_as, s.save_attachments);
    widget_set_sensitive(m.save_attachments_in, s.save_attachments);
    // Focus goes back to the report view after each update.
    widget_grab_focus(app.text);
    return true;
}

}  // namespace quarvelin
