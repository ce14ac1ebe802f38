/*
 * Looks up the loaded pages, fields and browse lists held in forms_state by their 1-based numbers,
 * giving an empty entry for any number out of range. It also stores field values and finds where a
 * field's input starts.
 */
#include "forms/form_tables.h"

#include <algorithm>
#include <limits>

#include "forms/state.h"
#include "platform/cp850.h"

namespace forms {

namespace {

bool names_entry(std::int16_t number, std::size_t count) {
    return number >= 1 && static_cast<std::size_t>(number) <= count;
}

}  // namespace

std::int16_t form_page_count() { return forms_state.page_count; }
std::int16_t max_fields_per_page() { return forms_state.max_fields_per_page; }
std::int16_t browse_list_count() { return forms_state.browse_list_count; }

const FormPage& form_page(std::int16_t page) {
    static const FormPage missing;
    return names_entry(page, forms_state.form_pages.size()) ? forms_state.form_pages[page - 1] : missing;
}

FormField& form_field(std::int16_t page, std::int16_t field) {
    if (names_entry(page, forms_state.form_fields.size())) {
        auto& fields = forms_state.form_fields[page - 1];
        if (names_entry(field, fields.size())) return fields[field - 1];
    }
    // Reset on every miss, so whatever a caller wrote to it earlier is wiped.
    forms_state.missing_field = {};
    return forms_state.missing_field;
}

const BrowseListDef& browse_list_def(std::int16_t list) {
    static const BrowseListDef missing;
    return names_entry(list, forms_state.browse_list_defs.size()) ? forms_state.browse_list_defs[list - 1] : missing;
}

void store_field_value(FormField& field, std::string_view text) {
    // A negative length counts as 0 and leaves an empty value.
    field.value = platform::fixed_length(text, static_cast<std::size_t>(std::max<int>(field.length, 0)));
}

std::int16_t input_column(const FormField& field) {
    // The label length and the sum are both capped at 32,767, so a long label or a far column
    // cannot wrap the result negative: column 32,760 with a ten-character label gives 32,767.
    const std::size_t label = std::min<std::size_t>(field.label.size(), std::numeric_limits<std::int16_t>::max());
    const long column = field.column + static_cast<long>(label);
    return static_cast<std::int16_t>(std::min<long>(column, std::numeric_limits<std::int16_t>::max()));
}

}  // namespace forms
