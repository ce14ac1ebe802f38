/*
 * Packs a click into either of its two key codes and unpacks the line editor's.
 */
#include "input/click.h"

#include <cstdint>

namespace input {

KeyCode key_or_click_code(const Click& click) {
    return static_cast<KeyCode>(static_cast<std::uint16_t>(click.column * 256 + click.button * 64 + click.row));
}

KeyCode line_edit_click_code(const Click& click) { return static_cast<KeyCode>(-(click.column * 100 + click.row)); }

std::optional<Click> line_edit_click(KeyCode key) {
    if (key >= 0) return std::nullopt;
    const int place = -static_cast<int>(key);
    // Code -1205 gives row 5, column 12, button 0.
    return Click{place % 100, place / 100, 0};
}

}  // namespace input
