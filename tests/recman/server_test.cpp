// What only the server backend has: a server that cannot be reached, and
// file names that stations with different installation roots share.
#include <gtest/gtest.h>

#include <cctype>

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
    recman::use_storage(recman::make_server_storage("host=/nonexistent/socket/dir dbname=x"));
    Client c;
    EXPECT_EQ(c.open("DADES\\TDespesa.dat"), STATUS_INACTIVE);
    EXPECT_EQ(c.create("DADES\\TDespesa.dat", spec()), STATUS_INACTIVE);
    // An address that never answers: the connection gives up after its timeout.
    recman::use_storage(recman::make_server_storage("host=192.0.2.1 connect_timeout=1 dbname=x"));
    EXPECT_EQ(c.open("DADES\\TDespesa.dat"), STATUS_INACTIVE);
}

TEST_P(ServerOnly, StationsWithOtherRootsShareAFile) {
    ASSERT_TRUE(use_backend(Backend::Server)) << "no test server: scripts/pg-server.sh starts one";
    // A name of its own on the shared test server: the temporary folder's.
    std::string unique = dir.path();
    unique.pop_back();
    unique = unique.substr(unique.find_last_of("/\\") + 1);
    env.set("JOBROOT", "C:\\NALO\\");
    Client windows;
    ASSERT_EQ(windows.create("C:\\NALO\\DADES\\T" + unique + ".dat", spec()), 0);
    ASSERT_EQ(windows.open("C:\\NALO\\DADES\\T" + unique + ".dat"), 0);
    ASSERT_EQ(windows.insert("AA" + std::string(25, 'a')), 0);
    reset();

    env.set("JOBROOT", "/srv/nalo");
    Client posix;
    ASSERT_EQ(posix.open("/srv/nalo/dades/t" + unique + ".dat"), 0);
    EXPECT_EQ(scan(posix), std::vector<std::string>{"AA" + std::string(25, 'a')});
    // Without a root, a relative name is the same file.
    reset();
    env.set("JOBROOT", std::nullopt);
    Client relative;
    EXPECT_EQ(relative.open("DADES/T" + unique + ".dat"), 0);
}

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
