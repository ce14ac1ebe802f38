// recutil on real files: the sample data round trip, the committed sample
// file against its dump, every refusal with its message and exit code.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <fstream>
#include <set>
#include <sstream>

#include "commands.h"
#include "platform/record_manager.h"
#include "recman_support.h"
#include "support/temp_dir.h"

namespace {

using recutil::run_recutil;

// Exit code and the two captured output streams of one recutil run.
struct Outcome {
    int code = 0;
    std::string out;
    std::string err;
};

// run_recutil runs in-process with string streams instead of the real console streams, so the
// tests can compare exact output and error text without starting a process.
Outcome recutil_run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Outcome r;
    r.code = run_recutil(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Reading in binary mode keeps line endings byte for byte, so the result can be compared with dump
// output. A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// SAMPLE_INSTALL and SAMPLE_DUMP are supplied when the tests are built.
const std::string DICTIONARY = std::string(SAMPLE_INSTALL) + "/ddf/TDespesa.xdf";
const std::string SAMPLE_DATA = std::string(SAMPLE_INSTALL) + "/DADES/TDespesa.dat";
const std::string SAMPLE_DUMP_FILE = SAMPLE_DUMP;

// Each test gets a fresh temporary directory. file() joins names to dir.path() by plain
// concatenation, so it relies on that path ending with a separator.
class Recutil : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir.path() + name; }
    test_support::TempDir dir;
};

TEST_F(Recutil, RoundTripsTheSampleData) {
    const std::string sample = read_file(SAMPLE_DUMP_FILE);
    // Stops before an empty or missing dump could make the comparisons below meaningless.
    ASSERT_FALSE(sample.empty());
    ASSERT_EQ(recutil_run({"create", file("t.dat"), DICTIONARY}).code, 0);
    const Outcome load = recutil_run({"load", file("t.dat"), SAMPLE_DUMP_FILE});
    ASSERT_EQ(load.code, 0) << load.err;
    // The sample dump holds 14 rows, the same count that stat reports for the shipped file.
    EXPECT_EQ(load.out, "loaded 14 records into " + file("t.dat") + "\n");
    const Outcome dump = recutil_run({"dump", file("t.dat")});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.out, sample);
    // The loaded file stands alone, its log folded in: a copy of the file by
    // itself (as the shipped one is made) holds every record.
    EXPECT_FALSE(std::filesystem::exists(file("t.dat-wal")));
    // Only the main file is copied, with no companion files.
    std::filesystem::copy_file(file("t.dat"), file("alone.dat"));
    EXPECT_EQ(recutil_run({"dump", file("alone.dat")}).out, sample);

    // Through the fixed-width form into a second file, and back to CSV.
    ASSERT_EQ(recutil_run({"dump", file("t.dat"), "--fixed", "--output", file("fixed.txt")}).code, 0);
    ASSERT_EQ(recutil_run({"create", file("u.dat"), DICTIONARY}).code, 0);
    ASSERT_EQ(recutil_run({"load", file("u.dat"), file("fixed.txt"), "--fixed"}).code, 0);
    EXPECT_EQ(recutil_run({"dump", file("u.dat")}).out, sample);
    // A fixed-width line is the 27-byte record followed by a newline: the two key bytes "AL", 25
    // text bytes, then the newline, 28 bytes in all.
    EXPECT_EQ(dir.read("fixed.txt").substr(0, 28), "ALAllotjament              \n");
}

// The commands that only read leave the folder as they found it (the
// shipped file is read where it lies, often in a folder of the installer's),
// and still see a writer that holds the file exclusively.
TEST_F(Recutil, ReadingCommandsMakeNoFileBesideTheRecordFile) {
    // The reading commands run on a copy, so the shipped file stays as it was.
    std::filesystem::copy_file(SAMPLE_DATA, file("s.dat"));
    const auto names = [&] {
        std::set<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) n.insert(e.path().filename().string());
        return n;
    };
    const std::set<std::string> before = names();
    // Each reading command must succeed and leave exactly the same set of names in the directory.
    for (const char* command : {"stat", "dump", "check"}) {
        const Outcome r = recutil_run({command, file("s.dat")});
        EXPECT_EQ(r.code, recutil::EXIT_DONE) << command << ": " << r.err;
        EXPECT_EQ(names(), before) << command;
    }
    // Once a writer has made the companion file, a reader takes part in its
    // locks: an exclusive open elsewhere keeps it out.
    recman_test::Client writer;
    // Another client holds the file exclusively, so even a plain stat must fail with EXIT_FAILED.
    ASSERT_EQ(writer.open(file("s.dat"), {}, platform::OPEN_EXCLUSIVE), 0);
    EXPECT_EQ(recutil_run({"stat", file("s.dat")}).code, recutil::EXIT_FAILED);
}

