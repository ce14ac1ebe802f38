// What only the server backend has: a server that cannot be reached, and
// file names that stations with different installation roots share.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "recman/engine.h"
#include "recman_support.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
using namespace recman_test;

std::string spec() { return make_spec(27, {{{1, 2, 0}}}); }

class ServerOnly : public ::testing::TestWithParam<Backend> {
protected:
    void TearDown() override {
        reset();
        use_backend(Backend::SQLite);
    }
    test_support::EnvGuard env;
    test_support::TempDir dir;
};

TEST_P(ServerOnly, AServerThatCannotBeReachedGives20) {
    recman::use_storage(recman::make_server_storage({.connection = "host=/nonexistent/socket/dir dbname=x"}));
    Client c;
    EXPECT_EQ(c.open("DADES\\TDespesa.dat"), STATUS_INACTIVE);
    EXPECT_EQ(c.create("DADES\\TDespesa.dat", spec()), STATUS_INACTIVE);
    // An address that never answers: the connection gives up after its timeout.
    recman::use_storage(recman::make_server_storage({.connection = "host=192.0.2.1 connect_timeout=1 dbname=x"}));
    EXPECT_EQ(c.open("DADES\\TDespesa.dat"), STATUS_INACTIVE);
}

TEST_P(ServerOnly, StationsWithOtherRootsShareAFile) {
    ASSERT_TRUE(use_backend(Backend::Server)) << "no test server: scripts/pg-server.sh starts one";
    // A name of its own on the shared test server: the temporary folder's.
    std::string unique = dir.path();
    unique.pop_back();
    unique = unique.substr(unique.find_last_of("/\\") + 1);
    // The root is the one the station's program gives, whatever the
    // environment says.
    env.set("JOBROOT", "/elsewhere/");
    const auto station = [](const char* root) {
        recman::use_storage(recman::make_server_storage({.connection = test_server(), .root = root}));
    };
    station("C:\\NALO\\");
    Client windows;
    ASSERT_EQ(windows.create("C:\\NALO\\DADES\\T" + unique + ".dat", spec()), 0);
    ASSERT_EQ(windows.open("C:\\NALO\\DADES\\T" + unique + ".dat"), 0);
    ASSERT_EQ(windows.insert("AA" + std::string(25, 'a')), 0);
    reset();

    station("/srv/nalo");
    Client posix;
    ASSERT_EQ(posix.open("/srv/nalo/dades/t" + unique + ".dat"), 0);
    EXPECT_EQ(scan(posix), std::vector<std::string>{"AA" + std::string(25, 'a')});
    // Without a root, a relative name is the same file; with the root the
    // environment names, the full name is another.
    reset();
    station("");
    Client relative;
    EXPECT_EQ(relative.open("DADES/T" + unique + ".dat"), 0);
    reset();
    Client elsewhere;
    EXPECT_EQ(elsewhere.open("/elsewhere/DADES/T" + unique + ".dat"), STATUS_FILE_NOT_FOUND);
}

// Two installations on one server database, each with its own TDespesa:
// neither sees the other's records, and a lock in one holds nothing up in
// the other.
TEST_P(ServerOnly, TwoInstallationsOnOneDatabaseNeverShareATable) {
    ASSERT_FALSE(test_server().empty()) << "no test server: scripts/pg-server.sh starts one";
    std::string unique = dir.path();
    unique.pop_back();
    unique = unique.substr(unique.find_last_of("/\\") + 1);
    const std::string file = "DADES\\TDespesa" + unique + ".dat";
    const auto record = [](char c) { return std::string(2, c) + std::string(25, c); };
    for (const char* installation : {"Oficina", "MAGATZEM"}) {
        recman::use_storage(recman::make_server_storage({.connection = test_server(), .installation = installation}));
        Client c;
        ASSERT_EQ(c.create(file, spec()), 0) << installation;
        ASSERT_EQ(c.open(file), 0);
        ASSERT_EQ(c.insert(record(installation[0])), 0);
        reset();
    }
    for (const char* installation : {"oficina", "magatzem"}) {
        recman::use_storage(recman::make_server_storage({.connection = test_server(), .installation = installation}));
        Client c;
        ASSERT_EQ(c.open(file), 0) << installation;
        EXPECT_EQ(scan(c), std::vector<std::string>{record(static_cast<char>(std::toupper(installation[0])))});
        reset();
    }
    // Another process holds the office's file in a transaction: the
    // warehouse's goes on.
    env.set("JOBSERVIDOR", test_server());
    env.set("JOBINSTAL", "oficina");
    const std::string sync = dir.path() + "sync";
    std::filesystem::create_directory(sync);
    Helper office({"transaction", file, "1", sync});
    ASSERT_EQ(wait_for_status(sync), 0);
    for (const char* installation : {"magatzem", "oficina"}) {
        recman::use_storage(recman::make_server_storage({.connection = test_server(), .installation = installation}));
        Client c;
        ASSERT_EQ(c.open(file), 0);
        EXPECT_EQ(c.insert(record('Z')), std::string(installation) == "oficina" ? STATUS_FILE_LOCKED : 0)
            << installation;
        reset();
    }
    touch(sync + "/go");
    EXPECT_EQ(office.wait(), 0);
    reset();
    // Without a name, the file is a third one: none made yet.
    recman::use_storage(recman::make_server_storage({.connection = test_server()}));
    Client plain;
    EXPECT_EQ(plain.open(file), STATUS_FILE_NOT_FOUND);
}

