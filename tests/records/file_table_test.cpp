// The table of open files, opening and creating files, Stat lengths and the
// stop when a file cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "records/operations.h"
#include "records_fixture.h"

namespace {

using namespace records;
using recman_test::make_spec;

using FileTable = RecordsTest;

// The table has forty slots and each open takes the highest free one. find_file_slot gives the
// slot holding an open id, minus the slot a new open would take, or 0 when every slot is in use.
TEST_F(FileTable, SlotsAreTakenFromFortyDown) {
    write_dictionary("f", expense_spec());
    for (std::int16_t id = 1; id <= 40; ++id) {
        ASSERT_EQ(open_record_file(id, dir.path() + "DADES\\f", record), 0) << id;
        // Id 1 lands in slot 40 and id 40 in slot 1, so the slot is 41 - id.
        EXPECT_EQ(find_file_slot(id), 41 - id);
    }
    // A forty-first open finds every slot taken.
    EXPECT_EQ(open_record_file(41, dir.path() + "DADES\\f", record), STATUS_NO_FREE_SLOT);
    // An id that is not open, with no free slot left, reads as 0 rather than as a negative slot.
    EXPECT_EQ(find_file_slot(41), 0);
    ASSERT_EQ(close_all_record_files(), 0);
    // With every slot free again, an id that is not open reads as minus the slot it would take,
    // here -40.
    EXPECT_EQ(find_file_slot(7), -40);
    ASSERT_EQ(open_record_file(7, dir.path() + "DADES\\f", record), 0);
    EXPECT_EQ(find_file_slot(7), 40);
    // Slot 40 now holds id 7, so the next free slot is 39 and id 8 reads as -39.
    EXPECT_EQ(find_file_slot(8), -39);
}

TEST_F(FileTable, AnOpenIdOrIdZeroIsRefusedAndChangesNothing) {
    open_expenses();
    // Copied before the refused opens so slot 40 can be checked afterwards for changes.
    const FileSlot before = records_state.file_table[40];
    EXPECT_EQ(open_record_file(501, dir.path() + "DADES\\Other", record), STATUS_ALREADY_OPEN);
    EXPECT_EQ(open_record_file(0, dir.path() + "DADES\\Other", record), STATUS_ALREADY_OPEN);
    EXPECT_EQ(records_state.file_table[40].position_block, before.position_block);
    EXPECT_EQ(find_file_slot(501), 40);
    // A refused open never reaches the point of creating the named file.
    EXPECT_FALSE(dir.exists("DADES/Other.dat"));
}

TEST_F(FileTable, NamesSplitAtTheFirstDotOfTheLastComponent) {
    struct Case {
        const char* name;
        const char* path;
        const char* base;
    };
    // ".dat" is added only when the last component has no dot. The base is that component cut at
    // its first dot, and backslash, slash and a drive colon all end a component, so "dir.v2\file"
    // still gets ".dat".
    const Case cases[] = {
        {"DADES\\TDespesa", "DADES\\TDespesa.dat", "TDespesa"},
        {"a.b.c", "a.b.c", "a"},
        {"x.btr", "x.btr", "x"},
        {"dir.v2\\file", "dir.v2\\file.dat", "file"},
        {"C:file.x", "C:file.x", "file"},
        {"a/b.c/d.e", "a/b.c/d.e", "d"},
        {"plain", "plain.dat", "plain"},
    };
    for (const Case& c : cases) {
        const SplitName split = split_record_file_name(c.name);
        EXPECT_EQ(split.path, c.path) << c.name;
        EXPECT_EQ(split.base, c.base) << c.name;
    }
}

TEST_F(FileTable, AMissingFileIsCreatedFromTheDictionaryUnderTheRoot) {
    // The data file lies elsewhere; the dictionary is still the root's.
    write_dictionary("Items", make_spec(40, {{{1, 4, 0}}, {{5, 10, 1}}}));
    std::filesystem::create_directories(dir.path() + "elsewhere");
    std::array<char, 40> items{};
    // The open creates the missing file, so "elsewhere/Items.dat" exists afterwards.
    ASSERT_EQ(open_record_file(9, dir.path() + "elsewhere\\Items", items), 0);
    EXPECT_TRUE(dir.exists("elsewhere/Items.dat"));
    EXPECT_EQ(records_state.file_table[40].layout.record_length, 40);
    // The key buffer is zero-filled to key 0's length, 4 bytes.
    EXPECT_EQ(records_state.file_table[40].key_buffer, std::string(4, '\0'));

    // read_file_lengths takes an id and a key number. Key 1 here is the single 10-byte segment.
    const FileLengths key1 = read_file_lengths(9, 1);
    EXPECT_EQ(key1.key_length, 10);
    EXPECT_EQ(key1.record_length, 40);
    // Only keys 0 and 1 exist, so key 2 reports a key length of 0 while still giving the record
    // length.
    const FileLengths key2 = read_file_lengths(9, 2);
    EXPECT_EQ(key2.key_length, 0);
    EXPECT_EQ(key2.record_length, 40);
    // For an id that is not open, both lengths are 0.
    const FileLengths closed = read_file_lengths(10, 0);
    EXPECT_EQ(closed.key_length, 0);
    EXPECT_EQ(closed.record_length, 0);
}

TEST_F(FileTable, MultiSegmentKeysAddTheirSegments) {
    write_dictionary("m", make_spec(30, {{{1, 2, 0}}, {{3, 4, 0}, {10, 5, 4}, {20, 3, 0}}, {{25, 6, 1}}}));
    std::array<char, 30> buffer{};
    ASSERT_EQ(open_record_file(3, dir.path() + "DADES\\m", buffer), 0);
    EXPECT_EQ(read_file_lengths(3, 0).key_length, 2);
    // Key 1's segments of 4, 5 and 3 bytes add up to 12.
    EXPECT_EQ(read_file_lengths(3, 1).key_length, 12);
    EXPECT_EQ(read_file_lengths(3, 2).key_length, 6);
}

TEST_F(FileTable, OpeningWaitsInStepsOfThreeSecondsWhileAnotherHoldsTheFile) {
    open_expenses();
    close_all_record_files();
    const std::string sync = dir.path() + "sync";
    std::filesystem::create_directory(sync);
    // A helper process holds the data file exclusively and releases it only when the file "go"
    // appears in the sync directory.
    recman_test::Helper holder({"exclusive", dir.path() + "DADES/TDespesa.dat", sync});
    // Waits until the helper reports, through the sync directory, that it has the file.
    ASSERT_EQ(recman_test::wait_for_status(sync), 0);
    // On the third wait the test releases the file and waits for the helper to end, so the open
    // succeeds after exactly three waits.
    on_sleep = [&](std::size_t n) {
        if (n == 3) {
            recman_test::touch(sync + "/go");
            holder.wait();
        }
    };
    ASSERT_EQ(open_record_file(501, dir.path() + "DADES\\TDespesa", record), 0);
    EXPECT_EQ(sleeps, (std::vector<int>{3000, 3000, 3000}));
    EXPECT_EQ(console.row_text(12), std::string(80, ' '));  // no message
}

// The stop ends the process: each case runs in a child that shows, on its
// way out, what the screen held while the program waited for the key.
class StopConsole : public platform::HeadlessConsole {
public:
    // Before each wait for a key, the test appends all 25 screen rows, each ended by "|", so the
    // child can print them when it stops.
    platform::InputEvent wait_event() override {
        for (int r = 1; r <= 25; ++r) seen += row_text(r) + "|";
        return HeadlessConsole::wait_event();
    }
    std::string seen;
};

#if GTEST_HAS_DEATH_TEST
TEST_F(FileTable, AFileThatCannotBeOpenedStopsWithAMessage) {
    // The threadsafe style runs each death case in a freshly started copy of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* language;
        const char* text;
    };
    // The ENG case expects the same text as CAT. The patterns are regular expressions, so each "."
    // matches any character.
    const Case cases[] = {
        {"CAT", "NO ES POT ACCEDIR AL FITXER DADES.TDespesa .24."},
        {"SPA", "NO SE PUEDE ACCEDER AL FICHERO DADES.TDespesa .24."},
        {"GLG", "NOM SE PODE ACEDER AO FICHEIRO DADES.TDespesa .24."},
        {"OCI", "NON SE P.+T ACCEDIR ATH FICH.+R DADES.TDespesa .24."},
        {"ENG", "NO ES POT ACCEDIR AL FITXER DADES.TDespesa .24."},
    };
    for (const Case& c : cases) {
        // No dictionary: Create gets spaces and refuses them with 24.
        EXPECT_EXIT(
            {
                startup::session.language_code = c.language;
                static StopConsole stop_console;
                platform::set_console(&stop_console);
                platform::at_process_end([] {
                    // The expected output needs "files=0 slot=0": before exiting with code 1, the
                    // stop has closed every open file and emptied slot 40.
                    std::fprintf(stderr, "%s files=%d slot=%d\n", stop_console.seen.c_str(),
                                 platform::open_file_count(), records_state.file_table[40].file_id);
                });
                open_record_file(501, "DADES\\TDespesa", record);
            },
            ::testing::ExitedWithCode(1), std::string(c.text) + ".*files=0 slot=0")
            << c.language;
    }
}

