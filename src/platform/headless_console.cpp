/*
 * Drives a HeadlessConsole from a script. The push calls turn keys, text, mouse and wheel actions
 * into InputEvent values for push_event, and poll_event and wait_event take events from the front
 * of events_. Each event passes through take_event, and an event it refuses is dropped. The screen
 * reads back as UTF-8, one string per row, through cp850_glyph.
 */
#include "platform/headless_console.h"

#include <cstdio>
#include <cstdlib>

#include "platform/cp850.h"

namespace platform {

void HeadlessConsole::push_char(std::uint8_t ch, std::uint16_t control_state) {
    push_event({std::string(1, static_cast<char>(ch)), control_state, {}});
}

void HeadlessConsole::push_scan(std::uint8_t scan, std::uint16_t control_state) {
    push_event(scan_event(scan, control_state));
}

void HeadlessConsole::push_text(std::string_view text) {
    for (const char c : text) push_char(static_cast<std::uint8_t>(c));
}

void HeadlessConsole::push_mouse(std::uint8_t event, std::uint8_t button, int row, int column,
                                 std::uint16_t control_state) {
    // A mouse event carries two 0xFF bytes followed by the event and button codes, with the row
    // and column in the event's last field.
    std::string text = "\xFF\xFF";
    text += static_cast<char>(event);
    text += static_cast<char>(button);
    push_event({text, control_state, {row, column}});
}

void HeadlessConsole::push_wheel(bool up) { push_event(wheel_key(up)); }

InputEvent HeadlessConsole::wait_event() {
    if (at_wait) at_wait();
    if (auto event = poll_event()) return *event;
    // A screen that keeps waiting long after its script ended is a test
    // that would never finish: stop it loudly.
    if (++waits_past_script_ > 10000) {
        std::fputs("headless console: input script exhausted\n", stderr);
        std::abort();
    }
    // Once the script is used up, each wait answers Escape (0x1B). The 10001st such wait aborts,
    // and the count never resets.
    return {std::string(1, '\x1B'), 0, {}};
}

std::optional<InputEvent> HeadlessConsole::poll_event() {
    while (!events_.empty()) {
        InputEvent event = std::move(events_.front());
        events_.pop_front();
        // A refused event is dropped and the next one is tried.
        if (take_event(event)) return event;
    }
    return std::nullopt;
}

// Clears every queued event, mouse and wheel events included.
void HeadlessConsole::discard_keys() { events_.clear(); }

std::string HeadlessConsole::row_text(int row) const {
    std::string out;
    const bool key_row = row == rows() + 1 && key_line_room_;
    for (int col = 1; col <= columns(); ++col) {
        const auto at = static_cast<std::size_t>(col - 1);
        // The key line lies below the last row when it has room; columns past its contents show
        // blanks.
        const std::uint8_t ch = !key_row ? read_cell(row, col).ch : at < key_line().size() ? key_line()[at].ch : ' ';
        // Through cp850_glyph, each byte yields one visible glyph, so every string has one glyph
        // per column.
        append_utf8(out, cp850_glyph(ch));
    }
    return out;
}

std::vector<std::string> HeadlessConsole::screen_text() const {
    std::vector<std::string> out;
    for (int row = 1; row <= rows() + (key_line_room_ ? 1 : 0); ++row) out.push_back(row_text(row));
    return out;
}

}  // namespace platform
