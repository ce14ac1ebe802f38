#include "exptypes/main_screen.h"

#include <string>
#include <vector>

#include "exptypes/conflict_window.h"
#include "exptypes/find.h"
#include "exptypes/page_table.h"
#include "exptypes/save_merge.h"
#include "exptypes/state.h"
#include "exptypes/table_screen.h"
#include "forms/engine.h"
#include "forms/field_value.h"
#include "forms/form_tables.h"
#include "forms/state.h"
#include "platform/console.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "records/file_table.h"
#include "records/messages.h"
#include "screen/colour.h"
#include "screen/frames.h"
#include "startup/language.h"
#include "startup/session.h"

namespace exptypes {

using namespace platform::key_codes;
using platform::operator""_cp850;

namespace {

constexpr std::int16_t TABLE_FORM_PAGE = 1;
constexpr std::int16_t QUESTION_FORM_PAGE = 2;
constexpr std::int16_t MESSAGE_ROW = 12;
// The program ends without the table: the work file or the record file
// could not be had.
constexpr int NO_TABLE_EXIT_CODE = 1;

std::string not_saved_text() {
    return startup::in_session_language("LA TAULA NO S'HA POGUT DESAR. ELS CANVIS NO S'HAN GUARDAT."_cp850,
                                        "LA TABLA NO SE HA PODIDO GUARDAR. LOS CAMBIOS NO SE HAN GUARDADO."_cp850,
                                        "NON SE PUIDO GARDAR A TÁBOA. OS CAMBIOS NON SE GARDARON."_cp850,
                                        "ERA TAULA NON S'A PODUT SAUVAR. ES CAMBIS NON S'AN SAUVAT."_cp850);
}

std::string work_file_not_written_text() {
    return startup::in_session_language(
        "NO ES POT ESCRIURE EL FITXER DE TREBALL "_cp850, "NO SE PUEDE ESCRIBIR EL FICHERO DE TRABAJO "_cp850,
        "NON SE PODE ESCRIBIR O FICHEIRO DE TRABALLO "_cp850, "NON SE PÒT ESCRIUER ETH FICHÈR DE TRABALH "_cp850);
}

std::string row_without_code_text() {
    return startup::in_session_language(
        "AQUESTA FILA TÉ DESCRIPCIÓ PERÒ NO TÉ CODI: ESCRIVIU-NE UN O BUIDEU LA DESCRIPCIÓ."_cp850,
        "ESTA FILA TIENE DESCRIPCIÓN PERO NO TIENE CÓDIGO: ESCRIBA UNO O VACÍE LA DESCRIPCIÓN."_cp850,
        "ESTA FILA TEN DESCRICIÓN PERO NON TEN CÓDIGO: ESCRIBA UN OU BALEIRE A DESCRICIÓN."_cp850,
        "AGUESTA FILA A DESCRIPCION MÈS NON A CÒDI: ESCRIUETZ-NE UN O BUDATZ ERA DESCRIPCION."_cp850);
}

bool is_paging(KeyCode key) { return key == KEY_PGUP || key == KEY_PGDN || key == KEY_ENTER; }

// A work file that could not be had (its error kept) without JOBTMP was
// looked for where the program started: the variable is named.
[[noreturn]] void end_without_table(std::vector<std::string> lines) {
    if (exptypes_state.work_file.error() != platform::FileError::None && !startup::session.session_dir_set)
        lines.push_back(records::missing_variable_text("JOBTMP"));
    records::end_with_message(lines, NO_TABLE_EXIT_CODE);
}

// A code typed on the table is held elsewhere when a row of another table
// page has it (the rows of this page are the form's own fields).
bool code_held_elsewhere(std::int16_t page, std::int16_t /*field*/, const std::string& code) {
    if (page != TABLE_FORM_PAGE) return false;
    const auto& index = exptypes_state.code_rows;
    const auto it = index.find(code);
    if (it == index.end()) return false;
    const std::int32_t rows = rows_per_table_page();
    const std::int32_t first = (exptypes_state.table_page - 1) * rows;
    return it->second < first || it->second >= first + rows;
}

// A row whose code is blanked is deleted: its description goes too, so
// that the screen shows what the save will do.
void blank_row_of_blank_code(std::int16_t page, std::int16_t field) {
    if (page != TABLE_FORM_PAGE || field % 2 == 0 || field >= forms::form_page(page).field_count) return;
    if (!is_blank(forms::form_field(page, field).value)) return;
    auto description = static_cast<std::int16_t>(field + 1);
    forms::FormField& d = forms::form_field(page, description);
    if (is_blank(d.value)) return;
    forms::store_field_value(d, "");
    forms::show_field_value(page, description);
}

// Puts the cursor on the code of a row at the next run of the table.
void go_to_row(std::int32_t row) {
    const std::int32_t rows = rows_per_table_page();
    exptypes_state.table_page = static_cast<std::int16_t>(row / rows + 1);
    forms::forms_state.start_field = static_cast<std::int16_t>(row % rows * 2 + 1);
}

// The page is saved already: the find sees it, and the jump may leave it.
// Back on the field the key was pressed on when nothing is found.
void find_and_go() {
    const std::int16_t field = forms::forms_state.end_field;
    if (const std::optional<std::int32_t> row = run_find_window())
        go_to_row(*row);
    else
        forms::forms_state.start_field = field;
}

// Runs table pages until a key other than a paging one (or the find) ends
// one. A page the work file refused keeps its values in the form and is
// run again.
void edit_table(KeyCode& key) {
    ExptypesState& s = exptypes_state;
    bool saved = true;
    for (;;) {
        if (saved) {
            s.table_page = table_page_after(s.table_page, key);
            load_page();
        }
        std::int16_t page = TABLE_FORM_PAGE;
        const std::int16_t may_leave_up = s.table_page > 1 ? -1 : 0;
        const std::int16_t may_leave_down = s.past_end != 0 ? 0 : -1;
        forms::run_form_page(page, may_leave_up, may_leave_down, key);
        saved = save_page();
        if (!saved && key != KEY_ESC) {
            screen::show_message_until_key(
                MESSAGE_ROW,
                screen::message_lines({work_file_not_written_text() + platform::shown_path(work_file_path()),
                                       records::file_error_text(s.work_file.error())}));
            key = 0;
            continue;
        }
        if (saved && key == KEY_CTRL_F) {
            find_and_go();
            key = 0;
            continue;
        }
        if (!saved || !is_paging(key)) return;
    }
}

// After the table was left with `key`: true when the program may end (left
// without saving, nothing to save, or saved); false to go back to the table.
bool leave_or_save(KeyCode key) {
    if (key == KEY_ESC || forms::forms_state.table_changed == 0) return true;
    if (const std::optional<std::int32_t> row = row_without_code()) {
        screen::show_message_until_key(MESSAGE_ROW, row_without_code_text());
        go_to_row(*row);
        return false;
    }
    const SaveResult result = save_table(ask_about_conflicts);
    if (result.outcome == SaveResult::Outcome::Failed)
        screen::show_message_until_key(
            MESSAGE_ROW, screen::message_lines({not_saved_text(), records::status_cause_text(result.status) + ": " +
                                                                      platform::shown_path(result.file)}));
    return result.outcome == SaveResult::Outcome::Saved;
}

}  // namespace

std::int16_t table_page_after(std::int16_t page, KeyCode key) {
    if (key == KEY_PGUP && page > 1) return static_cast<std::int16_t>(page - 1);
    // The last page a 16-bit page number reaches takes no page after it.
    if ((key == KEY_PGDN || key == KEY_ENTER) && page < LAST_TABLE_PAGE) return static_cast<std::int16_t>(page + 1);
    return page;
}

std::int16_t confirm_exit(std::int16_t page, KeyCode& key) {
    if (page != TABLE_FORM_PAGE || forms::forms_state.table_changed == 0 || key != KEY_ESC) return 0;
    forms::FormField& answer = forms::form_field(QUESTION_FORM_PAGE, 1);
    forms::store_field_value(answer, "");
    std::int16_t question = QUESTION_FORM_PAGE;
    KeyCode answer_key = 0;
    forms::run_form_page(question, 0, 0, answer_key);
    return answer.value == "S" ? std::int16_t{0} : std::int16_t{-1};
}

void install_program_hooks() {
    forms::ProgramHooks& hooks = forms::forms_state.hooks;
    hooks.paint_screen = paint_screen;
    hooks.confirm_exit = confirm_exit;
    hooks.held_elsewhere = code_held_elsewhere;
    hooks.after_commit = blank_row_of_blank_code;
}

void run_main_screen() {
    show_key_line();
    screen::apply_colour_code("n");
    platform::console().clear();
    if (std::vector<std::string> why = open_work_table(); !why.empty()) end_without_table(std::move(why));
    exptypes_state.table_page = 1;
    KeyCode key = 0;
    for (;;) {
        edit_table(key);
        if (leave_or_save(key)) break;
        key = 0;
    }
    close_work_table();
}

}  // namespace exptypes
