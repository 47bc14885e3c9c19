/*
 * Carries a file from the Open chooser or a drop into the analysis, and runs the complete analysis
 * or the DRF window on request. Every entry point first asks analysis_replaceable and returns
 * false without touching anything when it refuses. The paths that change the analysis end in
 * gui_show_report and gui_update, so the report and the menu sensitivity follow each change.
 */
#include "ui/open_file.h"

#include "analysis/stream_queries.h"
#include "analysis/x264_log.h"
#include "settings/messages.h"
#include "ui/analysis_run.h"
#include "ui/drf_window.h"
#include "ui/main_window.h"
#include "ui/report_actions.h"
#include "ui/sensitivity.h"
#include "ui/uri_list.h"
#include "ui/window_handlers.h"
#include "widgets/geometry.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"

#include <glib.h>

namespace quarvelin {

// Walks up from the last path one component per pass. Example: for "/home/u/clip.mkv" when only
// "/home/u" exists, the first pass cuts it to "/home/u/", which then tests as a folder and is
// returned with its trailing slash. A path with no slash, or "/" when even that does not exist,
// gives nullopt.
std::optional<ChooserStart> open_chooser_start(const std::optional<std::string>& last_path) {
    if (!last_path)
        return std::nullopt;
    std::string path = *last_path;
    while (!path.empty()) {
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
            return ChooserStart{path, false};
        if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
            return ChooserStart{path, true};
        // Trailing slashes go first, so rfind finds the parent's separator and not the one the
        // previous cut kept.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || path == "/")
            return std::nullopt;
        path.resize(slash + 1);
    }
    return std::nullopt;
}

bool gui_open(AppState& app) {
    if (!analysis_replaceable(app))
        return false;
    Settings& settings = *app.settings;
    Widget chooser = file_chooser_dialog_new(msg(64), GTK_FILE_CHOOSER_ACTION_OPEN, &app.win);
    if (!chooser)
        return false;
    window_set_modal(chooser, true);
    file_chooser_set_show_hidden(chooser, true);
    win_restore_geometry(settings, chooser, kWinOpen);
    if (auto start = open_chooser_start(settings.get_string("path"))) {
        if (start->is_file)
            file_chooser_select_filename(chooser, start->path);
        else
            file_chooser_set_current_folder(chooser, start->path);
    }

    std::optional<int> response = dialog_run(chooser);
    // Read whatever the response, while the chooser still exists; its geometry is saved before
    // close for the same reason.
    std::optional<std::string> chosen = file_chooser_get_filename(chooser);
    (void)win_save_geometry(settings, chooser, kWinOpen.key);
    chooser.close();
    // A cancelled chooser, no response or no file gives the focus back to the report view and
    // changes nothing.
    if (response != GTK_RESPONSE_ACCEPT || !chosen) {
        widget_grab_focus(app.text);
        return false;
    }
    return gui_open_file(app, *chosen);
}

bool gui_drag_and_drop(AppState& app, const std::string& uri_list) {
    // Changes nothing, not even the menus, as during an analysis.
    if (!analysis_replaceable(app))
        return false;
    if (std::optional<std::string> file = dropped_file(uri_list))
        return gui_open_file(app, *file);
    return gui_update(app);
}

bool gui_open_file(AppState& app, const std::string& file) {
    if (!analysis_replaceable(app))
        return false;
    std::optional<X264Log> log;
    // A file is tried as an x264 log only while an H.264 stream is loaded; one that does not parse
    // as a log is analysed instead, replacing the current analysis.
    if (stream_has_avc(app.analysis))
        log = parse_x264_log(file);
    if (log) {
        app.analysis.log_x264 = std::move(log);
    } else {
        app.analysis.path = file;
        gui_parse_file_quiet(app);
    }
    gui_show_report(app);
    return gui_update(app);
}

bool gui_drf(AppState& app) {
    AnalysisState& analysis = app.analysis;
    // Nothing to do without an analysed file.
    if (!analysis.path || !analysis_replaceable(app))
        return false;
    if (!analysis.complete) {
        if (!is_container(analysis.filetype()))
            return false;
        // A log the user attached stays with the file.
        std::optional<X264Log> log = analysis.log_x264;
        // A failed complete run is reported, yet the report and the menus are still refreshed.
        bool analysed = gui_parse_file(app, true);
        analysis.log_x264 = std::move(log);
        if (!analysed)
            msg_error(app.win ? &app.win : nullptr, msg(89));
        gui_show_report(app);
        return gui_update(app);
    }
    // The DRF window opens only when the first video stream's complete data exists; otherwise only
    // the menus are updated.
    if (stream_video_complete(analysis, 0))
        (void)gui_drf_window(app);
    return gui_update(app);
}

}  // namespace quarvelin
