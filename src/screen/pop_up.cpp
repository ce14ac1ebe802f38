#include "screen/pop_up.h"

#include "platform/console.h"
#include "screen/colour.h"
#include "screen/regions.h"

namespace screen {

PopUp::PopUp(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right, PopUpLook look)
    : look_(std::move(look)) {
    platform::Console& console = platform::console();
    apply_colour_code("+" + look_.colour);
    if (look_.hide_cursor) {
        cursor_was_visible_ = console.cursor_visible();
        cursor_size_ = console.cursor_size();
        console.hide_cursor();
    }
    saved_ = save_screen_region(top, left, bottom, right);
    // Framing an unsaved rectangle would frame, and blank, the window under it.
    if (saved_ && look_.frame != NO_FRAME) draw_window_frame(look_.frame);
    if (look_.colour_for_frame_only) apply_colour_code("-");
}

PopUp::~PopUp() {
    if (saved_) restore_screen_region();
    if (cursor_was_visible_) platform::console().show_cursor(cursor_size_);
    if (!look_.colour_for_frame_only) apply_colour_code("-");
}

void PopUp::move_to(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right) {
    if (saved_) restore_screen_region();
    // The restore leaves the colour of the last cell it put back.
    apply_colour_code(std::string(look_.colour));
    saved_ = save_screen_region(top, left, bottom, right);
}

}  // namespace screen
