#include "recman/pg_schema.h"

#include "platform/record_manager.h"

namespace recman::pg_backend {

namespace {

using platform::STATUS_OK;

std::string column(std::size_t key) { return "k" + std::to_string(key); }

std::string query_sql(const Meta& m, std::size_t key, Query q) {
    const std::string k = column(key);
    const bool unique = m.unique_keys >> key & 1;
    const std::string head = "SELECT id, data FROM " + table_of(m.number) + " WHERE ";
    // A unique key orders its rows alone, and its index has no id.
    const std::string up = unique ? " ORDER BY " + k : " ORDER BY " + k + ", id";
    const std::string down = unique ? " ORDER BY " + k + " DESC" : " ORDER BY " + k + " DESC, id DESC";
    const std::string limit = " LIMIT $3";
    switch (q) {
        case AT_OR_AFTER:
            return head + k + " >= $1" + up + limit;
        case GREATER:
            return head + k + " > $1" + up + limit;
        case AFTER:
            return head + (unique ? k + " > $1" : "(" + k + ", id) > ($1, $2)") + up + limit;
        case AT_OR_BEFORE:
            return head + k + " <= $1" + down + limit;
        case LESS:
            return head + k + " < $1" + down + limit;
        case BEFORE:
            return head + (unique ? k + " < $1" : "(" + k + ", id) < ($1, $2)") + down + limit;
        default:
            return {};
    }
}

}  // namespace

// The name of a record file on the server: its path with the installation
// root taken off, separators as "/", ASCII letters in lower case, so that
// every station names a file alike whatever its root, and a path that a
// POSIX station finds without regard to case stays one file.
std::string fold_path(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    while (out.starts_with("./")) out.erase(0, 2);
    return out;
}

// "|" is in no file name of Windows, so no path reads as a name of another
// installation.
std::string file_name(std::string_view path, std::string_view installation_root, const std::string& installation) {
    std::string name = fold_path(path);
    std::string root = fold_path(installation_root);
    if (!root.empty() && root.back() != '/') root += '/';
    if (!root.empty() && name.starts_with(root)) name.erase(0, root.size());
    if (name.empty() || installation.empty()) return name;
    return installation + "|" + name;
}

std::string table_of(std::int64_t number) { return "recman_" + std::to_string(number); }

std::string statement_sql(const Meta& m, std::size_t which) {
    const std::string n = std::to_string(m.number);
    const std::string t = table_of(m.number);
    // The transaction lock of the file, shared for this statement only.
    const std::string guard = "WITH g AS (SELECT pg_try_advisory_xact_lock_shared(" + n + ", -1) AS free)";
    switch (which) {
        case READ_ROW:
            return "SELECT id, data FROM " + t + " WHERE id = $1";
        case INSERT_ROW: {
            std::string columns = "data", values = "$1";
            for (std::size_t k = 0; k < m.key_count; ++k) {
                columns += ", " + column(k);
                values += ", $" + std::to_string(k + 2);
            }
            return guard + ", i AS (INSERT INTO " + t + "(" + columns + ") SELECT " + values +
                   " FROM g WHERE g.free ON CONFLICT DO NOTHING RETURNING id) SELECT (SELECT free FROM g), "
                   "(SELECT id FROM i)";
        }
        case DELETE_ROW:
            // Refused while another station holds the record's lock: taken
            // and let go at once, since a lock of the transaction's own
            // would stay to its end, and a transaction that deletes many
            // records would run out of the server's room for locks.
            return guard + ", r AS (SELECT CASE WHEN pg_try_advisory_lock(" + n +
                   ", $1::int4) THEN pg_advisory_unlock(" + n +
                   ", $1::int4) ELSE false END AS free FROM g WHERE g.free), d AS (DELETE FROM " + t +
                   " WHERE id = $1 AND (SELECT free FROM r) RETURNING 1) SELECT (SELECT free FROM g), (SELECT free "
                   "FROM r), (SELECT count(*) FROM d)";
        case COUNT_ROWS:
            return "SELECT count(*) FROM " + t;
        default: {
            const std::size_t q = which - NAMED_COUNT;
            return query_sql(m, q / QUERY_COUNT, static_cast<Query>(q % QUERY_COUNT));
        }
    }
}

std::vector<Oid> statement_types(const Meta& m, std::size_t which) {
    switch (which) {
        case READ_ROW:
        case DELETE_ROW:
            return {INT8};
        case INSERT_ROW:
            return std::vector<Oid>(m.key_count + 1, BYTEA);
        case COUNT_ROWS:
            return {};
        default:
            return {BYTEA, INT8, INT8};
    }
}

const char* const CATALOGUE_SQL =
    "CREATE TABLE IF NOT EXISTS recman_files(name bytea PRIMARY KEY, number serial UNIQUE, version int NOT "
    "NULL, layout bytea NOT NULL, owner bytea NOT NULL, key_count int NOT NULL, unique_keys int NOT NULL)";

std::string records_script(std::int64_t number, std::size_t key_count, std::uint32_t unique_keys) {
    const std::string table = table_of(number);
    std::string script =
        "CREATE TABLE " + table +
        "(id bigint GENERATED ALWAYS AS IDENTITY (MAXVALUE 2147483647) PRIMARY KEY, data bytea NOT NULL";
    for (std::size_t k = 0; k < key_count; ++k) script += ", " + column(k) + " bytea NOT NULL";
    script += ");";
    for (std::size_t k = 0; k < key_count; ++k) {
        const bool unique_key = unique_keys >> k & 1;
        script += std::string(unique_key ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + table + "_" + column(k) +
                  " ON " + table + "(" + column(k) + (unique_key ? ");" : ", id);");
    }
    return script;
}

std::int16_t look_up(Server& server, const std::string& name, Meta& meta) {
    Result r(server.pq(), nullptr);
    const std::int16_t status = server.query(
        "SELECT number::int8, version::int8, layout, owner, key_count::int8, unique_keys::int8, "
        "to_regclass('recman_' || number) IS NOT NULL FROM recman_files WHERE name = $1",
        {BYTEA}, {name}, r);
    if (status != STATUS_OK) {
        // No catalogue yet: no file has been made on this server.
        const char* code = r.get() ? server.pq()->result_error_field(r.get(), PG_DIAG_SQLSTATE) : nullptr;
        return code && std::string_view(code) == "42P01" ? platform::STATUS_FILE_NOT_FOUND : status;
    }
    if (r.rows() == 0) return platform::STATUS_FILE_NOT_FOUND;
    const std::int64_t keys = r.integer(0, 4);
    const std::int64_t unique = r.integer(0, 5);
    if (r.integer(0, 1) != SCHEMA_VERSION || !r.boolean(0, 6) || keys < 1 || keys > 24 || unique < 0 ||
        unique >= (std::int64_t{1} << keys))
        return platform::STATUS_NOT_A_RECORD_FILE;
    meta.number = r.integer(0, 0);
    meta.layout = r.bytes(0, 2);
    meta.owner = r.bytes(0, 3);
    meta.key_count = static_cast<std::size_t>(keys);
    meta.unique_keys = static_cast<std::uint32_t>(unique);
    return STATUS_OK;
}

}  // namespace recman::pg_backend
