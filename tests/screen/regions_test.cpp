#include "screen/regions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp850.h"
#include "screen/colour.h"
#include "screen/frames.h"
#include "screen/pop_up.h"
#include "screen_fixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "platform/terminal_console.h"
#include "support/terminal_model.h"
#endif

using platform::operator""_cp850;
using screen::restore_screen_region;
using screen::save_screen_region;
using screen::screen_state;

namespace {

class Regions : public ScreenTest {
protected:
    // Every cell different: its character and attribute follow from its
    // place.
    static void paint_pattern(platform::Console& c) {
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                c.set_attribute(static_cast<std::uint8_t>(row * 7 + column));
                c.place_cursor(row, column);
                c.print(std::string(1, static_cast<char>('!' + (row * 3 + column) % 90)));
            }
        }
    }
    void paint_pattern() { paint_pattern(console); }
    static std::vector<platform::Cell> all_cells(const platform::Console& c) {
        std::vector<platform::Cell> cells;
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) cells.push_back(c.read_cell(row, column));
        return cells;
    }
    std::vector<platform::Cell> all_cells() const { return all_cells(console); }
    // Paints over a rectangle, as a pop-up would.
    static void scribble(platform::Console& c, int top, int left, int bottom, int right) {
        c.set_attribute(0x1F);
        for (int row = top; row <= bottom; ++row) {
            c.place_cursor(row, left);
            c.print(std::string(static_cast<std::size_t>(right - left + 1), '#'));
        }
    }
    void scribble(int top, int left, int bottom, int right) { scribble(console, top, left, bottom, right); }

    // Saves rows 10 to 12, columns 20 to 29 of the console of the run, puts
    // control bytes into saved cells of the file (as a damaged one may hold
    // them, some at the region's right edge), paints over the region and
    // restores it. Every cell must then be as it was, but for the cells that
    // hold the control bytes now, in their saved colours; the cursor is back.
    void restore_control_bytes(platform::Console& c) {
        static constexpr struct {
            int row, column;
            char byte;
        } damaged[] = {{10, 29, '\t'},   {10, 28, '\t'}, {11, 29, '\n'}, {11, 20, '\r'},
                       {12, 29, '\x1B'}, {12, 25, '\b'}, {10, 21, '\a'}, {12, 20, '\t'}};
        paint_pattern(c);
        c.place_cursor(4, 7);
        save_screen_region(10, 20, 12, 29);
        std::string file = stack_file();
        std::vector<platform::Cell> want = all_cells(c);
        for (const auto& d : damaged) {
            file[static_cast<std::size_t>(24 + 2 * ((d.row - 10) * 10 + d.column - 20))] = d.byte;
            want[static_cast<std::size_t>((d.row - 1) * 80 + d.column - 1)].ch = static_cast<std::uint8_t>(d.byte);
        }
        dir.write("WinPush.tmp", file);
        scribble(c, 10, 20, 12, 29);
        restore_screen_region();
        const std::vector<platform::Cell> got = all_cells(c);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << "row " << i / 80 + 1 << " column " << i % 80 + 1;
        EXPECT_EQ(c.cursor(), (platform::Position{4, 7}));
        EXPECT_EQ(c.attribute(), want[11 * 80 + 28].attr);
    }
    std::string stack_file() const { return dir.read("WinPush.tmp"); }
    bool stack_exists() const { return dir.exists("WinPush.tmp"); }
};

TEST_F(Regions, SaveWritesOneRecordOfTheLayout) {
    paint_pattern();
    console.place_cursor(7, 33);
    save_screen_region(10, 20, 12, 29);

    const std::string file = stack_file();
    ASSERT_EQ(file.size(), 4u + 85u);
    EXPECT_EQ(file.substr(0, 4), std::string("\x5A\x00\x00\x00", 4));  // top of the stack: 90
    EXPECT_EQ(file.substr(4, 20), "07330000000010201229");
    for (int k = 0; k < 30; ++k) {
        const platform::Cell cell = console.read_cell(10 + k / 10, 20 + k % 10);
        EXPECT_EQ(static_cast<std::uint8_t>(file[24 + 2 * k]), cell.ch) << k;
        EXPECT_EQ(static_cast<std::uint8_t>(file[25 + 2 * k]), cell.attr) << k;
    }
    EXPECT_EQ(file.substr(84), "00085");

    EXPECT_EQ(screen_state.window_depth, 1);
    EXPECT_EQ(screen_state.win_top, 10);
    EXPECT_EQ(screen_state.win_right, 29);
    EXPECT_EQ(console.cursor(), (platform::Position{7, 33}));  // saving paints nothing
}

