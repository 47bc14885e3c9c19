// Which files the program can keep its settings in, and that telling them
// apart leaves each file as it was.
#include "settings/settings.h"

#include "analysis/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace quarvelin;

namespace {

using test::TempDir;

void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A database file made by running statements, then closed.
void write_database(const std::string& path, const std::vector<std::string>& statements) {
    auto db = Db::open(path);
    ASSERT_TRUE(db);
    for (const std::string& sql : statements)
        ASSERT_TRUE(db->exec(sql)) << sql;
    ASSERT_TRUE(db->close());
}

const std::string kConfigTable = "CREATE TABLE config(key char unique not null,value char not null)";

}  // namespace

TEST(SettingsFile, StateBeforeOpening) {
    TempDir dir;
    write_bytes(dir.file("empty.cfg"), "");
    write_bytes(dir.file("text.cfg"), "runs=3\n");
    std::filesystem::create_directory(dir.file("folder.cfg"));
    struct Case {
        const char* name;
        std::string path;
        SettingsFileState expected;
    };
    const Case cases[] = {
        {"no file", dir.file("missing.cfg"), SettingsFileState::Missing},
        {"no folder", dir.file("missing/x.cfg"), SettingsFileState::Missing},
        {"0 bytes", dir.file("empty.cfg"), SettingsFileState::Empty},
        {"text", dir.file("text.cfg"), SettingsFileState::Present},
        {"a folder", dir.file("folder.cfg"), SettingsFileState::Present},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings_file_state(c.path), c.expected) << c.name;
}

// What each check says of a file, and that none of them changes a byte of
// it or leaves a journal beside it.
TEST(SettingsFile, ChecksOnFilesLeaveThemAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool readable;
        bool usable;
        bool creatable;
    };
    const Case cases[] = {
        {"a settings database",
         [](const std::string& p) { write_database(p, {kConfigTable, "INSERT INTO config VALUES('runs','3')"}); },
         true, true, false},
        {"an empty file", [](const std::string& p) { write_bytes(p, ""); }, false, false, true},
        {"a text file", [](const std::string& p) { write_bytes(p, "runs=3\nlang=0\n"); }, false, false, false},
        {"a text file shorter than a database header", [](const std::string& p) { write_bytes(p, "hi\n"); },
         false, false, false},
        // SQLite takes a file of one byte for an empty database: whether a
        // file is empty is told by its size, not by what SQLite accepts.
        {"a file of one byte", [](const std::string& p) { write_bytes(p, "x"); }, false, false, true},
        {"another program's database",
         [](const std::string& p) { write_database(p, {"CREATE TABLE songs(title)", "INSERT INTO songs VALUES('a')"}); },
         false, false, true},
        {"a config table with other columns",
         [](const std::string& p) { write_database(p, {"CREATE TABLE config(name, data)"}); }, false, false, false},
        {"a config table with a third column",
         [](const std::string& p) { write_database(p, {"CREATE TABLE config(key, value, extra)"}); }, true, false,
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("quarvelin.cfg");
        c.make(path);
        const std::string before = test::read_file(path);
        {
            auto db = Db::open(path);
            ASSERT_TRUE(db) << c.name;
            Settings settings(*db);
            EXPECT_EQ(settings.table_readable(), c.readable) << c.name;
            EXPECT_EQ(settings.table_usable(), c.usable) << c.name;
            EXPECT_EQ(settings.table_creatable(), c.creatable) << c.name;
            EXPECT_EQ(db->depth(), 0u) << c.name;
            EXPECT_TRUE(db->close()) << c.name;
        }
        EXPECT_EQ(test::read_file(path), before) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path + "-journal")) << c.name;
    }
}

// A file SQLite may only read (here: a connection that refuses writes) has
// a table that reads but is no place to keep the settings.
TEST(SettingsFile, DatabaseThatTakesNoWritesIsNotUsable) {
    TempDir dir;
    const std::string path = dir.file("quarvelin.cfg");
    write_database(path, {kConfigTable});
    const std::string empty = dir.file("empty.cfg");
    write_bytes(empty, "");
    for (const std::string& p : {path, empty}) {
        auto db = Db::open(p);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("PRAGMA query_only=1"));
        Settings settings(*db);
        EXPECT_EQ(settings.table_readable(), p == path) << p;
        EXPECT_FALSE(settings.table_usable()) << p;
        EXPECT_FALSE(settings.table_creatable()) << p;
    }
}

// The check of a usable table is rolled back: the key it writes is not left
// behind, and a value stored there before is kept.
TEST(SettingsFile, UsableCheckKeepsTheStoredValues) {
    auto db = Db::open(":memory:");
    ASSERT_TRUE(db);
    Settings settings(*db);
    ASSERT_TRUE(settings.create_table());
    ASSERT_TRUE(settings.table_usable());
    EXPECT_TRUE(settings.cfg_get("date-run-last").is_undefined());
    ASSERT_TRUE(settings.cfg_set("date-run-last", "earlier"));
    ASSERT_TRUE(settings.table_usable());
    EXPECT_EQ(settings.cfg_get("date-run-last"), SettingValue("earlier"));
}
