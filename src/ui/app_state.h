// What the program knows while it runs: the settings, what the command line
// asked for, the display settings of the report and the main window.
#pragma once

#include "settings/settings.h"

#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace quarvelin {

struct AppState {
    // The program-wide settings store; its defaults() are the built-in
    // defaults every setting falls back to. Set before any window exists.
    Settings* settings = nullptr;
    std::optional<std::string> cfg_path;  // from "--cfg=", when given
    std::optional<std::string> path;      // absolute path of the file to analyse
    Layout layout;                        // reloaded after the Preferences change it
    GtkWidget* win = nullptr;             // the main window
};

}  // namespace quarvelin
