// Locks and transactions between two real processes: the helper process
// (recman_helper) takes them, this one meets them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "recman/engine.h"
#include "recman_support.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
using namespace recman_test;

std::string record(int i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%07d", i);
    std::string r = key;
    r.resize(27, '-');
    return r;
}

class Processes : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ASSERT_TRUE(use_backend(GetParam())) << "no test server: scripts/pg-server.sh starts one";
        path = dir.path() + "shared.dat";
        sync = dir.path() + "sync";
        std::filesystem::create_directory(sync);
        ASSERT_EQ(c.create(path, make_spec(27, {{{1, 8, 0}}})), 0);
        ASSERT_EQ(c.open(path), 0);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(c.insert(record(i)), 0);
    }
    void TearDown() override {
        reset();
        use_backend(Backend::SQLite);
    }

    // Starts the helper and waits until it holds what it took; its status.
    int start(Helper& helper) {
        EXPECT_TRUE(helper.started());
        return wait_for_status(sync);
    }
    // The status of an operation tried again while it gives `locked`: a
    // server lets a killed holder's locks go when it sees the connection
    // drop, a moment after the kill.
    template <typename Operation>
    std::int16_t once_free(std::int16_t locked, Operation operation) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::int16_t status = operation();
        while (status == locked && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            status = operation();
        }
        return status;
    }
    std::vector<std::string> records() { return scan(c); }
    std::vector<std::string> originals() {
        std::vector<std::string> out;
        for (int i = 0; i < 5; ++i) out.push_back(record(i));
        return out;
    }

    test_support::TempDir dir;
    std::string path;
    std::string sync;
    Client c;
};

// A read-only transaction reads the file as it stood at its first read,
// while another process commits a rewrite of it; it keeps nobody out, and
// writes nothing itself.
TEST_P(Processes, AReadTransactionSeesOneCommittedState) {
    ASSERT_EQ(transaction(OP_BEGIN_READ_TRANSACTION), 0);
    ASSERT_EQ(c.get(OP_GET_FIRST), 0);
    {
        Helper helper({"transaction", path, "3", sync});
        ASSERT_EQ(start(helper), 0);
        touch(sync + "/go");
        ASSERT_EQ(helper.wait(), 0);
    }
    EXPECT_EQ(records(), originals());
    EXPECT_EQ(c.insert(record(7)), STATUS_NOT_ALLOWED);
    ASSERT_EQ(c.get(OP_GET_FIRST), 0);
    EXPECT_EQ(c.erase(), STATUS_NOT_ALLOWED);
    EXPECT_EQ(c.get(OP_GET_FIRST + LOCK_BIAS), STATUS_NOT_ALLOWED);
    ASSERT_EQ(transaction(OP_END_TRANSACTION), 0);
    EXPECT_EQ(records().size(), 3u);
}

TEST_P(Processes, ALockedRecordGives84UntilItsHolderEnds) {
    Helper helper({"lock", path, "K0000002", sync});
    ASSERT_EQ(start(helper), 0);
    EXPECT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "K0000002"), STATUS_RECORD_LOCKED);
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "K0000002"), 0);
    EXPECT_EQ(c.erase(), STATUS_RECORD_LOCKED);
    EXPECT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "K0000003"), 0);  // only that record

    touch(sync + "/go");
    ASSERT_EQ(helper.wait(), 0);
    EXPECT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "K0000002"), 0);
    EXPECT_EQ(c.erase(), 0);
}

TEST_P(Processes, AKilledHolderLeavesNoLock) {
    Helper helper({"lock", path, "K0000001", sync});
    ASSERT_EQ(start(helper), 0);
    ASSERT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "K0000001"), STATUS_RECORD_LOCKED);
    helper.kill();
    helper.wait();
    EXPECT_EQ(once_free(STATUS_RECORD_LOCKED, [&] { return c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "K0000001"); }), 0);
}

