#include "platform/terminal_keys.h"

#include <array>
#include <cstring>

#include "platform/cp850.h"
#include "platform/scan_codes.h"

namespace platform {

namespace {

constexpr char ESC = '\x1B';
constexpr char BEL = '\x07';
// A control sequence longer than this without its final byte is skipped to
// its end rather than held.
constexpr std::size_t MAX_SEQUENCE = 256;

struct FinalKey {
    char final;
    std::uint8_t scan;
    std::uint16_t state;  // modifiers the final itself implies
};

// ESC [ <mods> final and ESC O <mods> final. Lower-case finals are the
// rxvt family's Shift (CSI) and Ctrl (SS3) arrows.
constexpr std::array<FinalKey, 13> csi_finals = {{
    {'A', scan::UP, 0},
    {'B', scan::DOWN, 0},
    {'C', scan::RIGHT, 0},
    {'D', scan::LEFT, 0},
    {'E', scan::KEYPAD_5, 0},
    {'G', scan::KEYPAD_5, 0},
    {'H', scan::HOME, 0},
    {'F', scan::END, 0},
    {'P', scan::F1, 0},
    {'Q', scan::function_key(2), 0},
    {'R', scan::function_key(3), 0},
    {'S', scan::function_key(4), 0},
    {'Z', scan::TAB, SHIFT},
}};
constexpr std::array<FinalKey, 4> rxvt_shift_arrows = {{
    {'a', scan::UP, SHIFT},
    {'b', scan::DOWN, SHIFT},
    {'c', scan::RIGHT, SHIFT},
    {'d', scan::LEFT, SHIFT},
}};
constexpr std::array<FinalKey, 4> rxvt_ctrl_arrows = {{
    {'a', scan::UP, LEFT_CTRL},
    {'b', scan::DOWN, LEFT_CTRL},
    {'c', scan::RIGHT, LEFT_CTRL},
    {'d', scan::LEFT, LEFT_CTRL},
}};

struct TildeKey {
    int number;
    std::uint8_t scan;
};

// ESC [ <number> ; <mods> ~. Home and End come as 1 and 4 (tmux, the Linux
// console) or 7 and 8 (rxvt).
constexpr std::array<TildeKey, 20> tilde_keys = {{
    {1, scan::HOME},
    {2, scan::INS},
    {3, scan::DEL},
    {4, scan::END},
    {5, scan::PGUP},
    {6, scan::PGDN},
    {7, scan::HOME},
    {8, scan::END},
    {11, scan::F1},
    {12, scan::function_key(2)},
    {13, scan::function_key(3)},
    {14, scan::function_key(4)},
    {15, scan::function_key(5)},
    {17, scan::function_key(6)},
    {18, scan::function_key(7)},
    {19, scan::function_key(8)},
    {20, scan::function_key(9)},
    {21, scan::function_key(10)},
    {23, scan::F11},
    {24, scan::F12},
}};

InputEvent char_event(std::uint8_t ch, std::uint16_t state) {
    return {std::string(1, static_cast<char>(ch)), state, {}};
}

InputEvent mouse_event(std::uint8_t kind, std::uint8_t button, int row, int column, std::uint16_t state) {
    std::string text = "\xFF\xFF";
    text += static_cast<char>(kind);
    text += static_cast<char>(button);
    return {text, state, {row, column}};
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
std::uint16_t xterm_modifiers(int param) {
    if (param < 2) return 0;
    const int bits = param - 1;
    std::uint16_t state = 0;
    if (bits & 1) state |= SHIFT;
    if (bits & (2 | 8)) state |= LEFT_ALT;
    if (bits & 4) state |= LEFT_CTRL;
    return state;
}

// A plain byte below 128 as the key that types it.
InputEvent ascii_event(std::uint8_t b) {
    switch (b) {
        case 0:
            return char_event(' ', LEFT_CTRL);  // Ctrl+Space
        case 0x7F:
            return char_event(8, 0);  // Backspace sends DEL
        case 9:
        case 13:
            return char_event(b, 0);  // Tab and Enter, as the keys that send them
        default:
            return char_event(b, b < 32 ? LEFT_CTRL : 0);
    }
}

DecodeStep need_more(KeyWait wait) { return {0, std::nullopt, wait}; }

// How long an ESC, alone or before what may start a string, is waited for:
// as long as a sequence while nothing typed can send it alone (the kitty
// protocol) or while a reply split after it may be on its way.
KeyWait esc_wait(const KeyDecoderState& state) {
    return state.replies_expected || state.kitty_keys ? KeyWait::sequence : KeyWait::esc;
}

InputEvent with_alt(InputEvent e);
DecodeStep nothing(std::size_t consumed) { return {consumed, std::nullopt}; }
DecodeStep event(std::size_t consumed, InputEvent e) { return {consumed, std::move(e)}; }

// A character typed as UTF-8: its code page byte, or nothing when the code
// page cannot hold it (control glyphs do not count as characters here).
// Its bytes may come in more than one read: they are waited for.
DecodeStep decode_utf8(std::string_view s, bool timed_out) {
    char32_t ch = 0;
    const int len = utf8_front(s, ch);
    if (len < 0) return nothing(1);
    if (len == 0) return timed_out ? nothing(s.size()) : need_more(KeyWait::sequence);
    const auto byte = unicode_to_cp850(ch);
    if (!byte || *byte < 0x80) return nothing(static_cast<std::size_t>(len));
    return event(static_cast<std::size_t>(len), char_event(*byte, 0));
}

struct Params {
    std::array<int, 4> value{};
    int count = 0;
    bool plain = true;  // digits and semicolons only
};

Params parse_params(std::string_view p) {
    Params out;
    if (p.empty()) return out;
    out.count = 1;
    for (const char c : p) {
        if (c >= '0' && c <= '9') {
            int& v = out.value[static_cast<std::size_t>(out.count - 1)];
            if (v < 10000) v = v * 10 + (c - '0');
        } else if (c == ';') {
            if (out.count < static_cast<int>(out.value.size()))
                ++out.count;
            else
                out.plain = false;
        } else {
            out.plain = false;
        }
    }
    return out;
}

// X10 and SGR mouse reports: presses only remember the button, so that a
// release says which one went up; the middle button is not one of this
// console. A notch of the wheel is the Up or Down key. Reports from outside
// the painted screen (a larger terminal) are dropped.
std::optional<InputEvent> mouse_report(int code, int column, int row, bool release, KeyDecoderState& state) {
    std::uint16_t mods = 0;
    if (code & 4) mods |= SHIFT;
    if (code & 8) mods |= LEFT_ALT;
    if (code & 16) mods |= LEFT_CTRL;
    const bool inside = row >= 1 && row <= SCREEN_ROWS && column >= 1 && column <= SCREEN_COLUMNS;
    const int button = code & 3;
    if (code & 64) {
        if (release || (code & 32) || button > 1 || !inside) return std::nullopt;
        return wheel_key(button == 0);
    }
    if (code & 32) {
        if (!inside) return std::nullopt;
        return mouse_event(MOUSE_MOVED, 0, row, column, mods);
    }
    if (release) {
        const std::uint8_t which = button == 3   ? state.pressed_button
                                   : button == 0 ? MOUSE_LEFT
                                   : button == 2 ? MOUSE_RIGHT
                                                 : 0;
        state.pressed_button = 0;
        if (which == 0 || !inside) return std::nullopt;
        return mouse_event(MOUSE_RELEASED, which, row, column, mods);
    }
    state.pressed_button = button == 0 ? MOUSE_LEFT : button == 2 ? MOUSE_RIGHT : 0;
    return std::nullopt;
}

// The kitty protocol's numbers for the keypad's keys: 0 to 9, then
// . / * - + Enter = and the separator, then the cursor keys.
constexpr long KITTY_KP_0 = 57399;
constexpr long KITTY_KP_LEFT = 57417;
constexpr std::array<char, 8> kitty_keypad_chars = {'.', '/', '*', '-', '+', '\r', '=', ','};
constexpr std::array<std::uint8_t, 11> kitty_keypad_keys = {scan::LEFT, scan::RIGHT, scan::UP,      scan::DOWN,
                                                            scan::PGUP, scan::PGDN,  scan::HOME,    scan::END,
                                                            scan::INS,  scan::DEL,   scan::KEYPAD_5};

// The kitty modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Super, 16
// Hyper, 32 Meta, 64 Caps Lock, 128 Num Lock); the locks are not keys held.
std::uint16_t kitty_modifiers(long param) {
    if (param < 2) return 0;
    const long bits = param - 1;
    std::uint16_t state = 0;
    if (bits & 1) state |= SHIFT;
    if (bits & (2 | 32)) state |= LEFT_ALT;
    if (bits & 4) state |= LEFT_CTRL;
    return state;
}

// A key given by the character it types and the modifiers held (the kitty
// protocol's CSI u, xterm's modifyOtherKeys), as the Windows console gives
// it: Ctrl+Enter a line feed, Ctrl+Backspace DEL, Ctrl+Tab and Ctrl with a
// digit no character, Alt with a letter its scan code. Alt with a digit is
// the keypad's key of that digit only where the terminal cannot tell the
// keypad from the row of digits (`digits_as_keypad`).
std::optional<InputEvent> coded_key(long code, std::uint16_t mods, bool digits_as_keypad) {
    const bool ctrl = (mods & LEFT_CTRL) != 0;
    const bool alt = (mods & LEFT_ALT) != 0;
    switch (code) {
        case 27:
            return char_event(27, mods);
        case 13:
            return char_event(ctrl ? 10 : 13, mods);
        case 9:
            return (mods & (SHIFT | LEFT_CTRL)) ? scan_event(scan::TAB, mods) : char_event(9, mods);
        case 8:
        case 127:
            return char_event(ctrl ? 0x7F : 8, mods);
        default:
            break;
    }
    if (code >= KITTY_KP_0 && code < KITTY_KP_0 + 10) {
        const auto digit = static_cast<std::size_t>(code - KITTY_KP_0);
        if (alt) return scan_event(scan::keypad_digits[digit], mods);
        return char_event(static_cast<std::uint8_t>('0' + digit), mods);
    }
    if (code >= KITTY_KP_0 + 10 && code < KITTY_KP_LEFT)
        return coded_key(kitty_keypad_chars[static_cast<std::size_t>(code - KITTY_KP_0 - 10)], mods, false);
    if (code >= KITTY_KP_LEFT && code < KITTY_KP_LEFT + static_cast<long>(kitty_keypad_keys.size()))
        return scan_event(kitty_keypad_keys[static_cast<std::size_t>(code - KITTY_KP_LEFT)], mods);
    if (code >= '0' && code <= '9') {
        if (ctrl) return scan_event(scan::digit(static_cast<char>(code)), mods);
        if (alt && digits_as_keypad) return with_alt(char_event(static_cast<std::uint8_t>(code), mods & ~LEFT_ALT));
        return char_event(static_cast<std::uint8_t>(code), mods);
    }
    if (code >= 'a' && code <= 'z' && (mods & SHIFT) && !ctrl && !alt)
        return char_event(static_cast<std::uint8_t>(code - 'a' + 'A'), mods);
    if (code >= 0x20 && code < 0x7F) {
        const auto c = static_cast<std::uint8_t>(code);
        if (alt) return with_alt(char_event(c, mods & ~LEFT_ALT));
        if (ctrl && ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z'))) return char_event(c & 0x1F, mods);
        return char_event(c, mods);
    }
    if (code >= 0x80 && code <= 0x10FFFF) {
        const auto byte = unicode_to_cp850(static_cast<char32_t>(code));
        if (!byte || *byte < 0x80) return std::nullopt;
        return alt ? with_alt(char_event(*byte, mods & ~LEFT_ALT)) : char_event(*byte, mods);
    }
    return std::nullopt;
}

// CSI code[:alternates] ; modifiers[:event] u, the kitty protocol's keys
// (and xterm's modifyOtherKeys in its second format). Releases, which the
// protocol sends only when asked, give nothing.
std::optional<InputEvent> kitty_key(std::string_view raw) {
    std::array<long, 3> field{0, 1, 1};  // code, modifiers, event type
    std::size_t at = 0;
    long* into = &field[0];
    for (const char c : raw) {
        if (c == ';' || c == ':') {
            if (c == ';' && at == 0) {
                at = 1;
                into = &field[1];
                *into = 0;
            } else if (c == ':' && at == 1) {
                at = 2;
                into = &field[2];
                *into = 0;
            } else {
                into = nullptr;  // alternate keys and text: not read
            }
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (into && *into < 10000000) *into = *into * 10 + (c - '0');
    }
    if (raw.empty() || field[2] == 3) return std::nullopt;
    if (raw.front() == ';') return std::nullopt;
    return coded_key(field[0], kitty_modifiers(field[1]), false);
}

// A reply to one of the backend's queries (the kitty protocol's flags,
// xterm's modifyOtherKeys, the synchronized output mode, the device
// attributes that come last), noted for the backend.
void note_reply(std::string_view raw, char final, KeyDecoderState& state) {
    if (raw.empty()) return;
    const char marker = raw[0];
    raw.remove_prefix(1);
    if (marker == '?' && final == 'u') state.has_kitty_keys = true;
    if (marker == '>' && final == 'm' && (raw == "4" || raw.rfind("4;", 0) == 0)) state.has_modify_other_keys = true;
    if (marker == '?' && final == 'y' && raw.rfind("2026;", 0) == 0 && raw.size() >= 7 && raw[6] == '$')
        state.has_synchronized_output = raw[5] >= '1' && raw[5] <= '3';
    if (marker == '?' && final == 'c') {
        state.attributes_replied = true;
        state.replies_expected = false;
    }
}

// After ESC [ at s[0]; `len` counts from the ESC.
DecodeStep decode_csi(std::string_view s, bool timed_out, KeyDecoderState& state) {
    // ESC [ [ A..E: the Linux console's F1 to F5.
    if (s.size() >= 3 && s[2] == '[') {
        if (s.size() < 4) return timed_out ? nothing(3) : need_more(KeyWait::sequence);
        if (s[3] >= 'A' && s[3] <= 'E')
            return event(4, scan_event(static_cast<std::uint8_t>(scan::F1 + s[3] - 'A'), 0));
        return nothing(4);
    }
    // ESC [ M b x y: X10 mouse report, coordinates offset by 32.
    if (s.size() >= 3 && s[2] == 'M') {
        if (s.size() < 6) return timed_out ? nothing(s.size()) : need_more(KeyWait::sequence);
        const auto b = static_cast<unsigned char>(s[3]);
        const auto x = static_cast<unsigned char>(s[4]);
        const auto y = static_cast<unsigned char>(s[5]);
        const int code = b - 32;
        auto e = mouse_report(code, x - 32, y - 32, (code & 3) == 3 && !(code & 32), state);
        return {6, e};
    }
    // A private marker (<, =, >, ?) starts a terminal's reply, never a key.
    const bool private_marker = s.size() > 2 && s[2] >= '<' && s[2] <= '?';
    std::size_t i = 2;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x40 && c <= 0x7E) break;
        // rxvt ends modified keys with $ (Shift), ^ (Ctrl) or @ (both); in a
        // reply (DECRPM) $ is only an intermediate byte.
        if (c == '$' && !private_marker) break;
        if (c < 0x20 || c > 0x7E) return nothing(i);  // broken off by another key
        if (i >= MAX_SEQUENCE) {
            state.skip = KeyDecoderState::Skip::control_sequence;
            return nothing(i);
        }
        ++i;
    }
    if (i >= s.size()) return timed_out ? nothing(s.size()) : need_more(KeyWait::sequence);
    const std::size_t len = i + 1;
    const char final = s[i];
    const std::string_view raw = s.substr(2, i - 2);

    if (!raw.empty() && raw[0] == '<') {  // SGR mouse report
        const Params p = parse_params(raw.substr(1));
        if (!p.plain || p.count != 3 || (final != 'M' && final != 'm')) return nothing(len);
        return {len, mouse_report(p.value[0], p.value[1], p.value[2], final == 'm', state)};
    }
    if (private_marker) {
        note_reply(raw, final, state);
        return nothing(len);
    }
    if (final == 'u') return {len, kitty_key(raw)};
    const Params p = parse_params(raw);
    if (!p.plain) return nothing(len);

    // A paste's start: what follows up to its end is typed as it is.
    if (final == '~' && p.value[0] == 200 && p.count == 1) {
        state.in_paste = true;
        state.drop_paste = false;
        return nothing(len);
    }
    // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~.
    if (final == '~' && p.value[0] == 27 && p.count == 3)
        return {len, coded_key(p.value[2], xterm_modifiers(p.value[1]), true)};

    if (final == '~' || final == '$' || final == '^' || final == '@') {
        std::uint16_t mods = p.count >= 2 ? xterm_modifiers(p.value[1]) : 0;
        if (final == '$') mods |= SHIFT;
        if (final == '^') mods |= LEFT_CTRL;
        if (final == '@') mods |= SHIFT | LEFT_CTRL;
        // rxvt and the Linux console send Shift+F3 to Shift+F10 as 25 to 34
        // (their Shift+F1 and Shift+F2 are F11 and F12 and stay those).
        if (p.value[0] >= 25 && p.value[0] <= 34 && p.value[0] != 27 && p.value[0] != 30) {
            static constexpr std::array<std::uint8_t, 10> shifted = {2, 3, 0, 4, 5, 0, 6, 7, 8, 9};
            return event(len, scan_event(static_cast<std::uint8_t>(scan::F1 +
                                                                   shifted[static_cast<std::size_t>(p.value[0] - 25)]),
                                         mods | SHIFT));
        }
        for (const auto& k : tilde_keys)
            if (k.number == p.value[0]) return event(len, scan_event(k.scan, mods));
        return nothing(len);
    }
    // ESC [ 1 ; <mods> final, or the final alone.
    const std::uint16_t mods = p.count >= 2 ? xterm_modifiers(p.value[1]) : 0;
    if (p.count <= 2) {
        for (const auto& k : csi_finals)
            if (k.final == final) return event(len, scan_event(k.scan, k.state | mods));
        if (p.count == 0)
            for (const auto& k : rxvt_shift_arrows)
                if (k.final == final) return event(len, scan_event(k.scan, k.state));
    }
    return nothing(len);
}

// After ESC O: SS3 keys, with an optional modifier digit (ESC O 2 P).
DecodeStep decode_ss3(std::string_view s, bool timed_out) {
    std::size_t i = 2;
    int mod = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 4) mod = mod * 10 + (s[i++] - '0');
    if (i >= s.size()) return timed_out ? nothing(s.size()) : need_more(KeyWait::sequence);
    const char final = s[i];
    if (final < 0x40 || final > 0x7E) return nothing(i);  // broken off by another key
    const std::uint16_t mods = xterm_modifiers(mod);
    for (const auto& k : csi_finals)
        if (k.final == final && k.final != 'Z') return event(i + 1, scan_event(k.scan, k.state | mods));
    for (const auto& k : rxvt_ctrl_arrows)
        if (k.final == final) return event(i + 1, scan_event(k.scan, k.state | mods));
    if (final == 'M') return event(i + 1, char_event(13, 0));  // keypad Enter
    return nothing(i + 1);
}

// Inside a string, from `from`: taken up to its end, BEL or ST (ESC \\).
// An ESC that starts anything else ends the string and is read anew. A
// string not ended yet is taken as far as it goes and skipped on.
DecodeStep skip_string(std::string_view s, std::size_t from, bool timed_out, KeyDecoderState& state) {
    using Skip = KeyDecoderState::Skip;
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == BEL) {
            state.skip = Skip::none;
            return nothing(i + 1);
        }
        if (s[i] != ESC) continue;
        if (i + 1 == s.size()) {
            // Perhaps the first half of ST.
            if (timed_out) break;
            state.skip = Skip::string;
            return i == 0 ? need_more(KeyWait::sequence) : nothing(i);
        }
        state.skip = Skip::none;
        if (s[i + 1] == '\\') return nothing(i + 2);
        return i == 0 ? decode_terminal_input(s, timed_out, state) : nothing(i);
    }
    state.skip = timed_out ? Skip::none : Skip::string;
    return nothing(s.size());
}

