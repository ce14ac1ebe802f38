// taula.tmp: the work file of the table, its bytes replaced by the input's
// while the screen runs (as a damaged disk or a stray program would), then
// paged through, edited and written back with keys of the input.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "exptypes/main_screen.h"
#include "exptypes/program.h"
#include "exptypes/state.h"
#include "forms/load_form.h"
#include "forms/state.h"
#include "platform/files.h"
#include "records/file_table.h"
#include "startup/session.h"
#include "support.h"

namespace {

constexpr const char* SAMPLE_FILES[] = {"FORMS/EXPTYPES.JPN", "LOCALE/EXPTYPES.LNG", "ddf/TDespesa.xdf"};

void open_expense_file() {
    if (records::open_record_file(exptypes::EXPENSE_FILE_ID, fuzz::work_dir() + "DADES\\TDespesa",
                                  std::span<char>(exptypes::exptypes_state.expense_record)) != 0)
        std::abort();
}

// What every run starts from, made once for the process: the empty table
// as its first open makes it from the dictionary (each run starts from a
// copy of its bytes), and the form tables as the sample form loads (each run
// takes a copy, as the loaded form is the same every time).
struct Start {
    std::string empty_table;
    forms::FormsState form;
};

const Start& start() {
    static const Start made = [] {
        const fuzz::Run setup = fuzz::Run::set_up();
        for (const char* file : SAMPLE_FILES) fuzz::copy_sample_file(file);
        forms::load_form();
        if (!exptypes::form_is_usable()) std::abort();
        const forms::FormsState form = forms::forms_state;
        std::filesystem::create_directories(fuzz::work_dir() + "DADES");
        open_expense_file();
        records::close_all_record_files();
        // Closed, the file holds all of it: no log is left beside it.
        if (platform::file_exists(fuzz::work_dir() + "DADES/TDespesa.dat-wal")) std::abort();
        std::ifstream file(fuzz::work_dir() + "DADES/TDespesa.dat", std::ios::binary);
        std::string table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (table.empty()) std::abort();
        return Start{std::move(table), form};
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Start& from = start();
    fuzz::Run run;
    fuzz::FuzzConsole& console = run.console();
    for (const char* file : SAMPLE_FILES) fuzz::copy_sample_file(file);
    fuzz::lay_file("DADES/TDespesa.dat", from.empty_table);

    FuzzedDataProvider in(data, size);
    fuzz::push_keys(in, console, 32);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    // Left by an earlier run: must not come back as rows.
    fuzz::write_file("SESSIO/taula.tmp", bytes);

    forms::forms_state = from.form;
    exptypes::install_program();
    open_expense_file();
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
