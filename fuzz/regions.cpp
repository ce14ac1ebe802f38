// WinPush.tmp: a stack of saved regions as another program may have left it,
// restored and saved on.
#include <vector>

#include "platform/console.h"
#include "screen/regions.h"
#include "screen/state.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Run run;
    FuzzedDataProvider in(data, size);
    // What to do comes from the end of the input, the file from the front.
    const auto steps = in.ConsumeIntegral<std::uint16_t>();
    fuzz::write_file("SESSIO/WinPush.tmp", in.ConsumeRemainingBytesAsString());
    // Restores and saves, one bit each; saves of the whole screen and of a
    // corner, so that record lengths differ.
    for (int i = 0; i < 8; ++i) {
        if (steps >> i & 1)
            screen::restore_screen_region();
        else if (steps >> (i + 8) & 1)
            screen::save_screen_region(1, 1, 25, 80);
        else
            screen::save_screen_region(3, 5, 4, 9);
    }
    // Whatever the stack held, a region saved now comes back as it was.
    platform::Console& con = platform::console();
    con.set_attribute(0x1E);
    for (int row = 2; row <= 6; ++row) {
        con.place_cursor(row, 3);
        con.print("0123456789");
    }
    const std::vector<platform::Cell> before = fuzz::screen_cells();
    const auto depth = screen::screen_state.window_depth;
    screen::save_screen_region(2, 3, 6, 12);
    if (screen::screen_state.window_depth != depth + 1) return 0;  // the file could not take it
    con.set_attribute(0x70);
    for (int row = 1; row <= 25; ++row) {
        con.place_cursor(row, 1);
        con.print(std::string(80, 'X'));
    }
    screen::restore_screen_region();
    const std::vector<platform::Cell> after = fuzz::screen_cells();
    for (int row = 2; row <= 6; ++row)
        for (int column = 3; column <= 12; ++column) {
            const auto at = static_cast<std::size_t>((row - 1) * con.columns() + column - 1);
            if (after[at] != before[at]) std::abort();
        }
    return 0;
}
