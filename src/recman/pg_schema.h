// The PostgreSQL backend's schema: the record files of an installation as
// tables of one database, and the statements that read and write them.
//
//   recman_files(name, number, version, layout, owner, key_count, unique_keys)
//       one row per record file; name is the file's path in a form every
//       station shares (file_name below), after the installation's name and
//       "|" when it has one, so that installations sharing a database never
//       share a file; numbers are unique in the database, so locks are too
//   recman_<number>(id, data, k0, k1, ...)
//       the records: id the position (an identity column up to 2^31 - 1,
//       never reused), k<k> key k in collating form, so that byte order is
//       key order; UNIQUE INDEX on (k<k>), or INDEX on (k<k>, id) where the
//       key allows duplicates
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recman/pg_connection.h"

namespace recman::pg_backend {

constexpr int SCHEMA_VERSION = 1;

// A path folded the way every station names a file alike.
std::string fold_path(std::string_view path);
// The name of a record file on the server, its path taken from the
// installation root `root`.
std::string file_name(std::string_view path, std::string_view root, const std::string& installation);

struct Meta {
    std::int64_t number = 0;
    std::string layout;
    std::string owner;
    std::size_t key_count = 0;
    std::uint32_t unique_keys = 0;
};

std::string table_of(std::int64_t number);

// The reads along a key, in the order of Seek; then the other statements
// of a file: these, then QUERY_COUNT for each key.
enum Query { AT_OR_AFTER, GREATER, AFTER, AT_OR_BEFORE, LESS, BEFORE, QUERY_COUNT };
enum Named { READ_ROW, INSERT_ROW, DELETE_ROW, COUNT_ROWS, NAMED_COUNT };
std::string statement_sql(const Meta& m, std::size_t which);
std::vector<Oid> statement_types(const Meta& m, std::size_t which);

// The catalogue of the record files, made by the first file of a database.
extern const char* const CATALOGUE_SQL;
// The table and indexes of the records of file `number`.
std::string records_script(std::int64_t number, std::size_t key_count, std::uint32_t unique_keys);
// The file of that name, as the catalogue has it: 0, 12 when there is none,
// 30 when it is not a record file of ours.
std::int16_t look_up(Server& server, const std::string& name, Meta& meta);

}  // namespace recman::pg_backend
