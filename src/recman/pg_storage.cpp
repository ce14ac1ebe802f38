// The PostgreSQL backend: the record files of an installation as tables of
// one database, shared by every station that connects to it.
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
//
// Locks between stations are session-level advisory locks on (number, x),
// which the server drops when a station's connection ends, however its
// process ends: x = 0 shared by every open (exclusive for an exclusive
// open), x = -1 exclusive while a transaction holds the file, x = id for the
// lock of a record. Nothing waits for a lock: every one is tried and a
// refusal is 84 or 85 at once. A write outside a transaction takes x = -1
// shared for its statement only, in the same statement, so that it is
// refused while another station's transaction holds the file and a
// transaction cannot begin in the middle of it. Duplicates are found by
// ON CONFLICT DO NOTHING rather than as errors, since an error would end a
// running transaction. One connection per process carries every file, so
// the locks of two opens in one process are told apart here (PgFile).
//
// Each process keeps the rows of a scan read ahead in growing batches (a
// round trip per Next would dominate), forgotten at every write of its own
// and, outside a transaction, after READ_AHEAD_LIFE.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "platform/process.h"
#include "platform/record_manager.h"
#include "recman/pq_library.h"
#include "recman/storage.h"

namespace recman {

namespace {

using platform::STATUS_OK;

constexpr int SCHEMA_VERSION = 1;
constexpr std::int32_t OPEN_LOCK = 0;
constexpr std::int32_t TRANSACTION_LOCK = -1;
constexpr auto READ_AHEAD_LIFE = std::chrono::milliseconds(50);
constexpr std::int64_t FIRST_BATCH = 16;
constexpr std::int64_t LARGEST_BATCH = 1024;
// How long a statement may wait for a lock of the server's own (a table
// being replaced, a catalog row) before it counts as busy: briefly, so that
// the record layer's own retries, with their message, govern every wait.
constexpr const char* SESSION_SETTINGS = "SET lock_timeout = '250ms'; SET client_min_messages = error";

constexpr Oid BYTEA = 17;
constexpr Oid INT8 = 20;
constexpr Oid TEXT = 25;

// Parameters and results travel in binary: bytea as its bytes, integers in
// network byte order.
std::string int8_bytes(std::int64_t v) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint64_t>(v) >> (56 - 8 * i) & 0xFF);
    return out;
}

std::int64_t int8_value(std::string_view b) {
    std::uint64_t v = 0;
    for (char c : b) v = v << 8 | static_cast<std::uint8_t>(c);
    return static_cast<std::int64_t>(v);
}

class Result {
public:
    Result(const pq::Library* pq, PGresult* r) : pq_(pq), r_(r) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& o) noexcept : pq_(o.pq_), r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept {
        if (this != &o) {
            if (r_) pq_->clear(r_);
            pq_ = o.pq_;
            r_ = o.r_;
            o.r_ = nullptr;
        }
        return *this;
    }
    ~Result() {
        if (r_) pq_->clear(r_);
    }
    PGresult* get() const { return r_; }
    int rows() const { return r_ ? pq_->ntuples(r_) : 0; }
    bool null(int row, int column) const { return pq_->get_is_null(r_, row, column) != 0; }
    std::string_view bytes(int row, int column) const {
        return {pq_->get_value(r_, row, column), static_cast<std::size_t>(pq_->get_length(r_, row, column))};
    }
    std::int64_t integer(int row, int column) const { return int8_value(bytes(row, column)); }
    // True in binary (1) or, from a script, in text ("t").
    bool boolean(int row, int column) const {
        if (row >= rows() || null(row, column)) return false;
        const std::string_view b = bytes(row, column);
        return b == std::string_view("\1", 1) || b == "t";
    }

private:
    const pq::Library* pq_;
    PGresult* r_;
};

void ignore_notice(void*, const char*) {}

// The connection of this process, with its prepared statements.
class Server {
public:
    explicit Server(std::string connection) : connection_(std::move(connection)) {}
    ~Server() { disconnect(); }

    bool connected() const { return conn_ && pq_->status(conn_) == CONNECTION_OK; }

