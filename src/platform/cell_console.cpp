/*
 * Keeps the whole screen as a row-major cell buffer, together with the cursor, the attribute and
 * the input settings. print passes ordinary bytes to put, which writes one cell and moves the
 * cursor on. take_event applies mouse_event_reported with the stored reporting flag and mask, and
 * records where each passed mouse event happened. Turning reporting off clears that position.
 */
#include "platform/cell_console.h"

#include <algorithm>

namespace platform {

// Keys always pass. Mouse and wheel events pass only with reporting on and a mouse present; after
// that the wheel always passes. A move or release passes only if its mask bit is set, so with mask
// 3 a right release is dropped.
bool mouse_event_reported(const InputEvent& event, bool reporting, int buttons, unsigned mask) {
    if (!event.is_mouse() && !event.wheel) return true;
    if (!reporting || buttons == 0) return false;
    if (event.wheel) return true;
    const auto kind = static_cast<std::uint8_t>(event.text[2]);
    const auto button = static_cast<std::uint8_t>(event.text[3]);
    if (kind == MOUSE_MOVED) return (mask & REPORT_MOVES) != 0;
    if (kind == MOUSE_RELEASED) {
        if (button == MOUSE_LEFT) return (mask & REPORT_LEFT_RELEASE) != 0;
        if (button == MOUSE_RIGHT) return (mask & REPORT_RIGHT_RELEASE) != 0;
    }
    return false;
}

// A filtered event leaves the last mouse position as it was.
bool CellConsole::take_event(const InputEvent& event) {
    if (!mouse_event_reported(event, mouse_reporting_, mouse_buttons(), mouse_mask_)) return false;
    if (event.is_mouse()) mouse_position_ = event.mouse;
    return true;
}

void CellConsole::set_mouse_reporting(bool on) {
    mouse_reporting_ = on;
    // Sets the position to 0, 0, which is what mouse_position reports while reporting is off.
    if (!on) mouse_position_ = {};
}

CellConsole::CellConsole(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

void CellConsole::place_cursor(int row, int column) {
    if (row >= 1 && row <= rows_) cursor_.row = row;
    if (column >= 1 && column <= columns_) cursor_.column = column;
}

void CellConsole::show_cursor(int size) {
    cursor_visible_ = true;
    // For example, 5 becomes 10 and 150 becomes 99.
    cursor_size_ = std::clamp(size, 10, 99);
}

// The low nibble of the attribute is the foreground and the high nibble the background: from 0x07,
// set_colour(14, 16) gives 0x0E.
void CellConsole::set_colour(int foreground, int background) {
    std::uint8_t fg = attr_ & 0x0F;
    std::uint8_t bg = attr_ >> 4;
    if (foreground >= 0 && foreground < 16) fg = static_cast<std::uint8_t>(foreground);
    if (background >= 0 && background < 16) bg = static_cast<std::uint8_t>(background);
    attr_ = static_cast<std::uint8_t>(bg << 4 | fg);
}

// The cursor moves to the next row after the last column. On the last row
// it stays on the last cell: a full-screen program must be able to write the
// bottom-right corner without the whole screen scrolling away.
void CellConsole::put(std::uint8_t ch) {
    at(cursor_.row, cursor_.column) = Cell{ch, attr_};
    if (cursor_.column < columns_) {
        ++cursor_.column;
    } else if (cursor_.row < rows_) {
        cursor_.column = 1;
        ++cursor_.row;
    }
}

void CellConsole::print(std::string_view text) {
    for (const char c : text) {
        const auto ch = static_cast<std::uint8_t>(c);
        switch (ch) {
            case 7:
                beep();
                break;
            case 8:
                if (cursor_.column > 1) --cursor_.column;
                break;
            // Writes at least one space, then stops once column minus one is a multiple of 8 or
            // the cursor reaches the last column. From column 3 it fills columns 3 to 8 and leaves
            // the cursor at 9.
            case 9:
                do put(' ');
                while ((cursor_.column - 1) % 8 != 0 && cursor_.column < columns_);
                break;
            // On the last row the screen never scrolls.
            case 10:
                cursor_.column = 1;
                if (cursor_.row < rows_) ++cursor_.row;
                break;
            case 13:
                cursor_.column = 1;
                break;
            default:
                put(ch);
        }
    }
}

void CellConsole::write_cell(int row, int column, Cell cell) {
    if (row >= 1 && row <= rows_ && column >= 1 && column <= columns_) at(row, column) = cell;
}

void CellConsole::clear() {
    std::fill(cells_.begin(), cells_.end(), Cell{' ', attr_});
    cursor_ = {1, 1};
}

Cell CellConsole::read_cell(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return Cell{' ', 0};
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

void CellConsole::set_key_line(const std::vector<Cell>& cells) {
    key_line_ = cells;
    // A longer line is cut to the width; a shorter one is padded in the attribute of its last
    // cell.
    if (!key_line_.empty()) key_line_.resize(static_cast<std::size_t>(columns_), Cell{' ', key_line_.back().attr});
}

void CellConsole::scroll(int top, int left, int bottom, int right, int rows) {
    top = std::max(top, 1);
    left = std::max(left, 1);
    bottom = std::min(bottom, rows_);
    right = std::min(right, columns_);
    // The rectangle is first clipped to the screen.
    if (top > bottom || left > right || rows == 0) return;
    const int height = bottom - top + 1;
    const Cell blank{' ', attr_};
    for (int i = 0; i < height; ++i) {
        // Moving up copies from below, top row first; moving down the reverse.
        const int row = rows > 0 ? top + i : bottom - i;
        // With rows 1 and rows 1 to 5, row 1 takes row 2, and row 5 would take row 6, which lies
        // outside the rectangle, so it is blanked.
        const int from = row + rows;
        for (int col = left; col <= right; ++col)
            at(row, col) = (from >= top && from <= bottom) ? at(from, col) : blank;
    }
}

}  // namespace platform