// The rest of an overlong control sequence, up to its final byte; another
// key's control byte breaks it off.
DecodeStep skip_control_sequence(std::string_view s, bool timed_out, KeyDecoderState& state) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x40) continue;
        state.skip = KeyDecoderState::Skip::none;
        if (c >= 0x40 && c <= 0x7E) return nothing(i + 1);
        return i == 0 ? decode_terminal_input(s, timed_out, state) : nothing(i);
    }
    if (timed_out) state.skip = KeyDecoderState::Skip::none;
    return nothing(s.size());
}

InputEvent pasted(std::uint8_t ch) {
    InputEvent e = char_event(ch, 0);
    e.pasted = true;
    return e;
}

// Inside a bracketed paste, up to its end (CSI 201 ~): characters as they
// are, a TAB as the Tab key and a line end (CR, LF or CR LF) as Enter; other
// control bytes, ESC included, are dropped, so nothing pasted is ever a
// hot key or Esc. A paste being dropped gives nothing.
DecodeStep decode_paste(std::string_view s, bool timed_out, KeyDecoderState& state) {
    static constexpr std::string_view end = "\x1b[201~";
    const auto give = [&](std::size_t consumed, std::uint8_t ch) {
        return state.drop_paste ? nothing(consumed) : event(consumed, pasted(ch));
    };
    const auto b = static_cast<unsigned char>(s[0]);
    if (b == 0x1B) {
        const std::size_t n = std::min(s.size(), end.size());
        if (s.substr(0, n) == end.substr(0, n)) {
            if (n == end.size()) {
                state.in_paste = false;
                state.drop_paste = false;
                return nothing(n);
            }
            if (!timed_out) return need_more(KeyWait::sequence);
        }
        return nothing(1);
    }
    if (b == '\r') {
        if (s.size() == 1 && !timed_out) return need_more(KeyWait::sequence);
        return give(s.size() > 1 && s[1] == '\n' ? 2 : 1, 13);
    }
    if (b == '\n') return give(1, 13);
    if (b == '\t') return give(1, 9);
    if (b < 0x20 || b == 0x7F) return nothing(1);
    if (b < 0x80) return give(1, b);
    DecodeStep step = decode_utf8(s, timed_out);
    if (step.event && !state.drop_paste) {
        step.event->pasted = true;
        return step;
    }
    return {step.consumed, std::nullopt, step.wait};
}

