// What only the server backend has: a server that cannot be reached, and
// file names that stations with different installation roots share.
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Server, ServerOnly, ::testing::Values(Backend::Server));

}  // namespace
