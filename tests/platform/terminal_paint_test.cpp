// What the painter sends to bring a terminal to a new screen, played on the
// model terminal: the screen must be shown, with few bytes.
#include "platform/terminal_paint.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/cp850.h"
#include "platform/headless_console.h"
#include "support/terminal_model.h"

using namespace platform;
using test_support::TerminalModel;

namespace {

// Reads the console row by row and column by column from 1, so the vector is in row-major order as
// the painter and `view_top` take it.
std::vector<Cell> cells_of(const Console& c) {
    std::vector<Cell> out;
    for (int r = 1; r <= c.rows(); ++r)
        for (int col = 1; col <= c.columns(); ++col) out.push_back(c.read_cell(r, col));
    return out;
}

// A screen, the painter and the terminal it paints on, `width` columns wide.
struct Painted {
    // The painter always works on a 25 x 80 screen, while the model terminal can be wider; `width`
    // tells the painter how wide the terminal really is.
    explicit Painted(PaintStyle style = {}, int width = 80) : painter(25, 80, style), model(25, width), width(width) {}
    // Every byte the painter sends is also played on the model, so later paints and `expect_shows`
    // see the terminal as a real one would. The bytes are returned for exact comparison. The
    // painter keeps state between calls, as the empty second paint in the first test shows.
    std::string paint(bool everything = false) {
        std::string out;
        painter.paint(cells_of(screen), everything, width, out);
        model.feed(out);
        return out;
    }
    HeadlessConsole screen;
    TerminalPainter painter;
    TerminalModel model;
    int width;
};

// With attribute 0x1F the whole paint resets and sets 97;44, clears, and homes the cursor.
// "VERTICAL" then starts at 1,1 with no move. "abc" in 0x1E needs a full move to 5;10 and only the
// foreground 93, since the background is unchanged.
TEST(TerminalPaint, WholePaintIsAClearInTheMostCommonColourAndWhatDiffers) {
    Painted p;
    p.screen.set_attribute(0x1F);
    p.screen.clear();
    p.screen.print("VERTICAL");
    p.screen.place_cursor(5, 10);
    p.screen.set_attribute(0x1E);
    p.screen.print("abc");
    p.screen.place_cursor(6, 1);
    p.screen.print("  ");  // blanks of another foreground show as the cleared ones
    EXPECT_EQ(p.paint(true), "\x1b[0;97;44m\x1b[2J\x1b[HVERTICAL\x1b[5;10H\x1b[93mabc");
    p.model.expect_shows(p.screen);
    EXPECT_EQ(p.paint(), "") << "nothing changed";
}

// Changes to a known screen: rows 4 and 5 full of letters, the rest blank;
// the cursor stays on row 5 after it is painted.
TEST(TerminalPaint, ChangesSendOnlyWhatLooksDifferentWithTheShortestMoves) {
    // `change` is applied after a baseline paint; `bytes` is what the second paint must send.
    struct Case {
        const char* what;
        std::function<void(Console&)> change;
        std::string bytes;
    };
    const auto at = [](Console& c, int row, int column, std::uint8_t attr, std::string_view text) {
        c.place_cursor(row, column);
        c.set_attribute(attr);
        c.print(text);
    };
    // Cases on row 5 move with a column-only CSI G, and cases on other rows need a full CSI
    // row;col H.
    const Case cases[] = {
        {"one cell", [&](Console& c) { at(c, 12, 40, 0x1E, "ñ"_cp850); }, "\x1b[12;40H\x1b[93;44mñ"},
        {"only the foreground changes", [&](Console& c) { at(c, 3, 3, 0x0E, "x"); }, "\x1b[3;3H\x1b[93mx"},
        {"only the background changes", [&](Console& c) { at(c, 3, 3, 0x17, "x"); }, "\x1b[3;3H\x1b[44mx"},
        {"a cell written again as it was", [&](Console& c) { at(c, 4, 7, 0x07, "x"); }, ""},
        {"a blank in another foreground", [&](Console& c) { at(c, 8, 1, 0x01, " "); }, ""},
        {"a gap of one cell is written again",
         [&](Console& c) {
             // Columns 5-6 and 8-9 leave one unchanged blank at 7. Writing that blank is cheaper
             // than a move, so the output is one run "ab cd".
             at(c, 2, 5, 0x07, "ab");
             at(c, 2, 8, 0x07, "cd");
         },
         "\x1b[2;5Hab cd"},
        {"a longer gap is skipped",
         [&](Console& c) {
             // Here the gap is 13 columns, so a column move to 20 replaces the blanks.
             at(c, 2, 5, 0x07, "ab");
             at(c, 2, 20, 0x07, "cd");
         },
         "\x1b[2;5Hab\x1b[20Gcd"},
        {"on to the next row", [&](Console& c) { at(c, 2, 79, 0x07, "abcd"); }, "\x1b[2;79Hab\r\ncd"},
        {"another row and column are placed",
         [&](Console& c) {
             // Both row and column differ, so the second run needs a full position rather than CR
             // LF.
             at(c, 2, 70, 0x07, "ab");
             at(c, 3, 60, 0x07, "cd");
         },
         "\x1b[2;70Hab\x1b[3;60Hcd"},
        {"blanks to the end of a row are erased", [&](Console& c) { at(c, 4, 11, 0x07, std::string(70, ' ')); },
         "\x1b[4;11H\x1b[K"},
        {"blanks inside a row are erased", [&](Console& c) { at(c, 5, 11, 0x07, std::string(20, ' ')); },
         "\x1b[11G\x1b[20X"},
        {"a short run of blanks is written", [&](Console& c) { at(c, 5, 11, 0x07, "  "); }, "\x1b[11G  "},
        {"a new background everywhere is a clear",
         [&](Console& c) {
             // From 0x07 to 0x1F both colours change, but only 44 is sent: a cleared screen is all
             // blanks, and a blank's foreground does not show.
             c.set_attribute(0x1F);
             c.clear();
         },
         "\x1b[44m\x1b[2J"},
    };
    // Each case gets a fresh painter and model. Its first paint sends the baseline, so only the
    // second paint is compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Painted p;
        p.screen.set_attribute(0x07);
        p.screen.clear();
        at(p.screen, 4, 1, 0x07, std::string(80, 'x'));
        at(p.screen, 5, 1, 0x07, std::string(80, 'y'));
        p.paint();
        c.change(p.screen);
        EXPECT_EQ(p.paint(), c.bytes);
        p.model.expect_shows(p.screen);
    }
}

