// The record manager when the storage engine fails: busy, I/O errors, a
// full disk and damaged pages, injected at every call of their kind that an
// operation makes (the first, then the second, ... until the operation runs
// through without meeting it). Every case gives the status of the table
// below, loses no committed record, leaves a file that passes SQLite's
// integrity check, and leaves the open usable once the fault is gone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "fault_vfs.h"
#include "recman/engine.h"
#include "recman_support.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
using namespace recman_test;
namespace fs = std::filesystem;

constexpr std::uint16_t DUPLICATES = 1;

std::string row(const std::string& code, const std::string& description) {
    std::string r = code + description;
    r.resize(27, ' ');
    return r;
}

std::set<std::string> initial_rows() {
    std::set<std::string> rows;
    for (char a = 'A'; a <= 'C'; ++a)
        for (char b = '0'; b <= '9'; ++b) rows.insert(row({a, b}, std::string("ITEM ") + a + b));
    return rows;
}

const std::string NEW_ROW = row("ZZ", "NEW ITEM");
const std::string DELETED_ROW = row("B5", "ITEM B5");
const std::vector<std::string> TRANSACTION_ROWS = {row("X1", "ONE"), row("X2", "TWO"), row("X3", "THREE")};

// An operation on the file, already open in `c` unless it opens or creates;
// gives its status, 0 for a run that met no failure.
struct Operation {
    const char* name;
    std::function<std::int16_t(Client& c, const std::string& path)> run;
    // The records the file holds after a successful run; none: as before.
    std::function<std::set<std::string>(std::set<std::string>)> effect = nullptr;
    bool opens = false;  // runs on a file not yet open
    bool closes = false;
    // Run before the fault is armed.
    std::function<void(Client& c)> prepare = nullptr;
};

