/*
 * Wraps SQLite's default VFS so that one chosen kind of call fails at a chosen count. Each file
 * SQLite opens through it is a FaultFile header with the real VFS's file stored just after it.
 * x_open opens the real file into that space, and every method forwards to the real one. Reads,
 * writes, truncates, syncs, size queries, locks and shared-memory calls first ask fails(), which
 * counts calls of the armed kind in one shared Armed record. Tests call arm_fault before an
 * operation, then read fault_fired and call disarm_fault after it.
 */
#include "fault_vfs.h"

#include <sqlite3.h>

#include <cstring>

namespace recman_test {

namespace {

// Calls of every file count together toward nth. For example, with IoError armed at 2, an x_read
// counts 1 and passes, and the next x_write counts 2 and fails.
struct Armed {
    bool on = false;
    Fault fault = Fault::IoError;
    int nth = 0;
    int calls = 0;
    bool fired = false;
};
Armed armed;

// Counts a call of `kind`; true when it is the one to fail (a full disk
// stays full).
bool fails(Fault kind) {
    if (!armed.on || armed.fault != kind) return false;
    ++armed.calls;
    // A full disk stays full: with nth 2, call 1 passes and calls 2, 3 and later fail. Any other
    // kind fails only at call 2.
    if (armed.calls == armed.nth || (kind == Fault::DiskFull && armed.calls > armed.nth)) {
        armed.fired = true;
        return true;
    }
    return false;
}

// Null until install_fault_vfs runs; it is also that function's "already installed" flag.
sqlite3_vfs* real_vfs = nullptr;

// Our file, with the real VFS's file right after it.
struct FaultFile {
    // It must come first, so the sqlite3_file pointer SQLite hands back can be cast to FaultFile.
    sqlite3_file base;
    bool main_db;
    // The bytes just past this header; szOsFile reserves room for them.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* of(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return of(f)->real(); }

int x_close(sqlite3_file* f) {
    // A real file left without methods has nothing to close. Clearing base.pMethods marks this
    // file as closed.
    const int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}

int x_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    // The read is refused before it reaches the real file, so the buffer is left untouched.
    if (fails(Fault::IoError)) return SQLITE_IOERR_READ;
    const int rc = real(f)->pMethods->xRead(real(f), buffer, amount, offset);
    // Only pages of the database itself: the log's frames carry checksums
    // and a damaged one is taken as the log's end, which is SQLite's rule.
    if (rc == SQLITE_OK && of(f)->main_db && fails(Fault::Damaged))
        std::memset(buffer, 0xA5, static_cast<size_t>(amount));
    return rc;
}

int x_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    if (fails(Fault::IoError)) return SQLITE_IOERR_WRITE;
    // Only one kind is armed at a time, so a write counts toward either IoError or DiskFull, never
    // both.
    if (fails(Fault::DiskFull)) return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}

int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (fails(Fault::IoError)) return SQLITE_IOERR_TRUNCATE;
    return real(f)->pMethods->xTruncate(real(f), size);
}

int x_sync(sqlite3_file* f, int flags) {
    if (fails(Fault::IoError)) return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}

int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
    if (fails(Fault::IoError)) return SQLITE_IOERR_FSTAT;
    return real(f)->pMethods->xFileSize(real(f), size);
}

int x_lock(sqlite3_file* f, int level) {
    if (fails(Fault::Busy)) return SQLITE_BUSY;
    return real(f)->pMethods->xLock(real(f), level);
}

// Unlocks and the calls below are never faulted, so a lock that was taken can always be let go.
int x_unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }

int x_check_reserved_lock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }

int x_file_control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }

int x_sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }

int x_device_characteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    if (fails(Fault::IoError)) return SQLITE_IOERR_SHMMAP;
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}

int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    // Only taking a shared-memory lock can be busy; releases pass through and are not counted.
    if ((flags & SQLITE_SHM_LOCK) && fails(Fault::Busy)) return SQLITE_BUSY;
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}

void x_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }

int x_shm_unmap(sqlite3_file* f, int delete_flag) { return real(f)->pMethods->xShmUnmap(real(f), delete_flag); }