// On a 100-column terminal, blanking columns 11-80 uses CSI 70X instead of the erase-to-end of
// line that the 80-column case uses.
TEST(TerminalPaint, RowsEndingBeforeTheTerminalsAreNotErasedToItsEnd) {
    Painted p({}, 100);
    p.screen.set_attribute(0x07);
    p.screen.clear();
    p.screen.print(std::string(80, 'x'));
    p.paint();
    p.screen.place_cursor(1, 11);
    p.screen.print(std::string(70, ' '));
    EXPECT_EQ(p.paint(), "\x1b[11G\x1b[70X");
    p.model.expect_shows(p.screen);
}

// GNU screen erases in its default colours: every cell is written, and
// neither erase is used.
TEST(TerminalPaint, WithoutColouredErasesEveryCellIsWritten) {
    // Both style flags are off, so the painter cannot rely on erases filling with the current
    // colours.
    Painted p({false, false});
    p.screen.set_attribute(0x1F);
    p.screen.clear();
    p.screen.print("ab");
    const std::string out = p.paint();
    // `rfind` at position 0 is a starts-with check. The clear is done in default colours, and the
    // blue cells after "ab" are then written out as spaces.
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J\x1b[H\x1b[0;97;44mab   ", 0), 0u);
    // Neither CSI X nor any other capital X may appear in the output.
    EXPECT_EQ(out.find("X"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
    p.model.expect_shows(p.screen);
}

// Any sequence of changes, in every style and on a wider terminal too,
// leaves the terminal showing the screen, and never moves relative to a
// cursor that waits to wrap.
TEST(TerminalPaint, AnySequenceOfChangesIsShown) {
    // The four setups differ in the two style flags and in terminal width.
    const struct {
        PaintStyle style;
        int width;
    } setups[] = {{{false, true}, 80}, {{false, true}, 100}, {{true, true}, 80}, {{false, false}, 80}};
    for (const auto& setup : setups) {
        SCOPED_TRACE(std::to_string(setup.width) + (setup.style.linux_console ? " linux" : "") +
                     (setup.style.colour_erase ? "" : " no erase"));
        Painted p(setup.style, setup.width);
        // The fixed seed makes the 200 steps the same on every run, so a failure can be replayed.
        std::mt19937 rng(11);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int step = 0; step < 200; ++step) {
            // One step in ten clears the screen in a random attribute, one in ten scrolls a random
            // region by -3 to 3, and the rest print.
            const int kind = pick(0, 9);
            if (kind == 0) {
                p.screen.set_attribute(static_cast<std::uint8_t>(pick(0, 255)));
                p.screen.clear();
            } else if (kind == 1) {
                p.screen.scroll(pick(1, 25), pick(1, 80), pick(1, 25), pick(1, 80), pick(-3, 3));
            } else {
                // Blanks are common on screens, and runs of them matter here.
                p.screen.set_attribute(static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : 0x17));
                p.screen.place_cursor(pick(1, 25), pick(1, 80));
                std::string text;
                // Two in three characters are blanks, and the rest are any byte from 0 to 255,
                // control bytes included.
                for (int n = pick(1, 90); n > 0; --n) text += pick(0, 2) ? ' ' : static_cast<char>(pick(0, 255));
                p.screen.print(text);
            }
            // About one paint in 21 is a whole paint; the rest are changes.
            p.paint(pick(0, 20) == 0);
            SCOPED_TRACE(step);
            p.model.expect_shows(p.screen);
            // Once a fatal failure is recorded the setup stops, since every later step builds on a
            // terminal that already differs.
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace

namespace {

// Which rows a terminal of 24 rows shows: only a visible cursor on row 25,
// or a whole frame that reaches below row 24 and fits in 24 rows, moves the
// view down.
TEST(TerminalPaint, ViewOfTwentyFourRowsKeepsTheCursorAndAWholeFrameInSight) {
    // `top` is the first screen row the 24-row view must show.
    struct Case {
        const char* what;
        std::function<void(HeadlessConsole&)> draw;
        Position cursor;
        bool visible;
        int top;
    };
    // Draws a frame four columns wide at column 5 from `top` to `bottom`. Only its left corners
    // and left edge vary, so cases can break or mix them.
    const auto box = [](int top, int bottom, char corner_top, char edge, char corner_bottom) {
        return [=](HeadlessConsole& c) {
            c.place_cursor(top, 5);
            c.print(std::string(1, corner_top) + "\xC4\xC4\xBF");
            for (int r = top + 1; r < bottom; ++r) {
                c.place_cursor(r, 5);
                c.print(std::string(1, edge) + "  \xB3");
            }
            c.place_cursor(bottom, 5);
            c.print(std::string(1, corner_bottom) + "\xC4\xC4\xD9");
        };
    };
    const auto nothing = [](HeadlessConsole&) {};
    // Top 2 shows rows 2 to 25. A frame filling all 25 rows cannot fit, and one ending on row 24
    // needs no move, so both keep top 1.
    const Case cases[] = {
        {"cursor on row 24", nothing, {24, 1}, true, 1},
        {"cursor on row 25", nothing, {25, 80}, true, 2},
        {"hidden cursor on row 25", nothing, {25, 1}, false, 1},
        {"single frame 20 to 25", box(20, 25, '\xDA', '\xB3', '\xC0'), {1, 1}, false, 2},
        {"double frame 2 to 25", box(2, 25, '\xC9', '\xBA', '\xC8'), {3, 6}, true, 2},
        {"frame of all 25 rows", box(1, 25, '\xC9', '\xBA', '\xC8'), {3, 6}, true, 1},
        {"frame 5 to 24", box(5, 24, '\xDA', '\xB3', '\xC0'), {1, 1}, false, 1},
        {"left edge broken", box(20, 25, '\xDA', ' ', '\xC0'), {1, 1}, false, 1},
        {"corners of two styles", box(20, 25, '\xC9', '\xB3', '\xC0'), {1, 1}, false, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        HeadlessConsole c;
        k.draw(c);
        // The screen is 25 rows by 80 columns, shown on a terminal of 24 rows.
        EXPECT_EQ(view_top(cells_of(c), 25, 80, 24, k.cursor, k.visible), k.top);
    }
}

}  // namespace
