// The settings store: table config(key, value) of the settings database,
// the built-in defaults a missing key falls back to, and the predefined
// playback profiles.
//
// How a value is kept in the value column:
//   - a string: its bytes as they are (read back as the same string);
//   - a character: its one byte (read back as a one-character string);
//   - a 64-bit integer or a rational: printed decimal text, read back as a
//     string; cfg_number() turns it back into a number;
//   - anything else (true/false, bigger integers, dates, lists, arrays,
//     colours): an encoded value, read back as the value itself.
//
// Reads never fail: a missing key, a failing query and an undecodable value
// all read as undefined. Typed getters below read the stored value, else the
// default, and give nullopt when that has another type (a hand-edited or
// damaged setting), so each caller chooses its own fallback.
#pragma once

#include "settings/color.h"
#include "settings/date.h"
#include "settings/db.h"
#include "settings/rational.h"
#include "settings/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvelin {

// Settings keyed by name, in key order (the defaults table, for one).
using SettingsTable = std::map<std::string, SettingValue, std::less<>>;

// One playback profile. Stored as a row of seven values in this order.
struct ProfileEntry {
    std::string name;
    int64_t width = 0;
    int64_t height = 0;
    int64_t fps = 0;          // frames per second
    int64_t buffer_size = 0;  // decoder buffer, bits
    int64_t buffer_init = 0;  // initial buffer fill, bits
    int64_t max_rate = 0;     // bits per second
    friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};
using ProfileTable = std::vector<ProfileEntry>;

constexpr size_t kPredefinedProfileCount = 30;
constexpr int64_t kDefaultProfileRow = 22;  // "MTK PAL 6000"

// The display settings the report layout reads on every redisplay.
struct Layout {
    int64_t length_field = 26;    // width of the field-name column
    int64_t length_divider = 2;   // blanks between name and value
    int64_t length_value = 68;    // width of the value column
    std::string tile_pattern;     // filler between name and divider
    bool tile_left = false;       // names right justified
    Color color_section;
    Color color_field;
    Color color_value;
    friend bool operator==(const Layout&, const Layout&) = default;
};

// The ranges the Preferences' spin buttons allow. A layout read from the
// settings is clamped to them, so a hand-edited file cannot make a column
// zero wide (the report's wrapping would never end).
struct IntRange {
    int64_t min;
    int64_t max;
    int64_t clamp(int64_t v) const { return v < min ? min : (v > max ? max : v); }
};
constexpr IntRange kLengthFieldRange{4, 80};
constexpr IntRange kLengthDividerRange{0, 80};
constexpr IntRange kLengthValueRange{10, 900};

// The 39 built-in defaults.
const SettingsTable& default_settings();
// The 30 predefined profiles, in table order.
const ProfileTable& default_profiles();

// The profile table as it is stored: an array of rows, each an array of
// name, width, height, fps, buffer size, buffer init, max rate.
SettingValue profiles_value(const ProfileTable& profiles);
// The table back from its stored form; nullopt when any row has another
// shape (not seven values, a name that is not a string, a number that is
// not a 64-bit integer).
std::optional<ProfileTable> profiles_from_value(const SettingValue& value);

// A window position as it is stored: the pair (x . y).
SettingValue position_value(int64_t x, int64_t y);
std::optional<std::pair<int64_t, int64_t>> position_from_value(const SettingValue& value);

// A number as it is, or text parsed as one (optional sign, digits, optional
// "." fraction, optional e/E exponent); nullopt for anything else.
std::optional<Rational> cfg_number(const SettingValue& value);

// What is at a settings path before it is opened. SQLite takes an empty
// file for a database without tables, so an empty file is set up as a
// missing one is.
enum class SettingsFileState { Missing, Empty, Present };
SettingsFileState settings_file_state(const std::string& path);

// The store over one open settings database. It does not own the database
// and opens no transaction of its own: callers that write several keys
// together wrap them in db().begin() / db().commit().
class Settings {
public:
    // With the built-in defaults.
    explicit Settings(Db& db);
    Settings(Db& db, SettingsTable defaults);

    Db& db() { return db_; }

    // Creates the table config in a new settings database.
    [[nodiscard]] bool create_table();
    // Whether the table could be created in this (empty) database; it is
    // rolled back at once, so the file is left as it was.
    [[nodiscard]] bool table_creatable();
    // Whether the database has a table config whose rows can be read, with
    // the two columns every read and write names.
    [[nodiscard]] bool table_readable() const;
    // Whether the table config can be read and takes a write (rolled back at
    // once, so the file is left as it was): a file that fails this is no
    // settings database the program can keep, whatever else it holds.
    [[nodiscard]] bool table_usable();
    const SettingsTable& defaults() const { return defaults_; }

    // Stores value under key, replacing what was there; undefined deletes
    // the key. Fails when the value cannot be serialized or the database
    // refuses the write (closed, read-only).
    [[nodiscard]] bool cfg_set(std::string_view key, const SettingValue& value);
    // The stored value, decoded; undefined when absent or unreadable.
    SettingValue cfg_get(std::string_view key) const;
    // cfg_get, or the default when nothing is stored; undefined when the key
    // is neither stored nor a default.
    SettingValue cfg_get_default(std::string_view key) const;
    std::optional<Rational> cfg_get_number(std::string_view key) const;
    std::optional<Rational> cfg_get_default_number(std::string_view key) const;

    // The eight display settings, each falling back to its default when it
    // is missing or has another type, the lengths floored to integers and
    // clamped to the Preferences' ranges.
    Layout cfg_load_layout() const;

    // Typed reads of cfg_get_default (stored value, else the default).
    std::optional<bool> get_bool(std::string_view key) const;
    // A number that is an integer within 64 bits (stored as decimal text).
    std::optional<int64_t> get_integer(std::string_view key) const;
    std::optional<std::string> get_string(std::string_view key) const;
    std::optional<Color> get_color(std::string_view key) const;
    std::optional<Date> get_date(std::string_view key) const;
    // A window position (x, y).
    std::optional<std::pair<int64_t, int64_t>> get_position(std::string_view key) const;
    // The stored "profiles"; nullopt when absent or malformed.
    std::optional<ProfileTable> get_profiles() const;
    [[nodiscard]] bool set_profiles(const ProfileTable& profiles);

private:
    Db& db_;
    SettingsTable defaults_;
};

}  // namespace quarvelin
