/*
 * Shows a form field's stored value and commits an edited value to it. commit_field_value marks
 * the table changed when the text differs. For a unique-checked field it rejects a non-blank new
 * value that any other field of any page holds, or that the held_elsewhere hook reports. Otherwise
 * it stores the text at the field's length, redraws it with show_field_value and runs the
 * after_commit hook; it returns -1 on rejection and 0 otherwise.
 */
#include "forms/field_value.h"

#include <optional>
#include <string_view>

#include "format/fold.h"
#include "forms/form_tables.h"
#include "forms/state.h"
#include "input/choice_list.h"
#include "platform/console.h"
#include "platform/cp850.h"
#include "screen/colour.h"
#include "screen/frames.h"

namespace forms {

namespace {

// A text block: line after line of line_width characters, each starting
// below the last at the column where the cursor stood.
void show_text_block(const FormField& field) {
    platform::Console& console = platform::console();
    const platform::Position start = console.cursor();
    int row = start.row;
    // Each pass prints one line_width slice one row lower; the last slice may be shorter.
    for (std::size_t k = 0; k < field.value.size(); k += static_cast<std::size_t>(field.line_width), ++row) {
        console.place_cursor(row, start.column);
        console.print(std::string_view(field.value).substr(k, static_cast<std::size_t>(field.line_width)));
    }
}

bool held_by_another_field(const std::string& text, std::int16_t page, std::int16_t field) {
    for (const std::int16_t p : numbers_to(form_page_count()))
        for (const std::int16_t f : numbers_to(form_page(p).field_count))
            if ((p != page || f != field) && form_field(p, f).value == text) return true;
    return false;
}

}  // namespace

void show_field_value(std::int16_t page, std::int16_t field_number) {
    const FormField& field = form_field(page, field_number);
    screen::locate_in_window(field.row, input_column(field));
    // A hidden field still gets the cursor placed at its input, but nothing of its value is
    // printed.
    if (field.flags & FIELD_HIDDEN) return;
    platform::Console& console = platform::console();
    // With a choice list, the description of the stored code is shown, cut or padded over input
    // and trailing area; a code with no description prints nothing.
    if (!field.choices.empty()) {
        if (const auto description = input::choice_description(field.choices, field.value))
            console.print(
                platform::fixed_length(*description, static_cast<std::size_t>(field.length + field.trail_width)));
    } else if (field.line_width == 0) {
        console.print(field.value);
    } else {
        show_text_block(field);
    }
}

std::int16_t commit_field_value(std::int16_t page, std::string text, std::int16_t field_number,
                                [[maybe_unused]] std::int16_t key) {
    FormField& field = form_field(page, field_number);
    if (text != field.value) forms_state.table_changed = -1;
    if (field.check == CHECK_UNIQUE) {
        // Compared as it would be stored, so that a text longer or shorter
        // than the field cannot slip a duplicate past the search.
        text = platform::fixed_length(format::fold_text(text), field.value.size());
        // An all-blank value and an unchanged one are never rejected as duplicates.
        if (!platform::is_all_char(text, ' ') && text != field.value &&
            (held_by_another_field(text, page, field_number) || held_elsewhere(page, field_number, text)))
            return -1;
    }
    store_field_value(field, text);
    show_field_value(page, field_number);
    after_commit(page, field_number);
    return 0;
}

}  // namespace forms