TEST_F(Regions, NestedSavesComeBackInReverse) {
    paint_pattern();
    const auto before = all_cells();
    console.place_cursor(3, 4);
    console.set_attribute(0x0F);

    save_screen_region(4, 1, 22, 80);
    scribble(4, 1, 22, 80);
    const auto middle = all_cells();
    console.place_cursor(9, 9);
    save_screen_region(10, 30, 14, 50);
    // The record keeps the window that was current at the second save.
    EXPECT_EQ(stack_file().substr(4 + 3065 + 4, 8), "04012280");
    scribble(10, 30, 14, 50);

    restore_screen_region();
    EXPECT_EQ(all_cells(), middle);
    EXPECT_EQ(console.cursor(), (platform::Position{9, 9}));
    EXPECT_EQ(screen_state.window_depth, 1);
    EXPECT_EQ(screen_state.win_top, 4);
    EXPECT_EQ(screen_state.win_bottom, 22);
    EXPECT_TRUE(stack_exists());

    restore_screen_region();
    EXPECT_EQ(all_cells(), before);
    EXPECT_EQ(console.cursor(), (platform::Position{3, 4}));
    EXPECT_EQ(screen_state.window_depth, 0);
    EXPECT_EQ(screen_state.win_top, 0);
    EXPECT_FALSE(stack_exists());
    // The colour in force is the bottom-right cell's.
    EXPECT_EQ(console.attribute(), console.read_cell(22, 80).attr);
}

TEST_F(Regions, WindowRowOneIsJustInsideTheFrame) {
    save_screen_region(10, 20, 12, 29);
    screen::locate_in_window(1, 1);
    EXPECT_EQ(console.cursor(), (platform::Position{11, 21}));
}

TEST_F(Regions, SaveOffTheScreenDoesNothing) {
    const struct {
        int top, left, bottom, right;
    } off[] = {{1, 1, 25, 81}, {0, 1, 3, 3}, {1, 0, 3, 3}, {26, 1, 26, 3}, {-1, -1, 2, 2}};
    for (const auto& r : off) {
        save_screen_region(static_cast<std::int16_t>(r.top), static_cast<std::int16_t>(r.left),
                           static_cast<std::int16_t>(r.bottom), static_cast<std::int16_t>(r.right));
        EXPECT_FALSE(stack_exists());
        EXPECT_EQ(screen_state.window_depth, 0);
    }
}

TEST_F(Regions, InvertedRegionSavesNoCells) {
    save_screen_region(12, 20, 10, 29);
    EXPECT_EQ(stack_file().size(), 4u + 25u);
    EXPECT_EQ(stack_file().substr(24), "00025");
    restore_screen_region();
    EXPECT_FALSE(stack_exists());
    EXPECT_EQ(screen_state.window_depth, 0);
}

TEST_F(Regions, RestoreWithNothingSavedChangesNothing) {
    paint_pattern();
    const auto before = all_cells();
    console.place_cursor(5, 6);
    restore_screen_region();
    EXPECT_EQ(all_cells(), before);
    EXPECT_EQ(console.cursor(), (platform::Position{5, 6}));
    EXPECT_FALSE(stack_exists());

    dir.write("WinPush.tmp", "abc");
    restore_screen_region();
    EXPECT_EQ(all_cells(), before);
    EXPECT_FALSE(stack_exists());
}

TEST_F(Regions, DamagedStackIsNeverPaintedFromOrWrittenPast) {
    // A real record to damage.
    paint_pattern();
    save_screen_region(2, 2, 3, 5);
    const std::string good = stack_file();
    const auto damaged = [&](std::size_t at, std::string bytes) {
        std::string f = good;
        f.replace(at, bytes.size(), bytes);
        return f;
    };
    const std::string files[] = {
        good.substr(0, 20),                               // truncated
        damaged(0, std::string("\xFF\xFF\xFF\x7F", 4)),   // top far past the end
        damaged(0, std::string("\x02\x00\x00\x00", 4)),   // top before the records
        damaged(0, std::string("\x00\x00\x00\x80", 4)),   // negative top
        damaged(good.size() - 5, "99999"),                // length before the start
        damaged(good.size() - 5, "0004x"),                // length not a number
        damaged(good.size() - 5, "00030"),                // length disagrees with the region
        damaged(4 + 12, "0x"),                            // a field not a number
        std::string("\x0C\x00\x00\x00", 4) + "junkjunk",  // foreign bytes
    };
    for (const std::string& f : files) {
        screen_state = {};
        // Saves under the damaged one go with it: nothing is left to restore.
        screen_state.window_depth = 2;
        screen_state.win_top = 2;
        console.set_attribute(0x1F);
        console.clear();
        const auto before = all_cells();
        dir.write("WinPush.tmp", f);
        restore_screen_region();
        EXPECT_EQ(all_cells(), before);
        EXPECT_EQ(screen_state.window_depth, 0);
        EXPECT_EQ(screen_state.win_top, 0);
        EXPECT_FALSE(stack_exists());
    }

    // A save over a top that points nowhere starts the stack afresh.
    dir.write("WinPush.tmp", damaged(0, std::string("\xFF\xFF\xFF\x7F", 4)));
    screen_state = {};
    screen_state.window_depth = 3;  // saves the damaged file can no longer give back
    save_screen_region(2, 2, 3, 5);
    EXPECT_EQ(stack_file().substr(0, 4), good.substr(0, 4));
    EXPECT_EQ(screen_state.window_depth, 1);
    restore_screen_region();
    EXPECT_EQ(screen_state.window_depth, 0);
    EXPECT_FALSE(stack_exists());
}

