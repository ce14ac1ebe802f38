// Files that are not whole record files of ours: every one gives a status,
// none a crash.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "recman_support.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
using namespace recman_test;

// One key of a single segment on the first two bytes of a 27-byte record, with no flags, so every
// good file below holds records whose key 0 is their first two characters.
std::string spec() { return make_spec(27, {{{1, 2, 0}}}); }

// Opens the file with SQLite itself, outside the record manager, to alter it as another program
// would. Only the statement's code is returned, and the handle is closed in every case, so no
// connection of this helper stays on the file when the record manager opens it next.
int exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

class Damaged : public ::testing::Test {
protected:
    // reset closes every open the test left, so the next test starts with no file held.
    void TearDown() override { reset(); }

    // A good file with a few records, closed.
    std::string good_file(const std::string& name) {
        const std::string path = dir.path() + name;
        Client c;
        EXPECT_EQ(c.create(path, spec()), 0);
        EXPECT_EQ(c.open(path), 0);
        // Twenty-six records, "aa" followed by 25 'a' through "zz" followed by 25 'z', so the key
        // values "bb", "cc", "dd" and "mm" used by the tests below all exist.
        for (char ch = 'a'; ch <= 'z'; ++ch) EXPECT_EQ(c.insert(std::string(2, ch) + std::string(25, ch)), 0);
        // The record manager must let go of the file before SQLite alone is used on it.
        reset();
        // The log folded into the file (a close keeps it), so that the file
        // alone holds every record.
        EXPECT_EQ(exec(path, "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
        return path;
    }

    test_support::TempDir dir;
};

TEST_F(Damaged, ForeignFilesAreNotRecordFiles) {
    Client c;
    EXPECT_EQ(c.open(dir.write("junk.dat", std::string(5000, '\x5A'))), STATUS_NOT_A_RECORD_FILE);
    EXPECT_EQ(c.open(dir.write("text.dat", "CODI;DESCRIPCIO\r\nDI;Dietes\r\n")), STATUS_NOT_A_RECORD_FILE);
    EXPECT_EQ(c.open(dir.write("empty.dat", "")), STATUS_NOT_A_RECORD_FILE);

    const std::string foreign = dir.path() + "foreign.dat";
    // A well-formed SQLite database with a table of its own but none of ours: being a database is
    // not enough to open.
    ASSERT_EQ(exec(foreign, "CREATE TABLE t(x); INSERT INTO t VALUES(1)"), SQLITE_OK);
    EXPECT_EQ(c.open(foreign), STATUS_NOT_A_RECORD_FILE);
}

TEST_F(Damaged, AlteredFilesOfOursAreRefused) {
    // Each statement succeeds in SQLite, so the file stays a valid database, and the refusal has
    // to come from what the open checks of the layout, the schema and the meta row.
    const char* alterations[] = {
        "PRAGMA user_version=2",
        "CREATE TABLE extra(x)",
        "CREATE TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM records; END",
        "DROP INDEX position",
        "DELETE FROM meta",
        "INSERT INTO meta SELECT * FROM meta",
        "UPDATE meta SET key_count = 2",
        "UPDATE meta SET layout = x'00'",
    };
    for (const char* sql : alterations) {
        // A fresh good file for each statement, so exactly one alteration is tested at a time.
        const std::string path = good_file("f.dat");
        ASSERT_EQ(exec(path, sql), SQLITE_OK) << sql;
        Client c;
        EXPECT_EQ(c.open(path), STATUS_NOT_A_RECORD_FILE) << sql;
        // Closed before removal, so the file is not held when it is deleted.
        reset();
        // Removed because good_file reuses the name, and a create without the replace argument
        // answers STATUS_FILE_EXISTS for an existing file.
        std::filesystem::remove(path);
    }
}

TEST_F(Damaged, ARowOfTheWrongLengthIsAnError) {
    const std::string path = good_file("f.dat");
    // The record keyed "cc" gets 4000 bytes, and the one keyed "dd" gets none, where the layout
    // says 27.
    ASSERT_EQ(exec(path, "UPDATE records SET data = zeroblob(4000) WHERE k0 = x'6363'"), SQLITE_OK);
    ASSERT_EQ(exec(path, "UPDATE records SET data = x'' WHERE k0 = x'6464'"), SQLITE_OK);
    Client c;
    // The open still succeeds: a wrong length shows only when that row is read, as the calls below
    // show.
    ASSERT_EQ(c.open(path), 0);
    // A neighbouring record of the right length still reads normally.
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "bb"), 0);
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "cc"), STATUS_IO_ERROR);
    EXPECT_EQ(c.get(OP_GET_EQUAL, 0, "dd"), STATUS_IO_ERROR);
}

TEST_F(Damaged, TruncatedFilesGiveStatuses) {
    const std::string whole = good_file("whole.dat");
    const auto size = std::filesystem::file_size(whole);
    for (std::uintmax_t cut :
         {std::uintmax_t{1}, std::uintmax_t{50}, std::uintmax_t{100}, std::uintmax_t{1024}, size / 2, size - 1}) {
        SCOPED_TRACE(cut);
        const std::string path = dir.path() + "cut.dat";
        // The same copy name is used on every pass, so the previous cut is overwritten.
        std::filesystem::copy_file(whole, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(path, cut);
        Client c;
        const std::int16_t status = c.open(path);
        // Some cuts may leave a file that still opens, and then every later call must still answer
        // with an ordinary status.
        if (status == 0) {
            // What still opens answers every call with a status of the call.
            auto allowed = [](std::int16_t s) {
                return s == 0 || s == STATUS_IO_ERROR || s == STATUS_END_OF_FILE || s == STATUS_KEY_NOT_FOUND ||
                       s == STATUS_DUPLICATE_KEY;
            };
            std::int16_t s = c.get(OP_GET_FIRST);
            // Bounded at 100 steps. The file holds 26 records, so a walk that keeps answering 0
            // ends with STATUS_END_OF_FILE well before the bound.
            for (int i = 0; s == 0 && i < 100; ++i) s = c.get(OP_GET_NEXT);
            EXPECT_TRUE(allowed(s)) << s;
            EXPECT_TRUE(allowed(s = c.get(OP_GET_EQUAL, 0, "mm"))) << s;
            EXPECT_TRUE(allowed(s = c.insert(std::string(27, 'q')))) << s;
        } else {
            EXPECT_TRUE(status == STATUS_NOT_A_RECORD_FILE || status == STATUS_IO_ERROR) << status;
        }
        reset();
        // The -wal and -shm files SQLite may have left beside the copy are removed too, so the
        // next cut starts from the copied file alone.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    }
}

}  // namespace
