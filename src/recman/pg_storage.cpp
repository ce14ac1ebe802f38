// The PostgreSQL backend: the record files of an installation as tables of
// one database (pg_schema.h), shared by every station that connects to it.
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
// Each process keeps the rows of a scan read ahead in growing batches
// (shared_backend.h): a round trip per Next would dominate.
#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <span>
#include <vector>

#include "platform/record_manager.h"
#include "recman/pg_connection.h"
#include "recman/pg_schema.h"
#include "recman/shared_backend.h"

namespace recman {

namespace {

using namespace pg_backend;
using platform::STATUS_OK;

constexpr std::int32_t OPEN_LOCK = 0;
constexpr std::int32_t TRANSACTION_LOCK = -1;

class PgHandle;

// One record file as this process sees it: shared by its opens.
struct PgFile : SharedFile {
    std::string name;
    Meta meta;
    // The opens of this process: the server's open lock is taken by the
    // first and let go by the last.
    int shared_opens = 0;
    bool exclusive_open = false;
    // Record locks held by the opens of this process.
    std::map<RowId, const PgHandle*> record_locks;
    std::chrono::steady_clock::time_point counted_at;

    std::string lock_args(std::int64_t x) const { return std::to_string(meta.number) + ", " + std::to_string(x); }
};

class PgStorage : public TransactionStorage {
public:
    explicit PgStorage(ServerPlace place)
        : server(std::move(place.connection)),
          root_(std::move(place.root)),
          installation_(fold_path(place.installation)) {}
    ~PgStorage() override { forget_joined(); }

    std::int16_t create(std::string_view path, const NewFile& file, bool replace) override;
    std::int16_t open(std::string_view path, std::string_view owner, OpenMode mode,
                      std::unique_ptr<StorageHandle>& handle) override;

    // Connected, with this process's locks: connects again after a break,
    // outside a transaction, and takes its locks again.
    std::int16_t ready();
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

private:
    std::int16_t enter(SharedFile& file, bool first) override;
    std::int16_t leave(const std::vector<std::shared_ptr<SharedFile>>& files, bool commit) override;

    const std::string root_;
    const std::string installation_;
    std::map<std::string, std::weak_ptr<PgFile>> files_;
    std::vector<std::string> pending_unlocks_;
};

class PgHandle : public ReadingHandle {
public:
    // A seek reads a batch at once: a round trip costs more than the rows.
    PgHandle(PgStorage& storage, std::shared_ptr<PgFile> file, bool exclusive)
        : ReadingHandle(file, FIRST_BATCH), storage_(storage), file_(std::move(file)), exclusive_(exclusive) {}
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
    }

