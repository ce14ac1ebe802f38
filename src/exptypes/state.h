// The state of the expense-type program, one instance for the run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/files.h"

namespace exptypes {

// The program's module name: its form file and its language file are named
// after it.
inline constexpr std::string_view MODULE_NAME = "EXPTYPES";
// The number the record layer knows the expense-type file by.
inline constexpr std::int16_t EXPENSE_FILE_ID = 501;
// The expense-type file, under the installation root.
std::string expense_file_name();

inline constexpr std::int16_t CODE_LENGTH = 2;
inline constexpr std::int16_t DESCRIPTION_LENGTH = 25;
inline constexpr std::int16_t ROW_LENGTH = CODE_LENGTH + DESCRIPTION_LENGTH;

// The last table page a 16-bit page number reaches.
inline constexpr std::int16_t LAST_TABLE_PAGE = 32767;

struct ExptypesState {
    // The record buffer of the expense-type file: code, then description.
    std::array<char, ROW_LENGTH> expense_record{};
    // What the open of that file and the close of every record file gave:
    // kept, not looked at (a failed open ends the program in the record
    // layer).
    std::int16_t open_status = 0;

    // The table page on the screen, from 1.
    std::int16_t table_page = 0;
    // Bytes of one table page in the work file: the lengths of every field
    // of form page 1.
    std::int16_t table_page_bytes = 0;
    // The position just after the last row worth keeping. A file position
    // like every other, so that no table the record file holds is cut.
    std::int32_t data_end = 1;
    // True (-1) while the table page on the screen starts at or after
    // data_end.
    std::int16_t past_end = 0;

    // taula.tmp while the screen runs.
    platform::File work_file;
    // The rows as they were read at start, one after the other: what this
    // station's changes are measured against when it saves.
    std::string base_rows;
    // Which row (from 0) of the work file holds each code, so that a code
    // typed anywhere is checked against the whole table at once.
    std::unordered_map<std::string, std::int32_t> code_rows;
    // The code each row was indexed under, two bytes a row: what a row's
    // entry is taken out by when the row changes.
    std::string indexed_codes;
    // The row the last find went to (-1: none yet): where the next match
    // is looked for from.
    std::int32_t last_found_row = -1;

    // For tests: called after each record the save deletes and each row it
    // inserts, with the number of those writes so far.
    std::function<void(std::int32_t writes)> after_write;
};

extern ExptypesState exptypes_state;

}  // namespace exptypes
