// Record files: DADES\<name>.dat as another program or a damaged disk may
// have left it, opened and worked on.
#include <filesystem>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Run run;
    const fuzz::FileAndSteps input = fuzz::split_input(data, size);
    fuzz::write_file("DADES/T.dat", input.file);
    std::filesystem::create_directories(fuzz::work_dir() + "DADES");
    FuzzedDataProvider steps(reinterpret_cast<const std::uint8_t*>(input.steps.data()), input.steps.size());
    fuzz::work_on_record_file(steps);
    return 0;
}
