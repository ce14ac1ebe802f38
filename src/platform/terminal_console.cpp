#include "platform/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cp850.h"
#include "platform/process.h"
#include "platform/system_clipboard.h"
#include "platform/terminal_signals.h"

namespace platform {

namespace {

// A lone Esc and Alt+key both start with ESC: what has not followed within
// this wait is not part of the sequence.
constexpr int ESC_WAIT_MS = 25;
// Once a sequence is under way (ESC [, ESC O, a UTF-8 character, a string)
// its rest is waited for as long as ncurses waits by default, so that bytes
// held up on a slow link still make their key.
constexpr int SEQUENCE_WAIT_MS = 1000;

// The fewest rows the screen is shown on: a row short of it (a terminal
// window's usual 24) is shown through a view that follows the cursor.
constexpr int MIN_VIEW_ROWS = SCREEN_ROWS - 1;

constexpr const char* MOUSE_OFF = "\x1b[?1003l\x1b[?1000l\x1b[?1006l";

// The queries sent at the start: the kitty keyboard protocol's flags,
// xterm's modifyOtherKeys, the synchronized output mode, and the device
// attributes, which every terminal answers and which therefore close the
// replies.
constexpr const char* QUERIES = "\x1b[?u\x1b[?4m\x1b[?2026$p\x1b[c";
// A terminal that does not answer even that is not waited for longer.
constexpr auto REPLIES_WAIT = std::chrono::seconds(2);
// How long the first paint waits for them: a local terminal answers at
// once, one over a network within a round trip.
constexpr auto FIRST_FRAME_WAIT = std::chrono::milliseconds(150);

// Kitty's disambiguated escape codes, pushed on its stack of modes and
// popped when leaving; xterm's modifyOtherKeys at level 2, and back to 0.
constexpr const char* KITTY_ON = "\x1b[>1u";
constexpr const char* KITTY_OFF = "\x1b[<u";
constexpr const char* MODIFY_ON = "\x1b[>4;2m";
constexpr const char* MODIFY_OFF = "\x1b[>4m";
constexpr const char* PASTE_ON = "\x1b[?2004h";
constexpr const char* PASTE_OFF = "\x1b[?2004l";
constexpr const char* FRAME_BEGIN = "\x1b[?2026h";
constexpr const char* FRAME_END = "\x1b[?2026l";

// Insert and overwrite mode must look different: a block for the large
// sizes, an underline for the small ones.
int shape_of(int size) { return size >= 90 ? 2 : 1; }

// GNU screen erases in the default colours unless told otherwise; tmux,
// which may run under the same TERM, erases in the current ones.
bool erases_in_colour(const std::string& term) {
    return term.rfind("screen", 0) != 0 || get_env("STY").empty() || !get_env("TMUX").empty();
}

}  // namespace

TerminalConsole::TerminalConsole(int in_fd, int out_fd, std::string term)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      linux_console_(term.rfind("linux", 0) == 0),
      style_{linux_console_, erases_in_colour(term)},
      painter_(rows(), columns(), style_),
      view_rows_(rows()) {}

TerminalConsole::~TerminalConsole() { stop(); }

bool TerminalConsole::start() {
    if (started_ || !::isatty(in_fd_) || ::tcgetattr(in_fd_, &saved_) != 0) return false;
    raw_ = saved_;
    raw_.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw_.c_cflag |= CS8;
    // ISIG off: Ctrl+C is a key (3), never the end of the program.
    raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
    if (::tcsetattr(in_fd_, TCSAFLUSH, &raw_) != 0) return false;

    terminal_signals::arm(in_fd_, out_fd_, saved_, leave_sequence());
    started_ = true;
    static bool registered = false;
    if (!registered) at_process_end([] { terminal_signals::give_back(); });
    registered = true;
    enter();
    // The Linux console takes CSI ? m for its mouse pointer's colours and
    // knows none of these modes: it is not asked.
    if (!linux_console_) {
        pending_ += QUERIES;
        send();
        decoder_.replies_expected = true;
        const auto now = std::chrono::steady_clock::now();
        replies_until_ = now + REPLIES_WAIT;
        // A moment for the replies, so that the first frame already goes
        // between the marks; keys typed meanwhile are kept.
        const auto first_frame_until = now + FIRST_FRAME_WAIT;
        while (decoder_.replies_expected) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first_frame_until -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_input(static_cast<int>(left.count()))) break;
            decode(false);
        }
    }
    return true;
}

