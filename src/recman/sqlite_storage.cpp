// The SQLite backend: one database per record file (its tables in
// sqlite_schema.h), in WAL mode, with full syncs at every commit (a record
// written outside a transaction is one commit; a transaction is one commit
// at its end).
//
// Locks between processes are byte-range locks on the companion file
// "<file>-lck": byte 0 shared by every open (exclusive for an exclusive
// open), byte 1 exclusive while a transaction holds the file, byte 16 + id
// for the lock of a record. The system drops them when a process ends.
//
// No statement stays open between calls: a scan reads rows ahead in small,
// growing batches (shared_backend.h). Reads outside a transaction share one
// read snapshot per file, kept between calls while no other connection has
// committed (the log index's header tells, without a lock), so that a run of
// point reads takes the log's read lock once; the engine lets it go when the
// process goes quiet (Storage::let_go_of_reads), so a station that waits
// for a key holds up no other's checkpoint.
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <vector>

#include "platform/record_manager.h"
#include "recman/os.h"
#include "recman/shared_backend.h"
#include "recman/sqlite_schema.h"

namespace recman {

namespace {

using namespace sqlite_backend;
using platform::STATUS_OK;

constexpr std::uint64_t OPEN_BYTE = 0;
constexpr std::uint64_t TRANSACTION_BYTE = 1;
constexpr std::uint64_t RECORD_BYTES = 16;
constexpr RowId MAX_ROW_ID = 0x7FFFFFFF;

// The engine reads no memory statistics, and without them SQLite allocates
// and frees without taking a lock. SQLite takes this only before its first
// use, so it is set as the program starts.
[[maybe_unused]] const int memory_statistics_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

class SqliteStorage;

// One database connection per record file and process, shared by every open
// of the file, so that a transaction covers all of them.
class SqliteFile : public SharedFile {
public:
    SqliteFile(SqliteStorage& storage, std::string name, bool read_only)
        : storage(storage), name(name), locks(name, !read_only) {}
    ~SqliteFile() override { close(); }

    std::int16_t open();
    std::int16_t reload_meta() {
        fresh_reads();
        std::int16_t status = STATUS_OK;
        const int rc = check_schema(db, meta, status);
        return rc != SQLITE_OK ? status_of(rc) : status;
    }
    // A prepared statement of this connection (prepared at its first use),
    // or nullptr with the status.
    const Statement* statement(std::size_t which, std::int16_t& status);

    // Runs a statement that takes these values (?1, ?2, ...) and gives no
    // rows.
    template <typename... Values>
    std::int16_t write(std::size_t which, const Values&... values) {
        end_reads();
        std::int16_t status = STATUS_OK;
        const Statement* s = statement(which, status);
        if (!s) return status;
        int index = 0;
        (s->bind(++index, values), ...);
        const int rc = s->step();
        s->reset();
        return status_of(rc);
    }

    // Before a read outside a transaction: the kept snapshot goes on when no
    // other connection has committed since it began, else a new one begins.
    void fresh_reads();
    // Before a write or a transaction of this connection, at its close, and
    // when the process goes quiet.
    void end_reads();

    SqliteStorage& storage;
    const std::string name;
    sqlite3* db = nullptr;
    Meta meta;
    os::LockFile locks;  // the transaction byte
    std::int64_t count_version = 0;
    // In a transaction: the position the next record takes (0: not known),
    // and whether another open may hold record locks (else a delete need not
    // look for them).
    RowId next_id = 0;
    bool locks_elsewhere = true;

private:
    // The log is copied back into the file at an open that finds it larger.
    static constexpr std::int64_t CHECKPOINT_AT = 1 << 20;

    void keep_log();
    // The log's size in bytes, or -1 when it is not open.
    std::int64_t log_size() const;
    void close();
    // The first copy of the log index's header: every commit changes it (its
    // change counter, its last frame, its salts when the log starts over).
    // Null until a read has opened the log.
    const volatile unsigned char* log_index_header() const;

    static constexpr std::size_t LOG_HEADER_SIZE = 48;
    bool reads_kept_ = false;
    const volatile unsigned char* header_ = nullptr;
    std::array<unsigned char, LOG_HEADER_SIZE> header_seen_{};

    std::vector<std::unique_ptr<Statement>> statements_;
};

class SqliteStorage : public TransactionStorage {
public:
    std::int16_t create(std::string_view path, const NewFile& file, bool replace) override;
    std::int16_t open(std::string_view path, std::string_view owner, OpenMode mode,
                      std::unique_ptr<StorageHandle>& handle) override;

