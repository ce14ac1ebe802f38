/*
 * Draws frames and message boxes on the console and maps positions in the current window to screen
 * positions. A window is current while the region stack holds at least one saved rectangle; its
 * bounds come from the shared screen state. A message box wraps its text, sizes itself to the
 * longest line, saves what it covers as one region, and paints a frame and the text. The callers
 * that wait for a key then either restore that region or leave the box on the screen.
 */
#include "screen/frames.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "format/wrap.h"
#include "platform/console.h"
#include "screen/colour.h"
#include "screen/regions.h"
#include "screen/state.h"

namespace screen {

namespace {

// A depth above zero means at least one region is saved, so the win_ bounds describe the current
// window.
bool window_is_current() { return screen_state.window_depth != 0; }

struct FrameChars {
    char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

// Any style other than single or double, FRAME_BLANK included, draws a frame of blanks.
FrameChars frame_chars(std::int16_t style) {
    switch (style) {
        case FRAME_SINGLE:
            return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
        case FRAME_DOUBLE:
            return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
        default:
            return {' ', ' ', ' ', ' ', ' ', ' '};
    }
}

constexpr std::size_t BOX_WIDTH = 76;

// Draws a frame of the style, blank inside, in the colour in use.
void frame(int top, int left, int bottom, int right, std::int16_t style) {
    const FrameChars f = frame_chars(style);
    // Clamped so that a rectangle with right no more than one column past left draws no inner
    // cells instead of asking for a negative length.
    const auto inner = static_cast<std::size_t>(std::max(0, right - left - 1));
    platform::Console& con = platform::console();
    const auto edge = [&](int row, char first, char fill, char last) {
        con.place_cursor(row, left);
        con.print(first + std::string(inner, fill) + last);
    };
    edge(top, f.top_left, f.horizontal, f.top_right);
    for (int row = top + 1; row <= bottom - 1; ++row) edge(row, f.vertical, ' ', f.vertical);
    edge(bottom, f.bottom_left, f.horizontal, f.bottom_right);
}

// The message box; `save` keeps what it covers on the region stack (as one
// region), else it is painted over the screen.
void paint_message_box(std::int16_t row, std::string& text, bool save) {
    // Saves the caller's entry and paints the box in entry 2, because "H" chooses nothing; the "-"
    // at the end gives the caller's entry back.
    apply_colour_code("+rh");
    format::wrap_text(text, 0, static_cast<std::int16_t>(BOX_WIDTH), "i");

    // Lines of the box: an empty text still shows one (blank) line and a
    // text too long for the screen shows what fits, so that the box always
    // saves the one region its caller will restore.
    const int rows = screen_rows();
    // Two rows are kept for the frame: on a 25-row screen, at most 23 lines of text are shown.
    const std::size_t most = static_cast<std::size_t>(std::max(1, rows - 2));
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size() && lines.size() < most; at += BOX_WIDTH)
        lines.push_back(std::string_view(text).substr(at, BOX_WIDTH));
    if (lines.empty()) lines.emplace_back();
    std::size_t longest = 0;
    for (auto& line : lines) {
        const std::size_t end = line.find_last_not_of(' ');
        // Trailing blanks are cut so that the box is only as wide as the longest line.
        line = line.substr(0, end == std::string_view::npos ? 0 : end + 1);
        longest = std::max(longest, line.size());
    }

    const int n = static_cast<int>(lines.size());
    // Centred on `row`: with row 12 and 3 lines, top = max(1, 12 - 2 - 2) = 8 and bottom = 12. If
    // bottom passes the last row, the box is moved up, and since n is at most rows - 2, top stays
    // at 1 or more.
    int top = std::max(1, row - (n + 1) / 2 - 2);
    int bottom = top + n + 1;
    if (bottom > rows) {
        bottom = rows;
        top = bottom - n - 1;
    }
    const int length = static_cast<int>(longest);
    // Centred near column 41: a 10-character line gives left 34 and right 47, so the text runs
    // from column 36 to 45. A 76-character line gives left 1 and right 80.
    const int left = 41 - (length + 1) / 2 - 2;
    const int right = 42 + length / 2;

    if (save)
        save_screen_region(static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
                           static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(right));
    frame(top, left, bottom, right, FRAME_SINGLE);
    platform::Console& con = platform::console();
    for (int k = 0; k < n; ++k) {
        con.place_cursor(top + 1 + k, left + 2);
        con.print(lines[static_cast<std::size_t>(k)]);
    }
    apply_colour_code("-");
}

// A beep, and a wait for a key pressed after the message appeared (keys
// typed before are dropped).
void wait_for_key_after_message() {
    platform::Console& console = platform::console();
    console.beep();
    console.discard_keys();
    // Mouse events are read and dropped, so only a key or another non-mouse event ends the wait.
    while (console.wait_event().is_mouse()) {
    }
}

}  // namespace

std::int16_t screen_columns() { return static_cast<std::int16_t>(platform::console().columns()); }
std::int16_t screen_rows() { return static_cast<std::int16_t>(platform::console().rows()); }

void locate_in_window(std::int16_t row, std::int16_t column) {
    if (window_is_current())
        platform::console().place_cursor(screen_state.win_top + row, screen_state.win_left + column);
    else
        platform::console().place_cursor(row, column);
}

std::int16_t window_first_row() {
    return window_is_current() ? static_cast<std::int16_t>(screen_state.win_top + 1) : std::int16_t{1};
}

std::int16_t window_first_column() {
    return window_is_current() ? static_cast<std::int16_t>(screen_state.win_left + 1) : std::int16_t{1};
}

std::int16_t window_last_column() {
    // win_right is the frame's own column, so the last column inside is one before it.
    return window_is_current() ? static_cast<std::int16_t>(screen_state.win_right - 1) : screen_columns();
}

void draw_window_frame(std::int16_t style) {
    if (!window_is_current()) return;
    const ScreenState& s = screen_state;
    frame(s.win_top, s.win_left, s.win_bottom, s.win_right, style);
}

void show_message_box(std::int16_t row, std::string& text) { paint_message_box(row, text, true); }

std::string message_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // Pads to the next multiple of 76: after an 80-character line, 72 blanks bring the text to
        // 152, so the next line starts a new box line.
        if (!text.empty() && text.size() % BOX_WIDTH != 0) text.append(BOX_WIDTH - text.size() % BOX_WIDTH, ' ');
        text += line;
    }
    return text;
}

void show_message_until_key(std::int16_t row, std::string text) {
    paint_message_box(row, text, true);
    wait_for_key_after_message();
    // Removes the one region that the box saved.
    restore_screen_region();
}

void show_closing_message(std::int16_t row, std::string text) {
    paint_message_box(row, text, false);
    wait_for_key_after_message();
}

void scroll_region(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right, std::int16_t count) {
    // Only a count of 0 changes: it becomes -1, so it still scrolls one row down. The coordinates
    // are moved up by one because the callers count from 0.
    const int rows = count > 0 ? count : (count == 0 ? -1 : count);
    platform::console().scroll(top + 1, left + 1, bottom + 1, right + 1, rows);
}

}  // namespace screen
