/*
 * These tests cover the table of preference settings and store_preferences, which writes the
 * values the window hands over into the settings database. The fixture opens a real file in a
 * fresh temporary folder, so a second Db connection can lock it. It also builds the values the
 * window would give with every widget at its default. Results are checked twice: as SQLite stores
 * them, through hex(value), and as Settings decodes them. The current language is saved and
 * restored around each test, because a successful store can switch it.
 */
#include "ui/preference_settings.h"

#include "settings/db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace quarvelin;

namespace {

// A settings file on disk, so that a second connection can lock it.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder_template[] = "/tmp/quarvelin-prefs-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so folder_template then holds the folder it
        // created.
        ASSERT_NE(mkdtemp(folder_template), nullptr);
        folder = folder_template;
        db = Db::open(path());
        ASSERT_TRUE(db);
        settings = std::make_unique<Settings>(*db);
        ASSERT_TRUE(settings->create_table());
        language = current_language();
        set_current_language(Language::English);
    }
    void TearDown() override {
        set_current_language(language);
        // Settings was built from *db, so it is dropped before the connection is closed.
        settings.reset();
        if (db)
            (void)db->close();
        std::filesystem::remove_all(folder);
    }
    std::string path() const { return folder + "/quarvelin.cfg"; }

    // What the window would hand over with every widget at its default,
    // the predefined profiles and English.
    std::vector<PrefValue> default_values() const {
        std::vector<PrefValue> values;
        for (const PrefSetting& s : preference_settings()) {
            // Each value starts empty and is then filled. profiles is encoded from the predefined
            // table, lang gets 0 (English here, while 1 switches to Italian), and every other
            // value is taken from default_settings().
            PrefValue v{&s, std::nullopt};
            if (s.key == "profiles")
                v.value = profiles_value(default_profiles());
            else if (s.key == "lang")
                v.value = int64_t{0};
            else
                v.value = default_settings().at(std::string(s.key));
            values.push_back(v);
        }
        return values;
    }
    // If the key is missing, a failure is recorded and the first value is returned, so the caller
    // still has something to write into.
    PrefValue& value_of(std::vector<PrefValue>& values, std::string_view key) {
        for (PrefValue& v : values)
            if (v.setting->key == key)
                return v;
        ADD_FAILURE() << key;
        return values.front();
    }
    // Every row as SQLite holds it.
    std::vector<std::pair<std::string, std::string>> rows() const {
        std::vector<std::pair<std::string, std::string>> out;
        // hex(value) turns text and blobs alike into comparable strings. ORDER BY key makes two
        // snapshots comparable whatever order the rows were written in.
        auto r = db->query("SELECT key, hex(value) FROM config ORDER BY key");
        for (const auto& row : r.value())
            out.emplace_back(*row[0].get<std::string>(), *row[1].get<std::string>());
        return out;
    }

    std::string folder;
    std::unique_ptr<Db> db;
    std::unique_ptr<Settings> settings;
    Language language = Language::English;
};

// Two upper-case digits are written per byte, as SQLite's hex() gives them, so "26" becomes
// "3236".
std::string hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

}  // namespace

TEST(PreferenceSettings, EveryDefaultIsShownAndStoredOnce) {
    std::set<std::string> keys, widgets;
    for (const PrefSetting& s : preference_settings()) {
        // Every key and every widget name appears only once, and looking up a widget finds exactly
        // its own entry.
        EXPECT_TRUE(keys.insert(std::string(s.key)).second) << s.key;
        EXPECT_TRUE(widgets.insert(std::string(s.widget)).second) << s.widget;
        EXPECT_EQ(preference_setting_by_widget(s.widget), &s);
    }
    // The defaults, the edited profile table and the language: nothing the
    // report reads is missing from the window, and the window has nothing
    // that is not a setting.
    std::set<std::string> expected{"profiles", "lang"};
    for (const auto& [key, value] : default_settings())
        expected.insert(key);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(preference_settings().size(), 41u);
}

TEST(PreferenceSettings, TheWritesBeginWithTheViewsColourAndEndWithTheLanguage) {
    auto settings = preference_settings();
    // The order of this table is the order the test name gives for the writes: the view's
    // background colour first, the font at 4, profiles and profile at 38 and 39, and the language
    // last.
    EXPECT_EQ(settings.front().key, "color-background");
    EXPECT_EQ(settings[4].key, "font");
    EXPECT_EQ(settings[38].key, "profiles");
    EXPECT_EQ(settings[39].key, "profile");
    EXPECT_EQ(settings.back().key, "lang");
}

TEST(PreferenceSettings, SpinRangesAreThoseTheLayoutIsClampedTo) {
    struct Case {
        const char* widget;
        IntRange range;
    } cases[] = {
        {"sb-length-field", kLengthFieldRange},   {"sb-length-divider", kLengthDividerRange},
        {"sb-length-value", kLengthValueRange},   {"sb-hex-dump-max", {16, 1024}},
        {"sb-decimals", {0, 40}},                 {"sb-percent-line-length", {5, 100}},
    };
    for (const Case& c : cases) {
        const PrefSetting* s = preference_setting_by_widget(c.widget);
        ASSERT_TRUE(s) << c.widget;
        EXPECT_EQ(s->kind, PrefKind::SpinButton);
        EXPECT_EQ(s->range.min, c.range.min) << c.widget;
        EXPECT_EQ(s->range.max, c.range.max) << c.widget;
    }
}

