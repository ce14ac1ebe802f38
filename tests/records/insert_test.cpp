// Inserts and their lines in db.log.
#include <gtest/gtest.h>

#include "platform/record_manager.h"
#include "records/insert.h"
#include "records/operations.h"
#include "records/transaction.h"
#include "records_fixture.h"

namespace {

using namespace records;

using Insert = RecordsTest;

// Every insert, whether it succeeds or fails, appends one 33-byte line after what db.log already
// holds.
TEST_F(Insert, EveryInsertLeavesALineByteForByte) {
    open_expenses();
    dir.write("db.log", "earlier line\r\n");
    set_record(expense("DI", "Dietes"));
    ASSERT_EQ(insert_record(501), 0);
    // The second insert uses the same key, so it fails as a duplicate, and its line carries status
    // 5.
    ASSERT_EQ(insert_record(501), platform::STATUS_DUPLICATE_KEY);
    // A failed insert leaves the key buffer zero-filled to key 0's 2 bytes.
    EXPECT_EQ(records_state.file_table[40].key_buffer, std::string(2, '\0'));
    // The line has a 14-character zone for the id, then a 14-character zone for the operation (2),
    // then the status and CR LF: 14 + 14 + 3 + 2 = 33.
    const std::string ok = " 501" + std::string(10, ' ') + " 2" + std::string(12, ' ') + " 0 \r\n";
    const std::string duplicate = " 501" + std::string(10, ' ') + " 2" + std::string(12, ' ') + " 5 \r\n";
    EXPECT_EQ(ok.size(), 33u);
    EXPECT_EQ(dir.read("db.log"), "earlier line\r\n" + ok + duplicate);

    // An insert into a file that is not open writes no line.
    EXPECT_EQ(insert_record(502), platform::STATUS_FILE_NOT_OPEN);
    EXPECT_EQ(dir.read("db.log"), "earlier line\r\n" + ok + duplicate);
    ASSERT_EQ(find_record(501, 0, "DI", 0), 0);
    EXPECT_EQ(record_text(), expense("DI", "Dietes"));
}

// Inside a transaction the lines wait for its end: a commit writes them, an
// abort (or a failed commit) leaves none for inserts that never happened.
TEST_F(Insert, LinesOfATransactionAreWrittenOnlyWhenItCommits) {
    open_expenses();
    const std::string ok = " 501" + std::string(10, ' ') + " 2" + std::string(12, ' ') + " 0 \r\n";
    ASSERT_EQ(begin_transaction(), 0);
    set_record(expense("DI", "Dietes"));
    ASSERT_EQ(insert_record(501), 0);
    // Inside the transaction the line is held back, so db.log has not even been created yet.
    EXPECT_FALSE(dir.exists("db.log"));
    ASSERT_EQ(abort_transaction(), 0);
    EXPECT_FALSE(dir.exists("db.log"));
    // The aborted insert left no record and no line.
    EXPECT_EQ(find_record(501, 0, "DI", 0), platform::STATUS_KEY_NOT_FOUND);

    ASSERT_EQ(begin_transaction(), 0);
    // The record buffer still holds DI from the aborted attempt.
    ASSERT_EQ(insert_record(501), 0);
    set_record(expense("TX", "Taxi"));
    ASSERT_EQ(insert_record(501), 0);
    EXPECT_FALSE(dir.exists("db.log"));
    ASSERT_EQ(end_transaction(), 0);
    // The commit writes one line for each of the two inserts.
    EXPECT_EQ(dir.read("db.log"), ok + ok);
}

TEST_F(Insert, LogLinesKeepTheirZones) {
    struct Case {
        std::int16_t file_id;
        std::int16_t status;
        std::string line;
    };
    const Case cases[] = {
        {-7, 0, "-7" + std::string(12, ' ') + " 2" + std::string(12, ' ') + " 0 \r\n"},
        {1, 84, " 1" + std::string(12, ' ') + " 2" + std::string(12, ' ') + " 84 \r\n"},
        {-32768, 1003, "-32768" + std::string(8, ' ') + " 2" + std::string(12, ' ') + " 1003 \r\n"},
        {12345, -5, " 12345" + std::string(8, ' ') + " 2" + std::string(12, ' ') + "-5 \r\n"},
    };
    // Each zone begins with a space or a minus sign. The id and operation zones are padded to 14
    // characters, and the status is followed by a single space.
    for (const Case& c : cases) EXPECT_EQ(db_log_line(c.file_id, 2, c.status), c.line) << c.file_id;
}

TEST_F(Insert, ANegativeFileIdIsLoggedWithItsSign) {
    write_dictionary("TDespesa", expense_spec());
    ASSERT_EQ(open_record_file(-7, dir.path() + "DADES\\TDespesa", record), 0);
    set_record(expense("KM"));
    ASSERT_EQ(insert_record(-7), 0);
    // The negative id takes the place of the leading space, and the zone still spans 14
    // characters.
    EXPECT_EQ(dir.read("db.log"), "-7" + std::string(12, ' ') + " 2" + std::string(12, ' ') + " 0 \r\n");
}

}  // namespace