    bool keeps_reads() const override { return files_keeping_reads > 0; }
    void let_go_of_reads() override;

    int files_keeping_reads = 0;

private:
    std::int16_t enter(SharedFile& file, bool first) override;
    std::int16_t leave(const std::vector<std::shared_ptr<SharedFile>>& files, bool commit) override;

    std::map<std::string, std::weak_ptr<SqliteFile>> files_;  // by identity
};

class SqliteHandle : public ReadingHandle {
public:
    // A seek that starts a scan reads its one row: most are Get Equal.
    SqliteHandle(std::shared_ptr<SqliteFile> file, bool read_only)
        : ReadingHandle(file, 1), file_(std::move(file)), locks_(file_->name, !read_only) {}

    bool lock_open(bool exclusive) { return locks_.is_open() && locks_.try_lock(OPEN_BYTE, exclusive); }
    bool locks_available() const { return locks_.is_open(); }

    // Reads
    std::string_view layout() const override { return file_->meta.layout; }
    std::int16_t count_records(std::int64_t& count) override;
    std::int16_t read(RowId id, Row& row) override;
    std::int16_t verify(std::vector<std::string>& problems) override;
    // Writes
    std::int16_t insert(std::string_view record, std::span<const std::string> keys, RowId& id) override;
    std::int16_t erase(RowId id, std::string_view record, std::string_view key0) override;
    std::int16_t set_owner(std::string_view owner) override;
    // Locks between processes
    std::int16_t lock_record(RowId id) override;
    void unlock_record(RowId id) override;
    std::int16_t check_file_free() override;

private:
    std::int16_t join() override { return file_->storage.join(file_); }
    std::size_t key_count() const override { return file_->meta.key_count; }
    std::int16_t fetch(std::size_t key, Seek how, std::string_view value, RowId id, std::size_t limit) override;
    // Runs one query into the rows read ahead, up to `limit` rows in all.
    int collect(const Statement& s, std::size_t& left);
    bool holds(RowId id) const { return std::find(locked_.begin(), locked_.end(), id) != locked_.end(); }