// The connection dropped under a station (the server restarted, the network
// came back): the call that meets the break gives 20, and the next connects
// again, with the station's locks, and goes on; a transaction the break cut
// short stays gone, and nothing of it is written, also when the break comes
// at its commit.
TEST_P(ServerOnly, AConnectionDroppedIsTakenUpAgainOutsideATransaction) {
    ASSERT_FALSE(test_server().empty()) << "no test server: scripts/pg-server.sh starts one";
    std::string name = dir.path();
    name.pop_back();
    name = "drop_" + name.substr(name.find_last_of("/\\") + 1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    recman::use_storage(recman::make_server_storage({.connection = test_server() + " application_name=" + name}));
    const auto drop = [&] {
        ASSERT_TRUE(run_on_test_server(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + name + "'"));
    };
    const auto record = [](char c) { return std::string(2, c) + std::string(25, c); };
    Client c;
    ASSERT_EQ(c.create(dir.path() + "dropped.dat", spec()), 0);
    ASSERT_EQ(c.open(dir.path() + "dropped.dat"), 0);
    ASSERT_EQ(c.insert(record('A')), 0);

    drop();
    EXPECT_EQ(c.insert(record('B')), STATUS_INACTIVE);
    EXPECT_EQ(c.insert(record('B')), 0);
    // The lock of the record read is taken again with the connection.
    ASSERT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), 0);
    drop();
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "BB"), STATUS_INACTIVE);
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "BB"), 0);
    EXPECT_TRUE(
        run_on_test_server("SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND pid IN (SELECT pid FROM "
                           "pg_stat_activity WHERE application_name = '" +
                           name + "') HAVING count(*) = 2"));

    for (const bool at_commit : {false, true}) {
        ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
        ASSERT_EQ(c.insert(record('C')), 0);
        if (!at_commit) {
            drop();
            EXPECT_EQ(c.insert(record('D')), STATUS_INACTIVE);
            EXPECT_EQ(c.insert(record('E')), STATUS_INACTIVE);
        }
        if (at_commit) drop();
        EXPECT_EQ(transaction(OP_END_TRANSACTION), STATUS_INACTIVE);
        EXPECT_EQ(scan(c), (std::vector<std::string>{record('A'), record('B')})) << at_commit;
    }
}

// A statement the server cancels (here its statement timeout, while the test
// holds the table; an administrator's cancel is the same to the station):
// the call answers 85, not damage; in a transaction every later call and
// the end answer it too, and nothing of the transaction is written; once the
// table is free the station goes on.
TEST_P(ServerOnly, AStatementCancelledLeavesNothingHalfDone) {
    ASSERT_FALSE(test_server().empty()) << "no test server: scripts/pg-server.sh starts one";
    recman::use_storage(
        recman::make_server_storage({.connection = test_server() + " options='-c statement_timeout=100'"}));
    const auto record = [](char c) { return std::string(2, c) + std::string(25, c); };
    Client c;
    ASSERT_EQ(c.create(dir.path() + "cancelled.dat", spec()), 0);
    ASSERT_EQ(c.open(dir.path() + "cancelled.dat"), 0);
    ASSERT_EQ(c.insert(record('A')), 0);

    // The file's table, found by the name of the test's own folder, held
    // by a session of the test's while the station works.
    std::string folder = dir.path();
    folder.pop_back();
    folder = folder.substr(folder.find_last_of("/\\") + 1);
    for (char& ch : folder) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ServerSession holder(test_server());
    ASSERT_TRUE(holder.run("BEGIN"));
    ASSERT_TRUE(
        holder.run("DO $$BEGIN EXECUTE (SELECT format('LOCK TABLE recman_%s IN ACCESS EXCLUSIVE MODE', "
                   "number) FROM recman_files WHERE name LIKE '%" +
                   folder + "%cancelled.dat'); END$$"));
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "AA"), STATUS_FILE_LOCKED);
    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    EXPECT_EQ(c.insert(record('B')), STATUS_FILE_LOCKED);
    EXPECT_EQ(c.insert(record('C')), STATUS_FILE_LOCKED);
    EXPECT_EQ(transaction(OP_END_TRANSACTION), STATUS_FILE_LOCKED);
    ASSERT_TRUE(holder.run("ROLLBACK"));

    EXPECT_EQ(scan(c), (std::vector<std::string>{record('A')}));
    EXPECT_EQ(c.insert(record('E')), 0);
    EXPECT_EQ(scan(c), (std::vector<std::string>{record('A'), record('E')}));
}