    std::string_view layout() const override { return file_->meta.layout; }
    std::int16_t count_records(std::int64_t& count) override;
    std::int16_t read(RowId id, Row& row) override;
    std::int16_t insert(std::string_view record, std::span<const std::string> keys, RowId& id) override;
    std::int16_t erase(RowId id, std::string_view record, std::string_view key0) override;
    std::int16_t lock_record(RowId id) override;
    void unlock_record(RowId id) override;
    std::int16_t check_file_free() override;
    std::int16_t set_owner(std::string_view owner) override;
    std::int16_t verify(std::vector<std::string>& problems) override;

private:
    std::int16_t join() override { return storage_.join(file_); }
    std::size_t key_count() const override { return file_->meta.key_count; }
    std::int16_t fetch(std::size_t key, Seek how, std::string_view value, RowId id, std::size_t limit) override;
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

std::int16_t PgStorage::ready() {
    if (server.connected()) return STATUS_OK;
    // A transaction the break cut short is gone on the server: nothing more
    // of it may be written, until the engine ends it.
    if (has_joined()) return platform::STATUS_INACTIVE;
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

std::int16_t PgStorage::enter(SharedFile& shared, bool first) {
    auto& file = static_cast<PgFile&>(shared);
    if (const auto status = ready(); status != STATUS_OK) return status;
    // The server's transaction begins with the first file that joins.
    if (read_only) {
        // One snapshot of the whole database, taken by the first read.
        return first ? server.run_script("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") : STATUS_OK;
    }
    Result got(server.pq(), nullptr);
    std::int16_t status = server.run_script(
        std::string(first ? "BEGIN; " : "") + "SELECT pg_try_advisory_lock(" + file.lock_args(TRANSACTION_LOCK) + ")",
        &got);
    if (status == STATUS_OK && !got.boolean(0, 0)) status = platform::STATUS_FILE_LOCKED;
    if (status != STATUS_OK && first && server.in_transaction_block()) server.run_script("ROLLBACK");
    return status;
}

std::int16_t PgStorage::leave(const std::vector<std::shared_ptr<SharedFile>>& files, bool commit) {
    std::int16_t status = STATUS_OK;
    // A broken connection took the transaction with it.
    if (!server.connected())
        status = platform::STATUS_INACTIVE;
    else if (commit && server.in_failed_transaction())
        status = server.transaction_failure() != STATUS_OK ? server.transaction_failure() : platform::STATUS_IO_ERROR;
    // A failed transaction answers COMMIT with a rollback: commit only
    // one that is whole.
    std::string script = commit && status == STATUS_OK ? "COMMIT" : "ROLLBACK";
    if (const auto s = server.run_script(script); s != STATUS_OK && status == STATUS_OK) status = s;
    if (server.in_transaction_block()) server.run_script("ROLLBACK");
    server.transaction_over();
    script.clear();
    if (!read_only)
        for (const auto& file : files)
            script += (script.empty() ? "SELECT " : ", ") + std::string("pg_advisory_unlock(") +
                      static_cast<const PgFile&>(*file).lock_args(TRANSACTION_LOCK) + ")";
    for (const auto& call : pending_unlocks_) script += (script.empty() ? "SELECT " : ", ") + call;
    pending_unlocks_.clear();
    if (!script.empty()) server.run_script(script);
    return status;
}

// A read-only open is a shared one here: the server leaves no file behind.
std::int16_t PgStorage::open(std::string_view path, std::string_view owner, OpenMode mode,
                             std::unique_ptr<StorageHandle>& handle) {
    const bool exclusive = mode == OpenMode::Exclusive;
    const std::string name = file_name(path, root_, installation_);
    if (name.empty()) return platform::STATUS_FILE_NOT_FOUND;
    if (const auto status = ready(); status != STATUS_OK) return status;
    Meta meta;
    if (const auto status = look_up(server, name, meta); status != STATUS_OK) return status;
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
    const std::string name = file_name(path, root_, installation_);
    if (name.empty()) return platform::STATUS_CREATE_ERROR;
    if (const auto status = ready(); status != STATUS_OK) return status;
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    if (files_.contains(name)) return replace ? platform::STATUS_FILE_LOCKED : platform::STATUS_FILE_EXISTS;

    // Two stations may make the catalogue at once: the loser of that race
    // finds it made.
    if (server.run_script(CATALOGUE_SQL) != STATUS_OK) {
        if (const auto status = server.run_script(CATALOGUE_SQL); status != STATUS_OK) return status;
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
    const std::string script = records_script(number, file.key_count, file.unique_keys) + "COMMIT";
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

std::int16_t PgHandle::fetch(std::size_t key, Seek how, std::string_view value, RowId id, std::size_t limit) {
    Result r(storage_.server.pq(), nullptr);
    const std::string id_bytes = int8_bytes(id), limit_bytes = int8_bytes(static_cast<std::int64_t>(limit));
    // The queries are in the order of Seek.
    const std::size_t which = NAMED_COUNT + key * QUERY_COUNT + static_cast<std::size_t>(how);
    if (const auto status = storage_.run(*file_, which, {value, id_bytes, limit_bytes}, r); status != STATUS_OK)
        return status;
    for (int i = 0; i < r.rows(); ++i) ahead.add(r.integer(i, 0), r.bytes(i, 1));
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

// The server never gives a position again, and a record is never changed
// in place, so the id alone names the record read.
std::int16_t PgHandle::erase(RowId id, std::string_view /*record*/, std::string_view /*key0*/) {
    if (const auto status = join(); status != STATUS_OK) return status;
    if (held_by_other_open(id)) return platform::STATUS_RECORD_LOCKED;
    Result r(storage_.server.pq(), nullptr);
    const std::string key = int8_bytes(id);
    if (const auto status = storage_.run(*file_, DELETE_ROW, {key}, r); status != STATUS_OK) return status;
    if (!r.boolean(0, 0)) return platform::STATUS_FILE_LOCKED;
    if (!r.boolean(0, 1)) return platform::STATUS_RECORD_LOCKED;
    if (r.integer(0, 2) == 0) return platform::STATUS_CONFLICT;
    changed_at(id);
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

std::unique_ptr<Storage> make_server_storage(ServerPlace place) {
    return std::make_unique<PgStorage>(std::move(place));
}

}  // namespace recman
