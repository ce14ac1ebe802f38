/*
 * Turns a colour code into a palette entry of the session, sets the console to that entry's
 * foreground and background, and records it as the entry in use. A "+" pushes that recorded entry
 * as one byte onto the colour stack, and a "-" pops it back.
 */
#include "screen/colour.h"

#include "platform/console.h"
#include "platform/cp850.h"
#include "screen/state.h"
#include "startup/session.h"

namespace screen {

void apply_colour_code(std::string& code) {
    code = platform::upper_case(code);
    if (platform::is_all_char(code, ' ')) return;

    std::string& stack = screen_state.colour_stack;
    const auto has = [&](char c) { return code.find(c) != std::string::npos; };
    // The push comes before the choice, so "+" saves the entry that was in use before this code
    // changes it.
    if (has('+')) stack += static_cast<char>(screen_state.current_colour_entry);

    std::int16_t entry = 0;
    if (has('-')) {
        if (!stack.empty()) {
            // Read as unsigned so that a byte above 127 becomes a large positive number, which the
            // palette check below then turns into entry 0.
            entry = static_cast<unsigned char>(stack.back());
            stack.pop_back();
        }
    } else if (has('U')) {
        entry = 4;
    } else {
        // For example "RN" gives 3, "R" gives 2, "N" gives 1, and a code with none of them gives
        // 0.
        entry = static_cast<std::int16_t>((has('R') ? 2 : 0) + (has('N') ? 1 : 0));
    }
    // The stack is a plain text open to any caller: a stray byte must not
    // reach past the palette.
    if (entry < 0 || entry >= static_cast<std::int16_t>(startup::session.screen_palette.size())) entry = 0;

    const auto& colours = startup::session.screen_palette[static_cast<std::size_t>(entry)];
    platform::console().set_colour(colours.foreground, colours.background);
    screen_state.current_colour_entry = entry;
}

}  // namespace screen
