// The page table: the expense-type file copied into the work file taula.tmp
// in the session directory, shown one table page at a time over the fields
// of form page 1. The table as it was read stays in memory beside it, so
// that a save writes only what this station changed (save_merge.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exptypes {

// Makes the work file (no other copy of the program may hold it) and copies
// every record into it in code order, all read at one committed state.
// Gives no lines, or the lines of the message that says why the table
// cannot be worked on: the work file cannot be made, or the record file not
// read (what, then the cause in words).
std::vector<std::string> open_work_table();
// Puts table page table_page into the values of form page 1.
void load_page();
// Puts the values of form page 1 back into table page table_page; false
// when the work file refused the write (the values stay in the form).
bool save_page();
// Closes and deletes the work file.
void close_work_table();

// The path of the work file.
std::string work_file_path();
// Every row of the work file before data_end, as it stands; nullopt when it
// cannot be read.
std::optional<std::string> edited_rows();
// The first row (from 0) that has a description but no code.
std::optional<std::int32_t> row_without_code();
// The number of rows of one table page.
std::int32_t rows_per_table_page();

// Whether a code, a description or a row holds nothing but blanks.
bool is_blank(std::string_view text);

}  // namespace exptypes
