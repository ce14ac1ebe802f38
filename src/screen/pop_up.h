// What every pop-up window does around its run: it saves the rectangle it
// covers (which becomes the current window), frames it, and on closing gives
// back the screen under it, the window before it, the colour in use and the
// cursor.
#pragma once

#include <cstdint>
#include <string>

#include "screen/frames.h"

namespace screen {

inline constexpr std::int16_t NO_FRAME = -1;

struct PopUpLook {
    // The colour the pop-up opens in (and frames in); the caller's colour is
    // saved first and given back at the close.
    std::string colour = "n";
    // FRAME_BLANK, FRAME_SINGLE, FRAME_DOUBLE, or NO_FRAME for a pop-up that
    // draws its own.
    std::int16_t frame = FRAME_DOUBLE;
    // Hidden while open; shown again at the close if it was shown before.
    bool hide_cursor = false;
    // The caller's colour back as soon as the frame is drawn (a form page
    // paints in the colours of its own fields).
    bool colour_for_frame_only = false;
};

class PopUp {
public:
    PopUp(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right, PopUpLook look = {});
    ~PopUp();
    PopUp(const PopUp&) = delete;
    PopUp& operator=(const PopUp&) = delete;

    // False when the rectangle could not be saved (off the screen, or no
    // stack file): then nothing was framed and the close restores no region,
    // so the window under it stays current and intact.
    bool saved() const { return saved_; }
    // For a pop-up that moves or shrinks: the screen under the old rectangle
    // back, and the new one saved, in the pop-up's colour.
    void move_to(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right);

private:
    PopUpLook look_;
    bool saved_ = false;
    bool cursor_was_visible_ = false;
    int cursor_size_ = 0;
};

}  // namespace screen