    std::int16_t connect() {
        disconnect();
        std::string why;
        pq_ = pq::library(why);
        if (!pq_) return platform::STATUS_INACTIVE;
        // A server that does not answer must not hang the program: our own
        // timeouts for the connection and, over TCP, for a network that
        // goes silent later, unless the connection string gives others
        // (it comes last and wins).
        // The server's side, so that a station that went silent (its
        // machine or network gone, or its program stopped inside a
        // transaction) loses its locks within a bounded time: keepalives
        // from the server, and an end to a transaction left idle.
        const char* keys[] = {"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout", "options",
                              "application_name", "dbname",           nullptr};
        const char* values[] = {"5",
                                "10",
                                "5",
                                "3",
                                "20000",
                                "-c idle_in_transaction_session_timeout=30s -c tcp_keepalives_idle=10 "
                                "-c tcp_keepalives_interval=5 -c tcp_keepalives_count=3",
                                "exptypes",
                                connection_.c_str(),
                                nullptr};
        conn_ = pq_->connectdb_params(keys, values, 1);
        if (!conn_ || pq_->status(conn_) != CONNECTION_OK) {
            disconnect();
            return platform::STATUS_INACTIVE;
        }
        pq_->set_notice_processor(conn_, ignore_notice, nullptr);
        return run_script(SESSION_SETTINGS);
    }

    void disconnect() {
        if (conn_) pq_->finish(conn_);
        conn_ = nullptr;
        prepared_.clear();
    }

    bool in_failed_transaction() const { return conn_ && pq_->transaction_status(conn_) == PQTRANS_INERROR; }
    bool in_transaction_block() const { return conn_ && pq_->transaction_status(conn_) != PQTRANS_IDLE; }

    // Statements without parameters, in one round trip; the status of the
    // first that fails, and the rows of the last.
    std::int16_t run_script(const std::string& sql, Result* last = nullptr) {
        if (!conn_) return platform::STATUS_INACTIVE;
        if (!pq_->send_query(conn_, sql.c_str())) return status_of(nullptr);
        std::int16_t status = STATUS_OK;
        while (PGresult* r = pq_->get_result(conn_)) {
            Result result(pq_, r);
            if (status == STATUS_OK && !good(r)) status = status_of(r);
            if (last) *last = std::move(result);
        }
        return status;
    }

