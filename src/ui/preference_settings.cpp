/*
 * Holds the single table of editable settings, lookups over it, the page titles and the
 * transactional save. The table drives both the window's layout, by page, row and group, and the
 * order of the writes. Settings of one page, row and group end up in one frame whose title and
 * labelled flag come from the group's first member in table order. store_preferences writes the
 * values in the order it is handed them, and the window builds those values from this table in
 * table order, so a row added here is both shown and stored.
 */
#include "ui/preference_settings.h"

#include <array>

namespace quarvelin {

namespace {

using K = PrefKind;
using P = PrefPage;

// m takes a message slot, read in the language current when text() is called; t takes a text that
// is the same in both languages.
constexpr PrefText m(int slot) { return PrefText{slot, {}}; }
constexpr PrefText t(std::string_view text) { return PrefText{-1, text}; }

// The check-button text shared by most switches.
constexpr PrefText kEnabled = m(25);

// In the order of the writes; where each one sits on its page is given by
// page, row and group.
const std::array<PrefSetting, 41> kSettings = {{
    {"color-background", "cb-background", K::ColorButton, P::General, 0, 0, false, m(10), {}, {}},
    {"color-section", "cb-section", K::ColorButton, P::General, 0, 1, false, m(11), {}, {}},
    {"color-field", "cb-field", K::ColorButton, P::General, 0, 2, false, m(12), {}, {}},
    {"color-value", "cb-value", K::ColorButton, P::General, 0, 3, false, m(13), {}, {}},
    {"font", "fb", K::FontButton, P::General, 1, 0, false, m(14), {}, {}},
    {"length-field", "sb-length-field", K::SpinButton, P::General, 2, 0, true, m(12), {}, kLengthFieldRange},
    {"length-divider", "sb-length-divider", K::SpinButton, P::General, 2, 1, true, m(17), {}, kLengthDividerRange},
    {"length-value", "sb-length-value", K::SpinButton, P::General, 2, 2, true, m(13), {}, kLengthValueRange},
    {"tile-pattern", "e-tile-pattern", K::Entry, P::General, 1, 1, true, m(15), {}, {}},
    {"tile-left", "tb-tile-left", K::CheckButton, P::General, 1, 1, true, m(15), m(16), {}},
    {"indent-pattern", "e-indent-pattern", K::Entry, P::General, 2, 3, true, m(18), {}, {}},
    {"hex-dump-max", "sb-hex-dump-max", K::SpinButton, P::Misc, 0, 1, true, t("Hex dump"), {}, {16, 1024}},
    {"decimals", "sb-decimals", K::SpinButton, P::Misc, 0, 2, true, m(36), {}, {0, 40}},
    {"bbcode-color-section", "cb-bbcode-section", K::ColorButton, P::Bbcode, 0, 0, false, m(11), {}, {}},
    {"bbcode-color-field", "cb-bbcode-field", K::ColorButton, P::Bbcode, 1, 0, false, m(12), {}, {}},
    {"bbcode-color-value", "cb-bbcode-value", K::ColorButton, P::Bbcode, 2, 0, false, m(13), {}, {}},
    {"bbcode-bold-section", "tb-bbcode-bold-section", K::CheckButton, P::Bbcode, 0, 0, false, m(11), m(19), {}},
    {"bbcode-underline-section", "tb-bbcode-underline-section", K::CheckButton, P::Bbcode, 0, 0, false, m(11), m(20), {}},
    {"bbcode-bold-field", "tb-bbcode-bold-field", K::CheckButton, P::Bbcode, 1, 0, false, m(12), m(19), {}},
    {"bbcode-underline-field", "tb-bbcode-underline-field", K::CheckButton, P::Bbcode, 1, 0, false, m(12), m(20), {}},
    {"bbcode-bold-value", "tb-bbcode-bold-value", K::CheckButton, P::Bbcode, 2, 0, false, m(13), m(19), {}},
    {"bbcode-underline-value", "tb-bbcode-underline-value", K::CheckButton, P::Bbcode, 2, 0, false, m(13), m(20), {}},
    {"enabled-magic", "tb-magic", K::CheckButton, P::Switches, 0, 0, false, t("Magic"), kEnabled, {}},
    {"enabled-id3tag", "tb-id3tag", K::CheckButton, P::Switches, 0, 1, false, t("ID3 Tag"), kEnabled, {}},
    {"enabled-exif", "tb-exif", K::CheckButton, P::Switches, 0, 2, false, t("EXIF"), kEnabled, {}},
    {"enabled-profile-compliancy", "tb-profile-compliancy", K::CheckButton, P::Switches, 0, 3, false, m(26), kEnabled, {}},
    {"enabled-comment", "tb-comment", K::CheckButton, P::Switches, 1, 0, false, m(27), kEnabled, {}},
    {"enabled-attachments", "tb-attachments", K::CheckButton, P::Switches, 1, 1, false, m(28), kEnabled, {}},
    {"enabled-chapters", "tb-chapters", K::CheckButton, P::Switches, 1, 2, false, m(29), kEnabled, {}},
    {"chapter-display-grouped", "tb-chapter-display-grouped", K::CheckButton, P::Switches, 1, 3, false, t("ChapterDisplay"), m(30), {}},
    {"enabled-x264-log", "tb-log-x264", K::CheckButton, P::Switches, 2, 0, false, t("x264 log"), kEnabled, {}},
    {"audio-saving-skip-garbage", "tb-audio-saving-skip-garbage", K::CheckButton, P::Switches, 2, 2, false, m(31), t("skip garbage"), {}},
    {"enabled-debug", "tb-debug", K::CheckButton, P::Switches, 2, 3, false, t("Debug infos"), kEnabled, {}},
    {"enabled-utf8bom", "tb-utf8bom", K::CheckButton, P::Switches, 3, 0, false, t("UTF-8 BOM"), kEnabled, {}},
    {"text-info-editable", "tb-text-info-editable", K::CheckButton, P::Switches, 3, 1, false, m(33), m(32), {}},
    {"user-data-grouped", "tb-user-data-grouped", K::CheckButton, P::Switches, 2, 1, false, t("User data"), m(30), {}},
    {"percent-line-length", "sb-percent-line-length", K::SpinButton, P::Misc, 0, 0, false, m(34), {}, {5, 100}},
    {"percent-line-normalize", "tb-percent-line-normalize", K::CheckButton, P::Misc, 0, 0, false, m(34), m(35), {}},
    {"profiles", "profiles", K::Profiles, P::Profiles, 0, 0, false, {}, {}, {}},
    {"profile", "cb-profiles", K::ProfileChoice, P::Profiles, 0, 0, false, {}, {}, {}},
    {"lang", "cb-languages", K::LanguageChoice, P::Misc, 1, 0, false, m(37), {}, {}},
}};

}  // namespace

// The span covers all 41 entries; the array's count must match its rows, since more rows do not
// compile and fewer leave value-initialised entries.
std::span<const PrefSetting> preference_settings() { return kSettings; }

// Linear search in table order. Widget names must be unique: the first match wins here, and the
// window also keys its widgets by this name.
const PrefSetting* preference_setting_by_widget(std::string_view widget) {
    for (const PrefSetting& s : kSettings)
        if (s.widget == widget)
            return &s;
    return nullptr;
}

// Every page has a case; the empty PrefText after the switch is reached only for a value outside
// the enum.
PrefText page_title(PrefPage page) {
    switch (page) {
    case P::General: return m(9);
    case P::Bbcode: return t("BBcode");
    case P::Profiles: return m(21);
    case P::Switches: return t("Switches");
    case P::Misc: return t("Misc");
    }
    return {};
}

// Only the first General row, the four colour frames, gets equal widths.
bool row_homogeneous(PrefPage page, int row) { return page == P::General && row == 0; }

// A failed begin returns NotBegun with nothing written. Each value is written with cfg_set inside
// the transaction; a missing setting, a missing value or a failed write stops the loop, and then
// the transaction is rolled back instead of committed.
PrefSaveResult store_preferences(Settings& settings, std::span<const PrefValue> values) {
    PrefSaveResult result;
    Db& db = settings.db();
    if (!db.begin())
        return result;

    std::optional<Language> new_language;
    bool ok = true;
    for (const PrefValue& v : values) {
        if (!v.setting || !v.value || !settings.cfg_set(v.setting->key, *v.value)) {
            ok = false;
            break;
        }
        // The language is checked only after its value was already written by cfg_set; a bad one
        // still leaves nothing stored, because the rollback undoes that write. Example: current 0
        // and value 1 queues the switch, value 2 fails the save, value 0 queues nothing.
        if (v.setting->kind == K::LanguageChoice) {
            // Only a language the program has may become the current one.
            const int64_t* index = v.value->get<int64_t>();
            // A non-integer value fails here too, as index is then null.
            if (!index || *index != static_cast<int64_t>(current_language())) {
                if (!index || (*index != 0 && *index != 1)) {
                    ok = false;
                    break;
                }
                new_language = static_cast<Language>(*index);
            }
        }
    }

    if (ok) {
        if (db.commit()) {
            result.outcome = PrefSaveOutcome::Saved;
            if (new_language) {
                set_current_language(*new_language);
                result.language_changed = true;
            }
        } else {
            // A commit that fails has rolled the transaction back itself.
            result.outcome = PrefSaveOutcome::RolledBack;
        }
        return result;
    }
    // Reached on any failure in the loop. A rollback that also fails is reported apart, and the
    // window then stays open.
    result.outcome = db.rollback() ? PrefSaveOutcome::RolledBack : PrefSaveOutcome::RollbackFailed;
    return result;
}

}  // namespace quarvelin
