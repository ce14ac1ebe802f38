// The two messages the record layer shows, in the session's language
// ("SPA", "GLG", "OCI", otherwise Catalan).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace records {

// Followed by the file's name and its status, when a file cannot be opened.
std::string open_failure_text();
// While a record or file locked by another station is waited for.
std::string lock_wait_text();

// Why an operation on a record file failed, in words: not found, no
// permission, locked, damaged, disk full, server unreachable, or else the
// status's number.
std::string status_cause_text(std::int16_t status);
// The same for a plain file of the session.
std::string file_error_text(platform::FileError error);
// A file that is there but cannot be made sense of.
std::string damaged_file_text();
// An environment variable the suite's menu sets, not set: named as such.
std::string missing_variable_text(std::string_view name);

// The message of a file that cannot be opened: its first line with the
// file's name and the status, then the cause in words. `missing`: the file was not there and
// could not be made, which is the cause unless the status gives another.
std::vector<std::string> open_failure_lines(const std::string& name, std::int16_t status, bool missing);

// Ends the program on an error: the message framed (each line starting a
// line of the box) until a key, every file closed, then the lines on
// standard error once the terminal is given back, and the exit code.
[[noreturn]] void end_with_message(const std::vector<std::string>& lines, int exit_code);

}  // namespace records