// The sample file ships with the installation: it holds exactly the rows
// of the committed dump, with the dictionary's layout.
TEST_F(Recutil, TheSampleFileHoldsTheCommittedDump) {
    std::filesystem::copy_file(SAMPLE_DATA, file("TDespesa.dat"));
    const Outcome dump = recutil_run({"dump", file("TDespesa.dat")});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.out, read_file(SAMPLE_DUMP_FILE));
    const Outcome stat = recutil_run({"stat", file("TDespesa.dat")});
    // Record length 27 is the 2-byte key at position 1 plus 25 bytes of text.
    EXPECT_EQ(stat.out,
              "record length 27\npage size 1024\nrecords 14\nkey count 1\n"
              "key 0: 2 bytes, unique\n  segment at 1, 2 bytes\n");
    const Outcome check = recutil_run({"check", file("TDespesa.dat")});
    EXPECT_EQ(check.code, 0) << check.err;
}

TEST_F(Recutil, AnyRecordComesBackExactly) {
    // A binary key and every awkward byte in the text.
    const std::string spec = recman_test::make_spec(12, {{{1, 2, 4}}, {{3, 10, 1}}});
    // The dictionary starts with a two-byte little-endian length of the specification. Here the
    // high byte is written as zero, which fits only a specification under 256 bytes.
    dir.write("b.xdf", std::string{static_cast<char>(spec.size()), 0} + spec);
    ASSERT_EQ(recutil_run({"create", file("b.dat"), file("b.xdf")}).code, 0);
    const std::string records[] = {
        std::string("\x00\x00", 2) + "a,b\"c\\d\x7F" + '\xD5' + '\xFF',
        std::string("\x01\x00", 2) + std::string(10, '\0'),
        std::string("\xFF\xFF", 2) + "\r\n\t;\"\"\"\" " + '\x87',
    };
    {
        recman_test::Client c;
        ASSERT_EQ(c.open(file("b.dat")), 0);
        for (const auto& r : records) ASSERT_EQ(c.insert(r), 0);
        recman_test::reset();
    }
    // Each round tests one form: fixed width, and CSV dumped in key 1 order. A load without
    // --fixed reads CSV.
    for (const char* form : {"--fixed", "--key"}) {
        std::vector<std::string> dump_args{"dump", file("b.dat"), "--output", file("b.txt")};
        std::vector<std::string> load_args{"load", file("c.dat"), file("b.txt")};
        if (std::string(form) == "--fixed") {
            dump_args.push_back("--fixed");
            load_args.push_back("--fixed");
        } else {
            dump_args.insert(dump_args.end(), {"--key", "1"});
        }
        // create refuses an existing file (status 59), so the target from the previous round is
        // removed first.
        std::filesystem::remove(file("c.dat"));
        ASSERT_EQ(recutil_run(dump_args).code, 0) << form;
        ASSERT_EQ(recutil_run({"create", file("c.dat"), file("b.xdf")}).code, 0);
        const Outcome load = recutil_run(load_args);
        ASSERT_EQ(load.code, 0) << load.err;
        recman_test::Client c;
        c.record_length = 12;
        ASSERT_EQ(c.open(file("c.dat")), 0);
        // Whatever order each form wrote, the records come back byte for byte and in the order of
        // the original.
        EXPECT_EQ(recman_test::scan(c), std::vector<std::string>(std::begin(records), std::end(records))) << form;
        recman_test::reset();
    }
}

