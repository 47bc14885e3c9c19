// What the program knows while it runs: the settings, what the command line
// asked for, the display settings of the report, the current analysis and
// the main window's widgets.
#pragma once

#include "analysis/messages_out.h"
#include "analysis/progress.h"
#include "analysis/state.h"
#include "settings/settings.h"
#include "widgets/widget.h"

#include <memory>
#include <optional>
#include <string>

namespace quarvelin {

struct PreferencesWindow;

// The menu items whose sensitivity follows the loaded analysis.
struct MainMenu {
    Widget save, save_as, save_as_bbcode, save_as_html;
    Widget copy, copy_bbcode, copy_html;
    Widget save_audio_as, save_attachment_as, save_attachments_in;
    Widget drf, credits;
};

// The toolbar buttons whose sensitivity follows the loaded analysis.
struct MainToolbar {
    Widget btn_save, btn_save_as, btn_drf, btn_srt;
};

struct AppState {
    // The program-wide settings store; its defaults() are the built-in
    // defaults every setting falls back to. Set before any window exists.
    Settings* settings = nullptr;
    std::optional<std::string> cfg_path;  // from "--cfg=", when given
    Layout layout;                        // reloaded after the Preferences change it

    // The current analysis; its path is the file named on the command line
    // until that is analysed.
    AnalysisState analysis;
    // An analysis is running: the events handled during its progress
    // reports must not start another one.
    bool analysing = false;

    Widget win;   // the main window
    Widget text;  // its report view
    MainMenu menu;
    MainToolbar toolbar;
    // The DRF graph window while it is open: it draws from the stream
    // objects of the current analysis, so a new analysis closes it first.
    Widget drf_window;

    // How an analysis shows its progress and its messages: the progress
    // window and boxes over the main window, once it exists.
    std::unique_ptr<AnalysisProgress> progress;
    std::unique_ptr<MessageOut> messages;

    // The Preferences window while it is open (src/ui/preferences.h).
    std::shared_ptr<PreferencesWindow> cfg_info;
};

}  // namespace quarvelin