    bool prepared(const std::string& name) const { return prepared_.contains(name); }
    std::int16_t prepare(const std::string& name, const std::string& sql, const std::vector<Oid>& types) {
        if (!conn_) return platform::STATUS_INACTIVE;
        Result p(pq_, pq_->prepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
        if (!good(p.get())) return status_of(p.get());
        prepared_.insert(name);
        return STATUS_OK;
    }
    // Runs a prepared statement with binary parameters and results.
    std::int16_t run(const std::string& name, std::span<const std::string_view> params, Result& out) {
        if (!conn_) return platform::STATUS_INACTIVE;
        std::array<const char*, 32> values{};
        std::array<int, 32> lengths{}, formats{};
        std::size_t n = 0;
        for (std::string_view p : params) {
            if (n == values.size()) return platform::STATUS_IO_ERROR;
            values[n] = p.data();
            lengths[n] = static_cast<int>(p.size());
            formats[n++] = 1;
        }
        out = Result(pq_, pq_->exec_prepared(conn_, name.c_str(), static_cast<int>(n), values.data(), lengths.data(),
                                             formats.data(), 1));
        return good(out.get()) ? STATUS_OK : status_of(out.get());
    }

    // A one-off statement with binary parameters and results.
    std::int16_t query(const std::string& sql, std::initializer_list<Oid> types,
                       std::initializer_list<std::string_view> params, Result& out) {
        if (!conn_) return platform::STATUS_INACTIVE;
        const std::vector<Oid> t(types);
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (std::string_view p : params) {
            values.push_back(p.data());
            lengths.push_back(static_cast<int>(p.size()));
            formats.push_back(1);
        }
        out = Result(pq_, pq_->exec_params(conn_, sql.c_str(), static_cast<int>(values.size()), t.data(), values.data(),
                                           lengths.data(), formats.data(), 1));
        return good(out.get()) ? STATUS_OK : status_of(out.get());
    }

    const pq::Library* pq() const { return pq_; }

private:
    bool good(PGresult* r) const {
        if (!r) return false;
        const auto s = pq_->result_status(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }

    std::int16_t status_of(PGresult* r) const {
        if (!connected()) return platform::STATUS_INACTIVE;
        const char* code = r ? pq_->result_error_field(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view state = code ? code : "";
        // The server going away (shut down, restarted, the session ended by
        // an administrator) or the connection failing is not a damaged file.
        if (state.starts_with("57P") || state.starts_with("08")) return platform::STATUS_INACTIVE;
        if (state == "55P03" || state == "40P01" || state == "40001") return platform::STATUS_FILE_LOCKED;
        if (state == "23505") return platform::STATUS_DUPLICATE_KEY;
        if (state.starts_with("53") || state == "2200H") return platform::STATUS_DISK_FULL;
        if (state == "42501") return platform::STATUS_ACCESS_DENIED;
        return platform::STATUS_IO_ERROR;
    }

    std::string connection_;
    const pq::Library* pq_ = nullptr;
    PGconn* conn_ = nullptr;
    std::set<std::string> prepared_;
};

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
std::string file_name(std::string_view path, const std::string& installation) {
    std::string name = fold_path(path);
    std::string root = fold_path(platform::get_env("JOBROOT"));
    if (!root.empty() && root.back() != '/') root += '/';
    if (!root.empty() && name.starts_with(root)) name.erase(0, root.size());
    if (name.empty() || installation.empty()) return name;
    return installation + "|" + name;
}

struct Meta {
    std::int64_t number = 0;
    std::string layout;
    std::string owner;
    std::size_t key_count = 0;
    std::uint32_t unique_keys = 0;
};

std::string table_of(std::int64_t number) { return "recman_" + std::to_string(number); }
std::string column(std::size_t key) { return "k" + std::to_string(key); }

enum Query { AT_OR_AFTER, GREATER, AFTER, AT_OR_BEFORE, LESS, BEFORE, QUERY_COUNT };

enum Named { READ_ROW, INSERT_ROW, DELETE_ROW, COUNT_ROWS, NAMED_COUNT };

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

class PgStorage;
class PgHandle;

// One record file as this process sees it: shared by its opens.
struct PgFile {
    std::string name;
    Meta meta;
    std::vector<PgHandle*> handles;
    // The opens of this process: the server's open lock is taken by the
    // first and let go by the last.
    int shared_opens = 0;
    bool exclusive_open = false;
    // Record locks held by the opens of this process.
    std::map<RowId, const PgHandle*> record_locks;
    bool joined = false;
    bool count_known = false;
    std::int64_t count = 0;
    std::chrono::steady_clock::time_point counted_at;

    std::string lock_args(std::int64_t x) const { return std::to_string(meta.number) + ", " + std::to_string(x); }
    void changed(const PgHandle* keep);
};

struct ReadAhead {
    bool valid = false;
    std::size_t key = 0;
    bool forward = true;
    RowId last_id = 0;
    std::vector<std::pair<RowId, std::pair<std::size_t, std::size_t>>> rows;
    std::string bytes;
    std::size_t next = 0;
    bool at_end = false;
    std::int64_t batch = FIRST_BATCH;
    std::chrono::steady_clock::time_point read_at;

    void drop() {
        valid = false;
        rows.clear();
        bytes.clear();
        next = 0;
        at_end = false;
        batch = FIRST_BATCH;
    }
};

class PgStorage : public Storage {
public:
    PgStorage(std::string connection, std::string installation)
        : server(std::move(connection)), installation_(fold_path(installation)) {}
    ~PgStorage() override {
        // Every handle must go before the connection its locks live on.
        joined_.clear();
    }

    std::int16_t create(std::string_view path, const NewFile& file, bool replace) override;
    std::int16_t open(std::string_view path, std::string_view owner, bool exclusive,
                      std::unique_ptr<StorageHandle>& handle) override;
    std::int16_t begin_transaction(bool only_reads) override {
        in_transaction = true;
        read_only = only_reads;
        return STATUS_OK;
    }
    std::int16_t end_transaction() override { return finish(true); }
    std::int16_t abort_transaction() override { return finish(false); }

    // Connected, with this process's locks: connects again after a break,
    // outside a transaction, and takes its locks again.
    std::int16_t ready();
    std::int16_t join(const std::shared_ptr<PgFile>& file);
    // A statement of a file, prepared at its first use.
    std::int16_t run(const PgFile& file, std::size_t which, std::span<const std::string_view> params, Result& out);
    std::int16_t run(const PgFile& file, std::size_t which, std::initializer_list<std::string_view> params,
                     Result& out) {
        return run(file, which, std::span(params.begin(), params.size()), out);
    }
    // Lets go of an advisory lock; inside a failed transaction the server
    // takes no statement, so it is let go once the transaction is over.
    void unlock(const std::string& call) {
        if (server.in_failed_transaction()) {
            pending_unlocks_.push_back(call);
            return;
        }
        server.run_script("SELECT " + call);
    }

    Server server;
    bool in_transaction = false;
    bool read_only = false;

private:
    std::int16_t finish(bool commit);
    std::int16_t look_up(const std::string& name, Meta& meta);

    const std::string installation_;
    std::map<std::string, std::weak_ptr<PgFile>> files_;
    std::vector<std::shared_ptr<PgFile>> joined_;
    std::vector<std::string> pending_unlocks_;
};

class PgHandle : public StorageHandle {
public:
    PgHandle(PgStorage& storage, std::shared_ptr<PgFile> file, bool exclusive)
        : storage_(storage), file_(std::move(file)), exclusive_(exclusive) {
        file_->handles.push_back(this);
    }
    ~PgHandle() override {
        for (auto it = file_->record_locks.begin(); it != file_->record_locks.end();) {
            if (it->second == this) {
                storage_.unlock("pg_advisory_unlock(" + file_->lock_args(it->first) + ")");
                it = file_->record_locks.erase(it);
            } else {
                ++it;
            }
        }
        if (exclusive_) {
            file_->exclusive_open = false;
            storage_.unlock("pg_advisory_unlock(" + file_->lock_args(OPEN_LOCK) + ")");
        } else if (--file_->shared_opens == 0) {
            storage_.unlock("pg_advisory_unlock_shared(" + file_->lock_args(OPEN_LOCK) + ")");
        }
        std::erase(file_->handles, this);
    }

    std::string_view layout() const override { return file_->meta.layout; }
    std::int16_t count_records(std::int64_t& count) override;
    std::int16_t read(RowId id, Row& row) override;
    std::int16_t seek(std::size_t key, Seek how, std::string_view value, RowId id, bool fresh, Row& row) override;
    std::int16_t insert(std::string_view record, std::span<const std::string> keys, RowId& id) override;
    std::int16_t erase(RowId id) override;
    std::int16_t lock_record(RowId id) override;
    void unlock_record(RowId id) override;
    std::int16_t check_file_free() override;
    std::int16_t set_owner(std::string_view owner) override;
    std::int16_t verify(std::vector<std::string>& problems) override;

    ReadAhead ahead;

private:
    std::int16_t join() { return storage_.join(file_); }
    std::int16_t fill(std::size_t key, Query q, std::string_view value, RowId id, std::int64_t limit);
    bool fresh_enough() const {
        return file_->joined || std::chrono::steady_clock::now() - ahead.read_at < READ_AHEAD_LIFE;
    }
    bool holds(RowId id) const {
        const auto it = file_->record_locks.find(id);
        return it != file_->record_locks.end() && it->second == this;
    }
    bool held_by_other_open(RowId id) const {
        const auto it = file_->record_locks.find(id);
        return it != file_->record_locks.end() && it->second != this;
    }

    PgStorage& storage_;
    std::shared_ptr<PgFile> file_;
    bool exclusive_;
    std::string point_;
};

void PgFile::changed(const PgHandle* keep) {
    count_known = false;
    for (PgHandle* h : handles)
        if (h != keep) h->ahead.drop();
}

std::int16_t PgStorage::ready() {
    if (server.connected()) return STATUS_OK;
    // A transaction the break cut short is gone on the server: nothing more
    // of it may be written, until the engine ends it.
    if (!joined_.empty()) return platform::STATUS_INACTIVE;
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    pending_unlocks_.clear();
    if (const auto status = server.connect(); status != STATUS_OK) return status;
    // The break took this process's locks with it (a server restarted, a
    // network that came back): they are taken again before anything else.
    // One another station took meanwhile keeps the files waiting (85),
    // disconnected, so that the next call tries the whole again.
    std::vector<std::string> calls;
    for (const auto& entry : files_) {
        const std::shared_ptr<PgFile> file = entry.second.lock();
        if (file->exclusive_open)
            calls.push_back("pg_try_advisory_lock(" + file->lock_args(OPEN_LOCK) + ")");
        else if (file->shared_opens > 0)
            calls.push_back("pg_try_advisory_lock_shared(" + file->lock_args(OPEN_LOCK) + ")");
        for (const auto& lock : file->record_locks)
            calls.push_back("pg_try_advisory_lock(" + file->lock_args(lock.first) + ")");
    }
    if (calls.empty()) return STATUS_OK;
    std::string sql = "SELECT ";
    for (const std::string& call : calls) sql += (&call == &calls.front() ? "" : ", ") + call;
    Result got(server.pq(), nullptr);
    std::int16_t status = server.run_script(sql, &got);
    for (std::size_t c = 0; status == STATUS_OK && c < calls.size(); ++c)
        if (!got.boolean(0, static_cast<int>(c))) status = platform::STATUS_FILE_LOCKED;
    if (status != STATUS_OK) server.disconnect();
    return status;
}

std::int16_t PgStorage::run(const PgFile& file, std::size_t which, std::span<const std::string_view> params,
                            Result& out) {
    if (const auto status = ready(); status != STATUS_OK) return status;
    const std::string name = "f" + std::to_string(file.meta.number) + "_" + std::to_string(which);
    if (!server.prepared(name)) {
        if (const auto status =
                server.prepare(name, statement_sql(file.meta, which), statement_types(file.meta, which));
            status != STATUS_OK)
            return status;
    }
    return server.run(name, params, out);
}

std::int16_t PgStorage::join(const std::shared_ptr<PgFile>& file) {
    if (!in_transaction || file->joined) return STATUS_OK;
    if (const auto status = ready(); status != STATUS_OK) return status;
    // The server's transaction begins with the first file that joins.
    const bool first = joined_.empty();
    if (read_only) {
        // One snapshot of the whole database, taken by the first read.
        if (first) {
            if (const auto status = server.run_script("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
                status != STATUS_OK)
                return status;
        }
        file->joined = true;
        file->changed(nullptr);
        joined_.push_back(file);
        return STATUS_OK;
    }
    Result got(server.pq(), nullptr);
    std::int16_t status = server.run_script(
        std::string(first ? "BEGIN; " : "") + "SELECT pg_try_advisory_lock(" + file->lock_args(TRANSACTION_LOCK) + ")",
        &got);
    if (status == STATUS_OK && !got.boolean(0, 0)) status = platform::STATUS_FILE_LOCKED;
    if (status != STATUS_OK) {
        if (first && server.in_transaction_block()) server.run_script("ROLLBACK");
        return status;
    }
    file->joined = true;
    // Rows read before the transaction may be older than it.
    file->changed(nullptr);
    joined_.push_back(file);
    return STATUS_OK;
}

std::int16_t PgStorage::finish(bool commit) {
    std::int16_t status = STATUS_OK;
    if (!joined_.empty()) {
        // A broken connection took the transaction with it.
        if (!server.connected())
            status = platform::STATUS_INACTIVE;
        else if (commit && server.in_failed_transaction())
            status = platform::STATUS_IO_ERROR;
        // A failed transaction answers COMMIT with a rollback: commit only
        // one that is whole.
        std::string script = commit && status == STATUS_OK ? "COMMIT" : "ROLLBACK";
        if (const auto s = server.run_script(script); s != STATUS_OK && status == STATUS_OK) status = s;
        if (server.in_transaction_block()) server.run_script("ROLLBACK");
        script.clear();
        for (const auto& file : joined_) {
            if (!read_only)
                script += (script.empty() ? "SELECT " : ", ") + std::string("pg_advisory_unlock(") +
                          file->lock_args(TRANSACTION_LOCK) + ")";
            file->joined = false;
            file->changed(nullptr);
        }
        for (const auto& call : pending_unlocks_) script += (script.empty() ? "SELECT " : ", ") + call;
        pending_unlocks_.clear();
        if (!script.empty()) server.run_script(script);
    }
    joined_.clear();
    in_transaction = false;
    read_only = false;
    return status;
}

std::int16_t PgStorage::look_up(const std::string& name, Meta& meta) {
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

std::int16_t PgStorage::open(std::string_view path, std::string_view owner, bool exclusive,
                             std::unique_ptr<StorageHandle>& handle) {
    const std::string name = file_name(path, installation_);
    if (name.empty()) return platform::STATUS_FILE_NOT_FOUND;
    if (const auto status = ready(); status != STATUS_OK) return status;
    Meta meta;
    if (const auto status = look_up(name, meta); status != STATUS_OK) return status;
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<PgFile> file = files_[name].lock();
    if (file && file->meta.number != meta.number) return platform::STATUS_FILE_LOCKED;  // replaced meanwhile
    if (!file) {
        file = std::make_shared<PgFile>();
        file->name = name;
    }
    file->meta = meta;  // the owner may have changed since
    if (!file->meta.owner.empty() && file->meta.owner != owner) return platform::STATUS_INVALID_OWNER;
    if (file->exclusive_open || (exclusive && file->shared_opens > 0)) return platform::STATUS_FILE_LOCKED;
    if (file->shared_opens == 0) {
        Result got(server.pq(), nullptr);
        const std::string call = std::string(exclusive ? "pg_try_advisory_lock(" : "pg_try_advisory_lock_shared(") +
                                 file->lock_args(OPEN_LOCK) + ")";
        if (const auto status = server.run_script("SELECT " + call, &got); status != STATUS_OK) return status;
        if (!got.boolean(0, 0)) return platform::STATUS_FILE_LOCKED;
    }
    if (exclusive)
        file->exclusive_open = true;
    else
        ++file->shared_opens;
    files_[name] = file;
    handle = std::make_unique<PgHandle>(*this, file, exclusive);
    return STATUS_OK;
}

std::int16_t PgStorage::create(std::string_view path, const NewFile& file, bool replace) {
    const std::string name = file_name(path, installation_);
    if (name.empty()) return platform::STATUS_CREATE_ERROR;
    if (const auto status = ready(); status != STATUS_OK) return status;
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    if (files_.contains(name)) return replace ? platform::STATUS_FILE_LOCKED : platform::STATUS_FILE_EXISTS;

    // Two stations may make the catalogue at once: the loser of that race
    // finds it made.
    const char* catalogue =
        "CREATE TABLE IF NOT EXISTS recman_files(name bytea PRIMARY KEY, number serial UNIQUE, version int NOT "
        "NULL, layout bytea NOT NULL, owner bytea NOT NULL, key_count int NOT NULL, unique_keys int NOT NULL)";
    if (server.run_script(catalogue) != STATUS_OK) {
        if (const auto status = server.run_script(catalogue); status != STATUS_OK) return status;
    }
    auto fail = [&](std::int16_t status) {
        server.run_script("ROLLBACK");
        return status;
    };
    if (const auto status = server.run_script("BEGIN"); status != STATUS_OK) return status;
    Result r(server.pq(), nullptr);
    // Held by another creator, or open elsewhere: busy.
    std::int16_t status = server.query(
        "SELECT number::int8, pg_try_advisory_xact_lock(number, 0) FROM recman_files WHERE name = $1 FOR UPDATE "
        "NOWAIT",
        {BYTEA}, {name}, r);
    if (status != STATUS_OK) return fail(status);
    if (r.rows() > 0) {
        if (!replace) return fail(platform::STATUS_FILE_EXISTS);
        if (!r.boolean(0, 1)) return fail(platform::STATUS_FILE_LOCKED);
        const std::string number = std::to_string(r.integer(0, 0));
        status = server.run_script("DROP TABLE IF EXISTS recman_" + number +
                                   "; DELETE FROM recman_files WHERE number = " + number);
        if (status != STATUS_OK) return fail(status);
    }
    const std::string version = int8_bytes(SCHEMA_VERSION),
                      keys = int8_bytes(static_cast<std::int64_t>(file.key_count)),
                      unique = int8_bytes(file.unique_keys);
    status = server.query(
        "INSERT INTO recman_files(name, version, layout, owner, key_count, unique_keys) VALUES($1, $2, $3, '', $4, "
        "$5) ON CONFLICT DO NOTHING RETURNING number::int8",
        {BYTEA, INT8, BYTEA, INT8, INT8}, {name, version, file.layout, keys, unique}, r);
    if (status != STATUS_OK)
        return fail(status == platform::STATUS_DUPLICATE_KEY ? platform::STATUS_FILE_EXISTS : status);
    if (r.rows() == 0) return fail(platform::STATUS_FILE_EXISTS);  // made by another station meanwhile
    const std::int64_t number = r.integer(0, 0);
    const std::string table = table_of(number);
    std::string script =
        "CREATE TABLE " + table +
        "(id bigint GENERATED ALWAYS AS IDENTITY (MAXVALUE 2147483647) PRIMARY KEY, data bytea NOT NULL";
    for (std::size_t k = 0; k < file.key_count; ++k) script += ", " + column(k) + " bytea NOT NULL";
    script += ");";
    for (std::size_t k = 0; k < file.key_count; ++k) {
        const bool unique_key = file.unique_keys >> k & 1;
        script += std::string(unique_key ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + table + "_" + column(k) +
                  " ON " + table + "(" + column(k) + (unique_key ? ");" : ", id);");
    }
    script += "COMMIT";
    if (const auto s = server.run_script(script); s != STATUS_OK)
        return fail(s == platform::STATUS_IO_ERROR ? platform::STATUS_CREATE_ERROR : s);
    return STATUS_OK;
}

std::int16_t PgHandle::count_records(std::int64_t& count) {
    // Stat does not join a transaction: the layer learns a file's lengths
    // through it before every find, also while another station holds the
    // file in a transaction, where the read that follows says 85.
    // Counting walks a whole index: a count stays good until a write of
    // this process, and outside a transaction for as long as rows read ahead.
    const bool fresh =
        file_->count_known && (file_->joined || std::chrono::steady_clock::now() - file_->counted_at < READ_AHEAD_LIFE);
    if (!fresh) {
        Result r(storage_.server.pq(), nullptr);
        if (const auto status = storage_.run(*file_, COUNT_ROWS, {}, r); status != STATUS_OK) return status;
        file_->count = r.integer(0, 0);
        file_->count_known = true;
        file_->counted_at = std::chrono::steady_clock::now();
    }
    count = file_->count;
    return STATUS_OK;
}

std::int16_t PgHandle::read(RowId id, Row& row) {
    if (const auto status = join(); status != STATUS_OK) return status;
    Result r(storage_.server.pq(), nullptr);
    const std::string key = int8_bytes(id);
    if (const auto status = storage_.run(*file_, READ_ROW, {key}, r); status != STATUS_OK) return status;
    if (r.rows() == 0) return platform::STATUS_INVALID_RECORD_ADDRESS;
    point_.assign(r.bytes(0, 1));
    row = Row{id, point_};
    return STATUS_OK;
}

std::int16_t PgHandle::fill(std::size_t key, Query q, std::string_view value, RowId id, std::int64_t limit) {
    ahead.drop();
    Result r(storage_.server.pq(), nullptr);
    const std::string id_bytes = int8_bytes(id), limit_bytes = int8_bytes(limit);
    if (const auto status =
            storage_.run(*file_, NAMED_COUNT + key * QUERY_COUNT + q, {value, id_bytes, limit_bytes}, r);
        status != STATUS_OK)
        return status;
    const int n = r.rows();
    for (int i = 0; i < n; ++i) {
        const std::string_view data = r.bytes(i, 1);
        ahead.rows.push_back({r.integer(i, 0), {ahead.bytes.size(), data.size()}});
        ahead.bytes.append(data);
    }
    ahead.valid = true;
    ahead.key = key;
    ahead.forward = q == AT_OR_AFTER || q == GREATER || q == AFTER;
    ahead.last_id = id;
    ahead.at_end = n < limit;
    ahead.batch = limit;
    ahead.read_at = std::chrono::steady_clock::now();
    return STATUS_OK;
}

std::int16_t PgHandle::seek(std::size_t key, Seek how, std::string_view value, RowId id, bool fresh, Row& row) {
    if (const auto status = join(); status != STATUS_OK) return status;
    if (key >= file_->meta.key_count) return platform::STATUS_INVALID_KEY_NUMBER;
    if (how == Seek::After || how == Seek::Before) {
        const bool forward = how == Seek::After;
        const bool continues = !fresh && ahead.valid && ahead.key == key && ahead.forward == forward &&
                               ahead.last_id == id && fresh_enough();
        if (!continues || (ahead.next == ahead.rows.size() && !ahead.at_end)) {
            const std::int64_t batch = fresh ? 1 : continues ? std::min(ahead.batch * 4, LARGEST_BATCH) : FIRST_BATCH;
            if (const auto status = fill(key, forward ? AFTER : BEFORE, value, id, batch); status != STATUS_OK)
                return status;
        }
    } else {
        const Query q = how == Seek::AtOrAfter    ? AT_OR_AFTER
                        : how == Seek::Greater    ? GREATER
                        : how == Seek::AtOrBefore ? AT_OR_BEFORE
                                                  : LESS;
        // A scan from here goes on with the rows read with this one.
        if (const auto status = fill(key, q, value, 0, fresh ? 1 : FIRST_BATCH); status != STATUS_OK) return status;
    }
    if (ahead.next == ahead.rows.size()) return platform::STATUS_END_OF_FILE;
    const auto& [row_id, place] = ahead.rows[ahead.next++];
    ahead.last_id = row_id;
    row = Row{row_id, std::string_view(ahead.bytes).substr(place.first, place.second)};
    return STATUS_OK;
}

std::int16_t PgHandle::insert(std::string_view record, std::span<const std::string> keys, RowId& id) {
    if (const auto status = join(); status != STATUS_OK) return status;
    if (keys.size() != file_->meta.key_count || keys.size() > 24) return platform::STATUS_IO_ERROR;
    file_->changed(nullptr);
    std::array<std::string_view, 25> p{};
    p[0] = record;
    for (std::size_t k = 0; k < keys.size(); ++k) p[k + 1] = keys[k];
    Result r(storage_.server.pq(), nullptr);
    const std::int16_t status = storage_.run(*file_, INSERT_ROW, std::span(p.data(), keys.size() + 1), r);
    if (status != STATUS_OK) return status;
    if (!r.boolean(0, 0)) return platform::STATUS_FILE_LOCKED;
    if (r.null(0, 1)) return platform::STATUS_DUPLICATE_KEY;
    id = r.integer(0, 1);
    return STATUS_OK;
}

std::int16_t PgHandle::erase(RowId id) {
    if (const auto status = join(); status != STATUS_OK) return status;
    if (held_by_other_open(id)) return platform::STATUS_RECORD_LOCKED;
    Result r(storage_.server.pq(), nullptr);
    const std::string key = int8_bytes(id);
    if (const auto status = storage_.run(*file_, DELETE_ROW, {key}, r); status != STATUS_OK) return status;
    if (!r.boolean(0, 0)) return platform::STATUS_FILE_LOCKED;
    if (!r.boolean(0, 1)) return platform::STATUS_RECORD_LOCKED;
    if (r.integer(0, 2) == 0) return platform::STATUS_CONFLICT;
    // The rows this handle read ahead follow the one it deleted: still good.
    file_->changed(ahead.last_id == id ? this : nullptr);
    unlock_record(id);
    return STATUS_OK;
}

std::int16_t PgHandle::lock_record(RowId id) {
    if (holds(id)) return STATUS_OK;
    if (held_by_other_open(id)) return platform::STATUS_RECORD_LOCKED;
    if (const auto status = storage_.ready(); status != STATUS_OK) return status;
    Result r(storage_.server.pq(), nullptr);
    const std::string lock = "pg_try_advisory_lock(" + file_->lock_args(id) + ")";
    // Taken first, the transaction looked at second: a transaction that
    // begins after the look finds the lock (erase refuses to pass it).
    const std::string sql = file_->joined ? "SELECT " + lock + ", true"
                                          : "WITH r AS (SELECT " + lock +
                                                " AS got) SELECT r.got, CASE WHEN r.got THEN "
                                                "pg_try_advisory_xact_lock_shared(" +
                                                file_->lock_args(TRANSACTION_LOCK) + ") END FROM r";
    if (const auto status = storage_.server.run_script(sql, &r); status != STATUS_OK) return status;
    if (!r.boolean(0, 0)) return platform::STATUS_RECORD_LOCKED;
    if (!r.boolean(0, 1)) {
        storage_.unlock("pg_advisory_unlock(" + file_->lock_args(id) + ")");
        return platform::STATUS_FILE_LOCKED;
    }
    file_->record_locks[id] = this;
    return STATUS_OK;
}

void PgHandle::unlock_record(RowId id) {
    if (!holds(id)) return;
    file_->record_locks.erase(id);
    storage_.unlock("pg_advisory_unlock(" + file_->lock_args(id) + ")");
}

std::int16_t PgHandle::check_file_free() {
    if (file_->joined) return STATUS_OK;
    if (storage_.in_transaction) return join();
    if (const auto status = storage_.ready(); status != STATUS_OK) return status;
    Result r(storage_.server.pq(), nullptr);
    if (const auto status = storage_.server.run_script(
            "SELECT pg_try_advisory_xact_lock_shared(" + file_->lock_args(TRANSACTION_LOCK) + ")", &r);
        status != STATUS_OK)
        return status;
    return r.boolean(0, 0) ? STATUS_OK : platform::STATUS_FILE_LOCKED;
}

std::int16_t PgHandle::set_owner(std::string_view owner) {
    if (const auto status = join(); status != STATUS_OK) return status;
    Result r(storage_.server.pq(), nullptr);
    // Only a file without an owner takes one.
    const std::string number = int8_bytes(file_->meta.number);
    if (const auto status = storage_.server.query(
            "UPDATE recman_files SET owner = $1 WHERE number = $2 AND owner = ''::bytea RETURNING 1", {BYTEA, INT8},
            {owner, number}, r);
        status != STATUS_OK)
        return status;
    if (r.rows() == 0) return platform::STATUS_INVALID_OWNER;
    file_->meta.owner = owner;
    return STATUS_OK;
}

std::int16_t PgHandle::verify(std::vector<std::string>& problems) {
    if (const auto status = join(); status != STATUS_OK) return status;
    Result r(storage_.server.pq(), nullptr);
    const std::string table = table_of(file_->meta.number);
    if (const auto status = storage_.server.query(
            "SELECT count(*)::int8 FROM pg_indexes WHERE schemaname = current_schema() AND tablename = $1", {TEXT},
            {table}, r);
        status != STATUS_OK)
        return status;
    // The position's index and one per key.
    const auto expected = static_cast<std::int64_t>(file_->meta.key_count + 1);
    if (r.integer(0, 0) != expected)
        problems.push_back("the table " + table + " has " + std::to_string(r.integer(0, 0)) + " indexes, not " +
                           std::to_string(expected));
    return STATUS_OK;
}

}  // namespace

std::unique_ptr<Storage> make_server_storage(std::string connection, std::string installation) {
    return std::make_unique<PgStorage>(std::move(connection), std::move(installation));
}

}  // namespace recman
