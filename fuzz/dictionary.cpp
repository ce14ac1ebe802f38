// Dictionary files: ddf\<name>.xdf, the creation buffer a missing record
// file is made from, then the new file worked on.
#include <filesystem>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Run run;
    const fuzz::FileAndSteps input = fuzz::split_input(data, size);
    fuzz::write_file("ddf/T.xdf", input.file);
    std::filesystem::create_directories(fuzz::work_dir() + "DADES");
    FuzzedDataProvider steps(reinterpret_cast<const std::uint8_t*>(input.steps.data()), input.steps.size());
    fuzz::work_on_record_file(steps);
    return 0;
}