TEST_P(Processes, AFileInAnotherProcessTransactionGives85) {
    Helper helper({"transaction", path, "10", sync});
    ASSERT_EQ(start(helper), 0);
    EXPECT_EQ(c.insert(record(7)), STATUS_FILE_LOCKED);
    EXPECT_EQ(c.get(OP_GET_FIRST + LOCK_BIAS), STATUS_FILE_LOCKED);
    // Reading without a lock sees the file as it was before the transaction.
    EXPECT_EQ(records(), originals());
    // Stat answers, also inside a transaction of this process: it reads the
    // file's layout, which no transaction changes.
    std::string stat;
    EXPECT_EQ(c.stat(stat), 0);
    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    EXPECT_EQ(c.stat(stat), 0);
    EXPECT_EQ(stat[0], 27);
    EXPECT_EQ(c.get(OP_GET_FIRST), STATUS_FILE_LOCKED);
    ASSERT_EQ(transaction(OP_ABORT_TRANSACTION), 0);

    touch(sync + "/go");
    ASSERT_EQ(helper.wait(), 0);  // it committed
    const auto after = records();
    ASSERT_EQ(after.size(), 10u);
    EXPECT_EQ(after[0].substr(0, 8), "H0000000");
    EXPECT_EQ(c.insert(record(7)), 0);
}

TEST_P(Processes, AProcessKilledInATransactionLeavesTheFileAsBefore) {
    // Enough records that the transaction's pages go to SQLite's log before
    // its end; on a server, where each is a round trip (over TCP from the
    // Windows build under wine), a few hundred make the same point in time.
    Helper helper({"transaction", path, GetParam() == Backend::SQLite ? "30000" : "500", sync});
    ASSERT_EQ(start(helper), 0);
    helper.kill();
    helper.wait();
    EXPECT_EQ(records(), originals());
    std::string stat;
    ASSERT_EQ(c.stat(stat), 0);
    EXPECT_EQ(stat[6], 5);
    EXPECT_EQ(once_free(STATUS_FILE_LOCKED, [&] { return c.insert(record(9)); }), 0);  // no lock stayed behind
    reset();
    Client again;
    ASSERT_EQ(again.open(path), 0);
    EXPECT_EQ(scan(again).size(), 6u);
}

TEST_P(Processes, AnExclusiveOpenElsewhereGives85) {
    reset();
    Helper helper({"exclusive", path, sync});
    ASSERT_EQ(start(helper), 0);
    EXPECT_EQ(c.open(path), STATUS_FILE_LOCKED);
    helper.kill();
    helper.wait();
    EXPECT_EQ(once_free(STATUS_FILE_LOCKED, [&] { return c.open(path); }), 0);
}

// Reads one after another share what they can (on SQLite, one snapshot),
// yet each sees every commit another process made before it.
TEST_P(Processes, ReadsInARowSeeACommitElsewhereAtOnce) {
    Helper helper({"transaction", path, "2", sync});
    ASSERT_EQ(start(helper), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(c.get(OP_GET_EQUAL, 0, "K0000001"), 0);
    touch(sync + "/go");
    // Reading on without a pause, until the commit shows.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::int16_t found = c.get(OP_GET_EQUAL, 0, "H0000001");
    while (found != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        found = c.get(OP_GET_EQUAL, 0, "H0000001");
    }
    ASSERT_EQ(found, 0);
    // One committed state: the rest of the transaction shows with it.
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "K0000001"), STATUS_KEY_NOT_FOUND);
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "H0000000"), 0);
    EXPECT_EQ(helper.wait(), 0);
}

// A process that has stopped calling keeps nothing that holds up another's
// checkpoint: the log goes back into the file whole, and starts over.
TEST_P(Processes, AQuietProcessHoldsUpNoCheckpoint) {
    if (GetParam() != Backend::SQLite) GTEST_SKIP() << "a server keeps nothing between calls";
    ASSERT_EQ(c.get(OP_GET_EQUAL, 0, "K0000002"), 0);
    const auto keeps = [] {
        const auto lock = recman::hold_calls();
        return recman::storage().keeps_reads();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (keeps() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(keeps());
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* checkpoint = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &checkpoint, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(checkpoint), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(checkpoint, 0), 0);  // not kept from it by a reader
    sqlite3_finalize(checkpoint);
    sqlite3_close(db);
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(records(), originals());
}

INSTANTIATE_TEST_SUITE_P(SQLite, Processes, ::testing::Values(Backend::SQLite));
INSTANTIATE_TEST_SUITE_P(Server, Processes, ::testing::Values(Backend::Server));

}  // namespace