#ifndef _WIN32
// The server restarted under a station: the call that meets it gives 20,
// the transaction it cut short is gone, and the station goes on with what
// was committed and with its open's and record's locks taken again. On a
// server of its own, since a restart drops every connection to it.
TEST_P(ServerOnly, AServerRestartedIsTakenUpAgain) {
    ASSERT_FALSE(test_server().empty()) << "no test server: scripts/pg-server.sh starts one";
    const std::string info = dir.path() + "server.info";
    const auto server_script = [&](const char* command) {
        return std::system((std::string(PG_SERVER_SCRIPT " ") + command + " '" + info + "' >/dev/null").c_str());
    };
    ASSERT_EQ(server_script("start"), 0);
    struct Stop {
        std::function<int(const char*)> script;
        ~Stop() { script("stop"); }
    } stop{server_script};
    std::ifstream in(info);
    std::string server;
    std::getline(in, server);
    recman::use_storage(recman::make_server_storage({.connection = server + " application_name=restarted"}));
    const auto record = [](char c) { return std::string(2, c) + std::string(25, c); };
    Client c;
    ASSERT_EQ(c.create(dir.path() + "restarted.dat", spec()), 0);
    ASSERT_EQ(c.open(dir.path() + "restarted.dat"), 0);
    ASSERT_EQ(c.insert(record('A')), 0);
    ASSERT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), 0);
    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    ASSERT_EQ(c.insert(record('C')), 0);

    ASSERT_EQ(server_script("restart"), 0);
    EXPECT_EQ(transaction(OP_END_TRANSACTION), STATUS_INACTIVE);
    EXPECT_EQ(scan(c), (std::vector<std::string>{record('A')}));
    EXPECT_EQ(c.insert(record('D')), 0);
    EXPECT_EQ(scan(c), (std::vector<std::string>{record('A'), record('D')}));
    EXPECT_TRUE(run_on_server(server,
                              "SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND pid IN (SELECT pid FROM "
                              "pg_stat_activity WHERE application_name = 'restarted') HAVING count(*) = 2"));
}

// A station stopped inside its transaction (its program stopped, so its
// machine still answers the network) loses the file once the server ends
// the idle transaction; the connection string may give that time, here 2 s
// in place of 30.
TEST_P(ServerOnly, AStationStoppedInsideATransactionLetsGo) {
    ASSERT_TRUE(use_backend(Backend::Server)) << "no test server: scripts/pg-server.sh starts one";
    const std::string path = dir.path() + "stopped.dat";
    Client c;
    ASSERT_EQ(c.create(path, spec()), 0);
    ASSERT_EQ(c.open(path), 0);
    env.set("JOBSERVIDOR", test_server() + " options='-c idle_in_transaction_session_timeout=2s'");
    const std::string sync = dir.path() + "sync";
    std::filesystem::create_directory(sync);
    Helper holder({"transaction", path, "1", sync});
    ASSERT_EQ(wait_for_status(sync), 0);
    holder.stop();
    EXPECT_EQ(c.insert("BB" + std::string(25, 'b')), STATUS_FILE_LOCKED);
    const auto stopped = std::chrono::steady_clock::now();
    std::int16_t status = STATUS_FILE_LOCKED;
    while (status == STATUS_FILE_LOCKED && std::chrono::steady_clock::now() - stopped < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = c.insert("BB" + std::string(25, 'b'));
    }
    EXPECT_EQ(status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
    // Its transaction never happened.
    EXPECT_EQ(scan(c), std::vector<std::string>{"BB" + std::string(25, 'b')});
    holder.kill();
    holder.wait();
}
#endif

// A catalogue row or table altered on the server behind the record manager's
// back: not a record file of ours (30), never a crash.
TEST_P(ServerOnly, AlteredFilesOnTheServerAreRefused) {
    ASSERT_TRUE(use_backend(Backend::Server)) << "no test server: scripts/pg-server.sh starts one";
    // "@" stands for the file's name on the server.
    const char* alterations[] = {
        "UPDATE recman_files SET version = 2 WHERE name = @",
        "UPDATE recman_files SET key_count = 0 WHERE name = @",
        "UPDATE recman_files SET unique_keys = 8 WHERE name = @",
        "DO $$ BEGIN EXECUTE 'DROP TABLE recman_' || (SELECT number FROM recman_files WHERE name = @); END $$",
    };
    int i = 0;
    for (std::string sql : alterations) {
        SCOPED_TRACE(sql);
        const std::string path = dir.path() + "f" + std::to_string(i++) + ".dat";
        // The name on the server: the path, folded.
        std::string name;
        for (char ch : path) name += ch == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        Client c;
        ASSERT_EQ(c.create(path, spec()), 0);
        sql.replace(sql.find('@'), 1, "convert_to('" + name + "', 'UTF8')");
        ASSERT_TRUE(run_on_test_server(sql));
        EXPECT_EQ(c.open(path), STATUS_NOT_A_RECORD_FILE);
        reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Server, ServerOnly, ::testing::Values(Backend::Server));

}  // namespace
