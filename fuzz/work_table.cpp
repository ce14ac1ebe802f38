// taula.tmp: the work file of the table, its bytes replaced by the input's
// while the screen runs (as a damaged disk or a stray program would), then
// paged through, edited and written back with keys of the input.
#include <filesystem>
#include <span>

#include "exptypes/main_screen.h"
#include "exptypes/program.h"
#include "exptypes/state.h"
#include "forms/load_form.h"
#include "records/file_table.h"
#include "startup/main_sequence.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    fuzz::FuzzConsole& console = fuzz::fresh_run();
    // The sample installation's form, texts and dictionary, copied (only
    // read) for each run.
    for (const char* part : {"FORMS", "LOCALE", "ddf"})
        fs::copy(fs::path(SAMPLE_INSTALL) / part, fs::path(fuzz::work_dir()) / part, fs::copy_options::recursive);
    fs::create_directories(fuzz::work_dir() + "DADES");

    FuzzedDataProvider in(data, size);
    fuzz::push_keys(in, console, 32);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    // Left by an earlier run: must not come back as rows.
    fuzz::write_file("SESSIO/taula.tmp", bytes);

    exptypes::install_program();
    forms::load_form();
    if (!exptypes::form_is_usable()) std::abort();
    if (records::open_record_file(startup::EXPENSE_FILE_ID, fuzz::work_dir() + "DADES\\TDespesa",
                                  std::span<char>(exptypes::exptypes_state.expense_record)) != 0)
        std::abort();
    bool replaced = false;
    console.at_wait = [&] {
        if (replaced) return;
        replaced = true;
        fuzz::write_file("SESSIO/taula.tmp", bytes);
    };
    // A work file another program cut short is never saved from: the
    // operator can only leave with Esc and "Sí", which the keys past the
    // script never type.
    console.form_may_hold = true;
    try {
        exptypes::run_main_screen();
    } catch (const fuzz::ScreenKeptWaiting&) {
    }
    return 0;
}
