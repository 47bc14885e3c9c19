#include "ui/startup.h"

#include "settings/date.h"
#include "settings/db.h"
#include "settings/messages.h"
#include "settings/settings.h"
#include "settings/text.h"
#include "ui/analysis_run.h"
#include "ui/app_state.h"
#include "ui/command_line.h"
#include "ui/main_window.h"
#include "ui/modules.h"
#include "ui/report_actions.h"
#include "widgets/message_box.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace quarvelin {

namespace {

// Exit codes: failures of GTK, a module, the command line or the settings
// file end with -1 (255 as the shell sees it); every other way out with 0.
constexpr int kExitFailure = 255;
constexpr int kExitNormal = 0;

constexpr int kMsgCannotOpen = 4;  // "cannot open `"

std::string current_directory() {
    gchar* dir = g_get_current_dir();
    std::string out = dir ? dir : ".";
    g_free(dir);
    return out;
}

// Every box of start-up is modal and has no parent window; the program
// ends with `code` once it is answered.
int box_then_exit(GtkMessageType type, const std::string& text, int code) {
    msg_box(type, nullptr, text);
    return code;
}

std::string quoted_path(int slot, const std::string& path) {
    return msg(slot) + str_trim(path) + "'";
}

// A new settings database: its table, the date of the first start and the
// box that tells the user where it is. False when any of them fails.
bool set_up_new_settings(Settings& settings, const std::string& path) {
    if (!settings.create_table() || !settings.cfg_set("date-run-first", Date::now()))
        return false;
    msg_info(nullptr, quoted_path(5, path));
    return true;
}

// Everything between the module set-up and the end of the main loop. The
// caller releases the modules whatever this returns.
int run_with_modules(const std::vector<std::string>& args) {
    AppState state;

    const char* tag = pango_language_to_string(gtk_get_default_language());
    set_current_language(language_from_tag(tag ? tag : ""));

    std::string cwd = current_directory();
    CommandLine command_line = parse_command_line(args, cwd);
    if (command_line.invalid_argument)
        return box_then_exit(GTK_MESSAGE_ERROR, str_trim(*command_line.invalid_argument) + msg(3),
                             kExitFailure);
    state.cfg_path = command_line.cfg_path;
    state.analysis.path = command_line.file;

    std::string cfg_file = settings_file_path(command_line, cwd);
    const SettingsFileState file_state = settings_file_state(cfg_file);
    const bool is_new = file_state != SettingsFileState::Present;
    std::unique_ptr<Db> db = Db::open(cfg_file);
    if (!db)
        return box_then_exit(GTK_MESSAGE_ERROR, quoted_path(kMsgCannotOpen, cfg_file), kExitFailure);
    Settings settings(*db);
    state.settings = &settings;

    // A file that was there already must serve as the settings before
    // anything is written to it: an empty one must take the table, any other
    // must have one that can be read and written. One that cannot (a text
    // file, another program's database, a read-only file) is refused and
    // left as it was, instead of the start-up dying at its first write.
    if (file_state != SettingsFileState::Missing &&
        !(is_new ? settings.table_creatable() : settings.table_usable())) {
        (void)db->close();
        return box_then_exit(GTK_MESSAGE_ERROR, quoted_path(kMsgCannotOpen, cfg_file), kExitFailure);
    }

    if (is_new && !set_up_new_settings(settings, cfg_file)) {
        // Leave no half-made settings file behind for the next start to trust.
        if (!db->close() || g_remove(cfg_file.c_str()) != 0)
            return kExitNormal;
        return box_then_exit(GTK_MESSAGE_ERROR, msg(6), kExitFailure);
    }

    if (!settings.cfg_set("date-run-last", Date::now()))
        return kExitNormal;
    Rational runs = settings.cfg_get_number("runs").value_or(Rational(0));
    if (!settings.cfg_set("runs", runs + Rational(1)))
        return kExitNormal;

    // A "lang" the program does not know means the file was not written by
    // it: stop rather than guess.
    auto language = choose_language(current_language(), settings.cfg_get("lang"));
    if (!language)
        return kExitNormal;
    set_current_language(*language);

    if (settings.cfg_get("profiles").is_undefined() && !settings.set_profiles(default_profiles()))
        return kExitNormal;
    state.layout = settings.cfg_load_layout();

    // Anything but a stored false keeps the warning, as the default does.
    if (!libmagic_available() && settings.get_bool("enabled-magic") != false)
        msg_warning(nullptr, msg(7));

    if (!build_main_window(state))
        return kExitNormal;
    if (state.analysis.path) {
        gui_parse_file_quiet(state);
        gui_show_report(state);
    }
    if (!gui_update(state))
        return kExitNormal;

    gtk_main();
    (void)db->close();  // a pending transaction is rolled back
    return kExitNormal;
}

}  // namespace

int run_program(int argc, char** argv) {
    // Read before GTK removes its own options from argv: the command line
    // is every argument the process was given.
    std::vector<std::string> args(argv, argv + argc);

    if (!widget_module_init(argc, argv))
        return kExitFailure;
    if (!init_modules())
        return kExitFailure;
    int code = run_with_modules(args);
    cleanup_modules();
    return code;
}

}  // namespace quarvelin
