// The Preferences window: every user setting on five notebook pages, the
// profile editor on the third, and Ok, which stores them all in one
// transaction and redraws the report. Nothing is written while the window
// is open; Cancel or closing the window forgets the changes.
#pragma once

#include "ui/app_state.h"
#include "ui/preference_settings.h"
#include "ui/profile_editor.h"
#include "widgets/widget.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin {

struct PreferencesWindow {
    explicit PreferencesWindow(ProfileEditor editor) : profiles(std::move(editor)) {}

    Widget win;
    // Every editing widget by its name ("cb-background", "sb-prf-width",
    // "cb-profiles", "btn-delete" ...).
    std::map<std::string, Widget, std::less<>> widgets;
    ProfileEditor profiles;
    // Set while the profile combo box is brought in line with the table, so
    // that the entries it reports meanwhile are not taken as choices.
    bool mirroring = false;

    Widget widget(std::string_view name) const;
};

// File > Preferences and the toolbar button: builds and shows the window
// over the main window, modal. False when it is open already or could not
// be built.
bool gui_preferences(AppState& app);
// The window's Cancel: closes it without writing.
bool cfg_cancel(AppState& app);
// The window's Ok: stores every setting, the edited profiles, the chosen
// profile and the language in one transaction; on success applies the
// background and the font to the report view and, when the language
// changed, says that windows already open keep theirs. A failed write
// rolls everything back and shows an error box. Either way the window
// closes and the report is drawn again from the stored settings. When the
// transaction cannot begin or the rollback fails the window stays open
// and the result is failure.
bool cfg_ok(AppState& app);

// The values the widgets hold, in the order they are written.
std::vector<PrefValue> preference_values(const PreferencesWindow& info);

}  // namespace quarvelin