std::vector<Operation> operations() {
    return {
        {"Open", [](Client& c, const std::string& path) { return c.open(path); }, {}, true},
        {"Create",
         [](Client& c, const std::string& path) {
             return c.create(path + ".new", make_spec(27, {{{1, 2, 0}}, {{3, 25, DUPLICATES}}}));
         },
         {},
         true},
        {"Insert", [](Client& c, const std::string&) { return c.insert(NEW_ROW); },
         [](auto rows) {
             rows.insert(NEW_ROW);
             return rows;
         }},
        {"Delete",
         [](Client& c, const std::string&) {
             const std::int16_t status = c.get(OP_GET_EQUAL, 0, "B5");
             return status != 0 ? status : c.erase();
         },
         [](auto rows) {
             rows.erase(DELETED_ROW);
             return rows;
         }},
        {"Get Equal",
         [](Client& c, const std::string&) { return c.get(OP_GET_EQUAL, 1, row("C7", "ITEM C7").substr(2)); }},
        {"Get Next",
         [](Client& c, const std::string&) {
             std::int16_t status = c.get(OP_GET_FIRST, 1);
             while (status == 0) status = c.get(OP_GET_NEXT, 1);
             return status == STATUS_END_OF_FILE ? std::int16_t{0} : status;
         }},
        {"Get Previous",
         [](Client& c, const std::string&) {
             std::int16_t status = c.get(OP_GET_LAST, 1);
             while (status == 0) status = c.get(OP_GET_PREVIOUS, 1);
             return status == STATUS_END_OF_FILE ? std::int16_t{0} : status;
         }},
        {"Get Greater/Less",
         [](Client& c, const std::string&) {
             std::int16_t status = 0;
             for (const std::int16_t op : {OP_GET_GREATER, OP_GET_GREATER_OR_EQUAL, OP_GET_LESS, OP_GET_LESS_OR_EQUAL})
                 if (status == 0) status = c.get(op, 0, "B5");
             return status;
         }},
        {"Get Position",
         [](Client& c, const std::string&) {
             std::uint32_t position = 0;
             const std::int16_t status = c.get(OP_GET_EQUAL, 0, "B5");
             return status != 0 ? status : c.position(position);
         }},
        {"Get Direct",
         [](Client& c, const std::string&) {
             std::uint32_t position = 0;
             std::int16_t status = c.get(OP_GET_EQUAL, 0, "B5");
             if (status == 0) status = c.position(position);
             if (status == 0) status = c.direct(position, 1);
             return status != 0 ? status : c.get(OP_GET_NEXT, 1);
         }},
        {"Locking reads",
         [](Client& c, const std::string&) {
             const std::int16_t status = c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "B5");
             return status != 0 ? status : c.get(OP_GET_NEXT + LOCK_BIAS, 0);
         }},
        {"Read transaction",
         [](Client& c, const std::string&) {
             std::int16_t status = transaction(OP_BEGIN_READ_TRANSACTION);
             if (status == 0) status = c.get(OP_GET_FIRST);
             while (status == 0) status = c.get(OP_GET_NEXT);
             const std::int16_t ended = transaction(OP_END_TRANSACTION);
             return status != STATUS_END_OF_FILE ? status : ended;
         }},
        // Once the process has gone quiet: the count is then read in a
        // read transaction of its own, not in a snapshot kept from the open.
        {"Stat",
         [](Client& c, const std::string&) {
             std::string s;
             return c.stat(s);
         },
         {},
         false,
         false,
         [](Client&) {
             const auto lock = recman::hold_calls();
             recman::storage().let_go_of_reads();
         }},
        {"Transaction",
         [](Client& c, const std::string&) {
             std::int16_t status = transaction(OP_BEGIN_TRANSACTION);
             for (const std::string& r : TRANSACTION_ROWS)
                 if (status == 0) status = c.insert(r);
             if (status != 0) {
                 transaction(OP_ABORT_TRANSACTION);
                 return status;
             }
             return transaction(OP_END_TRANSACTION);
         },
         [](auto rows) {
             rows.insert(TRANSACTION_ROWS.begin(), TRANSACTION_ROWS.end());
             return rows;
         }},
        // The last close of a file folds its log, here holding a record
        // committed before, into it.
        {"Close", [](Client& c, const std::string&) { return c.close(); },
         [](auto rows) {
             rows.insert(NEW_ROW);
             return rows;
         },
         false, true, [](Client& c) { EXPECT_EQ(c.insert(NEW_ROW), 0); }},
        {"Reset", [](Client&, const std::string&) { return reset(); },
         [](auto rows) {
             rows.insert(NEW_ROW);
             return rows;
         },
         false, true, [](Client& c) { EXPECT_EQ(c.insert(NEW_ROW), 0); }},
        {"Abort",
         [](Client& c, const std::string&) {
             std::int16_t status = transaction(OP_BEGIN_TRANSACTION);
             if (status == 0) status = c.insert(NEW_ROW);
             const std::int16_t aborted = transaction(OP_ABORT_TRANSACTION);
             return status != 0 ? status : aborted;
         }},
    };
}

// What each operation gives when its fault reaches it, besides 0 (the fault
// met where the engine retries or does not need the call). None: the fault
// never reaches the caller (reads make no writes; SQLite waits out a busy
// read lock of the log; a new file's pages are not read back).
struct Expected {
    const char* operation;
    Fault fault;
    std::set<std::int16_t> statuses;
};

