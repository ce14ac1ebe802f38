// The two messages the record layer shows, in the session's language
// ("SPA", "GLG", "OCI", otherwise Catalan).
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace records
