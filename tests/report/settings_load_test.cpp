/*
 * Loads ReportSettings from a settings table in an in-memory database. It checks the defaults on
 * an empty table, then stores out-of-range, wrongly typed and changed values and reloads them.
 * Loading keeps numbers inside their ranges and ignores a switch whose stored value is not a
 * boolean.
 */
#include "report/context.h"

#include <gtest/gtest.h>

using namespace quarvelin;

TEST(ReportSettings, LoadedFromTheStoreAndClamped) {
    std::unique_ptr<Db> db = Db::open(":memory:");
    ASSERT_TRUE(db);
    Settings settings(*db);
    ASSERT_TRUE(settings.create_table());

    // The table was just created and is empty, so every value here comes from the defaults.
    ReportSettings defaults = load_report_settings(settings);
    EXPECT_EQ(defaults.layout.length_value, 68);
    EXPECT_EQ(defaults.indent_pattern, "  ");
    EXPECT_EQ(defaults.decimals, 6);
    EXPECT_EQ(defaults.bbcode.color_section, Color::from8(56, 182, 15));
    EXPECT_TRUE(defaults.enabled_utf8bom);
    EXPECT_FALSE(defaults.enabled_comment);
    EXPECT_EQ(defaults.profiles.size(), kPredefinedProfileCount);

    // Each of these three numbers is out of range: a value width of 0 rises to 10, 99 decimals
    // drop to 40, and a percent line length of 1000 drops to 100.
    ASSERT_TRUE(settings.cfg_set("length-value", int64_t{0}));
    ASSERT_TRUE(settings.cfg_set("decimals", int64_t{99}));
    ASSERT_TRUE(settings.cfg_set("percent-line-length", int64_t{1000}));
    ASSERT_TRUE(settings.cfg_set("enabled-comment", true));
    ASSERT_TRUE(settings.cfg_set("bbcode-bold-field", false));
    ASSERT_TRUE(settings.cfg_set("indent-pattern", std::string("--")));
    // A damaged switch keeps its default.
    ASSERT_TRUE(settings.cfg_set("enabled-magic", std::string("yes")));

    // The string stored under enabled-magic does not count as a boolean, so the switch keeps its
    // default of true.
    ReportSettings loaded = load_report_settings(settings);
    EXPECT_EQ(loaded.layout.length_value, 10);
    EXPECT_EQ(loaded.decimals, 40);
    EXPECT_EQ(loaded.percent_line_length, 100);
    EXPECT_TRUE(loaded.enabled_comment);
    EXPECT_FALSE(loaded.bbcode.bold_field);
    EXPECT_EQ(loaded.indent_pattern, "--");
    EXPECT_TRUE(loaded.enabled_magic);
}
