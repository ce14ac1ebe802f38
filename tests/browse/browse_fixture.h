// Browse lists in a test: a record file of 300 items in a temporary
// installation root (also the session directory and the current
// directory), the headless console, and hooks that give each item's line.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browse/browse_list.h"
#include "browse/state.h"
#include "format/state.h"
#include "forms/form_tables.h"
#include "forms/load_form.h"
#include "forms/state.h"
#include "input/state.h"
#include "keys_at_waits.h"
#include "platform/console.h"
#include "platform/headless_console.h"
#include "platform/process.h"
#include "recman_support.h"
#include "records/file_table.h"
#include "records/insert.h"
#include "records/operations.h"
#include "records/state.h"
#include "records/transaction.h"
#include "screen/state.h"
#include "startup/language.h"
#include "startup/session.h"
#include "support/reset_state.h"
#include "support/temp_dir.h"

using namespace platform::key_codes;

class BrowseTest : public ::testing::Test {
protected:
    // The record file number used for the open, the inserts and every list's record_file.
    static constexpr std::int16_t FILE_ID = 7;
    static constexpr int ITEMS = 300;
    // An item: a 4-digit code (key 0), its number as a 2-byte binary value
    // (key 1), a name.
    static constexpr std::size_t RECORD_LENGTH = 32;

    void SetUp() override {
        test_support::reset_all_state();
        startup::session.root_dir = dir.path();
        startup::session.session_dir = dir.path();
        startup::session.language_code = "CAT";
        // The same five entries that DEFAULT_PALETTE decodes to. The {0,7} entries give HIGHLIGHT
        // 0x70: background 7 in the high nibble, foreground 0 in the low one.
        startup::session.screen_palette = {{{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}}};
        startup::session.module_name = "EXPTYPES";
        platform::set_console(&console);
        platform::change_directory(dir.path());
        browse::install_browse_list();
        forms::ProgramHooks& hooks = forms::forms_state.hooks;
        // The hook reads the item number from the record buffer and asks row_text for its line, so
        // each test can swap row_text to leave lines out or lengthen them.
        hooks.browse_row_text = [this](const forms::BrowseListDef&) {
            ++row_text_calls;
            return row_text(record_number());
        };
        // A nonzero range_result is what show() returns, and no window is drawn.
        hooks.browse_range = [this](const forms::BrowseListDef&, std::string& first, std::string& last) {
            ++range_calls;
            first = range_first;
            last = range_last;
            return range_result;
        };
        // Arguments are recorded as they arrive, in call order.
        hooks.after_browse = [this](std::int16_t& list, std::int16_t& page, std::int16_t& field) {
            after_browse_calls.push_back({list, page, field});
        };

        std::filesystem::create_directories(dir.path() + "DADES");
        const std::string spec = recman_test::make_spec(RECORD_LENGTH, {{{1, 4, 0}}, {{5, 2, 4}}});
        // The spec file starts with its size as one byte followed by a zero byte, so the spec must
        // stay under 256 bytes.
        dir.write("ddf/ITEMS.xdf", std::string{static_cast<char>(spec.size()), 0} + spec);
        // `record` is the file's buffer: inserts copy from it, and reads during a list land in it,
        // which is what record_number and the pick checks read.
        ASSERT_EQ(records::open_record_file(FILE_ID, dir.path() + "DADES\\ITEMS", record), 0);
        ASSERT_EQ(records::begin_transaction(), 0);
        for (int n = 1; n <= ITEMS; ++n) {
            const std::string r = item(n);
            std::copy(r.begin(), r.end(), record.begin());
            ASSERT_EQ(records::insert_record(FILE_ID), 0);
        }
        ASSERT_EQ(records::end_transaction(), 0);
        // Cleared so that item 300, left by the last insert, cannot pass for a pick.
        record.fill(0);
    }
    void TearDown() override {
        // Files close before recman_test::reset, and the console is unset before the shared state
        // is reset.
        records::close_all_record_files();
        recman_test::reset();
        platform::set_console(nullptr);
        test_support::reset_all_state();
    }