// What gives the terminal back: the program's modes off, the keyboard
// protocol popped while still on the program's screen, then that screen left.
std::string TerminalConsole::leave_sequence() const {
    std::string leave = "\x1b[0m";
    leave += MOUSE_OFF;
    leave += PASTE_OFF;
    if (kitty_on_) leave += KITTY_OFF;
    if (modify_on_) leave += MODIFY_OFF;
    leave += linux_console_ ? "\x1b[?0c" : "\x1b[0 q";
    leave += "\x1b[?25h";
    // The Linux console has no alternate screen to leave.
    leave += linux_console_ ? "\x1b[H\x1b[2J" : "\x1b[?1049l";
    return leave;
}

// Once the replies are in (or no longer waited for): the kitty protocol
// where the terminal has it, else modifyOtherKeys where it has that.
void TerminalConsole::take_replies() {
    if (keyboard_chosen_ || decoder_.replies_expected || !started_) return;
    keyboard_chosen_ = true;
    if (decoder_.has_kitty_keys) {
        kitty_on_ = true;
        decoder_.kitty_keys = true;
        kitty_pushed_ = true;
        pending_ += KITTY_ON;
    } else if (decoder_.has_modify_other_keys) {
        modify_on_ = true;
        decoder_.modify_other_keys = true;
        pending_ += MODIFY_ON;
    } else {
        return;
    }
    terminal_signals::set_leave(leave_sequence());
    send();
}

// The program's own screen; the next flush paints all of it.
void TerminalConsole::enter() {
    if (!linux_console_) pending_ += "\x1b[?1049h";
    pending_ += PASTE_ON;
    if (kitty_on_ && !kitty_pushed_) pending_ += KITTY_ON;
    kitty_pushed_ = kitty_on_;
    if (modify_on_) pending_ += MODIFY_ON;
    send();
    repaint_all_ = true;
    painter_.forget();
    cursor_on_ = true;
    shape_shown_ = 0;
    mouse_mode_shown_ = 0;
    too_small_ = false;
    size_shown_ = {};
}

// After a stop and `fg` (or any SIGCONT): the terminal is set up again and
// the whole screen repainted, since the shell or another program may have
// written over it. Raw mode is set on every continue, not only after a stop
// that gave the terminal back: after one the program could not see
// (SIGSTOP) the shell has put the terminal in its own mode.
void TerminalConsole::take_again() {
    terminal_signals::HoldStops hold;
    ::tcsetattr(in_fd_, TCSADRAIN, &raw_);
    if (terminal_signals::given_back()) {
        // The giving back popped the keyboard protocol.
        kitty_pushed_ = false;
        terminal_signals::taken_again();
    }
    enter();
}

void TerminalConsole::stop() {
    if (!started_) return;
    send();
    terminal_signals::disarm();
    started_ = false;
}

Position TerminalConsole::terminal_size() const {
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {rows(), columns()};
    return {ws.ws_row, ws.ws_col};
}

// A paste is painted once, at its end: not while its keys are still coming
// or waiting to be read.
bool TerminalConsole::paste_under_way() const {
    return decoder_.in_paste || (!ready_.empty() && ready_.front().pasted);
}

void TerminalConsole::flush() {
    if (paste_under_way()) return;
    if (started_ && terminal_signals::take_continued()) take_again();
    const Position size = terminal_size();
    if (size.row < MIN_VIEW_ROWS || size.column < columns()) {
        paint_too_small(size);
    } else {
        if (too_small_ || size != size_shown_) repaint_all_ = true;
        too_small_ = false;
        size_shown_ = size;
        set_view_rows(rows_to_show(size.row));
        // Where the terminal has synchronized output, a frame is shown
        // whole, never half drawn.
        const std::size_t before = pending_.size();
        paint(repaint_all_, size.column);
        if (decoder_.has_synchronized_output && pending_.size() > before) {
            pending_.insert(before, FRAME_BEGIN);
            pending_ += FRAME_END;
        }
        repaint_all_ = false;
    }
    mouse_modes();
    send();
}