// A damaged dictionary gives Create a bad specification: the stop with its
// status, never a file made from it.
TEST_F(FileTable, ADamagedDictionaryStopsWithTheCreateStatus) {
    // Each case runs in a new process, so the dictionary written just before it is the one that
    // process reads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string spec = expense_spec();
    // A 2-byte little-endian length, with the high byte 0, which assumes the specification is
    // under 256 bytes.
    const std::string length = {static_cast<char>(spec.size()), 0};
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"junk", std::string("\xC8\x00", 2) + std::string(200, '\x9C')},
        {"a length short of the specification", std::string("\x0A\x00", 2) + spec},
        {"a length beyond the file", std::string("\xFF\x05", 2) + spec.substr(0, 20)},
        {"a negative length", std::string("\xFF\xFF", 2) + spec},
        {"one byte", std::string("\x1B")},
    };
    // Each damaged dictionary must end the process with code 1 and leave no data file behind.
    for (const auto& c : cases) {
        dir.write("ddf/TDespesa.xdf", c.bytes);
        EXPECT_EXIT(open_record_file(501, "DADES\\TDespesa", record), ::testing::ExitedWithCode(1), "") << c.what;
        EXPECT_FALSE(dir.exists("DADES/TDespesa.dat")) << c.what;
    }
    // The same specification, whole, makes the file.
    dir.write("ddf/TDespesa.xdf", length + spec + "ignored after the length");
    EXPECT_EQ(open_record_file(501, "DADES\\TDespesa", record), 0);
    // 27 comes from the expense specification.
    EXPECT_EQ(records_state.file_table[40].layout.record_length, 27);
}

TEST_F(FileTable, ARecordBufferShorterThanTheRecordStops) {
    write_dictionary("TDespesa", expense_spec());
    // A 10-byte buffer is shorter than the 27-byte expense record, so the open stops the process
    // with code 1.
    auto open_on_ten_bytes = [] {
        std::array<char, 10> small{};
        open_record_file(501, "DADES\\TDespesa", small);
    };
    EXPECT_EXIT(open_on_ten_bytes(), ::testing::ExitedWithCode(1), "");
}
#endif

}  // namespace
