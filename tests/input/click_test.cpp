#include "input/click.h"

#include <gtest/gtest.h>

using input::Click;
using namespace platform::key_codes;

namespace {

// Every place of the screen comes back from the line editor's code, and no
// code of a click is a key's: the editor's are negative, and the low byte of
// read_key_or_click's is never a character (65 to 89 left, 129 to 153 right).
TEST(Click, EveryPlaceSurvivesBothCodes) {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            for (const int button : {1, 2}) {
                const Click click{row, column, button};
                const KeyCode edited = input::line_edit_click_code(click);
                EXPECT_LT(edited, 0);
                EXPECT_EQ(input::line_edit_click(edited), (Click{row, column, 0}));
                const auto code = static_cast<std::uint16_t>(input::key_or_click_code(click));
                EXPECT_EQ(code >> 8, column);
                EXPECT_EQ(code & 0xFF, button * 64 + row);
            }
    EXPECT_EQ(input::key_or_click_code({5, 10, 1}), 2629);
    EXPECT_EQ(input::line_edit_click_code({5, 17, 1}), -1705);
    for (const KeyCode key : {KEY_NONE, KEY_ENTER, KEY_F1, KEY_CTRL_HOME})
        EXPECT_FALSE(input::line_edit_click(key)) << key;
}

}  // namespace