TEST_F(Recutil, FailuresSayWhatAndExitNonZero) {
    ASSERT_EQ(recutil_run({"create", file("t.dat"), DICTIONARY}).code, 0);
    // The prefix 0x28 announces 40 bytes, but only 10 follow.
    dir.write("short.xdf", std::string("\x28\x00", 2) + std::string(10, '\0'));
    // The length 0x20 matches the 32 bytes that follow, so reading succeeds and creation is what
    // refuses.
    dir.write("junk.xdf", std::string("\x20\x00", 2) + std::string(32, 'j'));
    dir.write("junk.dat", "not a record file");
    // The columns are named instead of being given as byte ranges like "1-2" and "3-27", which is
    // what dump writes.
    dir.write("header.csv", "\"code\",\"text\"\n\"ZZ\",\"x\"\n");
    dir.write("dup.csv",
              "\"1-2\",\"3-27\"\n\"ZZ\",\"" + std::string(25, 'a') + "\"\n\"ZZ\",\"" + std::string(25, 'b') + "\"\n");
    // "short" is 5 bytes, while column 3-27 is 25 bytes wide.
    dir.write("width.csv", "\"1-2\",\"3-27\"\n\"ZZ\",\"short\"\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{}, recutil::EXIT_USAGE, "no command"},
        {{"erase", file("t.dat")}, recutil::EXIT_USAGE, "unknown command erase"},
        {{"stat", file("t.dat"), "--verbose"}, recutil::EXIT_USAGE, "unknown option --verbose"},
        {{"stat"}, recutil::EXIT_USAGE, "usage:"},
        {{"dump", file("t.dat"), "--key"}, recutil::EXIT_USAGE, "--key needs a value"},
        {{"dump", file("t.dat"), "--key", "5"}, recutil::EXIT_USAGE, "there is no key 5"},
        {{"create", file("n.dat"), file("missing.xdf")}, recutil::EXIT_FAILED, "cannot read it"},
        {{"create", file("n.dat"), file("short.xdf")},
         recutil::EXIT_FAILED,
         "says 40 bytes of specification and holds 10"},
        {{"create", file("n.dat"), file("junk.xdf")}, recutil::EXIT_FAILED, "cannot create it: the page size"},
        {{"create", file("t.dat"), DICTIONARY}, recutil::EXIT_FAILED, "the file already exists (status 59)"},
        {{"stat", file("missing.dat")}, recutil::EXIT_FAILED, "cannot open it: the file does not exist (status 12)"},
        {{"check", file("junk.dat")}, recutil::EXIT_FAILED, "it is not a record file"},
        {{"load", file("t.dat"), file("header.csv")}, recutil::EXIT_FAILED, "line 1: the columns are not"},
        {{"load", file("t.dat"), file("dup.csv")},
         recutil::EXIT_FAILED,
         "line 3: a key without duplicates would repeat"},
        {{"load", file("t.dat"), file("width.csv")}, recutil::EXIT_FAILED, "line 2: column 3-27 holds 5 bytes, not 25"},
    };
    // Only a part of each message is required, found anywhere in standard error.
    for (const Case& c : cases) {
        const Outcome r = recutil_run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The refused loads left nothing behind.
    EXPECT_EQ(recutil_run({"dump", file("t.dat")}).out, "\"1-2\",\"3-27\"\n");
}

// Asked for, the usage is an answer: on standard output, exit 0, and no
// command runs.
TEST_F(Recutil, HelpPrintsTheUsageAndSucceeds) {
    // A help flag wins anywhere among the arguments, even after a complete load command.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"stat", "--help"}, {"load", file("t.dat"), "x.csv", "-h"}}) {
        const Outcome r = recutil_run(args);
        EXPECT_EQ(r.code, recutil::EXIT_DONE) << args[0];
        EXPECT_TRUE(r.out.starts_with("usage: recutil create")) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // The load in the last case never ran.
    EXPECT_FALSE(std::filesystem::exists(file("t.dat")));
}

TEST_F(Recutil, CheckFindsDamageAndOwnersAreKept) {
    ASSERT_EQ(recutil_run({"create", file("t.dat"), DICTIONARY, "--owner", "ADM1"}).code, 0);
    // A file created with an owner refuses a stat that names none.
    EXPECT_NE(recutil_run({"stat", file("t.dat")}).err.find("the owner name is missing or wrong"), std::string::npos);
    ASSERT_EQ(recutil_run({"load", file("t.dat"), SAMPLE_DUMP_FILE, "--owner", "ADM1"}).code, 0);

    sqlite3* db = nullptr;
    // The record file is an SQLite database with a records table, which lets the test damage it
    // directly.
    ASSERT_EQ(sqlite3_open(file("t.dat").c_str(), &db), SQLITE_OK);
    // One record's data shrinks to 1 byte, and another row's k0 is rewritten so the stored key
    // order is broken.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET data = x'00' WHERE k0 = x'4449'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET k0 = x'5A5A' WHERE k0 = x'414C'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const Outcome check = recutil_run({"check", file("t.dat"), "--owner", "ADM1"});
    // Both faults are reported in one run with EXIT_PROBLEMS, which is distinct from EXIT_FAILED.
    EXPECT_EQ(check.code, recutil::EXIT_PROBLEMS);
    EXPECT_NE(check.err.find("has 1 bytes, not 27"), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("key 0 is out of order"), std::string::npos) << check.err;
}

#ifndef _WIN32
// While another process rewrites the file again and again, every check sees
// one committed state and finds it sound.
TEST_F(Recutil, CheckReadsOneStateWhileAnotherProcessWrites) {
    ASSERT_EQ(recutil_run({"create", file("t.dat"), DICTIONARY}).code, 0);
    const std::string stop = file("stop");
    // The child is the writer and the parent runs the checks. _exit ends the child without running
    // the parent's exit handlers or test teardown.
    const pid_t writer = ::fork();
    if (writer == 0) {
        recman_test::Client c;
        // A check may have the file busy at the open: tried again, as the
        // record layer does.
        std::int16_t opened = c.open(file("t.dat"));
        // Up to 500 retries, 10 ms apart, about five seconds in all.
        for (int tries = 0; opened == platform::STATUS_FILE_LOCKED && tries < 500; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            opened = c.open(file("t.dat"));
        }
        if (opened != 0) {
            std::fprintf(stderr, "writer: the open gave %d\n", opened);
            ::_exit(2);
        }
        // Each round empties the file and refills it inside one transaction, until the parent
        // creates the stop file.
        for (int round = 0; !std::filesystem::exists(stop); ++round) {
            if (recman_test::transaction(platform::OP_BEGIN_TRANSACTION) != 0) continue;
            // Erasing the first record until either call fails empties the file.
            while (c.get(platform::OP_GET_FIRST) == 0 && c.erase() == 0) {
            }
            // 200 to 249 records per round, so consecutive committed states differ in count. Keys
            // are two letters: i = 27 gives "BB" and the last, i = 248, gives "JO", so all are
            // unique.
            for (int i = 0; i < 200 + round % 50; ++i) {
                std::string r = {static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)};
                r.resize(27, '.');
                c.insert(r);
            }
            recman_test::transaction(platform::OP_END_TRANSACTION);
        }
        ::_exit(0);
    }
    int checks = 0;
    // Checks run for two seconds and stop at the first failure so its message is shown.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         std::chrono::steady_clock::now() < until; ++checks) {
        const Outcome check = recutil_run({"check", file("t.dat")});
        EXPECT_EQ(check.code, 0) << check.err;
        if (check.code != 0) break;
    }
    // The stop file ends the writer's loop, and waitpid collects its exit status.
    std::ofstream(stop).put('\n');
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer ended with " << status;
    EXPECT_GT(checks, 5);
}
#endif

