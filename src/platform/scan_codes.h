// The PC keyboard's scan codes, the one table of them: a key without a
// character comes as NUL and its scan code, and its key code is the scan
// code times 256. The key codes and both decoders (terminal bytes, console
// records) name keys from here.
#pragma once

#include <array>
#include <cstdint>

namespace platform::scan {

using ScanCode = std::uint8_t;

inline constexpr ScanCode TAB = 0x0F;  // with Shift: Shift+Tab
inline constexpr ScanCode F1 = 0x3B;   // F1 to F10 follow one another
inline constexpr ScanCode F10 = 0x44;
inline constexpr ScanCode HOME = 0x47;
inline constexpr ScanCode UP = 0x48;
inline constexpr ScanCode PGUP = 0x49;
inline constexpr ScanCode LEFT = 0x4B;
inline constexpr ScanCode KEYPAD_5 = 0x4C;
inline constexpr ScanCode RIGHT = 0x4D;
inline constexpr ScanCode END = 0x4F;
inline constexpr ScanCode DOWN = 0x50;
inline constexpr ScanCode PGDN = 0x51;
inline constexpr ScanCode INS = 0x52;
inline constexpr ScanCode DEL = 0x53;
inline constexpr ScanCode F11 = 0x57;
inline constexpr ScanCode F12 = 0x58;
// What the PC gives for Ctrl with these keys.
inline constexpr ScanCode CTRL_LEFT = 0x73;
inline constexpr ScanCode CTRL_RIGHT = 0x74;
inline constexpr ScanCode CTRL_HOME = 0x77;

// Function key n (1 to 10).
constexpr ScanCode function_key(int n) { return static_cast<ScanCode>(F1 + n - 1); }

// The keypad's keys that type 0 to 9 with Num Lock on, by digit.
inline constexpr std::array<ScanCode, 10> keypad_digits = {INS, END, DOWN, PGDN, LEFT, KEYPAD_5, RIGHT, HOME, UP, PGUP};

// The letter keys, by letter.
inline constexpr std::array<ScanCode, 26> letters = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n..z
};

// The scan code of a letter key, 0 for any other byte.
constexpr ScanCode letter(char c) {
    if (c >= 'a' && c <= 'z') return letters[static_cast<std::size_t>(c - 'a')];
    if (c >= 'A' && c <= 'Z') return letters[static_cast<std::size_t>(c - 'A')];
    return 0;
}

// The scan code of a key of the row of digits: 1 to 9 are 2 to 10, 0 is 11.
constexpr ScanCode digit(char c) { return static_cast<ScanCode>(c == '0' ? 11 : c - '0' + 1); }

// Whether a scan code is a letter key's: the keyboard's three rows of them.
constexpr bool is_letter(unsigned code) {
    return (code >= letter('q') && code <= letter('p')) || (code >= letter('a') && code <= letter('l')) ||
           (code >= letter('z') && code <= letter('m'));
}

}  // namespace platform::scan