// The screen; under it the key line where the terminal has a row for it;
// a terminal one row short, a view of the screen.
int TerminalConsole::rows_to_show(int terminal_rows) const {
    if (terminal_rows > rows() && !key_line().empty()) return rows() + 1;
    return std::min(terminal_rows, rows());
}

void TerminalConsole::set_view_rows(int view_rows) {
    if (view_rows == view_rows_) return;
    view_rows_ = view_rows;
    painter_ = TerminalPainter(view_rows, columns(), style_);
    repaint_all_ = true;
}

// The request names the size wanted and the size there is; "#" in the
// text (in every language) stands for the latter.
void TerminalConsole::paint_too_small(Position size) {
    if (too_small_ && size == size_shown_) return;
    too_small_ = true;
    size_shown_ = size;
    pending_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    std::string text = too_small_text_ ? too_small_text_() : "80 x 24 (#)";
    if (const auto at = text.find('#'); at != std::string::npos)
        text.replace(at, 1, std::to_string(size.column) + " x " + std::to_string(size.row));
    pending_ += cp850_to_utf8(text);
    painter_.forget();
    cursor_on_ = false;
}

void TerminalConsole::paint(bool everything, int terminal_columns) {
    std::string body;
    Position at = cursor();
    bool cursor_shown = cursor_visible();
    if (view_rows_ == rows()) {
        view_top_ = 1;
        painter_.paint(cells(), everything, terminal_columns, body);
    } else if (view_rows_ > rows()) {
        view_top_ = 1;
        std::vector<Cell> shown = cells();
        shown.insert(shown.end(), key_line().begin(), key_line().end());
        painter_.paint(shown, everything, terminal_columns, body);
    } else {
        view_top_ = view_top(cells(), rows(), columns(), view_rows_, at, cursor_shown);
        const auto first = cells().begin() + (view_top_ - 1) * columns();
        painter_.paint(std::vector<Cell>(first, first + view_rows_ * columns()), everything, terminal_columns, body);
        at.row -= view_top_ - 1;
        cursor_shown = cursor_shown && at.row >= 1 && at.row <= view_rows_;
    }
    // Hidden while more than a row is drawn, so it does not fly across the
    // screen; a change on one row is too quick to see.
    if (!body.empty() && cursor_on_ && painter_.rows_painted() > 1) {
        pending_ += "\x1b[?25l";
        cursor_on_ = false;
    }
    pending_ += body;
    if (cursor_shown) {
        painter_.move_to(at, pending_);
        const int shape = shape_of(cursor_size());
        if (shape != shape_shown_) {
            shape_shown_ = shape;
            if (linux_console_)
                pending_ += shape == 2 ? "\x1b[?6c" : "\x1b[?2c";
            else
                pending_ += shape == 2 ? "\x1b[2 q" : "\x1b[4 q";
        }
        if (!cursor_on_) {
            pending_ += "\x1b[?25h";
            cursor_on_ = true;
        }
    } else if (cursor_on_) {
        pending_ += "\x1b[?25l";
        cursor_on_ = false;
    }
}

// SGR reports first, so that no old-style report slips through between.
void TerminalConsole::mouse_modes() {
    const int wanted = !mouse_reporting() ? 0 : (mouse_events() & REPORT_MOVES) ? 2 : 1;
    if (wanted == mouse_mode_shown_) return;
    mouse_mode_shown_ = wanted;
    if (wanted == 0)
        pending_ += MOUSE_OFF;
    else
        pending_ += wanted == 2 ? "\x1b[?1006h\x1b[?1000h\x1b[?1003h" : "\x1b[?1006h\x1b[?1000h\x1b[?1003l";
}