    std::shared_ptr<SqliteFile> file_;
    os::LockFile locks_;  // the open byte and this handle's record locks
    std::vector<RowId> locked_;
    std::string point_;  // the record of the last read by position
};

std::int16_t SqliteFile::open() {
    // Every use of the connection is under the engine's calls lock
    // (hold_calls): SQLite's own lock on it would be taken for nothing.
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return (rc & 0xFF) == SQLITE_CANTOPEN
                   ? (os::is_file(name) ? platform::STATUS_ACCESS_DENIED : platform::STATUS_FILE_NOT_FOUND)
                   : status_of(rc);
    configure(db);
    if (const std::int16_t status = reload_meta(); status != STATUS_OK) return status;
    // WAL mode is kept in the file; a file put back from elsewhere may need it again.
    if ((rc = run(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK) return status_of(rc);
    if ((rc = run(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return status_of(rc);
    // Reading along a key visits the rows' pages out of their order: a
    // cache that holds a file of some 100,000 records reads each page once.
    if ((rc = run(db, "PRAGMA cache_size=-16384")) != SQLITE_OK) return status_of(rc);
    keep_log();
    return STATUS_OK;
}

// The log stays between sessions, so that a save is one durable commit: a
// log made anew at the first commit of each session syncs its header and
// its folder besides the commit, and a checkpoint at every close syncs
// twice more. Every commit is still synced before it counts, and whatever
// is in the log is the file's: SQLite applies it at the next open, in any
// process (a crash loses nothing committed), and every reader of ours, the
// check included, reads through it. The log is copied back into the file
// when a session opens it grown past CHECKPOINT_AT, never in the middle of
// a save unless a single session writes a great deal (WAL_LIMIT_PAGES);
// once copied, the next writer starts it over from the top, cut back to
// CHECKPOINT_AT. A copy of the file alone is not the whole file while its
// log holds something: the "-wal" beside it goes with it.
void SqliteFile::keep_log() {
    constexpr int WAL_LIMIT_PAGES = 16384;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_wal_autocheckpoint(db, WAL_LIMIT_PAGES);
    run(db, ("PRAGMA journal_size_limit=" + std::to_string(CHECKPOINT_AT)).c_str());
    if (log_size() > CHECKPOINT_AT)
        // Passive: a reader or writer elsewhere holds up only the part it uses.
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

std::int64_t SqliteFile::log_size() const {
    // The log is open once the schema has been read.
    sqlite3_file* log = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods ||
        log->pMethods->xFileSize(log, &size) != SQLITE_OK)
        return -1;
    return size;
}

const volatile unsigned char* SqliteFile::log_index_header() const {
    if (log_size() < 0) return nullptr;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return nullptr;
    // The first region is mapped once the log is open: this maps nothing new.
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK) return nullptr;
    return static_cast<const volatile unsigned char*>(region);
}

void SqliteFile::fresh_reads() {
    if (joined) return;
    if (reads_kept_) {
        // A header torn by a commit under way reads as changed: a new
        // snapshot then, which is never wrong.
        std::atomic_thread_fence(std::memory_order_acquire);
        bool same = true;
        for (std::size_t i = 0; i < LOG_HEADER_SIZE && same; ++i) same = header_[i] == header_seen_[i];
        if (same) return;
        end_reads();
    }
    header_ = log_index_header();
    if (!header_) return;  // this read runs alone; the next may keep one
    // Seen before the snapshot begins (at the next statement), so the
    // snapshot is never older than what was seen.
    std::atomic_thread_fence(std::memory_order_acquire);
    for (std::size_t i = 0; i < LOG_HEADER_SIZE; ++i) header_seen_[i] = header_[i];
    reads_kept_ = run(db, "BEGIN DEFERRED") == SQLITE_OK;
    storage.files_keeping_reads += reads_kept_;
}

void SqliteFile::end_reads() {
    if (!reads_kept_) return;
    reads_kept_ = false;
    --storage.files_keeping_reads;
    if (sqlite3_get_autocommit(db) == 0) run(db, "COMMIT");
}

void SqliteFile::close() {
    if (db) end_reads();
    statements_.clear();
    // An empty log goes as it came (a last close removes it, with nothing to
    // sync), so that a file only read leaves nothing beside it.
    if (db && log_size() == 0) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    sqlite3_close_v2(db);
    db = nullptr;
}

const Statement* SqliteFile::statement(std::size_t which, std::int16_t& status) {
    if (statements_.size() <= which) statements_.resize(which + 1);
    auto& slot = statements_[which];
    if (!slot) slot = std::make_unique<Statement>();
    // A failed preparation (a busy schema read) is tried again next time.
    if (!slot->ready()) {
        const int rc = slot->prepare(db, statement_sql(which, meta));
        if (rc != SQLITE_OK || !slot->ready()) {
            status = rc != SQLITE_OK ? status_of(rc) : platform::STATUS_IO_ERROR;
            return nullptr;
        }
    }
    return slot.get();
}

std::int16_t SqliteStorage::enter(SharedFile& shared, bool) {
    auto& file = static_cast<SqliteFile&>(shared);
    file.end_reads();
    if (read_only) {
        // The snapshot is taken by the first read after this, and held to
        // the end: writers go on meanwhile (the log keeps what it reads).
        const int rc = run(file.db, "BEGIN DEFERRED");
        return rc == SQLITE_OK ? STATUS_OK : status_of(rc);
    }
    // Only read-only opens had the file: it has no companion file to lock.
    if (!file.locks.is_open()) return platform::STATUS_ACCESS_DENIED;
    if (!file.locks.try_lock(TRANSACTION_BYTE, true)) return platform::STATUS_FILE_LOCKED;
    // A record lock taken after this look sees the transaction and gives way
    // (lock_record), so none can appear unseen until the transaction ends.
    file.locks_elsewhere = file.locks.locked_by_other(RECORD_BYTES, true);
    if (const int rc = run(file.db, "BEGIN IMMEDIATE"); rc != SQLITE_OK) {
        file.locks.unlock(TRANSACTION_BYTE);
        return status_of(rc);
    }
    return STATUS_OK;
}

std::int16_t SqliteStorage::leave(const std::vector<std::shared_ptr<SharedFile>>& files, bool commit) {
    std::int16_t status = STATUS_OK;
    for (const auto& shared : files) {
        auto& file = static_cast<SqliteFile&>(*shared);
        if (commit && status == STATUS_OK) {
            if (const int rc = run(file.db, "COMMIT"); rc != SQLITE_OK) status = status_of(rc);
        }
        if (sqlite3_get_autocommit(file.db) == 0) run(file.db, "ROLLBACK");
        if (!read_only) file.locks.unlock(TRANSACTION_BYTE);
        file.next_id = 0;
    }
    return status;
}

void SqliteStorage::let_go_of_reads() {
    for (const auto& entry : files_)
        if (const auto file = entry.second.lock()) file->end_reads();
}

std::int16_t SqliteStorage::open(std::string_view path, std::string_view owner, OpenMode mode,
                                 std::unique_ptr<StorageHandle>& handle) {
    const bool read_only = mode == OpenMode::ReadOnly;
    const std::string name = os::storage_path(path);
    if (name.empty() || !os::is_file(name)) return platform::STATUS_FILE_NOT_FOUND;
    const std::string identity = os::identity(name);
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<SqliteFile> file = files_[identity].lock();
    if (file) {
        // Another open of this process shares the connection; the owner may
        // have changed since.
        if (const std::int16_t status = file->reload_meta(); status != STATUS_OK) return status;
        if (!read_only && !file->locks.is_open()) file->locks.open(name, true);
    } else {
        file = std::make_shared<SqliteFile>(*this, name, read_only);
        if (const std::int16_t status = file->open(); status != STATUS_OK) return status;
        files_[identity] = file;
    }
    if (!file->meta.owner.empty() && file->meta.owner != owner) return platform::STATUS_INVALID_OWNER;
    auto h = std::make_unique<SqliteHandle>(file, read_only);
    // A reader without a companion file: nobody holds the file, and its
    // reads need no lock.
    if (read_only && !h->locks_available()) {
        handle = std::move(h);
        return STATUS_OK;
    }
    if (!h->locks_available()) return platform::STATUS_ACCESS_DENIED;
    if (!h->lock_open(mode == OpenMode::Exclusive)) return platform::STATUS_FILE_LOCKED;
    handle = std::move(h);
    return STATUS_OK;
}

std::int16_t SqliteStorage::create(std::string_view path, const NewFile& file, bool replace) {
    const std::string name = os::storage_path(path);
    if (name.empty()) return platform::STATUS_CREATE_ERROR;
    // Nobody may have the file open while it is put in place, nor while the
    // log of an older file of that name is removed (it must not be applied
    // to the new one).
    os::LockFile guard(name);
    if (!guard.is_open()) return platform::STATUS_CREATE_ERROR;
    const bool exists = os::is_file(name);
    if (exists && !replace) return platform::STATUS_FILE_EXISTS;
    // Held elsewhere: open (so it exists), or being put in place by another.
    if (!guard.try_lock(OPEN_BYTE, true)) return replace ? platform::STATUS_FILE_LOCKED : platform::STATUS_FILE_EXISTS;

    const std::string temp = name + "-new-" + std::to_string(os::process_id());
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) os::remove_file(temp + suffix);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](std::int16_t status) {
        sqlite3_close_v2(db);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) os::remove_file(temp + suffix);
        return status;
    };
    if (rc != SQLITE_OK)
        return fail((rc & 0xFF) == SQLITE_FULL ? platform::STATUS_DISK_FULL : platform::STATUS_CREATE_ERROR);
    configure(db);
    rc = run(db, (mark_script() + "BEGIN;" + schema_script(file.key_count, file.unique_keys)).c_str());
    if (rc == SQLITE_OK) {
        Statement meta;
        rc = meta.prepare(db, "INSERT INTO meta VALUES(?1, x'', ?2, ?3)");
        if (rc == SQLITE_OK) {
            meta.bind(1, file.layout);
            meta.bind(2, static_cast<std::int64_t>(file.key_count));
            meta.bind(3, static_cast<std::int64_t>(file.unique_keys));
            rc = meta.step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        }
    }
    if (rc == SQLITE_OK) rc = run(db, "COMMIT");
    if (rc == SQLITE_OK) rc = run(db, "PRAGMA journal_mode=WAL");
    if (rc != SQLITE_OK)
        return fail((rc & 0xFF) == SQLITE_FULL ? platform::STATUS_DISK_FULL : platform::STATUS_CREATE_ERROR);
    if (sqlite3_close(db) != SQLITE_OK) return fail(platform::STATUS_CREATE_ERROR);
    db = nullptr;

    for (const char* suffix : {"-wal", "-shm"}) os::remove_file(name + suffix);
    switch (os::move_into_place(temp, name, replace)) {
        case os::Move::Done:
            return STATUS_OK;
        case os::Move::Exists:
            return fail(platform::STATUS_FILE_EXISTS);
        default:
            return fail(platform::STATUS_CREATE_ERROR);
    }
}

std::int16_t SqliteHandle::count_records(std::int64_t& count) {
    // Stat does not join a transaction: the layer learns a file's lengths
    // through it before every find, also while another process holds the
    // file in a transaction, where the read that follows waits or says 85.
    // Counting walks a whole index; it is counted again only when a write
    // of this process or a commit of another (data_version) has come between.
    file_->fresh_reads();
    std::int16_t status = STATUS_OK;
    const Statement* version = file_->statement(DATA_VERSION, status);
    const Statement* rows = file_->statement(COUNT_ROWS, status);
    if (!version || !rows) return status;
    int rc = version->step();
    const std::int64_t now = version->integer(0);
    version->reset();
    if (rc != SQLITE_ROW) return status_of(rc);
    if (!file_->count_known || file_->count_version != now) {
        rc = rows->step();
        const std::int64_t n = rows->integer(0);
        rows->reset();
        if (rc != SQLITE_ROW) return status_of(rc);
        file_->count = n;
        file_->count_version = now;
        file_->count_known = true;
    }
    count = file_->count;
    return STATUS_OK;
}

std::int16_t SqliteHandle::read(RowId id, Row& row) {
    if (const std::int16_t status = join(); status != STATUS_OK) return status;
    file_->fresh_reads();
    std::int16_t status = STATUS_OK;
    const Statement* s = file_->statement(READ_ROW, status);
    if (!s) return status;
    s->bind(1, id);
    const int rc = s->step();
    status = platform::STATUS_INVALID_RECORD_ADDRESS;
    if (rc == SQLITE_ROW) {
        point_.assign(s->blob(1));
        row = Row{id, point_};
        status = STATUS_OK;
    } else if (rc != SQLITE_DONE) {
        status = status_of(rc);
    }
    s->reset();
    return status;
}

int SqliteHandle::collect(const Statement& s, std::size_t& left) {
    int rc = SQLITE_ROW;
    while (left > 0 && (rc = s.step()) == SQLITE_ROW) {
        ahead.add(s.integer(0), s.blob(1));
        --left;
    }
    s.reset();
    return rc;
}

std::int16_t SqliteHandle::fetch(std::size_t key, Seek how, std::string_view value, RowId id, std::size_t limit) {
    file_->fresh_reads();
    std::int16_t status = STATUS_OK;
    int rc = SQLITE_DONE;
    if (how == Seek::After || how == Seek::Before) {
        // Rows with this key after this id first, then the keys beyond it.
        const bool forward = how == Seek::After;
        const Statement* same = file_->statement(query_statement(key, forward ? SAME_AFTER : SAME_BEFORE), status);
        const Statement* beyond = file_->statement(query_statement(key, forward ? GREATER : LESS), status);
        if (!same || !beyond) return status;
        same->bind(1, value);
        same->bind(2, id);
        rc = collect(*same, limit);
        if (rc == SQLITE_DONE) {
            beyond->bind(1, value);
            rc = collect(*beyond, limit);
        }
    } else {
        const Query q = how == Seek::AtOrAfter    ? AT_OR_AFTER
                        : how == Seek::Greater    ? GREATER
                        : how == Seek::AtOrBefore ? AT_OR_BEFORE
                                                  : LESS;
        const Statement* s = file_->statement(query_statement(key, q), status);
        if (!s) return status;
        s->bind(1, value);
        rc = collect(*s, limit);
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? STATUS_OK : status_of(rc);
}

std::int16_t SqliteHandle::insert(std::string_view record, std::span<const std::string> keys, RowId& id) {
    if (const std::int16_t status = join(); status != STATUS_OK) return status;
    if (keys.size() != file_->meta.key_count) return platform::STATUS_IO_ERROR;
    file_->end_reads();
    std::int16_t status = STATUS_OK;
    const bool given = file_->joined;
    const Statement* s = file_->statement(given ? INSERT_ROW_AT : INSERT_ROW, status);
    if (!s) return status;
    if (given && file_->next_id == 0) {
        const Statement* highest = file_->statement(HIGHEST_ID, status);
        if (!highest) return status;
        const int rc = highest->step();
        const RowId found = highest->integer(0);
        highest->reset();
        if (rc != SQLITE_ROW) return status_of(rc);
        file_->next_id = found + 1;
    }
    // Positions are 32-bit: a file that has used them all is full.
    if (given && file_->next_id > MAX_ROW_ID) return platform::STATUS_DISK_FULL;
    file_->changed(nullptr);
    if (given) s->bind(1, file_->next_id);
    s->bind(2, record);
    for (std::size_t k = 0; k < keys.size(); ++k) s->bind(static_cast<int>(k + 3), keys[k]);
    int rc = s->step();
    id = file_->next_id;
    if (rc == SQLITE_ROW) {
        id = s->integer(0);
        rc = s->step();
    }
    s->reset();
    if (rc != SQLITE_DONE) return status_of(rc);
    if (given) ++file_->next_id;
    if (id > MAX_ROW_ID) {
        file_->write(DELETE_ROW, id);
        return platform::STATUS_DISK_FULL;
    }
    return STATUS_OK;
}

std::int16_t SqliteHandle::erase(RowId id, std::string_view record, std::string_view key0) {
    if (const std::int16_t status = join(); status != STATUS_OK) return status;
    if (!holds(id) && (!file_->joined || file_->locks_elsewhere) &&
        locks_.locked_by_other(RECORD_BYTES + static_cast<std::uint64_t>(id)))
        return platform::STATUS_RECORD_LOCKED;
    if (const std::int16_t status = file_->write(DELETE_READ_ROW, id, record, key0); status != STATUS_OK) return status;
    if (sqlite3_changes(file_->db) == 0) return platform::STATUS_CONFLICT;
    changed_at(id);
    unlock_record(id);
    return STATUS_OK;
}

std::int16_t SqliteHandle::lock_record(RowId id) {
    if (holds(id)) return STATUS_OK;
    const std::uint64_t byte = RECORD_BYTES + static_cast<std::uint64_t>(id);
    if (!locks_.try_lock(byte, true)) return platform::STATUS_RECORD_LOCKED;
    // Taken first, looked at the transaction second: see enter.
    if (check_file_free() != STATUS_OK) {
        locks_.unlock(byte);
        return platform::STATUS_FILE_LOCKED;
    }
    // A lock of this open is no concern of its own deletes (holds), only of
    // the other opens of the file in this process.
    if (file_->joined && file_->handles.size() > 1) file_->locks_elsewhere = true;
    locked_.push_back(id);
    return STATUS_OK;
}

void SqliteHandle::unlock_record(RowId id) {
    if (!holds(id)) return;
    locks_.unlock(RECORD_BYTES + static_cast<std::uint64_t>(id));
    std::erase(locked_, id);
}

std::int16_t SqliteHandle::check_file_free() {
    if (file_->joined) return STATUS_OK;
    return locks_.locked_by_other(TRANSACTION_BYTE) ? platform::STATUS_FILE_LOCKED : STATUS_OK;
}

std::int16_t SqliteHandle::set_owner(std::string_view owner) {
    if (const std::int16_t status = join(); status != STATUS_OK) return status;
    if (const std::int16_t status = file_->reload_meta(); status != STATUS_OK) return status;
    if (!file_->meta.owner.empty()) return platform::STATUS_INVALID_OWNER;
    if (const std::int16_t status = file_->write(SET_OWNER, owner); status != STATUS_OK) return status;
    file_->meta.owner = owner;
    return STATUS_OK;
}

std::int16_t SqliteHandle::verify(std::vector<std::string>& problems) {
    if (const std::int16_t status = join(); status != STATUS_OK) return status;
    file_->fresh_reads();
    Statement s;
    int rc = s.prepare(file_->db, "PRAGMA integrity_check");
    if (rc != SQLITE_OK) return status_of(rc);
    while ((rc = s.step()) == SQLITE_ROW) {
        const std::string_view line = s.blob(0);
        if (line != "ok") problems.emplace_back(line);
    }
    return rc == SQLITE_DONE ? STATUS_OK : status_of(rc);
}

}  // namespace

std::unique_ptr<Storage> make_sqlite_storage() { return std::make_unique<SqliteStorage>(); }

std::int16_t fold_log(std::string_view path) {
    const std::string name = os::storage_path(path);
    if (name.empty() || !os::is_file(name)) return platform::STATUS_FILE_NOT_FOUND;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // As a statement, so that the file is read first and found in WAL mode.
    if (rc == SQLITE_OK) rc = run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    // The last close removes the log, now empty.
    sqlite3_close_v2(db);
    return status_of(rc);
}

}  // namespace recman
