#include "exptypes/program.h"

#include <span>
#include <string>
#include <vector>

#include "browse/browse_list.h"
#include "calc/calculator.h"
#include "dates/calendar.h"
#include "exptypes/main_screen.h"
#include "exptypes/state.h"
#include "forms/form_tables.h"
#include "forms/load_form.h"
#include "forms/state.h"
#include "platform/console.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/process.h"
#include "recman/engine.h"
#include "records/file_table.h"
#include "records/messages.h"
#include "screen/frames.h"
#include "startup/language.h"
#include "startup/session.h"

namespace exptypes {

using platform::operator""_cp850;

namespace {

constexpr int BAD_FORM_EXIT_CODE = 2;

std::string bad_form_text() {
    return startup::in_session_language(
        "FALTA EL FITXER DE PANTALLES O NO ÉS VÀLID: "_cp850, "FALTA EL FICHERO DE PANTALLAS O NO ES VÁLIDO: "_cp850,
        "FALTA O FICHEIRO DE PANTALLAS OU NON É VÁLIDO: "_cp850, "MANCA ETH FICHÈR D'ECRANS O NON EI VALID: "_cp850);
}

// Why the form could not be used: the file's own error when it cannot be
// read, else it is not a form the screen can run.
std::vector<std::string> bad_form_lines() {
    const std::string name = forms::form_file_name(startup::session.module_name);
    const platform::File form = platform::File::open(name, platform::Access::Read, platform::Share::Shared);
    const platform::FileError error = form.is_open() ? platform::FileError::None : form.error();
    const std::string cause =
        error == platform::FileError::None ? records::damaged_file_text() : records::file_error_text(error);
    std::vector<std::string> lines{bad_form_text() + platform::shown_path(name), cause};
    // Without a root the form was looked for under the starting directory.
    if (error == platform::FileError::NotFound && startup::session.root_dir.empty())
        lines.push_back(records::missing_variable_text("JOBROOT"));
    return lines;
}

// Loads the form; a form the screen cannot run stops the program before
// anything is opened or written.
void load_checked_form() {
    forms::load_form();
    if (!form_is_usable()) records::end_with_message(bad_form_lines(), BAD_FORM_EXIT_CODE);
}

// The record files on the installation's server, when it names one; a server
// that cannot be reached then stops the program at the open, with its message.
void use_installation_storage() {
    const startup::Session& s = startup::session;
    if (!s.data_server.empty())
        recman::use_storage(recman::make_server_storage(
            {.connection = s.data_server, .root = s.root_dir, .installation = s.data_installation}));
}

}  // namespace

bool form_is_usable() {
    if (!forms::forms_state.form_whole) return false;
    if (forms::form_page_count() < 2 || forms::form_page(2).field_count < 1) return false;
    const std::int16_t count = forms::form_page(1).field_count;
    if (count < 2 || count % 2 != 0) return false;
    for (std::int16_t f = 1; f <= count; f += 2) {
        if (forms::form_field(1, f).length != CODE_LENGTH) return false;
        if (forms::form_field(1, static_cast<std::int16_t>(f + 1)).length != DESCRIPTION_LENGTH) return false;
    }
    return true;
}

void install_program() {
    install_program_hooks();
    browse::install_browse_list();
    calc::install_calculator_hot_key();
    dates::install_calendar_hot_key();
}

void run_main_sequence() {
    platform::console().hide_cursor();
    startup::load_session_settings();
    startup::Session& session = startup::session;
    // Settings are read before this, so relative names in them are taken
    // from the directory the program was started in.
    if (!session.root_dir.empty()) platform::change_directory(session.root_dir);
    session.module_name = MODULE_NAME;
    load_checked_form();
    use_installation_storage();
    exptypes_state.open_status =
        records::open_record_file(EXPENSE_FILE_ID, expense_file_name(), std::span<char>(exptypes_state.expense_record));
    run_main_screen();
    platform::close_all_files();
    exptypes_state.open_status = records::close_all_record_files();
    platform::console().flush();
}

void program_main() {
    run_main_sequence();
    platform::end_process(0);
}

}  // namespace exptypes
