/*
 * Wraps one SQLite connection. prepare() compiles a statement and binds every parameter as text,
 * exec() and query() step it, and query() turns each column into a SettingValue through
 * decode_column. Transactions nest by a depth counter: only begin() at depth 0 and the commit() or
 * rollback() that returns to 0 send SQL, all through run_control(), which records each statement
 * in the log.
 */
#include "settings/db.h"

#include "settings/encoded_value.h"

#include <sqlite3.h>

namespace quarvelin {

namespace {

// A short wait for a lock held by another process, instead of failing at once.
constexpr int kBusyTimeoutMs = 2000;

// Finalizes a statement when its Statement owner goes away, so every early return from prepare(),
// exec() and query() releases it.
struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3* db, std::string_view sql, const std::vector<std::string>& params) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return nullptr;
    Statement stmt(raw);
    // A placeholder count that differs from params fails the call rather than leaving a parameter
    // unbound or dropping one.
    if (!stmt || sqlite3_bind_parameter_count(raw) != static_cast<int>(params.size()))
        return nullptr;
    // SQLite numbers parameters from 1; SQLITE_TRANSIENT makes it copy each text, so params need
    // not outlive the statement.
    for (size_t i = 0; i < params.size(); ++i)
        if (sqlite3_bind_text(raw, static_cast<int>(i + 1), params[i].data(),
                              static_cast<int>(params[i].size()), SQLITE_TRANSIENT) != SQLITE_OK)
            return nullptr;
    return stmt;
}

}  // namespace

std::unique_ptr<Db> Db::open(const std::string& path) {
    sqlite3* connection = nullptr;
    // SQLite may hand back a handle even when opening fails, so it is closed here as well.
    if (sqlite3_open(path.c_str(), &connection) != SQLITE_OK) {
        sqlite3_close(connection);
        return nullptr;
    }
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);
    return std::unique_ptr<Db>(new Db(connection));
}

Db::~Db() { (void)close(); }

bool Db::close() {
    if (!connection_)
        return true;
    // An open transaction of any depth is rolled back as a whole, and the depth reset, before the
    // connection closes.
    if (depth_ != 0) {
        (void)run_control("ROLLBACK");
        depth_ = 0;
    }
    // sqlite3_close fails while statements are still unfinalized; sqlite3_close_v2 then defers the
    // close until they are, and the handle is dropped either way.
    int rc = sqlite3_close(connection_);
    if (rc != SQLITE_OK)
        sqlite3_close_v2(connection_);  // let SQLite finish the close when it can
    connection_ = nullptr;
    return rc == SQLITE_OK;
}

bool Db::exec(std::string_view sql, const std::vector<std::string>& params) {
    if (!connection_)
        return false;
    Statement stmt = prepare(connection_, sql, params);
    if (!stmt)
        return false;
    int rc;
    // Rows the statement returns are stepped past and dropped; only reaching SQLITE_DONE counts as
    // success.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

std::optional<std::vector<Db::Row>> Db::query(std::string_view sql,
                                              const std::vector<std::string>& params) {
    if (!connection_)
        return std::nullopt;
    Statement stmt = prepare(connection_, sql, params);
    if (!stmt)
        return std::nullopt;
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        Row row;
        int columns = sqlite3_column_count(stmt.get());
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(stmt.get(), c) == SQLITE_NULL) {
                row.push_back(Undefined{});
                continue;
            }
            // Text is read with an explicit byte count, so embedded zero bytes reach decode_column
            // intact.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
            int size = sqlite3_column_bytes(stmt.get(), c);
            row.push_back(decode_column(std::string_view(text ? text : "", static_cast<size_t>(size))));
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

bool Db::run_control(const char* sql) {
    // Logged before it runs, so the log also lists control statements that SQLite refused.
    transaction_log_.emplace_back(sql);
    return sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Db::write_succeeds(std::string_view sql, const std::vector<std::string>& params) {
    if (!connection_ || depth_ != 0)
        return false;
    // IMMEDIATE takes the write lock at once, so a file SQLite opened
    // read-only is refused before the statement runs.
    if (!run_control("BEGIN IMMEDIATE"))
        return false;
    const bool written = exec(sql, params);
    // Some errors end the transaction themselves; then this one fails and
    // nothing is left open either.
    (void)run_control("ROLLBACK");
    // A nonzero autocommit means the rollback left no transaction open.
    return written && sqlite3_get_autocommit(connection_) != 0;
}

bool Db::begin() {
    if (!connection_)
        return false;
    // Only the outermost begin() opens an SQLite transaction; inner ones just count. Example:
    // begin, begin, commit, commit sends BEGIN and then COMMIT.
    if (depth_ == 0 && !run_control("BEGIN"))
        return false;  // no transaction was opened, so the depth stays 0
    ++depth_;
    return true;
}

bool Db::commit() {
    if (!connection_ || depth_ == 0)
        return false;
    if (--depth_ != 0)
        return true;
    if (run_control("COMMIT"))
        return true;
    // A transaction left open would swallow every later write.
    (void)run_control("ROLLBACK");
    return false;
}

bool Db::rollback() {
    if (!connection_ || depth_ == 0)
        return false;
    // An inner rollback only decrements the depth, so the outer transaction's work stays until it
    // is committed or rolled back as a whole.
    if (--depth_ != 0)
        return true;
    return run_control("ROLLBACK");
}

std::optional<std::string> db_column_text(const SettingValue& value) {
    if (const auto* s = value.get<std::string>())
        return *s;
    // A character becomes a one-byte string.
    if (const auto* c = value.get<Character>())
        return std::string(1, static_cast<char>(c->code));
    if (const auto* i = value.get<int64_t>())
        return std::to_string(*i);
    if (const auto* r = value.get<Rational>())
        return r->to_string();
    return encode_value(value);
}

std::string db_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Example: it's becomes it''s.
    for (char c : text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out;
}

}  // namespace quarvelin
