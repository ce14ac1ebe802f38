/*
 * Forwards the form engine's calls to the program's hooks in forms_state. Each hook is a callable
 * that may be empty, and an empty one gives a neutral result: nothing done, 0, an empty string or
 * false. show_browse_list uses forms_state.browse_list instead of the hooks.
 */
#include "forms/hooks.h"

#include "forms/state.h"

namespace forms {

namespace {

ProgramHooks& hooks() { return forms_state.hooks; }

}  // namespace

void paint_screen(std::int16_t page) {
    if (hooks().paint_screen) hooks().paint_screen(page);
}

std::int16_t confirm_exit(std::int16_t page, platform::key_codes::KeyCode& key) {
    return hooks().confirm_exit ? hooks().confirm_exit(page, key) : std::int16_t{0};
}

void after_browse(std::int16_t& list, std::int16_t& page, std::int16_t& field) {
    if (hooks().after_browse) hooks().after_browse(list, page, field);
}

std::string browse_row_text(const BrowseListDef& list) {
    return hooks().browse_row_text ? hooks().browse_row_text(list) : std::string();
}

std::int16_t browse_range(const BrowseListDef& list, std::string& first_key, std::string& last_key) {
    return hooks().browse_range ? hooks().browse_range(list, first_key, last_key) : std::int16_t{0};
}

void show_browse_list(std::int16_t list, std::int16_t& result) {
    if (forms_state.browse_list)
        forms_state.browse_list(list, result);
    else
        result = -1;
}

bool held_elsewhere(std::int16_t page, std::int16_t field, const std::string& text) {
    return hooks().held_elsewhere && hooks().held_elsewhere(page, field, text);
}

void after_commit(std::int16_t page, std::int16_t field) {
    if (hooks().after_commit) hooks().after_commit(page, field);
}

}  // namespace forms