// Version 2: without memory-mapped reads every page goes through x_read.
// clang-format off
const sqlite3_io_methods methods = {
    2,
    x_close, x_read, x_write, x_truncate, x_sync, x_file_size,
    x_lock, x_unlock, x_check_reserved_lock, x_file_control, x_sector_size, x_device_characteristics,
    x_shm_map, x_shm_lock, x_shm_barrier, x_shm_unmap,
    nullptr, nullptr,
};
// clang-format on

int x_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    FaultFile* file = of(f);
    // With no methods, SQLite takes a failed open as a file with nothing to close.
    file->base.pMethods = nullptr;
    // Only the main database gets Damaged pages.
    file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    // Zeroed so that real()->pMethods stays null unless the real xOpen sets it.
    std::memset(file->real(), 0, static_cast<size_t>(real_vfs->szOsFile));
    const int rc = real_vfs->xOpen(real_vfs, name, file->real(), flags, out_flags);
    // A failed open may still leave methods to close with.
    if (file->real()->pMethods) file->base.pMethods = &methods;
    return rc;
}

int x_delete(sqlite3_vfs*, const char* name, int sync_dir) { return real_vfs->xDelete(real_vfs, name, sync_dir); }
int x_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return real_vfs->xAccess(real_vfs, name, flags, out);
}
int x_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return real_vfs->xFullPathname(real_vfs, name, n, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void x_dl_error(sqlite3_vfs*, int n, char* out) { real_vfs->xDlError(real_vfs, n, out); }
void (*x_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return real_vfs->xDlSym(real_vfs, handle, symbol);
}
void x_dl_close(sqlite3_vfs*, void* handle) { real_vfs->xDlClose(real_vfs, handle); }
int x_randomness(sqlite3_vfs*, int n, char* out) { return real_vfs->xRandomness(real_vfs, n, out); }
int x_sleep(sqlite3_vfs*, int microseconds) { return real_vfs->xSleep(real_vfs, microseconds); }
int x_current_time(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
int x_get_last_error(sqlite3_vfs*, int n, char* out) {
    // The real VFS may leave this entry null; 0 is returned then.
    return real_vfs->xGetLastError ? real_vfs->xGetLastError(real_vfs, n, out) : 0;
}
int x_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) { return real_vfs->xCurrentTimeInt64(real_vfs, out); }

sqlite3_vfs fault_vfs{};

}  // namespace

// Any value outside the enum gives "?".
const char* fault_name(Fault fault) {
    switch (fault) {
        case Fault::Busy:
            return "busy";
        case Fault::IoError:
            return "I/O error";
        case Fault::DiskFull:
            return "disk full";
        case Fault::Damaged:
            return "damaged page";
    }
    return "?";
}

void install_fault_vfs() {
    if (real_vfs) return;
    sqlite3_initialize();
    // The real default is taken before ours is registered as the default, so the calls forward to
    // the system VFS and not back into this one.
    real_vfs = sqlite3_vfs_find(nullptr);
    fault_vfs.iVersion = 2;
    // SQLite allocates this many bytes for each file: the header, then the real file.
    fault_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_vfs->szOsFile;
    fault_vfs.mxPathname = real_vfs->mxPathname;
    fault_vfs.zName = "recman-fault";
    fault_vfs.xOpen = x_open;
    fault_vfs.xDelete = x_delete;
    fault_vfs.xAccess = x_access;
    fault_vfs.xFullPathname = x_full_pathname;
    fault_vfs.xDlOpen = x_dl_open;
    fault_vfs.xDlError = x_dl_error;
    fault_vfs.xDlSym = x_dl_sym;
    fault_vfs.xDlClose = x_dl_close;
    fault_vfs.xRandomness = x_randomness;
    fault_vfs.xSleep = x_sleep;
    fault_vfs.xCurrentTime = x_current_time;
    fault_vfs.xGetLastError = x_get_last_error;
    fault_vfs.xCurrentTimeInt64 = x_current_time_int64;
    // As the default, it serves every open that names no VFS, including the record manager's.
    sqlite3_vfs_register(&fault_vfs, 1);
}

// Each arming starts a new count with fired cleared, so each trial counts from the first call made
// after it.
void arm_fault(Fault fault, int nth) { armed = Armed{true, fault, nth, 0, false}; }
// The count and the fired flag are kept, so fault_calls and fault_fired can still be read after
// disarming.
void disarm_fault() { armed.on = false; }
int fault_calls() { return armed.calls; }
bool fault_fired() { return armed.fired; }

}  // namespace recman_test
