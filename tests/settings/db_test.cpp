/*
 * Exercises Db, a handle over SQLite: nested begin/commit/rollback counted by depth(), with only
 * the outermost level sent to SQLite and recorded in transaction_log(), parameter binding, values
 * that decode back from encoded text, failures on a closed handle or bad SQL, and
 * write_succeeds(), a trial write that is always rolled back.
 */
#include "settings/db.h"

#include <gtest/gtest.h>

using namespace quarvelin;

namespace {

// Each test gets its own in-memory database holding only the config table; EXPECT is used rather
// than ASSERT because an ASSERT cannot return from a function that gives back a value.
std::unique_ptr<Db> memory_db() {
    auto db = Db::open(":memory:");
    EXPECT_TRUE(db);
    EXPECT_TRUE(db->exec("CREATE TABLE config(key char unique not null,value char not null)"));
    return db;
}

}  // namespace

TEST(Db, NestedTransactionsReachSqliteOnce) {
    auto db = memory_db();
    ASSERT_TRUE(db->begin());
    ASSERT_TRUE(db->begin());
    EXPECT_EQ(db->depth(), 2u);
    ASSERT_TRUE(db->exec("INSERT INTO config VALUES(?,?)", {"a", "1"}));
    ASSERT_TRUE(db->rollback());  // inner: undoes nothing
    // Only this outer commit ends the SQLite transaction, so the row inserted at depth 2 survives
    // the inner rollback.
    ASSERT_TRUE(db->commit());
    EXPECT_EQ(db->transaction_log(), (std::vector<std::string>{"BEGIN", "COMMIT"}));
    auto rows = db->query("SELECT value FROM config WHERE key=?", {"a"});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0][0], SettingValue("1"));
}

TEST(Db, OuterRollbackUndoes) {
    auto db = memory_db();
    ASSERT_TRUE(db->begin());
    ASSERT_TRUE(db->exec("INSERT INTO config VALUES(?,?)", {"a", "1"}));
    ASSERT_TRUE(db->rollback());
    auto rows = db->query("SELECT value FROM config");
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

// With no transaction open, commit and rollback fail without sending anything to SQLite.
TEST(Db, CommitOrRollbackAtDepthZeroFails) {
    auto db = memory_db();
    EXPECT_FALSE(db->commit());
    EXPECT_FALSE(db->rollback());
    EXPECT_TRUE(db->transaction_log().empty());
}

TEST(Db, ClosedHandleFails) {
    auto db = memory_db();
    ASSERT_TRUE(db->begin());
    // Closing with a transaction open rolls it back first; a second close still returns true.
    EXPECT_TRUE(db->close());
    EXPECT_EQ(db->transaction_log().back(), "ROLLBACK");
    EXPECT_FALSE(db->is_open());
    EXPECT_TRUE(db->close());
    EXPECT_FALSE(db->begin());
    EXPECT_FALSE(db->exec("SELECT 1"));
    EXPECT_FALSE(db->query("SELECT 1"));
}

TEST(Db, BoundTextIsStoredAsItIs) {
    auto db = memory_db();
    const std::string tricky = "it's'); DROP TABLE config; --";
    // The text goes in as a bound parameter, so its quotes and statement separator stay part of
    // the value.
    ASSERT_TRUE(db->exec("INSERT INTO config VALUES(?,?)", {"k", tricky}));
    auto rows = db->query("SELECT value FROM config WHERE key=?", {"k"});
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ((*rows)[0][0], SettingValue(tricky));
}

TEST(Db, EncodedValuesReadBack) {
    auto db = memory_db();
    auto text = db_column_text(make_pair(12, 34));
    ASSERT_TRUE(text);
    ASSERT_TRUE(db->exec("INSERT INTO config VALUES(?,?)", {"win-main-position", *text}));
    auto rows = db->query("SELECT value FROM config WHERE key=?", {"win-main-position"});
    ASSERT_TRUE(rows && rows->size() == 1);
    // The query gives the column decoded, so the encoded text compares equal to the pair itself.
    EXPECT_EQ((*rows)[0][0], make_pair(12, 34));
}

TEST(Db, ColumnTexts) {
    EXPECT_EQ(db_column_text(std::string("a'b")), "a'b");
    EXPECT_EQ(db_column_text(Character{'\''}), "'");
    EXPECT_EQ(db_column_text(12), "12");
    EXPECT_EQ(db_column_text(Rational(1, 4)), "0.25");
    // db_column_text writes a rational in decimal, 1/4 as 0.25, while db_quote only doubles each
    // apostrophe.
    EXPECT_EQ(db_quote("a'b"), "a''b");
}

TEST(Db, BadSqlFails) {
    auto db = memory_db();
    EXPECT_FALSE(db->exec("NOT SQL"));
    EXPECT_FALSE(db->query("SELECT nothing FROM nowhere"));
    // Two placeholders given one parameter make exec fail.
    EXPECT_FALSE(db->exec("INSERT INTO config VALUES(?,?)", {"only one"}));
}

TEST(Db, OpenFailureGivesNull) { EXPECT_EQ(Db::open("/nonexistent-folder/x/y.cfg"), nullptr); }

// A trial write runs in a transaction of its own that is always rolled back,
// and is refused where that rollback would undo nothing.
TEST(Db, TrialWriteIsRolledBack) {
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> params;
        bool in_transaction;
        bool expected;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a write the table takes", "INSERT INTO config VALUES(?,?)", {"a", "1"}, false, true,
         {"BEGIN IMMEDIATE", "ROLLBACK"}},
        {"a write the table refuses", "INSERT INTO config VALUES(?,?)", {"a"}, false, false,
         {"BEGIN IMMEDIATE", "ROLLBACK"}},
        {"a table that is not there", "INSERT INTO other VALUES(?)", {"a"}, false, false,
         {"BEGIN IMMEDIATE", "ROLLBACK"}},
        {"inside a transaction", "INSERT INTO config VALUES(?,?)", {"a", "1"}, true, false, {"BEGIN"}},
    };
    for (const Case& c : cases) {
        auto db = memory_db();
        if (c.in_transaction)
            ASSERT_TRUE(db->begin()) << c.name;
        // Outside a transaction the log shows BEGIN IMMEDIATE then ROLLBACK even when the write
        // fails; inside the caller's transaction the call returns false and adds nothing to the
        // log.
        EXPECT_EQ(db->write_succeeds(c.sql, c.params), c.expected) << c.name;
        EXPECT_EQ(db->transaction_log(), c.log) << c.name;
        EXPECT_EQ(db->depth(), c.in_transaction ? 1u : 0u) << c.name;
        auto rows = db->query("SELECT count(*) FROM config");
        ASSERT_TRUE(rows) << c.name;
        // count(*) comes back as the text "0", so no trial row is left in the table.
        EXPECT_EQ((*rows)[0][0], SettingValue("0")) << c.name;
        // Nothing is left open: a transaction of the caller's still works.
        if (!c.in_transaction)
            EXPECT_TRUE(db->begin() && db->commit()) << c.name;
    }
}