// Alt with a key that types a character: letters as NUL and their scan
// code, as the PC keyboard reports them; digits as the keypad's keys, so
// that the key reader composes a character by its number from Alt and
// digits as it does from Alt and the keypad; other characters as themselves.
InputEvent with_alt(InputEvent e) {
    e.control_state |= LEFT_ALT;
    if (e.text.size() != 1) return e;
    const char c = e.text[0];
    scan::ScanCode key = scan::letter(c);
    if (c >= '0' && c <= '9') key = scan::keypad_digits[static_cast<std::size_t>(c - '0')];
    if (key == 0) return e;
    if (c >= 'A' && c <= 'Z') e.control_state |= SHIFT;
    e.text = scan_event(key).text;
    return e;
}

}  // namespace

DecodeStep decode_terminal_input(std::string_view s, bool timed_out, KeyDecoderState& state) {
    if (s.empty()) return need_more(KeyWait::none);
    if (state.in_paste) return decode_paste(s, timed_out, state);
    if (state.skip == KeyDecoderState::Skip::string) return skip_string(s, 0, timed_out, state);
    if (state.skip == KeyDecoderState::Skip::control_sequence) return skip_control_sequence(s, timed_out, state);
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 >= 0x80) return decode_utf8(s, timed_out);
    if (b0 == 0x08 && state.modify_other_keys) return event(1, char_event(0x7F, LEFT_CTRL));
    if (b0 != 0x1B) return event(1, ascii_event(b0));

    if (s.size() == 1) return timed_out ? event(1, char_event(27, 0)) : need_more(esc_wait(state));
    const char b1 = s[1];
    if (b1 == '[' || b1 == 'O') {
        if (s.size() == 2) {
            // Nothing followed within the wait: Alt+[ or Alt+O.
            if (timed_out) return event(2, with_alt(ascii_event(static_cast<std::uint8_t>(b1))));
            return need_more(KeyWait::sequence);
        }
        return b1 == '[' ? decode_csi(s, timed_out, state) : decode_ss3(s, timed_out);
    }
    // A string usually comes whole, in one go, and the same two bytes alone
    // are then Alt with the key; but while replies are awaited (or with the
    // kitty protocol, where Alt with a key has a sequence of its own) the
    // rest of a string split after them is waited for.
    if (b1 == ']' || b1 == 'P' || b1 == '_' || b1 == '^') {
        if (s.size() > 2) return skip_string(s, 2, timed_out, state);
        if (!timed_out) return need_more(esc_wait(state));
    }
    if (b1 == ESC) {
        // ESC ESC [ ... is Alt with a cursor or function key (older xterm
        // and rxvt); any other ESC ESC is two Esc keys.
        if (s.size() == 2) return timed_out ? event(1, char_event(27, 0)) : need_more(esc_wait(state));
        if (s[2] != '[' && s[2] != 'O') return event(1, char_event(27, 0));
        DecodeStep inner = decode_terminal_input(s.substr(1), timed_out, state);
        if (inner.consumed == 0) return inner;
        ++inner.consumed;
        if (inner.event && !inner.event->is_mouse() && !inner.event->wheel) inner.event->control_state |= LEFT_ALT;
        return inner;
    }
    // ESC and a character: Alt with that key.
    DecodeStep inner = decode_terminal_input(s.substr(1), timed_out, state);
    if (inner.consumed == 0) return inner;
    ++inner.consumed;
    if (inner.event) inner.event = with_alt(std::move(*inner.event));
    return inner;
}

DecodedInput decode_all(std::string_view bytes, bool timed_out, KeyDecoderState& state) {
    DecodedInput out;
    while (!bytes.empty()) {
        DecodeStep step = decode_terminal_input(bytes, timed_out, state);
        if (step.consumed == 0) {
            out.wait = step.wait;
            break;
        }
        if (step.event) out.events.push_back(std::move(*step.event));
        bytes.remove_prefix(step.consumed);
    }
    out.left = bytes.size();
    // Nothing more came within the wait: what was being skipped has ended.
    if (timed_out) {
        state.skip = KeyDecoderState::Skip::none;
        state.in_paste = false;
    }
    if (state.skip != KeyDecoderState::Skip::none || state.in_paste) out.wait = KeyWait::sequence;
    return out;
}

}  // namespace platform