TEST_F(Regions, RestoreRepaintsSavedColoursWhateverThePalette) {
    console.set_attribute(0x4E);
    console.place_cursor(5, 5);
    console.print("é€"_cp850);
    save_screen_region(5, 5, 5, 6);
    startup::session.screen_palette = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}};
    scribble(5, 5, 5, 6);
    restore_screen_region();
    EXPECT_EQ(console.read_cell(5, 5), (platform::Cell{0x82, 0x4E}));
    EXPECT_EQ(console.read_cell(5, 6), (platform::Cell{0xD5, 0x4E}));
}

// A pop-up inside a window gives back the screen under it, the window, the
// caller's colour and the cursor, as they were before it opened.
TEST_F(Regions, APopUpGivesBackWhatItChanged) {
    paint_pattern();
    screen::PopUp outer(5, 5, 20, 70);
    screen::apply_colour_code("r");
    console.show_cursor(50);
    console.place_cursor(8, 9);
    const std::vector<platform::Cell> before = all_cells();
    {
        screen::PopUp inner(10, 20, 12, 29, {.colour = "h", .frame = screen::FRAME_SINGLE, .hide_cursor = true});
        ASSERT_TRUE(inner.saved());
        EXPECT_FALSE(console.cursor_visible());
        EXPECT_EQ(screen_state.current_colour_entry, 0);  // "h"
        EXPECT_EQ(screen::window_first_row(), 11);
        inner.move_to(3, 40, 6, 50);  // a pop-up that moves gives back where it stood
        EXPECT_EQ(all_cells(), before);
        scribble(3, 40, 6, 50);
    }
    EXPECT_EQ(all_cells(), before);
    EXPECT_EQ(screen_state.current_colour_entry, 2);  // "r"
    EXPECT_TRUE(console.cursor_visible());
    EXPECT_EQ(console.cursor_size(), 50);
    EXPECT_EQ(console.cursor(), (platform::Position{8, 9}));
    EXPECT_EQ(screen::window_first_row(), 6);
    EXPECT_EQ(screen_state.window_depth, 1);
}

// A rectangle that cannot be saved is neither framed nor restored: the
// window under it stays current and keeps what it shows.
TEST_F(Regions, APopUpThatCannotSaveLeavesTheWindowUnderIt) {
    paint_pattern();
    screen::PopUp outer(5, 5, 20, 70, {.frame = screen::NO_FRAME});
    const std::vector<platform::Cell> before = all_cells();
    {
        screen::PopUp off_screen(10, 20, 30, 29, {.frame = screen::FRAME_DOUBLE});
        EXPECT_FALSE(off_screen.saved());
        EXPECT_EQ(all_cells(), before);
    }
    EXPECT_EQ(all_cells(), before);
    EXPECT_EQ(screen_state.window_depth, 1);
    EXPECT_EQ(screen_state.win_top, 5);
    EXPECT_TRUE(stack_exists());
}

TEST_F(Regions, ControlBytesInSavedCellsComeBackAsCellsInsideTheRegion) {
    restore_control_bytes(console);
    EXPECT_EQ(console.beeps(), 0);
}

#ifndef _WIN32
// On a terminal the cells holding control bytes show as glyphs: no control
// byte reaches the terminal, and it shows the restored screen.
TEST_F(Regions, ControlBytesInSavedCellsReachATerminalAsGlyphs) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(out[1], F_SETPIPE_SZ, 1 << 20);  // a whole screen of colours at once
    {
        platform::TerminalConsole terminal(-1, out[1], "xterm-256color");
        platform::set_console(&terminal);
        restore_control_bytes(terminal);
        terminal.flush();
        std::string sent;
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) sent.append(buf, static_cast<std::size_t>(n));
        test_support::TerminalModel model;
        model.feed(sent);
        model.expect_shows(terminal);
        EXPECT_EQ(model.bells, 0);
        platform::set_console(&console);
    }
    ::close(out[0]);
    ::close(out[1]);
}
#endif

}  // namespace
