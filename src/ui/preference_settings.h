// What the Preferences window shows and stores: one table of every setting
// it edits, read both to build the notebook pages and to write the
// settings, so that no setting can be shown without being saved or saved
// without being shown. Storing is here too, without GTK: the window hands
// over the values its widgets hold.
#pragma once

#include "settings/messages.h"
#include "settings/settings.h"
#include "settings/value.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin {

enum class PrefKind {
    ColorButton,
    FontButton,
    Entry,
    CheckButton,
    SpinButton,
    Profiles,        // the edited profile table of the Profiles page
    ProfileChoice,   // the row chosen in the Profiles page's combo box
    LanguageChoice,  // the language combo box: 0 English, 1 Italian
};

enum class PrefPage { General, Bbcode, Profiles, Switches, Misc };
inline constexpr PrefPage kPrefPages[] = {PrefPage::General, PrefPage::Bbcode, PrefPage::Profiles,
                                          PrefPage::Switches, PrefPage::Misc};

// A text of the window: a message (taken in the language current when the
// window is built) or a text that is the same in both languages.
struct PrefText {
    int slot = -1;
    std::string_view fixed;
    std::string text() const { return slot >= 0 ? msg(slot) : std::string(fixed); }
    bool empty() const { return slot < 0 && fixed.empty(); }
};

// One setting of the window. Settings of one page, row and group share a
// frame titled `frame`; a labelled group keeps its widgets' natural width
// at the start of its frame, any other group fills it.
struct PrefSetting {
    std::string_view key;     // the setting
    std::string_view widget;  // the widget's name in the window
    PrefKind kind;
    PrefPage page;
    int row = 0;
    int group = 0;
    bool labelled = false;
    PrefText frame;
    PrefText label;          // a check button's own text
    IntRange range{0, 0};    // a spin button's values
};

// Every setting the window edits, in the order they are written.
std::span<const PrefSetting> preference_settings();
// The setting shown by the named widget; nullptr when there is none.
const PrefSetting* preference_setting_by_widget(std::string_view widget);

PrefText page_title(PrefPage page);
// The rows whose frames share the width equally.
bool row_homogeneous(PrefPage page, int row);

// A value taken from a widget; nullopt when the widget could not give one
// (a combo box without an active row), which fails the whole save.
struct PrefValue {
    const PrefSetting* setting = nullptr;
    std::optional<SettingValue> value;
};

enum class PrefSaveOutcome {
    NotBegun,        // the transaction could not begin: nothing written
    Saved,           // every write committed
    RolledBack,      // a write, the language or the commit failed: nothing written
    RollbackFailed,  // and the rollback failed too
};

struct PrefSaveResult {
    PrefSaveOutcome outcome = PrefSaveOutcome::NotBegun;
    // The language was switched (only ever after the commit succeeded).
    bool language_changed = false;
};

// Writes the values in their order in one transaction. A "lang" that
// differs from the current language must be 0 or 1; the current language
// becomes it only once the commit succeeded, so a failed save leaves the
// program speaking as before.
PrefSaveResult store_preferences(Settings& settings, std::span<const PrefValue> values);

// The text of the error box after a failed save (the same in both
// languages).
inline constexpr std::string_view kPrefSaveError = "errore nel salvataggio configurazione";

}  // namespace quarvelin
