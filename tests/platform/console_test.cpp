/*
 * Checks HeadlessConsole, the in-memory console the tests run against. It holds a 25 by 80 screen
 * of character and attribute cells with 1-based rows and columns. print follows the cursor and the
 * current attribute, while write_cell leaves both alone. It also scrolls rectangles and keeps a
 * scripted input queue that passes mouse and wheel events only while reporting is on. The keyboard
 * state, clipboard, beep counter and the console() selection overridden by set_console are covered
 * as well.
 */
#include "platform/headless_console.h"

#include <gtest/gtest.h>

#include "platform/cp850.h"

using namespace platform;

namespace {

TEST(HeadlessConsole, PrintsInTheCurrentAttributeAndWraps) {
    HeadlessConsole c;
    c.set_colour(14, 1);
    // The background goes in the high four bits and the foreground in the low four: background 1
    // and foreground 14 give 0x1E.
    EXPECT_EQ(c.attribute(), 0x1E);
    c.place_cursor(3, 79);
    // Column 80 is the last, so 'c' wraps to row 4, column 1, and the cursor ends just after it at
    // 4, 2.
    c.print("abc");
    EXPECT_EQ(c.read_cell(3, 79), (Cell{'a', 0x1E}));
    EXPECT_EQ(c.read_cell(3, 80), (Cell{'b', 0x1E}));
    EXPECT_EQ(c.read_cell(4, 1), (Cell{'c', 0x1E}));
    EXPECT_EQ(c.cursor(), (Position{4, 2}));
}

TEST(HeadlessConsole, BottomRightCornerDoesNotScroll) {
    HeadlessConsole c;
    c.place_cursor(1, 1);
    c.print("top");
    c.place_cursor(25, 79);
    // At the bottom-right corner the cursor stays on 25, 80 instead of scrolling, so 'Z'
    // overwrites the byte there and row 1 keeps "top".
    c.print("\xBC\xBCZ");
    EXPECT_EQ(c.row_text(1).substr(0, 3), "top");
    EXPECT_EQ(c.read_cell(25, 80).ch, 'Z');
    EXPECT_EQ(c.cursor(), (Position{25, 80}));
}

TEST(HeadlessConsole, ControlCharactersActAsProcessedOutput) {
    HeadlessConsole c;
    c.place_cursor(2, 5);
    // Traced from 2, 5: a and b go to columns 5 and 6; backspace returns to 6, where c overwrites
    // b; carriage return goes to column 1 for d; newline goes to row 3, column 1 for e; the bell
    // only beeps; the tab moves from column 2 to column 9 for f.
    c.print("ab\bc\rd\ne\a\tf");
    EXPECT_EQ(c.row_text(2).substr(0, 8), "d   ac  ");
    EXPECT_EQ(c.row_text(3).substr(0, 10), "e       f ");
    EXPECT_EQ(c.beeps(), 1);
    // The arrows and other low bytes are characters.
    c.place_cursor(5, 1);
    c.print("\x11\x10\x01");
    // row_text gives UTF-8, in which each of these three pictures takes three bytes, hence the
    // length 9; read_cell still holds the raw byte.
    EXPECT_EQ(c.row_text(5).substr(0, 9), "◄►☺");
    EXPECT_EQ(c.read_cell(5, 1).ch, 0x11);
}

// A cell written as it is: its control byte is a character, the cursor and
// the colour stay, and off the screen nothing is written.
TEST(HeadlessConsole, WriteCellTakesEveryByteAsACharacter) {
    HeadlessConsole c;
    c.set_attribute(0x1E);
    c.place_cursor(7, 8);
    const auto before = c.screen_text();
    // Row 0, row 26, column 81 and negative positions are all off the screen.
    for (const Position off : {Position{0, 1}, Position{26, 1}, Position{1, 81}, Position{-1, -1}})
        c.write_cell(off.row, off.column, {'X', 0x4F});
    EXPECT_EQ(c.screen_text(), before);
    for (const char ch : {'\t', '\r', '\n', '\x1B', '\b', '\a'})
        c.write_cell(3, 80, {static_cast<std::uint8_t>(ch), 0x4F});
    EXPECT_EQ(c.read_cell(3, 80), (Cell{'\a', 0x4F}));
    EXPECT_EQ(c.read_cell(4, 1), (Cell{}));
    EXPECT_EQ(c.cursor(), (Position{7, 8}));
    EXPECT_EQ(c.attribute(), 0x1E);
    EXPECT_EQ(c.beeps(), 0);
}

TEST(HeadlessConsole, ColourNumbersOf16OrMoreKeepThatHalf) {
    HeadlessConsole c;
    c.set_colour(15, 4);
    // A value of 16 or more keeps that half: the foreground stays 15 from the previous call,
    // giving 0x2F. Then 99 keeps background 2 under foreground 3, giving 0x23. A negative
    // foreground is kept the same way.
    c.set_colour(16, 2);
    EXPECT_EQ(c.attribute(), 0x2F);
    c.set_colour(3, 99);
    EXPECT_EQ(c.attribute(), 0x23);
    c.set_colour(-1, 16);
    EXPECT_EQ(c.attribute(), 0x23);
}

TEST(HeadlessConsole, CursorPlaceAndShape) {
    HeadlessConsole c;
    c.place_cursor(10, 20);
    c.place_cursor(0, 81);  // both outside: nothing changes
    EXPECT_EQ(c.cursor(), (Position{10, 20}));
    c.place_cursor(26, 5);  // row outside, column taken
    EXPECT_EQ(c.cursor(), (Position{10, 5}));
    // The size is held in range: 100 gives 99 and 1 gives 10.
    c.show_cursor(100);
    EXPECT_TRUE(c.cursor_visible());
    EXPECT_EQ(c.cursor_size(), 99);
    c.show_cursor(1);
    EXPECT_EQ(c.cursor_size(), 10);
    c.hide_cursor();
    EXPECT_FALSE(c.cursor_visible());
}

TEST(HeadlessConsole, ClearAndReadOutside) {
    HeadlessConsole c;
    c.set_colour(7, 1);
    // clear fills every cell with a blank in the current attribute, 0x17 for foreground 7 on
    // background 1. Reads off the screen return a blank with attribute 0.
    c.clear();
    for (int row : {1, 25})
        for (int col : {1, 80}) EXPECT_EQ(c.read_cell(row, col), (Cell{' ', 0x17}));
    EXPECT_EQ(c.read_cell(0, 1), (Cell{' ', 0}));
    EXPECT_EQ(c.read_cell(1, 81), (Cell{' ', 0}));
}

// Reads column col from row from through row to, one byte per cell.
std::string column_letters(const HeadlessConsole& c, int col, int from, int to) {
    std::string out;
    for (int row = from; row <= to; ++row) out += static_cast<char>(c.read_cell(row, col).ch);
    return out;
}

TEST(HeadlessConsole, ScrollsARectangleUpAndDown) {
    HeadlessConsole c;
    for (int row = 1; row <= 6; ++row) {
        c.place_cursor(row, 1);
        c.print(std::string(5, static_cast<char>('a' + row - 1)));
    }
    c.set_colour(0, 3);
    // The arguments are top, left, bottom, right and count. Rows 2 to 5 of columns 2 and 3 move up
    // one, so column 2 reads c, d, e and then a blank in attribute 0x30, taken from the current
    // colour.
    c.scroll(2, 2, 5, 3, 1);
    EXPECT_EQ(column_letters(c, 2, 1, 6), "acde f");
    EXPECT_EQ(column_letters(c, 1, 1, 6), "abcdef");  // outside the rectangle
    EXPECT_EQ(c.read_cell(5, 2).attr, 0x30);
    // A negative count scrolls down. Column 3, then a, c, d, e, blank, f, gets blanks at rows 2
    // and 3 with c and d moved below them.
    c.scroll(2, 2, 5, 3, -2);
    EXPECT_EQ(column_letters(c, 3, 1, 6), "a  cdf");
    c.scroll(2, 2, 5, 3, 9);  // more rows than the rectangle: all blank
    EXPECT_EQ(column_letters(c, 2, 1, 6), "a    f");
}

TEST(HeadlessConsole, MouseEventsOnlyWhileReportingAndChosen) {
    HeadlessConsole c;
    // Reporting starts off, so this release is dropped and the key comes first.
    c.push_mouse(MOUSE_RELEASED, MOUSE_LEFT, 3, 4);  // reporting off: dropped
    c.push_char('x');
    EXPECT_EQ(c.wait_event().text, "x");

    c.choose_mouse_events(REPORT_MOVES | REPORT_LEFT_RELEASE);
    c.set_mouse_reporting(true);
    c.push_mouse(MOUSE_RELEASED, MOUSE_RIGHT, 1, 1);  // not chosen
    c.push_mouse(MOUSE_RELEASED, MOUSE_LEFT, 7, 9);
    const InputEvent e = c.wait_event();
    EXPECT_TRUE(e.is_mouse());
    // A mouse event arrives as four bytes that is_mouse recognises. Its position is kept on the
    // console and cleared when reporting goes off.
    EXPECT_EQ(e.text, std::string("\xFF\xFF\x08\x01", 4));
    EXPECT_EQ(c.mouse_position(), (Position{7, 9}));
    c.set_mouse_reporting(false);
    EXPECT_EQ(c.mouse_position(), (Position{0, 0}));

    c.set_mouse_buttons(0);
    c.set_mouse_reporting(true);
    c.push_mouse(MOUSE_MOVED, 0, 2, 2);  // no mouse: nothing arrives
    EXPECT_FALSE(c.poll_event().has_value());
}

// The wheel's keys come, like mouse events, only while reporting is on;
// they leave the mouse position alone.
TEST(HeadlessConsole, WheelGivesUpAndDownOnlyWhileReporting) {
    HeadlessConsole c;
    c.push_wheel(true);
    c.push_char('x');
    EXPECT_EQ(c.wait_event().text, "x");
    c.choose_mouse_events(REPORT_LEFT_RELEASE);
    c.set_mouse_reporting(true);
    // Only left releases are chosen, yet the notches still arrive: wheel events are gated by
    // reporting alone and come as scan-style key events.
    c.push_wheel(true);
    c.push_wheel(false);
    InputEvent e = c.wait_event();
    EXPECT_EQ(e.text, std::string("\0\x48", 2));
    EXPECT_EQ(e.control_state, 0);
    EXPECT_FALSE(e.is_mouse());
    e = c.wait_event();
    EXPECT_EQ(e.text, std::string("\0\x50", 2));
    EXPECT_EQ(c.mouse_position(), (Position{0, 0}));
}

TEST(HeadlessConsole, KeysWithControlStatePollAndDiscard) {
    HeadlessConsole c;
    c.push_scan(0x3B, SHIFT);
    c.push_char('a', LEFT_ALT);
    // poll_event returns a queued event without waiting; after discard_keys it has nothing to
    // return.
    const InputEvent f1 = c.poll_event().value();
    EXPECT_EQ(f1.text, std::string("\0\x3B", 2));
    EXPECT_EQ(f1.control_state, SHIFT);
    c.discard_keys();
    EXPECT_FALSE(c.poll_event().has_value());
    // A used-up script answers Esc, so a screen under test ends.
    EXPECT_EQ(c.wait_event().text, "\x1B");
    // The Esc answer counts as one wait past the end of the script.
    EXPECT_EQ(c.waits_past_script(), 1);
}

TEST(HeadlessConsole, KeyboardStateClipboardAndBeeps) {
    HeadlessConsole c;
    KeyboardState k = c.keyboard_state();
    EXPECT_EQ(k[INSERT_KEY_INDEX], 0);
    k[INSERT_KEY_INDEX] = 1;
    // The change to k shows in keyboard_state once it has been passed back through
    // set_keyboard_state.
    c.set_keyboard_state(k);
    EXPECT_EQ(c.keyboard_state()[INSERT_KEY_INDEX], 1);
    EXPECT_EQ(c.get_clipboard(), "");
    c.put_clipboard("12 \xD5");
    // The clipboard gives back the bytes as they were put, the code-page byte included.
    EXPECT_EQ(c.get_clipboard(), "12 \xD5");
    c.beep();
    c.beep();
    EXPECT_EQ(c.beeps(), 2);
}

TEST(ConsoleOfTheRun, IsHeadlessUntilOneIsInstalled) {
    HeadlessConsole mine;
    set_console(&mine);
    console().print("hi");
    EXPECT_EQ(mine.row_text(1).substr(0, 2), "hi");
    set_console(nullptr);
    // After nullptr is installed, console() returns a console other than the test's.
    EXPECT_NE(&console(), static_cast<Console*>(&mine));
}

}  // namespace