    static std::string code(int n) {
        std::string digits = std::to_string(n);
        // Zero-pads to four digits: 7 gives "0007", which sorts in the same order as the number
        // along key 0.
        return std::string(4 - digits.size(), '0') + digits;
    }
    // Low byte first: 260 is {0x04,0x01} and 250 is {0xFA,0x00}, so byte by byte 260's first byte
    // is below 250's.
    static std::string binary(int n) { return {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)}; }
    static std::string item(int n) {
        std::string r = code(n) + binary(n) + "ITEM " + code(n);
        // The 4 + 2 + 9 bytes are padded with blanks to 32.
        r.resize(RECORD_LENGTH, ' ');
        return r;
    }
    // The number of the item in the record buffer.
    int record_number() const { return std::stoi(std::string(record.data(), 4)); }

    // A list over the items along key 0, in a window of 10 rows of 20
    // columns, added to the form tables; gives its number.
    static forms::BrowseListDef items_list() {
        forms::BrowseListDef d;
        d.record_file = FILE_ID;
        d.window_top = 3;
        d.window_left = 10;
        // With borders on rows 3 and 14 and columns 10 and 31, the inside is rows 4 to 13 and
        // columns 11 to 30: 10 rows of 20 columns.
        d.window_bottom = 14;
        d.window_right = 31;
        d.heading = "ITEMS";
        return d;
    }
    static std::int16_t add_list(const forms::BrowseListDef& d) {
        forms::forms_state.browse_list_defs.push_back(d);
        // The new count is the list's 1-based number.
        return ++forms::forms_state.browse_list_count;
    }

    std::int16_t show(std::int16_t list) {
        // The preset 99 shows up if show_browse_list never sets the result.
        std::int16_t result = 99;
        browse::show_browse_list(list, result);
        EXPECT_FALSE(work_file_exists()) << "the work file outlives its list";
        return result;
    }
    bool work_file_exists() const { return dir.exists("Browse.tmp"); }

    void keys(std::initializer_list<KeyCode> codes) { waits.keys(codes); }

    // The window's rows at key wait `shot`, without trailing blanks.
    std::vector<std::string> lines(std::size_t shot, const forms::BrowseListDef& d) const {
        std::vector<std::string> out;
        for (int r = d.window_top + 1; r < d.window_bottom; ++r) {
            std::string line = waits.shots.at(shot).bytes(r, d.window_left + 1, d.window_right - 1);
            // An all-blank row erases completely (npos + 1 is 0), giving "".
            line.erase(line.find_last_not_of(' ') + 1);
            out.push_back(line);
        }
        return out;
    }
    // The window row shown in the highlight colour at key wait `shot`, 0
    // for none.
    int highlighted(std::size_t shot, const forms::BrowseListDef& d) const {
        int found = 0;
        for (int r = d.window_top + 1; r < d.window_bottom; ++r)
            if (waits.shots.at(shot).at(r, d.window_left + 1).attr == HIGHLIGHT) found = r - d.window_top;
        return found;
    }
    std::string title(std::size_t shot, const forms::BrowseListDef& d) const {
        // The whole top border row, corners included.
        return waits.shots.at(shot).bytes(d.window_top, d.window_left, d.window_right);
    }
    static std::vector<std::string> item_lines(int first, int last) {
        std::vector<std::string> out;
        for (int n = first; n <= last; ++n) out.push_back("ITEM " + code(n));
        return out;
    }

    // The "u" colour of the palette above: black on light grey.
    static constexpr std::uint8_t HIGHLIGHT = 0x70;

    // Declaration order matters on destruction: waits goes before the console it watches, and cwd
    // restores the directory before dir removes the temporary folder.
    test_support::TempDir dir;
    test_support::CwdGuard cwd;
    platform::HeadlessConsole console;
    KeysAtWaits waits{console};
    std::array<char, RECORD_LENGTH> record{};

    // By default the lines match item_lines exactly.
    std::function<std::string(int)> row_text = [](int n) { return "ITEM " + code(n); };
    int row_text_calls = 0;
    std::string range_first, range_last;
    std::int16_t range_result = 0;
    int range_calls = 0;
    // Holds the hook's three by-reference arguments as they were at the call. The defaulted ==
    // lets whole vectors be compared.
    struct AfterBrowse {
        std::int16_t list, page, field;
        bool operator==(const AfterBrowse&) const = default;
    };
    std::vector<AfterBrowse> after_browse_calls;
};