// A load meets a file another process holds in a transaction: it waits for
// it (saying so) and then loads; with --no-wait it fails at once.
TEST_F(Recutil, ALoadWaitsForAFileAnotherProcessHolds) {
    ASSERT_EQ(recutil_run({"create", file("t.dat"), DICTIONARY}).code, 0);
    const std::string sync = file("sync");
    std::filesystem::create_directory(sync);
    // The helper holds the file in a transaction and reports through the sync directory.
    // wait_for_status returns once it holds the file.
    recman_test::Helper holder({"transaction", file("t.dat"), "1", sync});
    ASSERT_EQ(recman_test::wait_for_status(sync), 0);

    const Outcome refused = recutil_run({"load", file("t.dat"), SAMPLE_DUMP_FILE, "--no-wait"});
    EXPECT_EQ(refused.code, recutil::EXIT_FAILED);
    EXPECT_NE(refused.err.find("(status 85)"), std::string::npos) << refused.err;

    Outcome waited;
    // The waiting load blocks, so it runs on a thread. The 300 ms pause lets it meet the held file
    // and print its notice before sync/go lets the holder finish.
    std::thread load([&] { waited = recutil_run({"load", file("t.dat"), SAMPLE_DUMP_FILE}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recman_test::touch(sync + "/go");
    EXPECT_EQ(holder.wait(), 0);
    load.join();
    EXPECT_EQ(waited.code, 0) << waited.err;
    EXPECT_NE(waited.err.find("held by another process; waiting"), std::string::npos) << waited.err;
    EXPECT_EQ(waited.out, "loaded 14 records into " + file("t.dat") + "\n");
}

// A file with equal keys and an owner goes to the server and comes back
// unchanged: layout, owner, records and the order of equal keys.
class RecutilServer : public ::testing::TestWithParam<recman_test::Backend> {
protected:
    std::string file(const std::string& name) const { return dir.path() + name; }
    test_support::TempDir dir;
};

TEST_P(RecutilServer, CopiesToTheServerAndBackUnchanged) {
    const std::string server = recman_test::test_server();
    // Without a server this fails rather than being skipped.
    ASSERT_FALSE(server.empty()) << "no test server: scripts/pg-server.sh starts one";
    {
        using namespace recman_test;
        Client c;
        ASSERT_EQ(c.create(file("src.dat"), make_spec(27, {{{1, 2, 0}}, {{3, 25, 1}}})), 0);
        ASSERT_EQ(c.open(file("src.dat")), 0);
        // ZZsame, MMsame and BBsame have the same bytes 3 to 27, so key 1 has three equal values
        // whose order must survive both copies.
        for (const char* r : {"ZZsame", "AAother", "MMsame", "BBsame", "CCfirst"}) {
            std::string record = r;
            record.resize(27, ' ');
            ASSERT_EQ(c.insert(record), 0);
        }
        // The owner is sent with its terminating zero: "KEY1" plus the zero gives a length of 5.
        std::string owner = std::string("KEY1") + '\0', again = owner;
        std::uint32_t length = static_cast<std::uint32_t>(owner.size());
        ASSERT_EQ(c.call(platform::OP_SET_OWNER, owner, length, again, 0), 0);
        recman_test::reset();
    }
    const Outcome up =
        recutil_run({"copy", file("src.dat"), file("srv.dat"), "--to-server", "--server", server, "--owner", "KEY1"});
    ASSERT_EQ(up.code, 0) << up.err;
    EXPECT_EQ(up.out, "copied 5 records from " + file("src.dat") + " to " + file("srv.dat") + " on the server\n");
    const Outcome down = recutil_run(
        {"copy", file("srv.dat"), file("back.dat"), "--from-server", "--server", server, "--owner", "KEY1"});
    ASSERT_EQ(down.code, 0) << down.err;
    EXPECT_FALSE(std::filesystem::exists(file("srv.dat")));  // the server's file is not a local one

    // Each command runs with the owner on the original, the server copy and the returned local
    // file, and every output must match the original's.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"stat"}, {"dump", "--key", "0"}, {"dump", "--key", "1"}}) {
        auto run_on = [&](const std::string& name, bool on_server) {
            std::vector<std::string> args{command[0], file(name)};
            args.insert(args.end(), command.begin() + 1, command.end());
            args.insert(args.end(), {"--owner", "KEY1"});
            if (on_server) args.insert(args.end(), {"--server", server});
            return recutil_run(args);
        };
        const Outcome original = run_on("src.dat", false);
        ASSERT_EQ(original.code, 0) << original.err;
        EXPECT_EQ(run_on("srv.dat", true).out, original.out) << command[0];
        EXPECT_EQ(run_on("back.dat", false).out, original.out) << command[0];
    }
    // The owner came along both ways.
    EXPECT_EQ(recutil_run({"stat", file("back.dat")}).code, recutil::EXIT_FAILED);
    EXPECT_EQ(recutil_run({"stat", file("srv.dat"), "--server", server}).code, recutil::EXIT_FAILED);
    // Copying needs a direction and a server.
    EXPECT_EQ(recutil_run({"copy", file("src.dat"), file("x.dat"), "--server", server}).code, recutil::EXIT_USAGE);
}

INSTANTIATE_TEST_SUITE_P(Server, RecutilServer, ::testing::Values(recman_test::Backend::Server));

}  // namespace
