// The console on a POSIX terminal: raw mode, our cell buffer as the truth,
// only changed cells sent, code page 850 shown through UTF-8, keys and mouse
// decoded by terminal_keys. The terminal is given back as it was on every
// way out, fatal signals included.
#pragma once

#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/cell_console.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_paint.h"

namespace platform {

class TerminalConsole : public CellConsole {
public:
    // `term` is the terminal's TERM; the Linux console gets its own forms of
    // bright colours and cursor shape.
    TerminalConsole(int in_fd, int out_fd, std::string term);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // Raw mode, the alternate screen and the restore handlers; false when
    // the input is not a terminal. Output works without it (to a pipe, for
    // tests), with an 80 x 25 screen assumed.
    bool start();
    // Gives the terminal back; safe to call more than once.
    void stop();

    void flush() override;

    InputEvent wait_event() override;
    std::optional<InputEvent> poll_event() override;
    void discard_keys() override;
    int mouse_buttons() const override { return 2; }
    void put_clipboard(std::string_view text) override;
    std::string get_clipboard() override;

    // The request to enlarge a terminal too small for the screen, asked for
    // each time it is shown, so that it can follow the session's language;
    // "#" in it stands for the size the terminal has. Without one the
    // sizes alone are shown.
    void set_too_small_text(std::function<std::string()> text) { too_small_text_ = std::move(text); }

    // Whether frames go between the marks of synchronized output, as the
    // terminal's reply to the start's query said it can.
    bool synchronized_output() const { return decoder_.has_synchronized_output; }

    bool key_line_room() const override { return terminal_size().row > rows(); }

protected:
    void ring() override;

private:
    std::string leave_sequence() const;
    void take_replies();
    bool paste_under_way() const;
    Position terminal_size() const;
    void enter();
    void take_again();
    void paint(bool everything, int terminal_columns);
    int rows_to_show(int terminal_rows) const;
    void set_view_rows(int view_rows);
    void paint_too_small(Position size);
    void mouse_modes();
    void send();
    // Reads what is there, waiting up to `timeout_ms` (-1: until something
    // comes); false when nothing came.
    bool read_input(int timeout_ms);
    void decode(bool timed_out);
    std::optional<InputEvent> next_event(bool block);

    int in_fd_;
    int out_fd_;
    bool linux_console_;
    bool started_ = false;
    termios saved_{};
    termios raw_{};

    // What the terminal shows, to send only what changed.
    PaintStyle style_;
    TerminalPainter painter_;
    // A terminal one row short shows the screen through a view of its rows
    // from view_top_, which follows the cursor; one with a row to spare shows
    // the key line there (view_rows_ one more than the screen's).
    int view_rows_;
    int view_top_ = 1;
    bool repaint_all_ = true;
    bool too_small_ = false;
    Position size_shown_{};
    std::function<std::string()> too_small_text_;
    bool cursor_on_ = true;
    int shape_shown_ = 0;
    int mouse_mode_shown_ = 0;
    std::string pending_;

    std::string input_;
    KeyDecoderState decoder_;
    KeyWait wait_ = KeyWait::none;
    std::chrono::steady_clock::time_point last_input_{};
    std::deque<InputEvent> ready_;
    // The replies to the queries sent at the start are waited for until
    // this; then the keyboard protocol they offered is turned on.
    std::chrono::steady_clock::time_point replies_until_{};
    bool keyboard_chosen_ = false;
    bool kitty_on_ = false;
    bool kitty_pushed_ = false;
    bool modify_on_ = false;
};

}  // namespace platform