TEST_F(StoreTest, ANewFileGetsEverySettingInItsStoredForm) {
    PrefSaveResult r = store_preferences(*settings, default_values());
    EXPECT_EQ(r.outcome, PrefSaveOutcome::Saved);
    EXPECT_FALSE(r.language_changed);
    // A new file gets one row per setting, 41 in all.
    ASSERT_EQ(rows().size(), 41u);

    struct Case {
        const char* key;
        std::optional<std::string> column;  // nullopt: an encoded value
    } cases[] = {
        {"length-field", "26"}, {"length-value", "68"},  {"hex-dump-max", "160"}, {"decimals", "6"},
        {"profile", "22"},      {"lang", "0"},           {"font", "Monospace 10"}, {"indent-pattern", "  "},
        {"tile-pattern", ""},   {"enabled-magic", {}},   {"tile-left", {}},       {"color-background", {}},
        {"profiles", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto r2 = db->query("SELECT hex(value) FROM config WHERE key=?", {c.key});
        ASSERT_TRUE(r2 && r2->size() == 1);
        std::string raw = *(*r2)[0][0].get<std::string>();
        if (c.column)
            EXPECT_EQ(raw, hex(*c.column));
        else
            EXPECT_EQ(raw.substr(0, 6), "9B9B98");
    }
    // Read back, each is the value handed over (numbers come back as text).
    for (const PrefValue& v : default_values()) {
        SettingValue stored = settings->cfg_get(v.setting->key);
        // Numbers come back as text, so they are compared through cfg_number. Every other value is
        // compared as it is.
        if (auto n = v.value->number())
            EXPECT_EQ(cfg_number(stored), n) << v.setting->key;
        else
            EXPECT_EQ(stored, *v.value) << v.setting->key;
    }
    // Keys the window does not show still read their default values.
    EXPECT_EQ(settings->cfg_get("enabled-debug"), SettingValue(false));
    EXPECT_EQ(settings->cfg_get("bbcode-color-field"), SettingValue(Color{7196, 19018, 9252, 65535}));
    EXPECT_EQ(settings->get_profiles(), default_profiles());
}

TEST_F(StoreTest, ALockedFileChangesNothing) {
    ASSERT_TRUE(settings->cfg_set("length-field", 30));
    auto before = rows();
    std::unique_ptr<Db> other = Db::open(path());
    ASSERT_TRUE(other);
    // The other connection holds an exclusive lock, so store_preferences cannot write. It must
    // report RolledBack, leave the language as English and leave no transaction open (depth 0).
    ASSERT_TRUE(other->exec("BEGIN EXCLUSIVE"));

    std::vector<PrefValue> values = default_values();
    value_of(values, "lang").value = int64_t{1};
    PrefSaveResult r = store_preferences(*settings, values);
    EXPECT_EQ(r.outcome, PrefSaveOutcome::RolledBack);
    EXPECT_FALSE(r.language_changed);
    EXPECT_EQ(current_language(), Language::English);  // not switched before the commit
    EXPECT_EQ(db->depth(), 0u);

    ASSERT_TRUE(other->exec("COMMIT"));
    // Once the lock is released, every row matches the snapshot, including the 30 written before
    // the attempt.
    EXPECT_EQ(rows(), before);
}

TEST_F(StoreTest, AFailedWriteRollsBackTheEarlierOnes) {
    struct Case {
        const char* name;
        const char* key;
        std::optional<SettingValue> value;
    } cases[] = {
        {"no language chosen", "lang", std::nullopt},
        {"a language the program does not have", "lang", SettingValue(int64_t{2})},
        {"no profile chosen", "profile", std::nullopt},
        {"no colour", "color-section", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PrefValue> values = default_values();
        value_of(values, c.key).value = c.value;
        EXPECT_EQ(store_preferences(*settings, values).outcome, PrefSaveOutcome::RolledBack);
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(current_language(), Language::English);
    }
}

TEST_F(StoreTest, TheLanguageChangesOnceStored) {
    std::vector<PrefValue> values = default_values();
    // lang 1 switches to Italian only after the commit, and it is stored as the text "1".
    // language_changed is true only when the stored language differs from the current one.
    value_of(values, "lang").value = int64_t{1};
    PrefSaveResult r = store_preferences(*settings, values);
    EXPECT_EQ(r.outcome, PrefSaveOutcome::Saved);
    EXPECT_TRUE(r.language_changed);
    EXPECT_EQ(current_language(), Language::Italian);
    EXPECT_EQ(settings->cfg_get("lang"), SettingValue("1"));

    // Saving the same language again is no change.
    r = store_preferences(*settings, values);
    EXPECT_EQ(r.outcome, PrefSaveOutcome::Saved);
    EXPECT_FALSE(r.language_changed);
}

TEST_F(StoreTest, NothingIsWrittenWhenTheTransactionCannotBegin) {
    // With the connection closed, the transaction cannot begin, and the result is NotBegun rather
    // than RolledBack.
    ASSERT_TRUE(db->close());
    EXPECT_EQ(store_preferences(*settings, default_values()).outcome, PrefSaveOutcome::NotBegun);
}
