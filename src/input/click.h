// A mouse click on its way from the console to the screens: the place on
// the screen and the button released. Two key codes carry one to callers:
// read_key_or_click's, column * 256 + button * 64 + row, and the line
// editor's, -(column * 100 + row), which the form engine reads back. Both
// are made and read only here.
#pragma once

#include <optional>

#include "platform/key_codes.h"

namespace input {

using namespace platform::key_codes;

struct Click {
    int row = 0;  // 1-based screen place
    int column = 0;
    int button = 0;  // 1 left, 2 right; 0 where the code does not carry it
    bool operator==(const Click&) const = default;
};

// Always positive, its low byte never a character's; held to 16 bits.
KeyCode key_or_click_code(const Click& click);

// What the line editor ends with on a click outside its field: negative.
KeyCode line_edit_click_code(const Click& click);
// The click such a code stands for (its button is not kept); nothing for a key.
std::optional<Click> line_edit_click(KeyCode key);

}  // namespace input
