#include "recman/sqlite_schema.h"

#include <map>

#include "platform/record_manager.h"

namespace recman::sqlite_backend {

namespace {

using platform::STATUS_OK;

constexpr int APPLICATION_ID = 0x58524D31;
constexpr int SCHEMA_VERSION = 1;

// The first column of the first row of a statement, as an integer.
int query_integer(sqlite3* db, const char* sql, std::int64_t& value) {
    Statement s;
    int rc = s.prepare(db, sql);
    if (rc != SQLITE_OK) return rc;
    rc = s.step();
    if (rc == SQLITE_ROW) {
        value = s.integer(0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
}

std::string column(std::size_t key) { return "k" + std::to_string(key); }

const char* const META_SQL =
    "CREATE TABLE meta(layout BLOB NOT NULL, owner BLOB NOT NULL, key_count INTEGER NOT NULL, "
    "unique_keys INTEGER NOT NULL)";

// Records are kept in the order of key 0 (the table's primary key), so that
// reading along key 0 reads the table in order; the position is a column of
// its own with an index; every other key is an index.
// The key columns come first: SQLite's integrity check misreads a table
// without row ids whose primary key does not lead.
std::string records_sql(std::size_t key_count, std::uint32_t unique_keys) {
    std::string sql = "CREATE TABLE records(k0 BLOB NOT NULL, id INTEGER NOT NULL, data BLOB NOT NULL";
    for (std::size_t k = 1; k < key_count; ++k) sql += ", " + column(k) + " BLOB NOT NULL";
    return sql + ", PRIMARY KEY(k0" + (unique_keys & 1 ? "" : ", id") + ")) WITHOUT ROWID";
}

const char* const POSITION_SQL = "CREATE UNIQUE INDEX position ON records(id)";

std::string index_sql(std::size_t key, bool unique) {
    const std::string name = "key" + std::to_string(key);
    return unique ? "CREATE UNIQUE INDEX " + name + " ON records(" + column(key) + ")"
                  : "CREATE INDEX " + name + " ON records(" + column(key) + ", id)";
}

// A new record takes the position after the highest in use: found by the
// insert itself, or given (?1) inside a transaction, which counts on from
// the highest it found.
std::string insert_sql(std::size_t key_count, bool given) {
    std::string sql = "INSERT INTO records(id, data";
    for (std::size_t k = 0; k < key_count; ++k) sql += ", " + column(k);
    sql += given ? ") VALUES(?1, ?2" : ") VALUES((SELECT coalesce(max(id), 0) + 1 FROM records), ?2";
    for (std::size_t k = 0; k < key_count; ++k) sql += ", ?" + std::to_string(k + 3);
    return sql + (given ? ")" : ") RETURNING id");
}

std::string query_sql(std::size_t key, Query q) {
    const std::string k = column(key);
    const std::string head = "SELECT id, data FROM records WHERE ";
    const std::string up = " ORDER BY " + k + ", id";
    const std::string down = " ORDER BY " + k + " DESC, id DESC";
    switch (q) {
        case AT_OR_AFTER:
            return head + k + " >= ?1" + up;
        case GREATER:
            return head + k + " > ?1" + up;
        case SAME_AFTER:
            return head + k + " = ?1 AND id > ?2 ORDER BY id";
        case AT_OR_BEFORE:
            return head + k + " <= ?1" + down;
        case LESS:
            return head + k + " < ?1" + down;
        case SAME_BEFORE:
            return head + k + " = ?1 AND id < ?2 ORDER BY id DESC";
        default:
            return {};
    }
}

}  // namespace

std::int16_t status_of(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return STATUS_OK;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return platform::STATUS_FILE_LOCKED;
        case SQLITE_FULL:
            return platform::STATUS_DISK_FULL;
        case SQLITE_NOTADB:
            return platform::STATUS_NOT_A_RECORD_FILE;
        case SQLITE_CONSTRAINT:
            return platform::STATUS_DUPLICATE_KEY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return platform::STATUS_ACCESS_DENIED;
        default:
            return platform::STATUS_IO_ERROR;
    }
}

int run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string mark_script() {
    return "PRAGMA application_id=" + std::to_string(APPLICATION_ID) +
           ";PRAGMA user_version=" + std::to_string(SCHEMA_VERSION) + ";";
}

std::string schema_script(std::size_t key_count, std::uint32_t unique_keys) {
    std::string script = std::string(META_SQL) + ";" + records_sql(key_count, unique_keys) + ";" + POSITION_SQL + ";";
    for (std::size_t k = 1; k < key_count; ++k) script += index_sql(k, unique_keys >> k & 1) + ";";
    return script;
}

// The mark, the version and the exact schema, with nothing added (no
// triggers, views or other tables).
int check_schema(sqlite3* db, Meta& meta, std::int16_t& status) {
    status = platform::STATUS_NOT_A_RECORD_FILE;
    std::int64_t value = 0;
    if (int rc = query_integer(db, "PRAGMA application_id", value); rc != SQLITE_OK) return rc;
    if (value != APPLICATION_ID) return SQLITE_OK;
    if (int rc = query_integer(db, "PRAGMA user_version", value); rc != SQLITE_OK) return rc;
    if (value != SCHEMA_VERSION) return SQLITE_OK;

    Statement s;
    // No such table is a file not ours; a failure to read the schema is not.
    if (int rc = s.prepare(db, "SELECT layout, owner, key_count, unique_keys FROM meta"); rc != SQLITE_OK)
        return (rc & 0xFF) == SQLITE_ERROR ? SQLITE_OK : rc;
    int rc = s.step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_OK : rc;
    meta.layout = s.blob(0);
    meta.owner = s.blob(1);
    const std::int64_t keys = s.integer(2);
    const std::int64_t unique = s.integer(3);
    if ((rc = s.step()) != SQLITE_DONE) return rc == SQLITE_ROW ? SQLITE_OK : rc;
    if (keys < 1 || keys > 24 || unique < 0 || unique >= (std::int64_t{1} << keys)) return SQLITE_OK;
    meta.key_count = static_cast<std::size_t>(keys);
    meta.unique_keys = static_cast<std::uint32_t>(unique);

    std::map<std::string, std::string> expected{
        {"meta", META_SQL}, {"records", records_sql(meta.key_count, meta.unique_keys)}, {"position", POSITION_SQL}};
    for (std::size_t k = 1; k < meta.key_count; ++k)
        expected["key" + std::to_string(k)] = index_sql(k, meta.unique_keys >> k & 1);
    Statement schema;
    if ((rc = schema.prepare(db, "SELECT name, sql FROM sqlite_schema")) != SQLITE_OK) return rc;
    std::size_t seen = 0;
    while ((rc = schema.step()) == SQLITE_ROW) {
        const auto it = expected.find(std::string(schema.blob(0)));
        if (it == expected.end() || it->second != schema.blob(1)) return SQLITE_OK;
        ++seen;
    }
    if (rc != SQLITE_DONE) return rc;
    if (seen == expected.size()) status = STATUS_OK;
    return SQLITE_OK;
}

void configure(sqlite3* db) {
    sqlite3_extended_result_codes(db, 1);
    // A file of ours runs no code: nothing but our own statements touch it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

std::string statement_sql(std::size_t which, const Meta& meta) {
    switch (which) {
        case READ_ROW:
            return "SELECT id, data FROM records WHERE id = ?1";
        case INSERT_ROW:
            return insert_sql(meta.key_count, false);
        case INSERT_ROW_AT:
            return insert_sql(meta.key_count, true);
        case HIGHEST_ID:
            return "SELECT coalesce(max(id), 0) FROM records";
        case DELETE_ROW:
            return "DELETE FROM records WHERE id = ?1";
        // A position is given again once the highest goes: the row must
        // still be the record read. A unique key 0 is the table's primary
        // key, which finds the row with its data at once (the + keeps the
        // planner from the position's index, which holds no data).
        case DELETE_READ_ROW:
            return meta.unique_keys & 1 ? "DELETE FROM records WHERE k0 = ?3 AND +id = ?1 AND data = ?2"
                                        : "DELETE FROM records WHERE k0 = ?3 AND id = ?1 AND data = ?2";
        case SET_OWNER:
            return "UPDATE meta SET owner = ?1";
        case COUNT_ROWS:
            return "SELECT count(*) FROM records";
        case DATA_VERSION:
            return "PRAGMA data_version";
        default: {
            const std::size_t n = which - NAMED_COUNT;
            return query_sql(n / QUERY_COUNT, static_cast<Query>(n % QUERY_COUNT));
        }
    }
}

}  // namespace recman::sqlite_backend
