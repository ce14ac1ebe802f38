// JOBCALC.TMP: the calculator's state as the file holds it. What is read
// must write back as a file that reads as the same state, and the
// calculator must open on it and take keys.
#include <cstdlib>

#include "calc/calculator.h"
#include "calc/state_file.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    fuzz::FuzzConsole& console = run.console();
    FuzzedDataProvider in(data, size);
    const auto key_count = in.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < key_count && in.remaining_bytes() > 0; ++i) {
        static constexpr char keys[] = "0123456789.+-*/=\rCTFP";
        console.push_char(static_cast<std::uint8_t>(keys[in.ConsumeIntegral<std::uint8_t>() % (sizeof keys - 1)]));
    }
    const std::string text = in.ConsumeRemainingBytesAsString();

    const calc::CalculatorState state = calc::state_from_text(text);
    const calc::CalculatorState again = calc::state_from_text(calc::state_file_text(state));
    if (!(again == state)) std::abort();

    fuzz::write_file("SESSIO/JOBCALC.TMP", text);
    fuzz::expect_screen_given_back([] { calc::run_calculator(); });
    return 0;
}
