#include "settings/db.h"

#include <gtest/gtest.h>

using namespace quarvelin;

namespace {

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

TEST(Db, CommitOrRollbackAtDepthZeroFails) {
    auto db = memory_db();
    EXPECT_FALSE(db->commit());
    EXPECT_FALSE(db->rollback());
    EXPECT_TRUE(db->transaction_log().empty());
}

TEST(Db, ClosedHandleFails) {
    auto db = memory_db();
    ASSERT_TRUE(db->begin());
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
    EXPECT_EQ((*rows)[0][0], make_pair(12, 34));
}

TEST(Db, ColumnTexts) {
    EXPECT_EQ(db_column_text(std::string("a'b")), "a'b");
    EXPECT_EQ(db_column_text(Character{'\''}), "'");
    EXPECT_EQ(db_column_text(12), "12");
    EXPECT_EQ(db_column_text(Rational(1, 4)), "0.25");
    EXPECT_EQ(db_quote("a'b"), "a''b");
}

TEST(Db, BadSqlFails) {
    auto db = memory_db();
    EXPECT_FALSE(db->exec("NOT SQL"));
    EXPECT_FALSE(db->query("SELECT nothing FROM nowhere"));
    EXPECT_FALSE(db->exec("INSERT INTO config VALUES(?,?)", {"only one"}));
}

TEST(Db, OpenFailureGivesNull) { EXPECT_EQ(Db::open("/nonexistent-folder/x/y.cfg"), nullptr); }
