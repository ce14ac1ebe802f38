// WinPush.tmp: a stack of saved regions as another program may have left it,
// restored and saved on.
#include "screen/regions.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fresh_run();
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
    return 0;
}
