#include "exptypes/page_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "exptypes/save_merge.h"
#include "forms/form_tables.h"
#include "platform/cp850.h"
#include "program_fixture.h"
#include "recman_support.h"

using exptypes::exptypes_state;
using exptypes::load_page;
using exptypes::open_work_table;
using exptypes::save_page;
using forms::form_field;
using platform::operator""_cp850;

namespace {

constexpr int ROWS_PER_PAGE = 44;

class PageTable : public ProgramTest {
protected:
    // A write-back while another station (a helper process run with
    // `what`) holds the file or a record: the first wait is silent, the
    // second shows the lock message, and then the other station lets go
    // and the write-back goes through.
    void write_back_while_another_station_holds(std::vector<std::string> what) {
        const std::string sync = dir.path() + "sync";
        std::filesystem::create_directory(sync);
        what.push_back(sync);
        recman_test::Helper other(what);
        ASSERT_EQ(recman_test::wait_for_status(sync), 0);
        std::vector<bool> shown;
        records::records_state.waits.random_fraction = [] { return 0.0; };
        records::records_state.waits.sleep_ms = [&](int) {
            bool on_screen = false;
            for (int r = 1; r <= 25; ++r)
                on_screen |= console.row_text(r).find("FITXER BLOQUEJAT") != std::string::npos;
            shown.push_back(on_screen);
            ASSERT_LT(shown.size(), 5u) << "still held";
            if (shown.size() == 2) {
                recman_test::touch(sync + "/go");
                EXPECT_EQ(other.wait(), 0);
            }
        };
        EXPECT_EQ(save(), 0);
        EXPECT_EQ(shown, (std::vector<bool>{false, true}));
    }

    // The save F10 makes, keeping this station's values in a conflict; then
    // the work file goes, as when the program ends. Gives the status.
    std::int16_t save() {
        const exptypes::SaveResult result =
            exptypes::save_table([](const auto&) { return exptypes::Answer::KeepHere; });
        exptypes::close_work_table();
        return result.status;
    }