const Expected TABLE[] = {
    // A damaged first page is a file that is not a record file.
    {"Open", Fault::Busy, {STATUS_FILE_LOCKED}},
    {"Open", Fault::IoError, {STATUS_IO_ERROR}},
    {"Open", Fault::DiskFull, {}},
    {"Open", Fault::Damaged, {STATUS_IO_ERROR, STATUS_NOT_A_RECORD_FILE}},
    // The new file is made aside and put in place whole: any failure but a
    // full disk is a failed creation.
    {"Create", Fault::Busy, {STATUS_CREATE_ERROR}},
    {"Create", Fault::IoError, {STATUS_CREATE_ERROR}},
    {"Create", Fault::DiskFull, {STATUS_DISK_FULL}},
    {"Create", Fault::Damaged, {}},
    {"Insert", Fault::Busy, {STATUS_FILE_LOCKED}},
    {"Insert", Fault::IoError, {STATUS_IO_ERROR}},
    {"Insert", Fault::DiskFull, {STATUS_DISK_FULL}},
    {"Insert", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Delete", Fault::Busy, {STATUS_FILE_LOCKED}},
    {"Delete", Fault::IoError, {STATUS_IO_ERROR}},
    {"Delete", Fault::DiskFull, {STATUS_DISK_FULL}},
    {"Delete", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Get Equal", Fault::Busy, {}},
    {"Get Equal", Fault::IoError, {STATUS_IO_ERROR}},
    {"Get Equal", Fault::DiskFull, {}},
    {"Get Equal", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Get Next", Fault::Busy, {}},
    {"Get Next", Fault::IoError, {STATUS_IO_ERROR}},
    {"Get Next", Fault::DiskFull, {}},
    {"Get Next", Fault::Damaged, {STATUS_IO_ERROR}},
    // Stat counts the records: the count is read once and kept.
    {"Get Previous", Fault::Busy, {}},
    {"Get Previous", Fault::IoError, {STATUS_IO_ERROR}},
    {"Get Previous", Fault::DiskFull, {}},
    {"Get Previous", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Get Greater/Less", Fault::Busy, {}},
    {"Get Greater/Less", Fault::IoError, {STATUS_IO_ERROR}},
    {"Get Greater/Less", Fault::DiskFull, {}},
    {"Get Greater/Less", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Get Position", Fault::Busy, {}},
    {"Get Position", Fault::IoError, {STATUS_IO_ERROR}},
    {"Get Position", Fault::DiskFull, {}},
    {"Get Position", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Get Direct", Fault::Busy, {}},
    {"Get Direct", Fault::IoError, {STATUS_IO_ERROR}},
    {"Get Direct", Fault::DiskFull, {}},
    {"Get Direct", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Locking reads", Fault::Busy, {}},
    {"Locking reads", Fault::IoError, {STATUS_IO_ERROR}},
    {"Locking reads", Fault::DiskFull, {}},
    {"Locking reads", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Read transaction", Fault::Busy, {}},
    {"Read transaction", Fault::IoError, {STATUS_IO_ERROR}},
    {"Read transaction", Fault::DiskFull, {}},
    {"Read transaction", Fault::Damaged, {STATUS_IO_ERROR}},
    {"Stat", Fault::Busy, {}},
    {"Stat", Fault::IoError, {STATUS_IO_ERROR}},
    {"Stat", Fault::DiskFull, {}},
    {"Stat", Fault::Damaged, {}},
    {"Transaction", Fault::Busy, {STATUS_FILE_LOCKED}},
    {"Transaction", Fault::IoError, {STATUS_IO_ERROR}},
    {"Transaction", Fault::DiskFull, {STATUS_DISK_FULL}},
    {"Transaction", Fault::Damaged, {STATUS_IO_ERROR}},
    // A close always closes: what the log holds is folded in by the next.
    {"Close", Fault::Busy, {}},
    {"Close", Fault::IoError, {}},
    {"Close", Fault::DiskFull, {}},
    {"Close", Fault::Damaged, {}},
    {"Reset", Fault::Busy, {}},
    {"Reset", Fault::IoError, {}},
    {"Reset", Fault::DiskFull, {}},
    {"Reset", Fault::Damaged, {}},
    {"Abort", Fault::Busy, {STATUS_FILE_LOCKED}},
    {"Abort", Fault::IoError, {STATUS_IO_ERROR}},
    {"Abort", Fault::DiskFull, {}},
    {"Abort", Fault::Damaged, {STATUS_IO_ERROR}},
};

std::set<std::string> file_rows(const std::string& path, std::int16_t& status) {
    Client c;
    std::set<std::string> rows;
    status = c.open(path);
    if (status != 0) return rows;
    status = c.get(OP_GET_FIRST);
    for (; status == 0; status = c.get(OP_GET_NEXT)) rows.insert(c.record);
    if (status == STATUS_END_OF_FILE) status = 0;
    return rows;
}

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    } else {
        result = "cannot open";
    }
    sqlite3_close(db);
    return result;
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        install_fault_vfs();
        pristine = dir.path() + "pristine.dat";
        path = dir.path() + "t.dat";
        Client c;
        ASSERT_EQ(c.create(pristine, make_spec(27, {{{1, 2, 0}}, {{3, 25, DUPLICATES}}})), 0);
        ASSERT_EQ(c.open(pristine), 0);
        ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
        for (const std::string& r : initial_rows()) ASSERT_EQ(c.insert(r), 0);
        ASSERT_EQ(transaction(OP_END_TRANSACTION), 0);
        ASSERT_EQ(reset(), 0);
        // The log folded into the file and removed (a close keeps it), so
        // that a copy of the file alone is the whole of it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(pristine.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
        ASSERT_FALSE(fs::exists(pristine + "-wal"));
    }
    void TearDown() override {
        disarm_fault();
        reset();
    }
    void restore() {
        reset();
        for (const char* suffix : {"", "-wal", "-shm", ".new", ".new-wal", ".new-shm"}) fs::remove(path + suffix);
        fs::copy_file(pristine, path);
    }

    test_support::TempDir dir;
    std::string pristine, path;
};

TEST_F(FaultInjection, EveryFailureGivesItsStatusAndLosesNothing) {
    const std::vector<Operation> ops = operations();
    for (const Expected& expected : TABLE) {
        const auto op = std::find_if(ops.begin(), ops.end(),
                                     [&](const Operation& o) { return std::string(o.name) == expected.operation; });
        ASSERT_NE(op, ops.end()) << expected.operation;
        const Fault fault = expected.fault;
        std::set<std::int16_t> statuses;
        int n = 1;
        for (; n <= 300; ++n) {
            SCOPED_TRACE(std::string(op->name) + ", " + fault_name(fault) + " at call " + std::to_string(n));
            restore();
            Client c;
            if (!op->opens) {
                ASSERT_EQ(c.open(path), 0);
            }
            if (op->prepare) op->prepare(c);
            arm_fault(fault, n);
            const std::int16_t status = op->run(c, path);
            const bool fired = fault_fired();
            disarm_fault();
            if (!fired) {
                EXPECT_EQ(status, 0);
                break;
            }
            if (status != 0) statuses.insert(status);
            // The open goes on once the fault is gone.
            if (!op->opens && !op->closes) {
                EXPECT_EQ(c.get(OP_GET_FIRST), 0);
            }
            // A failed creation leaves no file behind.
            if (std::string(op->name) == "Create") {
                EXPECT_EQ(fs::exists(path + ".new"), status == 0);
            }
            // Nothing committed is lost; a failed change leaves no part of itself.
            reset();
            std::int16_t read_status = 0;
            const std::set<std::string> rows = file_rows(path, read_status);
            EXPECT_EQ(read_status, 0);
            const std::set<std::string> before = initial_rows();
            const std::set<std::string> after = op->effect ? op->effect(before) : before;
            if (status == 0 || op->prepare)
                EXPECT_TRUE(rows == after);
            else
                EXPECT_TRUE(rows == before || rows == after);
            EXPECT_EQ(integrity(path), "ok");
        }
        EXPECT_EQ(statuses, expected.statuses) << op->name << ", " << fault_name(fault);
        // The table as run: the calls each fault was put at, and the statuses.
        std::printf("%-12s %-13s %3d calls  statuses:", op->name, fault_name(fault), n - 1);
        for (const std::int16_t status : statuses) std::printf(" %d", status);
        std::printf("\n");
    }
}

}  // namespace