void TerminalConsole::send() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::write(out_fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the terminal is gone; nothing to show it on
        done += static_cast<std::size_t>(n);
    }
    pending_.clear();
}

bool TerminalConsole::read_input(int timeout_ms) {
    while (true) {
        pollfd p[2] = {{in_fd_, POLLIN, 0}, {started_ ? terminal_signals::wake_fd() : -1, POLLIN, 0}};
        const int r = ::poll(p, 2, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // A resize or a return from a stop ends an endless wait to be
        // painted; a timed wait goes on.
        if ((p[1].revents & POLLIN) && terminal_signals::take_wakes() && timeout_ms < 0 && !(p[0].revents & POLLIN))
            return false;
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[512];
        const ssize_t n = ::read(in_fd_, buf, sizeof buf);
        if (n > 0) {
            input_.append(buf, static_cast<std::size_t>(n));
            last_input_ = std::chrono::steady_clock::now();
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of input: the terminal is gone and no key can ever come.
        end_process(1);
    }
}

// While the request to enlarge the terminal shows, the screen cannot be
// seen: keys typed then are dropped, not let loose on it.
void TerminalConsole::decode(bool timed_out) {
    if (decoder_.replies_expected && std::chrono::steady_clock::now() >= replies_until_)
        decoder_.replies_expected = false;
    DecodedInput d = decode_all(input_, timed_out, decoder_);
    take_replies();
    if (too_small_) d.events.clear();
    for (auto& e : d.events) {
        if (e.is_mouse()) e.mouse.row += view_top_ - 1;
        ready_.push_back(std::move(e));
    }
    input_.erase(0, input_.size() - d.left);
    wait_ = d.wait;
}

std::optional<InputEvent> TerminalConsole::next_event(bool block) {
    while (true) {
        while (!ready_.empty()) {
            InputEvent e = std::move(ready_.front());
            ready_.pop_front();
            if (take_event(e)) return e;
        }
        if (wait_ != KeyWait::none) {
            // Unfinished input: its rest is waited for, counted from the
            // last byte that came; a look without blocking does not wait.
            const auto waited = std::chrono::steady_clock::now() - last_input_;
            const auto wait = std::chrono::milliseconds(wait_ == KeyWait::esc ? ESC_WAIT_MS : SEQUENCE_WAIT_MS);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wait - waited).count();
            if (read_input(block && left > 0 ? static_cast<int>(left) : 0))
                decode(false);
            else if (block || left <= 0)
                decode(true);
            else
                return std::nullopt;
            continue;
        }
        if (!block) {
            if (!read_input(0)) return std::nullopt;
        } else {
            flush();
            read_input(-1);
        }
        decode(false);
    }
}

InputEvent TerminalConsole::wait_event() { return *next_event(true); }

std::optional<InputEvent> TerminalConsole::poll_event() { return next_event(false); }

void TerminalConsole::discard_keys() {
    while (read_input(0)) {
    }
    input_.clear();
    ready_.clear();
    // A string being skipped goes on being skipped.
    decode(false);
}

// The beep of a refused value stops a paste there: what is left of it is
// dropped, whether read already or still to come.
void TerminalConsole::ring() {
    pending_ += '\a';
    if (!paste_under_way()) return;
    std::erase_if(ready_, [](const InputEvent& e) { return e.pasted; });
    if (decoder_.in_paste) decoder_.drop_paste = true;
}

// The desktop's clipboard when a tool for it is there; else the terminal's
// through OSC 52 (which cannot be read back), and always our own copy.
void TerminalConsole::put_clipboard(std::string_view text) {
    CellConsole::put_clipboard(text);
    const std::string utf8 = cp850_to_utf8(text);
    if (put_system_clipboard(utf8)) return;
    pending_ += "\x1b]52;c;" + base64(utf8) + "\a";
    send();
}

std::string TerminalConsole::get_clipboard() {
    if (auto text = get_system_clipboard()) return utf8_to_cp850(*text);
    return CellConsole::get_clipboard();
}

}  // namespace platform
