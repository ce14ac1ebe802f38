// Help pages: AJUDA\<topic>.HLP shown in the viewer, paged with keys of the
// input.
#include "screen/help.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    FuzzedDataProvider in(data, size);
    fuzz::push_keys(in, run.console(), 24);
    fuzz::write_file("AJUDA/EXPTYPES.HLP", in.ConsumeRemainingBytesAsString());
    fuzz::expect_screen_given_back([] { screen::show_help("EXPTYPES"); });
    return 0;
}
