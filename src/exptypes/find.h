// Finding a row of the table: by code, by a piece of description, or the
// blank row after the last one, through a small window over the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/key_codes.h"

namespace exptypes {

// The row (from 0) of `rows` (whole rows, code then description) that
// `text` finds after row `after` (-1: from the start). Text of one or two
// characters is a code: the row holding it or the first code after it in
// code order (after `after`'s code when going on). Longer text is a piece
// of description, matched in capitals. Blank text is the row after the
// last one, where a row is added.
std::optional<std::int32_t> find_row(std::string_view rows, std::string_view text, std::int32_t after);

// Runs the find window; gives the row to go to, or nullopt when it was
// closed or nothing was found (the window said so).
std::optional<std::int32_t> run_find_window();

}  // namespace exptypes
