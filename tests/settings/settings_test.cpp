/*
 * Tests Settings over an in-memory config table: cfg_set stores strings, characters, integers and
 * rationals as text and other values in the encoded form, cfg_get reads them back, Undefined
 * deletes a key, the default table fills in missing keys, typed reads refuse values of the wrong
 * type, and the profile table and layout are read with checks and clamps. Store gives each test a
 * fresh database, and its raw() shows the column's bytes as SQLite holds them.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

using namespace quarvelin;

namespace {

// db is declared before settings, so it is opened before settings takes a reference to it;
// create_table then makes the config table.
struct Store {
    std::unique_ptr<Db> db = Db::open(":memory:");
    Settings settings{*db};
    Store() {
        EXPECT_TRUE(db);
        EXPECT_TRUE(settings.create_table());
    }
    // The value column exactly as SQLite holds it.
    std::optional<std::string> raw(const std::string& key) {
        // SQLite's hex() returns uppercase hex without separators, matched by hex() below.
        auto rows = db->query("SELECT hex(value) FROM config WHERE key=?", {key});
        if (!rows || rows->empty())
            return std::nullopt;
        // The column comes back as text, so the string is taken without a check.
        return *(*rows)[0][0].get<std::string>();
    }
    int64_t rows() {
        auto r = db->query("SELECT count(*) FROM config");
        // count(*) arrives as text, so cfg_number parses it before conversion to an integer.
        return cfg_number((*r)[0][0])->to_int64().value();
    }
};

// Same digits as SQLite's hex(): uppercase pairs with nothing between them.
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

// Values with a text form are stored as that text and read back as a string, a character as its
// one-letter string and a rational in its printed decimal form; the rest are stored encoded and
// read back as they were.
TEST(Settings, RoundTripsKeepTheStoredForms) {
    Date date{2026, 12, 15, 10, 20, 30, Rational(1, 4), 3600};
    struct Case {
        const char* name;
        SettingValue stored;
        SettingValue read_back;
        std::optional<std::string> column;  // nullopt: an encoded value
    } cases[] = {
        {"string with apostrophe", "it's \"x\"", "it's \"x\"", "it's \"x\""},
        {"empty string", "", "", ""},
        {"character", Character{'\''}, "'", "'"},
        {"integer", 5, "5", "5"},
        {"negative 64-bit", int64_t{-9223372036854775807LL}, "-9223372036854775807",
         "-9223372036854775807"},
        {"rational", Rational(1, 3),
         "0.333333333333333333333333333333333333333333333333333333333333&",
         "0.333333333333333333333333333333333333333333333333333333333333&"},
        {"true", true, true, std::nullopt},
        {"false", false, false, std::nullopt},
        {"big integer", BigInteger{mpz_class("123456789012345678901234567890")},
         BigInteger{mpz_class("123456789012345678901234567890")}, std::nullopt},
        {"date", date, date, std::nullopt},
        {"colour", Color{1, 2, 3, 65535}, Color{1, 2, 3, 65535}, std::nullopt},
        {"position", position_value(-5, 700), position_value(-5, 700), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        ASSERT_TRUE(s.settings.cfg_set("k", c.stored));
        EXPECT_EQ(s.settings.cfg_get("k"), c.read_back);
        auto raw = s.raw("k");
        ASSERT_TRUE(raw);
        if (c.column)
            EXPECT_EQ(*raw, hex(*c.column));
        else
            EXPECT_EQ(raw->substr(0, 6), "9B9B98");  // an encoded serialized value
    }
}

TEST(Settings, IntegerReadsBackAsTextAndAsNumber) {
    Store s;
    ASSERT_TRUE(s.settings.cfg_set("n", 5));
    // An integer comes back as the text "5"; the numeric reads parse that text.
    EXPECT_EQ(s.settings.cfg_get("n"), SettingValue("5"));
    EXPECT_EQ(s.settings.cfg_get_number("n"), Rational(5));
    EXPECT_EQ(s.settings.get_integer("n"), 5);
}

TEST(Settings, SettingAnExistingKeyReplacesIt) {
    Store s;
    ASSERT_TRUE(s.settings.cfg_set("k", "one"));
    ASSERT_TRUE(s.settings.cfg_set("k", true));
    EXPECT_EQ(s.settings.cfg_get("k"), SettingValue(true));
    // The key is unique, so the second set replaces the row instead of adding one.
    EXPECT_EQ(s.rows(), 1);
}

TEST(Settings, UndefinedDeletesAndTheDefaultShowsAgain) {
    Store s;
    ASSERT_TRUE(s.settings.cfg_set("length-field", 40));
    EXPECT_EQ(s.settings.cfg_get_default_number("length-field"), Rational(40));
    // Setting Undefined deletes the row, so the default for length-field, 26, is what
    // cfg_get_default reads again.
    ASSERT_TRUE(s.settings.cfg_set("length-field", Undefined{}));
    EXPECT_TRUE(s.settings.cfg_get("length-field").is_undefined());
    EXPECT_EQ(s.settings.cfg_get_default("length-field"), SettingValue(26));
    EXPECT_EQ(s.rows(), 0);
    // Deleting a key that is not there is not an error.
    EXPECT_TRUE(s.settings.cfg_set("absent", Undefined{}));
}

TEST(Settings, KeyNeitherStoredNorDefaultIsUndefined) {
    Store s;
    // A key with no row and no default is Undefined, and the number and boolean reads give
    // nothing.
    EXPECT_TRUE(s.settings.cfg_get_default("no-such-key").is_undefined());
    EXPECT_FALSE(s.settings.cfg_get_default_number("no-such-key"));
    EXPECT_FALSE(s.settings.get_bool("no-such-key"));
}

TEST(Settings, WrongTypedStoredValue) {
    Store s;
    ASSERT_TRUE(s.settings.cfg_set("enabled-magic", "yes"));
    ASSERT_TRUE(s.settings.cfg_set("color-section", 7));
    ASSERT_TRUE(s.settings.cfg_set("runs", "many"));
    // The stored value wins over the default, as it is ...
    EXPECT_EQ(s.settings.cfg_get_default("enabled-magic"), SettingValue("yes"));
    // ... so the typed reads say it is not of their type.
    EXPECT_FALSE(s.settings.get_bool("enabled-magic"));
    EXPECT_FALSE(s.settings.get_color("color-section"));
    // "many" does not parse, so both the integer and the number reads fail.
    EXPECT_FALSE(s.settings.get_integer("runs"));
    EXPECT_FALSE(s.settings.cfg_get_number("runs"));
    // A fraction is a number but not an integer.
    ASSERT_TRUE(s.settings.cfg_set("runs", Rational(3, 2)));
    EXPECT_EQ(s.settings.cfg_get_number("runs"), Rational(3, 2));
    EXPECT_FALSE(s.settings.get_integer("runs"));
}

TEST(Settings, DamagedEncodedValueReadsAsUndefined) {
    Store s;
    // A value that starts like an encoded one but cannot be decoded.
    ASSERT_TRUE(s.db->exec("INSERT INTO config VALUES(?,?)", {"tile-left", "\x9B\x9B\x98\x05zz"}));
    EXPECT_TRUE(s.settings.cfg_get("tile-left").is_undefined());
    EXPECT_EQ(s.settings.get_bool("tile-left"), false);  // the default
}

TEST(Settings, WritesFailOnAClosedDatabase) {
    Store s;
    ASSERT_TRUE(s.db->close());
    // After close, the write fails and the read gives Undefined rather than an error.
    EXPECT_FALSE(s.settings.cfg_set("k", "v"));
    EXPECT_TRUE(s.settings.cfg_get("k").is_undefined());
}

TEST(Settings, CfgNumberParsesText) {
    struct Case {
        SettingValue input;
        std::optional<Rational> expected;
    } cases[] = {
        {"42", Rational(42)},         {"-1.5", Rational(-3, 2)}, {"+2e3", Rational(2000)},
        {"1E-2", Rational(1, 100)},   {"", std::nullopt},        {"12a", std::nullopt},
        {" 1", std::nullopt},         {true, std::nullopt},      {int64_t{7}, Rational(7)},
        {Rational(2, 3), Rational(2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printed(c.input));
        // Text parses as Rational::parse does; integers and rationals pass as numbers; a boolean
        // is no number.
        EXPECT_EQ(cfg_number(c.input), c.expected);
    }
}

TEST(Settings, Defaults) {
    const SettingsTable& d = default_settings();
    // The default table holds 39 keys; the colours are checked through their 8-bit channels and
    // alpha.
    EXPECT_EQ(d.size(), 39u);
    EXPECT_EQ(d.at("indent-pattern"), SettingValue("  "));
    EXPECT_EQ(d.at("tile-pattern"), SettingValue(""));
    EXPECT_EQ(d.at("font"), SettingValue("Monospace 10"));
    EXPECT_EQ(d.at("profile"), SettingValue(22));
    EXPECT_EQ(d.at("hex-dump-max"), SettingValue(160));
    EXPECT_EQ(d.at("enabled-comment"), SettingValue(false));
    EXPECT_EQ(d.at("enabled-utf8bom"), SettingValue(true));
    const Color* background = d.at("color-background").get<Color>();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->red8(), 0x4d);
    EXPECT_EQ(background->green8(), 0x23);
    EXPECT_EQ(background->blue8(), 0x19);
    EXPECT_EQ(background->alpha, 65535);
    const Color* bb = d.at("bbcode-color-value").get<Color>();
    ASSERT_TRUE(bb);
    // This colour is compared at full 16-bit precision.
    EXPECT_EQ((std::array{bb->red, bb->green, bb->blue}), (std::array<uint16_t, 3>{9509, 10280, 60395}));
}

TEST(Settings, PredefinedProfileTable) {
    const ProfileTable expected = {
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
    // Thirty rows of a name and six integers, compared in full.
    EXPECT_EQ(default_profiles(), expected);
    // Index 22 in this list, the same number as the profile default, is MTK PAL 6000.
    EXPECT_EQ(default_profiles()[kDefaultProfileRow].name, "MTK PAL 6000");
}

TEST(Settings, ProfilesStoreAsEncodedArrayAndReadBack) {
    Store s;
    // Before any set, get_profiles gives nothing; it does not fall back on default_profiles().
    EXPECT_FALSE(s.settings.get_profiles());
    ASSERT_TRUE(s.settings.set_profiles(default_profiles()));
    EXPECT_EQ(s.raw("profiles")->substr(0, 6), "9B9B98");
    EXPECT_EQ(s.settings.get_profiles(), default_profiles());
    SettingValue stored = s.settings.cfg_get("profiles");
    const Array* rows = stored.get<Array>();
    ASSERT_TRUE(rows);
    // The stored value is an Array of 30 rows, each an Array of 7 items.
    ASSERT_EQ(rows->items.size(), 30u);
    EXPECT_EQ(rows->items[29].get<Array>()->items.size(), 7u);
}

TEST(Settings, MalformedProfilesAreRefused) {
    Array short_row;
    short_row.items = {"x", 1, 2, 3, 4, 5};
    Array bad_name;
    bad_name.items = {7, 1, 2, 3, 4, 5, 6};
    Array text_number;
    text_number.items = {"x", 1, 2, "3", 4, 5, 6};
    for (const Array& row : {short_row, bad_name, text_number}) {
        Array table;
        table.items = {row};
        // Each table holds one bad row: six items, a number for the name, or a number given as
        // text; a string in place of the table is refused too.
        EXPECT_FALSE(profiles_from_value(table));
    }
    EXPECT_FALSE(profiles_from_value("profiles"));
}

TEST(Settings, LayoutFallsBackAndIsClamped) {
    Store s;
    // With nothing stored, every field takes its default.
    Layout defaults = s.settings.cfg_load_layout();
    EXPECT_EQ(defaults.length_field, 26);
    EXPECT_EQ(defaults.length_divider, 2);
    EXPECT_EQ(defaults.length_value, 68);
    EXPECT_EQ(defaults.tile_pattern, "");
    EXPECT_FALSE(defaults.tile_left);
    EXPECT_EQ(defaults.color_section, (Color{65535, 0, 0}));
    EXPECT_EQ(defaults.color_field, (Color{65535, 65535, 0}));
    EXPECT_EQ(defaults.color_value, (Color{65535, 65535, 65535}));

    ASSERT_TRUE(s.settings.cfg_set("length-field", 100));
    ASSERT_TRUE(s.settings.cfg_set("length-divider", -3));
    ASSERT_TRUE(s.settings.cfg_set("length-value", 0));
    ASSERT_TRUE(s.settings.cfg_set("tile-pattern", ". "));
    ASSERT_TRUE(s.settings.cfg_set("tile-left", true));
    ASSERT_TRUE(s.settings.cfg_set("color-field", Color{1, 2, 3}));
    ASSERT_TRUE(s.settings.cfg_set("color-value", "white"));
    Layout layout = s.settings.cfg_load_layout();
    // Stored lengths are clamped: 100 becomes 80, -3 becomes 0 and 0 becomes 10.
    EXPECT_EQ(layout.length_field, 80);
    EXPECT_EQ(layout.length_divider, 0);
    EXPECT_EQ(layout.length_value, 10);
    EXPECT_EQ(layout.tile_pattern, ". ");
    EXPECT_TRUE(layout.tile_left);
    EXPECT_EQ(layout.color_field, (Color{1, 2, 3}));
    // A colour stored as text is of the wrong type, so the default is kept.
    EXPECT_EQ(layout.color_value, (Color{65535, 65535, 65535}));

    ASSERT_TRUE(s.settings.cfg_set("length-value", "1e400"));
    ASSERT_TRUE(s.settings.cfg_set("length-field", "abc"));
    layout = s.settings.cfg_load_layout();
    // Text that parses is used, so 1e400 is clamped to 900; text that does not, such as abc, gives
    // the default 26.
    EXPECT_EQ(layout.length_value, 900);
    EXPECT_EQ(layout.length_field, 26);
}

TEST(Settings, PositionPair) {
    Store s;
    ASSERT_TRUE(s.settings.cfg_set("win-main-position", position_value(10, -20)));
    EXPECT_EQ(s.settings.get_position("win-main-position"), (std::pair<int64_t, int64_t>{10, -20}));
    ASSERT_TRUE(s.settings.cfg_set("win-main-position", make_list({10, -20})));
    // A list of two numbers is not the pair position_value makes, so no position is read.
    EXPECT_FALSE(s.settings.get_position("win-main-position"));
}
