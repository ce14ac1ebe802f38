/*
 * Finds a row in the edited table text, a flat string of whole rows that each hold a code followed
 * by a description. find_row searches that text, and run_find_window takes the sought text from
 * the find form and keeps the row found in the shared state. Ctrl+F then goes on from that row,
 * while Enter starts again from the top. When nothing is found, the window shows the text that was
 * sought and waits for a key.
 */
#include "exptypes/find.h"

#include <string>

#include "exptypes/page_table.h"
#include "exptypes/state.h"
#include "forms/engine.h"
#include "forms/form_tables.h"
#include "platform/cp850.h"
#include "screen/frames.h"
#include "startup/language.h"

namespace exptypes {

using namespace platform::key_codes;
using platform::operator""_cp850;

namespace {

constexpr std::int16_t FIND_FORM_PAGE = 3;
constexpr std::int16_t MESSAGE_ROW = 12;
// Row r starts at r * ROW in the text; a trailing part row is dropped when rows are counted.
constexpr auto ROW = static_cast<std::size_t>(ROW_LENGTH);

std::string not_found_text(const std::string& text) {
    return startup::in_session_language("NO S'HA TROBAT: "_cp850, "NO SE HA ENCONTRADO: "_cp850,
                                        "NON SE ATOPOU: "_cp850, "NON S'A TROBAT: "_cp850) +
           text;
}

}  // namespace

std::optional<std::int32_t> find_row(std::string_view rows, std::string_view text, std::int32_t after) {
    const std::string wanted = platform::upper_case(platform::trim_blanks(text));
    const auto count = static_cast<std::int32_t>(rows.size() / ROW);
    const auto code = [&](std::int32_t r) { return rows.substr(static_cast<std::size_t>(r) * ROW, CODE_LENGTH); };
    // Blank text gives count, the index one past the last whole row.
    if (wanted.empty()) return count;

    if (wanted.size() <= static_cast<std::size_t>(CODE_LENGTH)) {
        // Rows added at the end are not in code order: the smallest code
        // past the bound wins wherever it is.
        std::string bound = wanted;
        bound.resize(CODE_LENGTH, ' ');
        const bool going_on = after >= 0 && after < count;
        std::optional<std::int32_t> best;
        for (std::int32_t r = 0; r < count; ++r) {
            const std::string_view c = code(r);
            if (c == "  ") continue;
            // Blank codes are skipped. Going on from a valid row takes only codes above that row's
            // code, while a fresh search takes codes from the padded text up, so typing an
            // existing code finds its own row. An `after` out of range counts as a fresh search.
            if (going_on ? c <= code(after) : c < std::string_view(bound)) continue;
            if (!best || c < code(*best)) best = r;
        }
        return best;
    }
    // The description search starts just past `after`, so -1 starts at row 0; it returns the first
    // match in row order and does not wrap round.
    for (std::int32_t r = after + 1; r < count; ++r) {
        const std::string description =
            platform::upper_case(rows.substr(static_cast<std::size_t>(r) * ROW + CODE_LENGTH, DESCRIPTION_LENGTH));
        if (description.find(wanted) != std::string::npos) return r;
    }
    return std::nullopt;
}

std::optional<std::int32_t> run_find_window() {
    std::int16_t page = FIND_FORM_PAGE;
    KeyCode key = 0;
    forms::run_form_page(page, 0, 0, key);
    // Any other key closes the window without a search.
    if (key != KEY_ENTER && key != KEY_CTRL_F) return std::nullopt;

    const std::string& text = forms::form_field(FIND_FORM_PAGE, 1).value;
    const std::optional<std::string> rows = edited_rows();
    std::optional<std::int32_t> row;
    // When edited_rows gives nothing, no search is made and the window reports the text as not
    // found.
    if (rows) row = find_row(*rows, text, key == KEY_CTRL_F ? exptypes_state.last_found_row : -1);
    if (!row) {
        screen::show_message_until_key(MESSAGE_ROW, not_found_text(platform::trim_trailing_blanks(text)));
        return std::nullopt;
    }
    exptypes_state.last_found_row = *row;
    return row;
}

}  // namespace exptypes
