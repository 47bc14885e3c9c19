/*
 * Renders the loaded analysis's report for the main window, for files and for the copy-and-paste
 * window, each time from app.analysis with the stored settings and the layout the program holds.
 * The save commands end in gui_save_report_to, which asks before overwriting, writes through
 * dump_report, names the outcome in a box and then calls gui_update. Error boxes about a failed
 * write or render go over the main window, and live_or_none passes no parent while that window is
 * empty.
 */
#include "ui/report_actions.h"

#include "report/analysis_input.h"
#include "report/output.h"
#include "settings/messages.h"
#include "settings/text.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "widgets/geometry.h"
#include "widgets/handlers.h"
#include "widgets/image_button.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"
#include "widgets/report_view.h"
#include "widgets/text_view.h"

#include <glib.h>
#include <glib/gstdio.h>

namespace quarvelin {

namespace {

constexpr int kMsgOperationFailed = 99;  // "operation failed"

const Widget* live_or_none(const Widget& window) { return window ? &window : nullptr; }

// The box over the main window for a report that could not be rendered:
// nothing was written or shown, and no file is to blame (the box for a file
// that could not be written names it), so it says that the operation failed.
void show_not_rendered(const AppState& app) { msg_error(live_or_none(app.win), msg(kMsgOperationFailed)); }

// The copy-and-paste window with the text.
void open_copy_window(AppState& app, const std::string& text) {
    // The handlers hold this reference, so app.settings must outlive the window; the window itself
    // is captured by value.
    Settings& settings = *app.settings;
    Widget window = window_new();
    window_set_title(window, msg(53));
    container_set_border_width(window, 10);
    (void)connect(window, "delete-event",
                  [&settings, window](int) { return win_delete(settings, window, kWinInfoText.key); });

    Widget column = vbox_new(false, 10);
    Widget scrolled = scrolled_window_new();
    scrolled_window_set_policy(scrolled, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    Widget view = text_view_new();
    text_view_set_wrap_mode(view, GTK_WRAP_NONE);
    // An editable view shows a cursor and no selection; a read-only one hides the cursor.
    bool editable = settings.get_bool("text-info-editable").value_or(false);
    text_view_set_editable(view, editable);
    text_view_set_cursor_visible(view, editable);
    text_view_set_text(view, copy_window_text(text));
    // Ready to be copied: the program has no clipboard of its own.
    if (!editable)
        text_view_select_all(view);
    container_add(scrolled, view);
    box_pack_start(column, scrolled, true, true, 0);

    Widget buttons = hbox_new(false, 0);
    Widget close = gui_image_button(icon_close(), msg(52), [&settings, window] {
        return win_close(settings, window, kWinInfoText.key);
    });
    box_pack_end(buttons, close, false, false, 0);
    box_pack_start(column, buttons, false, false, 0);
    container_add(window, column);

    // Restored before showing, so the window first appears with the restored geometry.
    win_restore_geometry(settings, window, kWinInfoText);
    widget_show_all(window);
}

}  // namespace

ReportSettings gui_report_settings(const AppState& app) {
    ReportSettings settings = load_report_settings(*app.settings);
    settings.layout = app.layout;
    return settings;
}

void gui_show_report(AppState& app) {
    ReportTextView view(app.text);
    AnalysisSections sections(app.analysis);
    show_report(report_input(app.analysis), sections, gui_report_settings(app), view);
}

bool gui_save(AppState& app) {
    if (!app.analysis.path)
        return false;
    // Writes beside the analysed file without a chooser, e.g. /x/film.avi gives /x/film.txt; the
    // overwrite question still comes.
    return gui_save_report_to(app, DisplayMode::File, app.win, path_set_extension(*app.analysis.path, "txt"));
}

bool gui_save_report_as(AppState& app, DisplayMode mode) {
    if (!app.analysis.path)
        return false;
    Widget chooser = file_chooser_dialog_new(msg(85), GTK_FILE_CHOOSER_ACTION_SAVE, &app.win);
    if (!chooser)
        return false;
    window_set_modal(chooser, true);
    window_set_position(chooser, GTK_WIN_POS_CENTER);
    file_chooser_set_show_hidden(chooser, true);
    // Html proposes "html"; File and Bbcode both propose "txt".
    std::string proposed = path_set_extension(*app.analysis.path, mode == DisplayMode::Html ? "html" : "txt");
    file_chooser_set_filename(chooser, proposed);
    file_chooser_set_current_name(chooser, path_basename(proposed));

    std::optional<int> response = dialog_run(chooser);
    // Read before the chooser is closed, while it still exists.
    std::optional<std::string> chosen = file_chooser_get_filename(chooser);
    chooser.close();
    // Cancel, closing the chooser or no file chosen only update the menus.
    if (response != GTK_RESPONSE_ACCEPT || !chosen) {
        (void)gui_update(app);
        return false;
    }
    return gui_save_report_to(app, mode, app.win, *chosen);
}

bool gui_save_report_to(AppState& app, DisplayMode mode, const Widget& parent, const std::string& path) {
    // Declining the overwrite returns false without writing and without updating the menus.
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS) &&
        !msg_ask(live_or_none(parent), msg(86) + path + msg(40) + "\n" + msg(87)))
        return false;
    AnalysisSections sections(app.analysis);
    DumpResult result = dump_report(report_input(app.analysis), sections, gui_report_settings(app), mode, path);
    if (result == DumpResult::Written)
        msg_info(live_or_none(parent), msg(88) + path + "'");
    else if (result == DumpResult::NotWritten)
        msg_error(live_or_none(app.win), report_write_error(path));
    else
        show_not_rendered(app);
    // Runs after every outcome; the result is true only for a written file and a successful
    // update.
    bool updated = gui_update(app);
    return result == DumpResult::Written && updated;
}

bool gui_save_window(AppState& app, DisplayMode mode) {
    if (!app.analysis.path)
        return false;
    AnalysisSections sections(app.analysis);
    std::optional<std::string> text =
        render_report(report_input(app.analysis), sections, gui_report_settings(app), mode);
    if (!text) {
        show_not_rendered(app);
        return false;
    }
    open_copy_window(app, *text);
    return true;
}

std::string copy_window_text(std::string_view text) {
    // Given the length, the text need not end in a NUL; the returned copy is freed here, and a
    // null result gives an empty string.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = valid ? valid : "";
    g_free(valid);
    return out;
}

}  // namespace quarvelin
