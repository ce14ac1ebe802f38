// The SQLite backend's schema: the tables of a record file, the statements
// that read and write them, and the check that tells a file of ours from
// any other.
//
//   PRAGMA application_id  our mark; a database without it is not ours (30)
//   PRAGMA user_version    the schema version
//   meta(layout, owner, key_count, unique_keys)      one row
//   records(k0, id, data, k1, ...), WITHOUT ROWID, primary key (k0) when
//       key 0 is unique, else (k0, id)
//   position: UNIQUE INDEX on (id)
//   key<k> for k from 1: UNIQUE INDEX on (k<k>), or INDEX on (k<k>, id)
//
// id is the record's position (from 1, the highest in use plus one for a new
// record); k<k> holds key k in collating form, so that byte order is key
// order and (k<k>, id) orders duplicates. The table is kept in the order of
// key 0: reading along it never leaves the table.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace recman::sqlite_backend {

// A SQLite result code as a record-manager status.
std::int16_t status_of(int rc);

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    int prepare(sqlite3* db, const std::string& sql) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    bool ready() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void reset() const {
        const int rc = sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        // A page that read damaged stays in the connection's cache and would
        // fail every later read, even once the file reads well again (a
        // network share's glitch): the cache lets go of it.
        if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB)
            sqlite3_db_release_memory(sqlite3_db_handle(stmt_));
    }
    void bind(int index, std::string_view bytes) const {
        sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    }
    void bind(int index, std::int64_t value) const { sqlite3_bind_int64(stmt_, index, value); }
    int step() const { return sqlite3_step(stmt_); }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string_view blob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string_view();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement without results (or ignoring them).
int run(sqlite3* db, const char* sql);

struct Meta {
    std::string layout;
    std::string owner;
    std::size_t key_count = 0;
    std::uint32_t unique_keys = 0;
};

// The statements that make a file of `key_count` keys, the unique ones
// marked in `unique_keys`, without its contents.
std::string schema_script(std::size_t key_count, std::uint32_t unique_keys);
// Our mark and version, set on a new file before its schema.
std::string mark_script();
// Tells a database of ours from any other: `status` is 0 for ours, 30 for
// another; a SQLite result code when it could not be read.
int check_schema(sqlite3* db, Meta& meta, std::int16_t& status);
// The settings every connection of ours runs with.
void configure(sqlite3* db);

// The reads along a key, and the other statements of a connection: these,
// then QUERY_COUNT for each key.
enum Query { AT_OR_AFTER, GREATER, SAME_AFTER, AT_OR_BEFORE, LESS, SAME_BEFORE, QUERY_COUNT };
enum Named {
    READ_ROW,
    INSERT_ROW,
    INSERT_ROW_AT,
    HIGHEST_ID,
    DELETE_ROW,
    DELETE_READ_ROW,
    SET_OWNER,
    COUNT_ROWS,
    DATA_VERSION,
    NAMED_COUNT
};
inline std::size_t query_statement(std::size_t key, Query q) { return NAMED_COUNT + key * QUERY_COUNT + q; }
std::string statement_sql(std::size_t which, const Meta& meta);

}  // namespace recman::sqlite_backend
