// Help pages: AJUDA\<topic>.HLP shown in the viewer, paged with keys of the
// input.
#include "screen/help.h"
#include <cstdio>
#include <cstdlib>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzConsole& console = fuzz::fresh_run();
    FuzzedDataProvider in(data, size);
    fuzz::push_keys(in, console, 24);
    fuzz::write_file("AJUDA/EXPTYPES.HLP", in.ConsumeRemainingBytesAsString());
    // The window gives back the screen it covered.
    fuzz::paint_pattern();
    const std::string before = fuzz::screen_cells();
    screen::show_help("EXPTYPES");
    if (fuzz::screen_cells() != before) {
        std::fputs("fuzz: the screen is not given back\n", stderr);
        std::abort();
    }
    return 0;
}
