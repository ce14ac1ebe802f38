/*
 * Checks how apply_colour_code turns a colour code into the console attribute and into changes of
 * the global screen_state. Letters choose one of the five session palette entries, and "+" and "-"
 * save and restore entries on screen_state.colour_stack. The fixture clears all global state,
 * installs a palette whose entries each give a different attribute, and attaches a headless
 * console. Each check paints one cell and reads its attribute back, so what gets verified is the
 * colour that actually reached the screen.
 */
#include "screen/colour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp850.h"
#include "platform/headless_console.h"
#include "screen/state.h"
#include "startup/session.h"
#include "support/reset_state.h"

using platform::operator""_cp850;
using screen::apply_colour_code;
using screen::screen_state;
using startup::session;

namespace {

// Each entry of this palette gives its own attribute: entry e paints
// foreground 10 + e on background e + 1.
const std::array<startup::PaletteEntry, 5> distinct = {{{10, 1}, {11, 2}, {12, 3}, {13, 4}, {14, 5}}};
// High nibble is background, low nibble foreground, matching the distinct palette. For example,
// entry 2 is {12, 3}, giving (2 + 1) * 16 + 10 + 2 = 60 = 0x3C.
std::uint8_t attribute_of(int entry) { return static_cast<std::uint8_t>((entry + 1) * 16 + 10 + entry); }

class Colour : public ::testing::Test {
protected:
    void SetUp() override {
        // session and screen_state are globals shared by every test, so they are cleared before
        // the palette is set and again after the console is detached.
        test_support::reset_all_state();
        session.screen_palette = distinct;
        platform::set_console(&console);
    }
    void TearDown() override {
        platform::set_console(nullptr);
        test_support::reset_all_state();
    }
    // Applies the code and paints one cell with it, returning that cell's
    // attribute as read back from the screen.
    std::uint8_t paint(const std::string& code) {
        // The code is copied because apply_colour_code upper-cases its argument in place.
        std::string c = code;
        apply_colour_code(c);
        console.place_cursor(1, 1);
        console.print("X");
        return console.attribute_at(1, 1);
    }
    // Each byte of the stack is a saved entry number, with the last one saved at the end.
    std::string stack() const { return screen_state.colour_stack; }

    platform::HeadlessConsole console;
};

TEST_F(Colour, CodesChooseEntries) {
    struct Case {
        const char* code;
        int entry;
        std::string stack_after;  // starting from entry 1 with an empty stack
    };
    // "+" saves the entry in force before the letters apply, so "hr+" still saves 1. "-" restores
    // the last saved entry and ignores every letter, and on an empty stack it gives entry 0. "+-"
    // saves 1 and takes it straight back, leaving the stack empty.
    const Case cases[] = {
        {"n", 1, ""},      {"N", 1, ""},      {"h", 0, ""},      {"u", 4, ""},       {"r", 2, ""},
        {"rh", 2, ""},     {"rn", 3, ""},     {"nru", 4, ""},    {"eadh", 0, ""},    {"?", 0, ""},
        {"+h", 0, "\x01"}, {"+n", 1, "\x01"}, {"+u", 4, "\x01"}, {"+rh", 2, "\x01"}, {"hr+", 2, "\x01"},
        {"-", 0, ""},      {"-n", 0, ""},     {"n-u", 0, ""},    {"+-", 1, ""},      {" n ", 1, ""},
    };
    for (const auto& c : cases) {
        // The aggregate order is current entry, then stack. Zeroing the attribute first means the
        // painted cell shows only what the code set.
        screen_state = {1, ""};
        console.set_attribute(0);
        EXPECT_EQ(paint(c.code), attribute_of(c.entry)) << c.code;
        EXPECT_EQ(screen_state.current_colour_entry, c.entry) << c.code;
        EXPECT_EQ(stack(), c.stack_after) << c.code;
    }
}

TEST_F(Colour, CodeIsUpperCasedInPlace) {
    // Upper-casing also covers the CP850 letter é, not only ASCII.
    std::string code = "+rhé"_cp850;
    apply_colour_code(code);
    EXPECT_EQ(code, "+RHÉ"_cp850.str());
    std::string blank = "  ";
    apply_colour_code(blank);
    EXPECT_EQ(blank, "  ");
}

TEST_F(Colour, BlankCodesChangeNothing) {
    paint("+u");
    // reset_all_state leaves entry 0 current, so "+u" saved a zero byte. The attribute is then set
    // by hand to prove that blank codes leave even that untouched.
    console.set_attribute(0x5A);
    for (const std::string code : {"", " ", "    "}) {
        EXPECT_EQ(paint(code), 0x5A);
        EXPECT_EQ(screen_state.current_colour_entry, 4);
        EXPECT_EQ(stack(), std::string(1, '\0'));
    }
}

TEST_F(Colour, SavedEntriesComeBackInReverse) {
    paint("n");
    EXPECT_EQ(paint("+rh"), attribute_of(2));
    EXPECT_EQ(paint("+u"), attribute_of(4));
    EXPECT_EQ(stack(), "\x01\x02");
    EXPECT_EQ(paint("-"), attribute_of(2));
    EXPECT_EQ(paint("-"), attribute_of(1));
    EXPECT_EQ(stack(), "");
    EXPECT_EQ(screen_state.current_colour_entry, 1);

    // A minus ignores the letters: back to the entry before "+rh".
    paint("+rh");
    EXPECT_EQ(paint("-n"), attribute_of(1));
    // An empty stack gives entry 0, not entry 1, and stays empty.
    EXPECT_EQ(paint("-"), attribute_of(0));
    EXPECT_EQ(stack(), "");
}

TEST_F(Colour, DefaultPaletteAndColoursAboveFifteen) {
    // Entry 0 is {15, 0} and gives 0x0F, entry 1 is {7, 0} and gives 0x07, and "u" picks entry 4,
    // {0, 7}, giving 0x70.
    session.screen_palette = {{{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}}};
    EXPECT_EQ(paint("-"), 0x0F);
    EXPECT_EQ(paint("n"), 0x07);
    EXPECT_EQ(paint("u"), 0x70);

    // 99 keeps the half of the attribute that was in use.
    session.screen_palette = {{{14, 1}, {99, 4}, {3, 16}, {99, 99}, {0, 7}}};
    EXPECT_EQ(paint("h"), 0x1E);
    // Foreground 99 keeps the E from "h" while background 4 applies: 0x4E.
    EXPECT_EQ(paint("n"), 0x4E);
    // Background 16 is above fifteen, so it keeps the 4 from before while foreground 3 applies:
    // 0x43.
    EXPECT_EQ(paint("r"), 0x43);
    // Entry 3 is {99, 99}, so both halves stay as they were: still 0x43.
    EXPECT_EQ(paint("rn"), 0x43);
}

TEST_F(Colour, StrayStackBytePaintsEntryZero) {
    // Only entries 0 to 4 exist, so a saved byte of 9 restores entry 0.
    screen_state.colour_stack = "\x09";
    EXPECT_EQ(paint("-"), attribute_of(0));
    EXPECT_EQ(screen_state.current_colour_entry, 0);
}

}  // namespace
