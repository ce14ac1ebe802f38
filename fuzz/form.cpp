// The form file: loaded into the form tables, then each of its first pages
// run by the form engine with keys of the input.
#include "exptypes/program.h"
#include "forms/engine.h"
#include "forms/form_tables.h"
#include "forms/load_form.h"
#include "startup/session.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    fuzz::FuzzConsole& console = run.console();
    fuzz::copy_sample_file("LOCALE/EXPTYPES.LNG");
    FuzzedDataProvider in(data, size);
    // Keys come from the end of the input, the file from the front.
    fuzz::push_keys(in, console, 24);
    // Half the runs in Spanish, translating through the sample's texts.
    if (in.ConsumeBool()) startup::session.language_code = "SPA";
    fuzz::write_file("FORMS/EXPTYPES.JPN", in.ConsumeRemainingBytesAsString());
    forms::load_form();
    exptypes::form_is_usable();
    console.take_form_keys();
    console.form_may_hold = true;
    // A damaged header may declare up to 32,767 (empty) pages of up to
    // 32,767 fields, and every key walks a page's fields and every unique
    // check all of them: with thousands of keys that is slow under the
    // sanitizers, though bounded, so such forms are only loaded (a test of
    // the engine runs the largest page).
    if (forms::form_page_count() > 100) return 0;
    int fields = 0;
    for (const std::int16_t p : forms::numbers_to(forms::form_page_count())) fields += forms::form_page(p).field_count;
    if (fields > 1000) return 0;
    const std::int16_t pages = std::min<std::int16_t>(forms::form_page_count(), 3);
    for (std::int16_t p = 1; p <= pages; ++p) {
        std::int16_t page = p;
        platform::key_codes::KeyCode key = platform::key_codes::KEY_NONE;
        try {
            forms::run_form_page(page, -1, -1, key);
        } catch (const fuzz::ScreenKeptWaiting&) {
            return 0;
        }
    }
    return 0;
}