    // The rows of form page 1 as they stand.
    std::vector<Row> page_rows() {
        std::vector<Row> rows;
        for (std::int16_t f = 1; f <= forms::form_page(1).field_count; f += 2)
            rows.push_back({form_field(1, f).value, form_field(1, static_cast<std::int16_t>(f + 1)).value});
        return rows;
    }
    void set_row(int n, const std::string& code, const std::string& description) {
        forms::store_field_value(form_field(1, static_cast<std::int16_t>(2 * n - 1)), code);
        forms::store_field_value(form_field(1, static_cast<std::int16_t>(2 * n)), description);
        forms::forms_state.table_changed = -1;
    }
    void show_page(std::int16_t page) {
        exptypes_state.table_page = page;
        load_page();
    }
    static std::vector<Row> blank_rows(int n) { return std::vector<Row>(static_cast<std::size_t>(n), row("", "")); }
    static std::vector<Row> concat(std::vector<Row> a, const std::vector<Row>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(PageTable, EmptyFileGivesABlankPagePastTheEnd) {
    open_work_table();
    EXPECT_EQ(exptypes_state.data_end, 1);
    show_page(1);
    EXPECT_EQ(exptypes_state.past_end, -1);
    EXPECT_EQ(exptypes_state.table_page_bytes, ROWS_PER_PAGE * 27);
    EXPECT_EQ(page_rows(), blank_rows(ROWS_PER_PAGE));
}

TEST_F(PageTable, OnePageOfRowsFillsPageOneAndLeavesPageTwoBlank) {
    const auto rows = numbered_rows(ROWS_PER_PAGE);
    insert_rows(rows);
    open_work_table();
    EXPECT_EQ(exptypes_state.data_end, 1 + 27 * ROWS_PER_PAGE);
    show_page(1);
    EXPECT_EQ(exptypes_state.past_end, 0);
    EXPECT_EQ(page_rows(), rows);
    show_page(2);
    EXPECT_EQ(exptypes_state.past_end, -1);
    EXPECT_EQ(page_rows(), blank_rows(ROWS_PER_PAGE));
}

TEST_F(PageTable, RowsTypedPastTheEndAreKeptAndWrittenBack) {
    insert_rows(numbered_rows(3));
    open_work_table();
    show_page(2);
    set_row(1, "ZA", "added one");
    set_row(5, "ZB", "added two");
    save_page();
    // The table ends after the last field written that is not blank.
    EXPECT_EQ(exptypes_state.data_end, 1 + 27 * (ROWS_PER_PAGE + 5));
    show_page(1);
    EXPECT_EQ(page_rows(), concat(numbered_rows(3), blank_rows(ROWS_PER_PAGE - 3)));
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(file_rows(), concat(numbered_rows(3), {row("ZA", "added one"), row("ZB", "added two")}));
    EXPECT_FALSE(work_file_exists());
}

TEST_F(PageTable, BlankCodesAndBlankRowsAreDroppedAndTheRestStays) {
    insert_rows(numbered_rows(6));
    open_work_table();
    show_page(1);
    set_row(2, "", "");  // the code blanked: the row goes
    set_row(4, "", "");  // a blank row in the middle
    set_row(5, "04", "CHANGED");
    save_page();
    EXPECT_EQ(save(), 0);
    const auto all = numbered_rows(6);
    EXPECT_EQ(file_rows(), (std::vector<Row>{all[0], all[2], row("04", "CHANGED"), all[5]}));
    // Only the row written again is inserted, with its line in db.log.
    EXPECT_EQ(dir.read("db.log"), " 501" + std::string(11, ' ') + "2" + std::string(13, ' ') + "0 \r\n");
}

TEST_F(PageTable, EscOrNoChangeLeavesTheRecordFileUntouched) {
    const auto rows = numbered_rows(50);
    insert_rows(rows);
    for (const bool with_esc : {true, false}) {
        open_work_table();
        show_page(2);
        if (with_esc) set_row(1, "QQ", "changed");
        save_page();
        show_page(1);
        save_page();
        if (with_esc)
            exptypes::close_work_table();
        else
            EXPECT_EQ(save(), 0);
        EXPECT_EQ(file_rows(), rows);
        EXPECT_FALSE(dir.exists("db.log"));
        EXPECT_FALSE(work_file_exists());
    }
}

TEST_F(PageTable, TablesBeyondTheSixteenBitLimitAreNeverCut) {
    const auto rows = numbered_rows(1296);
    insert_rows(rows);
    open_work_table();
    EXPECT_EQ(exptypes_state.data_end, 1 + 27 * 1296);
    // The last rows are on page 30 and can be changed like any others.
    show_page(30);
    EXPECT_EQ(page_rows()[19], rows[1295]);
    set_row(20, "~~", "last one changed");
    save_page();
    EXPECT_EQ(save(), 0);
    auto expected = rows;
    expected.back() = row("~~", "last one changed");
    EXPECT_EQ(file_rows(), expected);
}

// Another copy of the program on this session folder holds the work file:
// the table is refused with a message, and the other copy's file keeps
// every byte.
TEST_F(PageTable, AWorkFileHeldByAnotherCopyRefusesTheTable) {
    insert_rows(numbered_rows(5));
    platform::File holder =
        platform::File::open(dir.path() + "SESSIO/taula.tmp", platform::Access::ReadWrite, platform::Share::Exclusive);
    ASSERT_TRUE(holder.is_open());
    ASSERT_TRUE(holder.write(1, "the other copy's rows"));
    const std::vector<std::string> why = open_work_table();
    ASSERT_EQ(why.size(), 1u);
    EXPECT_NE(why[0].find("UNA ALTRA CÒPIA DEL PROGRAMA"_cp850), std::string::npos) << why[0];
    EXPECT_EQ(holder.read_all(), "the other copy's rows");
    EXPECT_FALSE(exptypes_state.work_file.is_open());
}

// Another station is in the middle of its own write-back: this one waits
// for it with the lock message, then writes its table.
TEST_F(PageTable, AWriteBackWaitsForAnotherStationsTransaction) {
    insert_rows(numbered_rows(3));
    open_work_table();
    show_page(1);
    set_row(1, "QQ", "mine");
    save_page();

    // The other station replaces every row by one of its own; this one
    // changed 00 to QQ.
    write_back_while_another_station_holds({"transaction", dir.path() + "DADES/TDespesa.dat", "1"});
    EXPECT_EQ(file_rows(), (std::vector<Row>{row("H0", "000000" + std::string(19, '.')), row("QQ", "mine")}));
}

// Another station has one record locked: the write-back waits for it with
// the lock message instead of giving the whole table up. The record held is
// not the first one the save reads, so it is the delete that waits.
TEST_F(PageTable, AWriteBackWaitsForARecordAnotherStationHolds) {
    insert_rows(numbered_rows(5));
    open_work_table();
    show_page(1);
    set_row(1, "00", "first");
    set_row(3, "QQ", "mine");  // 02 is deleted: the record held
    save_page();

    write_back_while_another_station_holds({"lock", dir.path() + "DADES/TDespesa.dat", "02"});
    auto expected = numbered_rows(5);
    expected[0] = row("00", "first");
    expected.erase(expected.begin() + 2);
    expected.push_back(row("QQ", "mine"));
    EXPECT_EQ(file_rows(), expected);
}

#ifndef _WIN32
// A work file that refuses a write (here: the file size limit, as a full
// disk would) keeps the page's values in the form and says why; once the
// disk takes writes again, the page is saved and so is every edit on it.
TEST_F(PageTable, AWorkFileThatCannotBeWrittenKeepsThePageInTheForm) {
    insert_rows(numbered_rows(5));
    // The child opens the file itself: a database connection does not
    // cross a fork.
    records::close_all_record_files();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (open_file() != 0) ::_exit(2);
        if (!open_work_table().empty()) ::_exit(3);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t was = limit.rlim_cur;
        limit.rlim_cur = 27 * 5;  // the rows copied fit, nothing more
        ::setrlimit(RLIMIT_FSIZE, &limit);
        show_page(1);
        set_row(1, "QQ", "reaches the file");
        set_row(6, "NN", "does not");
        const bool refused = !save_page();
        const bool kept = page_rows()[5] == row("NN", "does not");
        const bool full = exptypes_state.work_file.error() == platform::FileError::Full;
        limit.rlim_cur = was;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = save_page();
        ::_exit(refused && kept && full && saved && save() == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(open_file(), 0);
    auto expected = numbered_rows(5);
    expected.erase(expected.begin());
    expected.push_back(row("NN", "does not"));
    expected.push_back(row("QQ", "reaches the file"));
    EXPECT_EQ(file_rows(), expected);
    EXPECT_FALSE(work_file_exists());
}

// While another process rewrites the whole table again and again between
// two versions, each copy the program takes at start holds one version
// whole: the copy reads one committed state.
TEST_F(PageTable, TheCopyAtStartHoldsOneVersionWhateverIsSavedMeanwhile) {
    const auto version = [](char v) {
        auto rows = numbered_rows(1213);
        for (auto& r : rows) r.description = fit(std::string("V") + v + " " + r.description, 25);
        return rows;
    };
    insert_rows(version('0'));
    records::close_all_record_files();
    const std::string stop = dir.path() + "stop";
    const pid_t writer = ::fork();
    if (writer == 0) {
        if (open_file() != 0) ::_exit(2);
        for (char v = '1'; !platform::file_exists(stop); v = v == '1' ? '0' : '1') {
            if (records::begin_transaction() != 0) continue;
            std::int16_t status = records::find_record(exptypes::EXPENSE_FILE_ID, 0, "", 1);
            while (status == 0) {
                status = records::delete_record(exptypes::EXPENSE_FILE_ID);
                if (status == 0) status = records::skip_records(exptypes::EXPENSE_FILE_ID, 1);
            }
            for (const Row& r : version(v)) {
                (r.code + r.description).copy(exptypes_state.expense_record.data(), 27);
                if (records::insert_record(exptypes::EXPENSE_FILE_ID) != 0) break;
            }
            records::end_transaction();
            platform::delete_file("db.log");
        }
        ::_exit(0);
    }
    // The writer stops however the test ends.
    struct Stop {
        std::string path;
        pid_t writer;
        int status = -1;
        ~Stop() { finish(); }
        void finish() {
            if (writer < 0) return;
            std::ofstream(path).put('\n');
            ::waitpid(writer, &status, 0);
            writer = -1;
        }
    } stopper{stop, writer};
    ASSERT_EQ(open_file(), 0);
    int copies = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         std::chrono::steady_clock::now() < until;) {
        if (!open_work_table().empty()) continue;  // the writer held the file at the open
        ++copies;
        const std::string& rows = exptypes_state.base_rows;
        ASSERT_EQ(rows.size(), 1213u * 27u) << "copy " << copies;
        const char v = rows[2 + 1];
        for (std::size_t at = 0; at < rows.size(); at += 27)
            ASSERT_EQ(rows[at + 3], v) << "copy " << copies << " mixes versions at row " << at / 27;
        exptypes::close_work_table();
    }
    stopper.finish();
    EXPECT_TRUE(WIFEXITED(stopper.status) && WEXITSTATUS(stopper.status) == 0);
    EXPECT_GT(copies, 10);
}

// A save of every row killed at any point, among its 1,213 deletes and
// 1,213 inserts, leaves exactly the old table or exactly the new one.
TEST_F(PageTable, AWriteBackKilledAnywhereLeavesTheOldOrTheNewTable) {
    const auto old_rows = numbered_rows(1213);
    insert_rows(old_rows);
    auto new_rows = numbered_rows(1213);
    for (auto& r : new_rows) r.description = fit("NEW " + r.description.substr(0, 20), 25);

    // Each row is a delete and then an insert: 2,426 writes; 0 runs to the end.
    for (const int kill_after : {1, 2, 607, 1212, 1213, 1214, 1215, 1820, 2425, 2426, 0}) {
        records::close_all_record_files();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (open_file() != 0) ::_exit(2);
            open_work_table();
            for (std::int16_t page = 1; page <= 28; ++page) {
                show_page(page);
                for (int n = 1; n <= ROWS_PER_PAGE; ++n) {
                    const std::size_t i = static_cast<std::size_t>((page - 1) * ROWS_PER_PAGE + n - 1);
                    if (i < new_rows.size()) set_row(n, new_rows[i].code, new_rows[i].description);
                }
                save_page();
            }
            exptypes_state.after_write = [kill_after](std::int32_t writes) {
                if (writes == kill_after) ::kill(::getpid(), SIGKILL);
            };
            ::_exit(save() == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_EQ(open_file(), 0);
        if (kill_after == 0) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(file_rows(), new_rows);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << kill_after;
            EXPECT_EQ(file_rows(), old_rows) << "killed after write " << kill_after;
        }
    }
}
#endif

}  // namespace
