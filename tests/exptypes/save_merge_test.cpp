/*
 * These tests check how saving the expense-type table merges this station's edits with rows
 * another station wrote to the same record file after this station read it. changes_made_here is
 * checked on its own against a fixed three-row base, once for each kind of edit. The parameterised
 * fixture then runs each case on the SQLite backend and on the server backend. Each case fills the
 * file with five rows, loads them into form page 1, edits form fields, and writes the file
 * directly through there_put and there_remove. Finally it calls save_table with a callback that
 * records every list of conflicts it is shown and returns a fixed answer.
 */
#include "exptypes/save_merge.h"

#include <gtest/gtest.h>

#include "exptypes/page_table.h"
#include "forms/form_tables.h"
#include "program_fixture.h"
#include "recman_support.h"

using exptypes::Answer;
using exptypes::Change;
using exptypes::Conflict;
using exptypes::RowValue;
using exptypes::SaveResult;

namespace {

// Pads or cuts the code to 2 characters and the text to 25, so every row is 27 bytes;
// make_row("AA", "one") gives "AA" followed by "one" and 22 blanks.
Row make_row(std::string code, std::string text) {
    code.resize(2, ' ');
    text.resize(25, ' ');
    return {code, text};
}
// The description padded the same way, so expected values compare equal to the padded ones that
// changes_made_here reports.
RowValue value(const std::string& text) { return make_row("", text).description; }
// Joins the rows into the flat byte string that changes_made_here takes, 27 bytes per row in
// order.
std::string rows_of(const std::vector<Row>& rows) {
    std::string bytes;
    for (const Row& r : rows) bytes += r.code + r.description;
    return bytes;
}

TEST(ChangesMadeHere, EachKindOfEdit) {
    const std::vector<Row> base = {make_row("AA", "one"), make_row("BB", "two"), make_row("CC", "three")};
    // Gives base with row `at` replaced, or with r appended when `at` is past the end; index 5 on
    // three rows appends a fourth row.
    const auto edited = [&](std::size_t at, const Row& r) {
        auto rows = base;
        if (at < rows.size())
            rows[at] = r;
        else
            rows.push_back(r);
        return rows_of(rows);
    };
    // A changed code shows as its old code removed plus the new one added, and a blanked row shows
    // as a deletion. A trailing blank row, or the same rows in another order, shows nothing,
    // because changes are matched by code and not by position.
    const struct {
        const char* what;
        std::string edited;
        std::vector<Change> changes;
    } cases[] = {
        {"nothing", rows_of(base), {}},
        {"a description", edited(1, make_row("BB", "TWO")), {{"BB", value("two"), value("TWO")}}},
        {"a code",
         edited(1, make_row("DD", "two")),
         {{"BB", value("two"), std::nullopt}, {"DD", std::nullopt, value("two")}}},
        {"a row deleted", edited(2, make_row("", "")), {{"CC", value("three"), std::nullopt}}},
        {"a row added", edited(5, make_row("EE", "five")), {{"EE", std::nullopt, value("five")}}},
        {"a row past the end left blank", rows_of(base) + std::string(27, ' '), {}},
        {"a code moved to another row", rows_of({make_row("", ""), base[1], base[2], base[0]}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(exptypes::changes_made_here(rows_of(base), c.edited), c.changes) << c.what;
}

// This station reads the table, edits it, and then "another station" (the
// same record file, written behind this station's back) changes it before
// this one saves; on SQLite and on the server.
class SaveMerge : public ProgramTest, public ::testing::WithParamInterface<recman_test::Backend> {
public:
    // The backend is chosen before ProgramTest::SetUp runs; with no server running, the test fails
    // with the hint instead of running.
    void SetUp() override {
        ASSERT_TRUE(recman_test::use_backend(GetParam())) << "no test server: scripts/pg-server.sh starts one";
        ProgramTest::SetUp();
        start_afresh();
    }
    // Puts SQLite back, so a case that follows does not inherit the server backend.
    void TearDown() override {
        exptypes::close_work_table();
        ProgramTest::TearDown();
        recman_test::use_backend(recman_test::Backend::SQLite);
    }
    // The file holds rows 00 to 04, and this station has just read it.
    void start_afresh() {
        exptypes::close_work_table();
        // Deletes one record per successful find until none is left, clearing whatever an earlier
        // case wrote.
        while (records::find_record(exptypes::EXPENSE_FILE_ID, 0, "", 1) == 0)
            ASSERT_EQ(records::delete_record(exptypes::EXPENSE_FILE_ID), 0);
        insert_rows(numbered_rows(5));
        // Opening the work table must report nothing; the page is then loaded from page 1, so the
        // form fields hold rows 00 to 04.
        ASSERT_EQ(exptypes::open_work_table(), std::vector<std::string>{});
        exptypes::exptypes_state.table_page = 1;
        exptypes::load_page();
        // Each case counts only the questions its own save asks.
        asked.clear();
    }
    // Row n (from 1) of the page, here.
    void edit(int n, const std::string& code, const std::string& text) {
        // Row n's code is field 2n-1 and its description is field 2n of form page 1; for example,
        // row 3 is fields 5 and 6.
        forms::store_field_value(forms::form_field(1, static_cast<std::int16_t>(2 * n - 1)), code);
        forms::store_field_value(forms::form_field(1, static_cast<std::int16_t>(2 * n)), text);
        ASSERT_TRUE(exptypes::save_page());
    }
    // What another station saves meanwhile.
    void there_put(const std::string& code, const std::string& text) {
        // Removing first lets the same call serve for a code the file lacks and for one it already
        // has.
        there_remove(code);
        insert_rows({row(code, text)});
    }
    void there_remove(const std::string& code) {
        // Deletes only when the exact code is found, so removing a code that is absent does
        // nothing.
        if (records::find_record(exptypes::EXPENSE_FILE_ID, 0, code, 0) == 0) {
            ASSERT_EQ(records::delete_record(exptypes::EXPENSE_FILE_ID), 0);
        }
    }
    // Saves; every question is answered with `answer` and recorded.
    SaveResult save(Answer answer = Answer::Cancel) {
        // answer is captured by value. Each call appends the conflicts it was shown to asked, so
        // asked.size() is the number of questions.
        return exptypes::save_table([&, answer](const std::vector<Conflict>& conflicts) {
            asked.push_back(conflicts);
            return answer;
        });
    }
    std::vector<std::vector<Conflict>> asked;
};

// Every edit here touches a different code from every edit there, so no question is asked. The
// saved file has both stations' changes: 02, blanked here, and 03, deleted there, are both gone.
TEST_P(SaveMerge, EditsOfBothStationsSurviveWhenTheyTouchDifferentCodes) {
    edit(1, "00", "HERE");           // changed here
    edit(3, "", "");                 // deleted here
    edit(7, "QQ", "ADDED HERE");     // added here
    there_put("01", "THERE");        // changed there
    there_remove("03");              // deleted there
    there_put("ZZ", "ADDED THERE");  // added there
    EXPECT_EQ(save().outcome, SaveResult::Outcome::Saved);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(file_rows(), (std::vector<Row>{row("00", "HERE"), row("01", "THERE"), row("04", "ROW 4"),
                                             row("QQ", "ADDED HERE"), row("ZZ", "ADDED THERE")}));
    // Only the rows this station wrote are in the log.
    EXPECT_EQ(dir.read("db.log").size(), 2u * 33u);
}

// When both stations made identical changes, nothing is asked and nothing is logged; the log file
// is never created.
TEST_P(SaveMerge, TheSameChangeOnBothIsNoConflict) {
    edit(1, "00", "SAME");
    edit(7, "QQ", "NEW");
    there_put("00", "SAME");
    there_put("QQ", "NEW");
    EXPECT_EQ(save().outcome, SaveResult::Outcome::Saved);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(dir.exists("db.log"));
}

// Every kind of conflict is tried with every answer, each time from a freshly filled file.
TEST_P(SaveMerge, ConflictsAreShownAndSettledByTheAnswer) {
    const struct {
        const char* what;
        std::function<void(SaveMerge&)> here, there;
        Conflict shown;
    } kinds[] = {
        {"changed both ways",
         [](SaveMerge& t) { t.edit(1, "00", "MINE"); },
         [](SaveMerge& t) { t.there_put("00", "THEIRS"); },
         {"00", value("MINE"), value("THEIRS")}},
        {"changed here, deleted there",
         [](SaveMerge& t) { t.edit(1, "00", "MINE"); },
         [](SaveMerge& t) { t.there_remove("00"); },
         {"00", value("MINE"), std::nullopt}},
        {"deleted here, changed there",
         [](SaveMerge& t) { t.edit(1, "", ""); },
         [](SaveMerge& t) { t.there_put("00", "THEIRS"); },
         {"00", std::nullopt, value("THEIRS")}},
        {"added on both",
         [](SaveMerge& t) { t.edit(7, "QQ", "MINE"); },
         [](SaveMerge& t) { t.there_put("QQ", "THEIRS"); },
         {"QQ", value("MINE"), value("THEIRS")}},
    };
    for (const auto& kind : kinds) {
        for (const Answer answer : {Answer::KeepHere, Answer::KeepThere, Answer::Cancel}) {
            SCOPED_TRACE(std::string(kind.what) + " " + std::to_string(static_cast<int>(answer)));
            start_afresh();
            // Another row changed here too, which meets no conflict.
            edit(5, "04", "ALSO MINE");
            kind.here(*this);
            kind.there(*this);
            // The file exactly as the other station left it, which a cancelled save must not
            // change.
            const std::vector<Row> theirs = file_rows();

            const SaveResult result = save(answer);
            // Exactly one question is asked, holding only the conflicting code; the edit to row 04
            // does not appear in it.
            ASSERT_EQ(asked, std::vector<std::vector<Conflict>>{{kind.shown}});
            if (answer == Answer::Cancel) {
                EXPECT_EQ(result.outcome, SaveResult::Outcome::Cancelled);
                EXPECT_EQ(file_rows(), theirs);
                // Nothing the called-off save read stays locked: the other
                // station's own save would wait for it.
                recman_test::Client other;
                ASSERT_EQ(other.open(dir.path() + "DADES/TDespesa.dat"), 0);
                for (const Row& r : theirs)
                    EXPECT_EQ(other.get(platform::OP_GET_EQUAL + platform::LOCK_BIAS, 0, r.code), 0) << r.code;
                other.close();
                continue;
            }
            EXPECT_EQ(result.outcome, SaveResult::Outcome::Saved);
            std::vector<Row> rows = file_rows();
            const auto at =
                std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.code == kind.shown.code; });
            // A missing row counts as nullopt, the same way the Conflict shows a deleted side.
            const RowValue now = at == rows.end() ? std::nullopt : RowValue(at->description);
            // KeepHere must leave this station's value and KeepThere the other station's,
            // including nullopt for a deletion.
            EXPECT_EQ(now, answer == Answer::KeepHere ? kind.shown.here : kind.shown.there);
            // The non-conflicting edit to row 04 is saved whichever side wins.
            EXPECT_NE(std::find(rows.begin(), rows.end(), row("04", "ALSO MINE")), rows.end());
        }
    }
}

// The other station changes the code again while the operator answers: the
// answer was about what it had then, so the question comes again.
TEST_P(SaveMerge, AConflictThatChangedWhileAnsweredIsAskedAgain) {
    edit(1, "00", "MINE");
    there_put("00", "THEIRS");
    const SaveResult result = exptypes::save_table([&](const std::vector<Conflict>& conflicts) {
        asked.push_back(conflicts);
        // The other station writes again during the first answer only, so the second question sees
        // the newer value and is answered without further change.
        if (asked.size() == 1) there_put("00", "THEIRS AGAIN");
        return Answer::KeepHere;
    });
    EXPECT_EQ(result.outcome, SaveResult::Outcome::Saved);
    ASSERT_EQ(asked.size(), 2u);
    // The repeated question shows the value written during the first answer, not the one first
    // shown.
    EXPECT_EQ(asked[1], (std::vector<Conflict>{{"00", value("MINE"), value("THEIRS AGAIN")}}));
    // KeepHere, given to the repeated question, wins over the later write.
    EXPECT_EQ(file_rows()[0], row("00", "MINE"));
}

// Every SaveMerge case runs once on each backend; the server run needs a test server to be
// running.
INSTANTIATE_TEST_SUITE_P(SQLite, SaveMerge, ::testing::Values(recman_test::Backend::SQLite));
INSTANTIATE_TEST_SUITE_P(Server, SaveMerge, ::testing::Values(recman_test::Backend::Server));

}  // namespace
