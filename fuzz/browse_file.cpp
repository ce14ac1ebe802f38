// Browse.tmp: a ready-made list as a program may have written it, shown in
// the browse window and moved through with keys of the input.
#include "browse/browse_list.h"
#include "forms/state.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    FuzzedDataProvider in(data, size);
    fuzz::push_keys(in, run.console(), 24);
    fuzz::write_file("SESSIO/Browse.tmp", in.ConsumeRemainingBytesAsString());
    forms::BrowseListDef list;
    list.record_file = 0;
    list.window_top = 3;
    list.window_left = 10;
    list.window_bottom = 14;
    list.window_right = 31;
    list.heading = "LIST";
    forms::forms_state.browse_list_defs.push_back(list);
    forms::forms_state.browse_list_count = 1;
    fuzz::expect_screen_given_back([] {
        std::int16_t result = 0;
        browse::show_browse_list(1, result);
    });
    return 0;
}
