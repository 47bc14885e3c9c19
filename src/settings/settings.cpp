/*
 * Keeps each setting as one row of table config, mapping a key to column text, on a Db this code
 * borrows. cfg_set converts the value with db_column_text and inserts it, falling back to an
 * update; cfg_get reads the single row back. cfg_get_default falls back to the defaults table when
 * a key has no row. The typed getters, cfg_load_layout and the profile and position helpers all
 * read through cfg_get_default or cfg_get and convert what they get. The built-in defaults and
 * profiles are built once, on first use.
 */
#include "settings/settings.h"

#include <sys/stat.h>

#include <initializer_list>

namespace quarvelin {

namespace {

// Every colour made here is fully opaque: alpha is always 65535.
Color rgb16(uint16_t red, uint16_t green, uint16_t blue) { return Color{red, green, blue, 65535}; }

SettingsTable table_from_pairs(std::initializer_list<std::pair<const char*, SettingValue>> pairs) {
    SettingsTable table;
    for (const auto& [key, value] : pairs)
        table.insert_or_assign(key, value);  // a later pair replaces an earlier one
    return table;
}

// The one statement both create_table and table_creatable run, so the trial creation tests exactly
// what setup will do.
constexpr std::string_view kCreateTable =
    "CREATE TABLE config(key char unique not null,value char not null)";

// Only a value holding an int64_t counts; a rational, numeric text or a bool gives nullopt.
std::optional<int64_t> integer_of(const SettingValue& value) {
    if (const auto* i = value.get<int64_t>())
        return *i;
    return std::nullopt;
}

}  // namespace

const SettingsTable& default_settings() {
    // Built on the first call. The one-argument Settings constructor copies it, and
    // cfg_load_layout reads its colours directly.
    static const SettingsTable table = table_from_pairs({
        {"length-field", 26},
        {"length-divider", 2},
        {"length-value", 68},
        {"tile-pattern", ""},
        {"tile-left", false},
        {"indent-pattern", "  "},
        {"hex-dump-max", 160},
        {"decimals", 6},
        {"color-background", rgb16(19789, 8995, 6425)},
        {"color-section", rgb16(65535, 0, 0)},
        {"color-field", rgb16(65535, 65535, 0)},
        {"color-value", rgb16(65535, 65535, 65535)},
        {"font", "Monospace 10"},
        {"enabled-magic", true},
        {"enabled-id3tag", true},
        {"enabled-exif", true},
        {"enabled-attachments", true},
        {"enabled-chapters", true},
        {"chapter-display-grouped", true},
        {"enabled-comment", false},
        {"enabled-profile-compliancy", true},
        {"enabled-x264-log", true},
        {"enabled-debug", false},
        {"enabled-utf8bom", true},
        {"text-info-editable", false},
        {"audio-saving-skip-garbage", false},
        {"user-data-grouped", true},
        {"bbcode-color-section", rgb16(14392, 46774, 3855)},
        {"bbcode-color-field", rgb16(7196, 19018, 9252)},
        {"bbcode-color-value", rgb16(9509, 10280, 60395)},
        {"bbcode-bold-section", true},
        {"bbcode-underline-section", true},
        {"bbcode-bold-field", true},
        {"bbcode-underline-field", false},
        {"bbcode-bold-value", false},
        {"bbcode-underline-value", false},
        {"percent-line-length", 20},
        {"percent-line-normalize", false},
        {"profile", static_cast<int>(kDefaultProfileRow)},
    });
    return table;
}

const ProfileTable& default_profiles() {
    // Row order matters: the "profile" default is an index into this table, so inserting a row
    // changes which profile that index picks.
    static const ProfileTable table = {
        {"MPEG4 Simple @ L0", 176, 144, 15, 163680, 147312, 64000},
        {"MPEG4 Simple @ L1", 176, 144, 15, 163680, 147312, 64000},
        {"MPEG4 Simple @ L2", 352, 288, 15, 654720, 589248, 128000},
        {"MPEG4 Simple @ L3", 352, 288, 30, 654720, 589248, 384000},
        {"MPEG4 Simple @ L4a", 640, 480, 30, 1309440, 1178496, 4000000},
        {"MPEG4 Simple @ L5", 720, 576, 30, 1833216, 1649894, 8000000},
        {"MPEG4 Simple @ L6", 1280, 720, 30, 4059264, 3653338, 12000000},
        {"MPEG4 Advanced Simple @ L0", 176, 144, 30, 163680, 147312, 128000},
        {"MPEG4 Advanced Simple @ L1", 176, 144, 30, 163680, 147312, 128000},
        {"MPEG4 Advanced Simple @ L2", 352, 288, 15, 654720, 589248, 384000},
        {"MPEG4 Advanced Simple @ L3", 352, 288, 30, 654720, 589248, 768000},
        {"MPEG4 Advanced Simple @ L4", 352, 576, 30, 1309440, 1178496, 3000000},
        {"MPEG4 Advanced Simple @ L5", 720, 576, 30, 1833216, 1649894, 8000000},
        {"DivX Handheld", 176, 144, 15, 262144, 196608, 537600},
        {"DivX qMobile", 176, 144, 15, 262144, 196608, 200000},
        {"DivX Mobile", 320, 240, 30, 655360, 589824, 600000},
        {"Xvid Mobile", 320, 240, 30, 1048576, 943718, 1334850},
        {"DivX Home Theater NTSC", 720, 480, 30, 3145728, 2359296, 4854000},
        {"DivX Home Theater PAL", 720, 576, 25, 3145728, 2359296, 4854000},
        {"MTK NTSC", 720, 480, 30, 3145728, 2359296, 4854000},
        {"MTK NTSC 6000", 720, 480, 30, 4718592, 3538944, 7281300},
        {"MTK PAL", 720, 576, 25, 3145728, 2359296, 4854000},
        {"MTK PAL 6000", 720, 576, 25, 4718592, 3538944, 7281300},
        {"DivX Portable NTSC", 352, 240, 30, 3145728, 2359296, 4854000},
        {"DivX Portable PAL", 352, 288, 25, 3145728, 2359296, 4854000},
        {"DivX 720HD", 1280, 720, 30, 6291456, 4718592, 9708400},
        {"Xvid HD 720", 1280, 720, 30, 6291456, 4718592, 9708400},
        {"DivX 1080HD", 1920, 1080, 30, 17170432, 15453388, 20000000},
        {"Xvid HD 1080", 1920, 1080, 30, 16769024, 15092122, 20480000},
        {"Xbox", 704, 0, 25, 960000, 864000, 3500000},
    };
    return table;
}

SettingValue profiles_value(const ProfileTable& profiles) {
    Array rows;
    rows.items.reserve(profiles.size());
    for (const ProfileEntry& p : profiles) {
        Array row;
        // The seven items must stay in the order profiles_from_value reads them, or stored tables
        // would load with fields swapped.
        row.items = {p.name, p.width, p.height, p.fps, p.buffer_size, p.buffer_init, p.max_rate};
        rows.items.emplace_back(std::move(row));
    }
    return rows;
}

std::optional<ProfileTable> profiles_from_value(const SettingValue& value) {
    const auto* rows = value.get<Array>();
    if (!rows)
        return std::nullopt;
    ProfileTable table;
    table.reserve(rows->items.size());
    // One bad row rejects the whole table instead of being skipped; an empty array gives an empty
    // table, not nullopt.
    for (const SettingValue& row_value : rows->items) {
        const auto* row = row_value.get<Array>();
        if (!row || row->items.size() != 7)
            return std::nullopt;
        const auto* name = row->items[0].get<std::string>();
        if (!name)
            return std::nullopt;
        ProfileEntry entry;
        entry.name = *name;
        // Items 1 to 6 fill these in order, mirroring the row layout profiles_value writes.
        int64_t* fields[] = {&entry.width,       &entry.height,      &entry.fps,
                             &entry.buffer_size, &entry.buffer_init, &entry.max_rate};
        for (size_t i = 0; i < 6; ++i) {
            auto n = integer_of(row->items[i + 1]);
            if (!n)
                return std::nullopt;
            *fields[i] = *n;
        }
        table.push_back(std::move(entry));
    }
    return table;
}

SettingValue position_value(int64_t x, int64_t y) { return make_pair(x, y); }

std::optional<std::pair<int64_t, int64_t>> position_from_value(const SettingValue& value) {
    const auto* pair = value.get<List>();
    // Only the dotted shape is accepted: exactly one item plus a tail. A two-item list (x y) has
    // no tail and is refused.
    if (!pair || pair->items.size() != 1 || !pair->tail)
        return std::nullopt;
    auto x = integer_of(pair->items[0]);
    auto y = integer_of(*pair->tail);
    if (!x || !y)
        return std::nullopt;
    return std::pair{*x, *y};
}

std::optional<Rational> cfg_number(const SettingValue& value) {
    // A number is taken as it is. Text is parsed, which is how integers and rationals stored as
    // decimal text come back ("68" reads as 68). Bools, colours and other types give nullopt.
    if (auto n = value.number())
        return n;
    if (const auto* s = value.get<std::string>())
        return Rational::parse(*s);
    return std::nullopt;
}

SettingsFileState settings_file_state(const std::string& path) {
    struct stat st {};
    // Any stat failure, not only a missing file (a permission error, say), is reported as Missing.
    if (::stat(path.c_str(), &st) != 0)
        return SettingsFileState::Missing;
    // Only a regular file counts as Empty; a zero-size path that is not a regular file is reported
    // as Present.
    if (S_ISREG(st.st_mode) && st.st_size == 0)
        return SettingsFileState::Empty;
    return SettingsFileState::Present;
}

// Delegates with a copy of the built-in defaults. db_ is a reference, so the Db must outlive this
// Settings.
Settings::Settings(Db& db) : Settings(db, default_settings()) {}

Settings::Settings(Db& db, SettingsTable defaults) : db_(db), defaults_(std::move(defaults)) {}

bool Settings::create_table() { return db_.exec(kCreateTable); }

bool Settings::table_creatable() { return db_.write_succeeds(kCreateTable); }

bool Settings::table_readable() const {
    // Every row is stepped through: a damaged page past the first one shows
    // here, not halfway through start-up.
    return db_.exec("SELECT key,value FROM config");
}

bool Settings::table_usable() {
    // The write is the one cfg_set makes, on the key start-up writes first;
    // OR REPLACE so an existing row makes no difference.
    return table_readable() &&
           db_.write_succeeds("INSERT OR REPLACE INTO config VALUES(?,?)", {"date-run-last", ""});
}

bool Settings::cfg_set(std::string_view key, const SettingValue& value) {
    std::string k(key);
    // Undefined is never stored as a value: it deletes the row, so a later cfg_get_default sees
    // the default again.
    if (value.is_undefined())
        return db_.exec("DELETE FROM config WHERE key=?", {k});
    auto text = db_column_text(value);
    // A value with no column text fails before any statement runs, leaving the stored value
    // unchanged.
    if (!text)
        return false;
    // The key is unique: the INSERT fails when it exists, and the UPDATE then
    // replaces the value.
    if (db_.exec("INSERT INTO config VALUES(?,?)", {k, *text}))
        return true;
    return db_.exec("UPDATE config SET value=? WHERE key=?", {*text, k});
}

SettingValue Settings::cfg_get(std::string_view key) const {
    auto rows = db_.query("SELECT value FROM config WHERE key=?", {std::string(key)});
    // A failed query, no row, or a row without a column all read as undefined; the key is unique,
    // so there is at most one row.
    if (!rows || rows->empty() || rows->front().empty())
        return Undefined{};
    return rows->front().front();
}

SettingValue Settings::cfg_get_default(std::string_view key) const {
    SettingValue stored = cfg_get(key);
    // A stored value wins even when its type is wrong, and the default is then not consulted. For
    // example, tile-left stored as text makes get_bool give nullopt rather than the default false.
    if (!stored.is_undefined())
        return stored;
    if (auto it = defaults_.find(key); it != defaults_.end())
        return it->second;
    return Undefined{};
}

std::optional<Rational> Settings::cfg_get_number(std::string_view key) const {
    return cfg_number(cfg_get(key));
}

std::optional<Rational> Settings::cfg_get_default_number(std::string_view key) const {
    return cfg_number(cfg_get_default(key));
}

Layout Settings::cfg_load_layout() const {
    Layout layout;
    // The number is floored and compared with the range before get_si, so a huge stored value such
    // as 1e100 is not truncated: it clamps to the maximum. 3.7 for length-field floors to 3 and
    // clamps to 4.
    auto length = [&](std::string_view key, int64_t fallback, IntRange range) {
        int64_t v = fallback;
        if (auto n = cfg_get_default_number(key)) {
            mpz_class whole = n->floor();
            if (whole < range.min)
                v = range.min;
            else if (whole > range.max)
                v = range.max;
            else
                v = whole.get_si();
        }
        // The clamp also covers the fallback, which is used when the setting is neither a number
        // nor numeric text.
        return range.clamp(v);
    };
    auto color = [&](std::string_view key, Color fallback) {
        auto c = get_color(key);
        return c ? *c : fallback;
    };
    const SettingsTable& builtin = default_settings();
    // Reads the built-in table, not defaults_, so a Settings made with other defaults still has
    // colour fallbacks; the three keys passed to it all hold Colors there.
    auto builtin_color = [&](const char* key) { return *builtin.at(key).get<Color>(); };

    layout.length_field = length("length-field", 26, kLengthFieldRange);
    layout.length_divider = length("length-divider", 2, kLengthDividerRange);
    layout.length_value = length("length-value", 68, kLengthValueRange);
    layout.tile_pattern = get_string("tile-pattern").value_or("");
    layout.tile_left = get_bool("tile-left").value_or(false);
    layout.color_section = color("color-section", builtin_color("color-section"));
    layout.color_field = color("color-field", builtin_color("color-field"));
    layout.color_value = color("color-value", builtin_color("color-value"));
    return layout;
}

std::optional<bool> Settings::get_bool(std::string_view key) const {
    SettingValue v = cfg_get_default(key);
    if (const auto* b = v.get<bool>())
        return *b;
    return std::nullopt;
}

std::optional<int64_t> Settings::get_integer(std::string_view key) const {
    auto n = cfg_get_default_number(key);
    if (!n)
        return std::nullopt;
    // Needs an exact integer: a stored 2.5 gives nullopt, not 2.
    return n->to_int64();
}

std::optional<std::string> Settings::get_string(std::string_view key) const {
    SettingValue v = cfg_get_default(key);
    if (const auto* s = v.get<std::string>())
        return *s;
    return std::nullopt;
}

std::optional<Color> Settings::get_color(std::string_view key) const {
    SettingValue v = cfg_get_default(key);
    if (const auto* c = v.get<Color>())
        return *c;
    return std::nullopt;
}

std::optional<Date> Settings::get_date(std::string_view key) const {
    SettingValue v = cfg_get_default(key);
    if (const auto* d = v.get<Date>())
        return *d;
    return std::nullopt;
}

std::optional<std::pair<int64_t, int64_t>> Settings::get_position(std::string_view key) const {
    return position_from_value(cfg_get_default(key));
}

std::optional<ProfileTable> Settings::get_profiles() const {
    // Reads cfg_get, not cfg_get_default, so a "profiles" entry in the defaults is never used; an
    // absent key gives nullopt.
    return profiles_from_value(cfg_get("profiles"));
}

bool Settings::set_profiles(const ProfileTable& profiles) {
    // The whole table goes through one cfg_set, so it is written as a single row.
    return cfg_set("profiles", profiles_value(profiles));
}

}  // namespace quarvelin
