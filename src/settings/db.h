// The settings database: one SQLite connection with transactions that nest
// by counting (only the outermost pair reaches SQLite).
#pragma once

#include "settings/value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace quarvelin {

class Db {
public:
    using Row = std::vector<SettingValue>;

    // Opens (or creates) the database at path; nullptr when SQLite fails.
    static std::unique_ptr<Db> open(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool is_open() const { return connection_ != nullptr; }
    uint32_t depth() const { return depth_; }

    // Rolls back an open transaction, then closes. The handle is closed
    // afterwards even when SQLite fails to close; only that failure is
    // reported. Closing a closed handle succeeds.
    [[nodiscard]] bool close();

    // Runs one statement with its ? parameters bound as text. Values are
    // bound, never spliced into the SQL, so no setting can change what the
    // statement does.
    [[nodiscard]] bool exec(std::string_view sql, const std::vector<std::string>& params = {});
    // Runs a query; every column decoded (plain text, or an encoded value).
    // nullopt on failure; an empty vector when there is no row.
    std::optional<std::vector<Row>> query(std::string_view sql,
                                          const std::vector<std::string>& params = {});

    // Whether the database takes the write that sql makes. It runs in a
    // transaction of its own that is rolled back at once, so the file is left
    // byte for byte as it was; only outside a transaction (depth 0), since an
    // inner rollback would undo nothing.
    [[nodiscard]] bool write_succeeds(std::string_view sql,
                                      const std::vector<std::string>& params = {});

    [[nodiscard]] bool begin();
    [[nodiscard]] bool commit();
    [[nodiscard]] bool rollback();

    // Every statement actually sent to SQLite's transaction control, for tests
    // of the nesting rules.
    const std::vector<std::string>& transaction_log() const { return transaction_log_; }

private:
    explicit Db(sqlite3* connection) : connection_(connection) {}
    [[nodiscard]] bool run_control(const char* sql);

    sqlite3* connection_ = nullptr;
    uint32_t depth_ = 0;
    std::vector<std::string> transaction_log_;
};

// The text a value takes in a text column: a string as its bytes, a
// character as its byte, a 64-bit integer or a rational as printed decimal
// text, anything else as an encoded value. nullopt when it cannot be
// serialized.
std::optional<std::string> db_column_text(const SettingValue& value);

// The pieces' texts joined, every apostrophe doubled (for SQL literals).
std::string db_quote(std::string_view text);

}  // namespace quarvelin
