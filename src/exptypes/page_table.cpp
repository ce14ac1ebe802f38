#include "exptypes/page_table.h"

#include <algorithm>
#include <string_view>

#include "exptypes/state.h"
#include "forms/form_tables.h"
#include "forms/state.h"
#include "platform/cp850.h"
#include "platform/record_manager.h"
#include "records/messages.h"
#include "records/operations.h"
#include "records/transaction.h"
#include "screen/colour.h"
#include "startup/language.h"
#include "startup/session.h"

namespace exptypes {

using platform::operator""_cp850;

namespace {

constexpr std::int16_t TABLE_FORM_PAGE = 1;
constexpr auto ROW = static_cast<std::size_t>(ROW_LENGTH);

std::int32_t page_start() {
    const ExptypesState& s = exptypes_state;
    return static_cast<std::int32_t>(s.table_page_bytes) * (s.table_page - 1) + 1;
}

// The statuses that mean the records simply ran out.
bool is_end_of_records(std::int16_t status) {
    return status == platform::STATUS_END_OF_FILE || status == platform::STATUS_KEY_NOT_FOUND;
}

std::string_view code_of(std::string_view rows, std::size_t row) { return rows.substr(row * ROW, CODE_LENGTH); }

// Takes the codes of the rows from first_row on as `now` holds them into the
// index, in place of what the index had for those rows (two passes, so that
// codes that moved between rows of the run end up where they are now).
void reindex(std::int32_t first_row, std::string_view now) {
    ExptypesState& s = exptypes_state;
    auto& index = s.code_rows;
    const std::size_t rows = now.size() / ROW;
    const auto first = static_cast<std::size_t>(first_row);
    if (s.indexed_codes.size() < (first + rows) * CODE_LENGTH)
        s.indexed_codes.resize((first + rows) * CODE_LENGTH, ' ');
    for (std::size_t r = 0; r < rows; ++r) {
        const std::string_view code = std::string_view(s.indexed_codes).substr((first + r) * CODE_LENGTH, CODE_LENGTH);
        if (is_blank(code)) continue;
        const auto it = index.find(std::string(code));
        if (it != index.end() && it->second == first_row + static_cast<std::int32_t>(r)) index.erase(it);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const std::string_view code = code_of(now, r);
        s.indexed_codes.replace((first + r) * CODE_LENGTH, CODE_LENGTH, code);
        if (!is_blank(code)) index[std::string(code)] = first_row + static_cast<std::int32_t>(r);
    }
}

std::vector<std::string> work_file_failure_lines(platform::FileError error) {
    if (error == platform::FileError::Locked)
        return {startup::in_session_language(
            "AQUESTA SESSIÓ JA TÉ LA TAULA OBERTA EN UNA ALTRA CÒPIA DEL PROGRAMA."_cp850,
            "ESTA SESIÓN YA TIENE LA TABLA ABIERTA EN OTRA COPIA DEL PROGRAMA."_cp850,
            "ESTA SESIÓN XA TEN A TÁBOA ABERTA NOUTRA COPIA DO PROGRAMA."_cp850,
            "AGUESTA SESSION JA A ERA TAULA DUBÈRTA EN UNA AUTA CÒPIA DETH PROGRAMA."_cp850)};
    return {startup::in_session_language(
                "NO ES POT CREAR EL FITXER DE TREBALL "_cp850, "NO SE PUEDE CREAR EL FICHERO DE TRABAJO "_cp850,
                "NON SE PODE CREAR O FICHEIRO DE TRABALLO "_cp850, "NON SE PÒT CREAR ETH FICHÈR DE TRABALH "_cp850) +
                platform::shown_path(work_file_path()),
            records::file_error_text(error)};
}

// Every record in code order, read at one committed state, so that a save
// another station makes meanwhile is seen whole or not at all.
std::int16_t read_whole_table(std::string& rows) {
    std::int16_t status = records::begin_read_transaction();
    if (status != platform::STATUS_OK) return status;
    status = records::find_record(EXPENSE_FILE_ID, 0, "", 1);
    while (status == platform::STATUS_OK) {
        rows.append(exptypes_state.expense_record.data(), ROW);
        status = records::skip_records(EXPENSE_FILE_ID, 1);
    }
    const std::int16_t ended = records::end_transaction();
    if (!is_end_of_records(status)) return status;
    return ended;
}

}  // namespace

std::string work_file_path() { return startup::session.session_dir + "taula.tmp"; }

std::vector<std::string> open_work_table() {
    ExptypesState& s = exptypes_state;
    forms::forms_state.table_changed = 0;
    s.data_end = 1;
    s.base_rows.clear();
    s.code_rows.clear();
    s.indexed_codes.clear();
    // Not shared: a second program of this session cannot work on it too,
    // and finds it held before it has touched anything of the first one's.
    s.work_file = platform::File::open(work_file_path(), platform::Access::ReadWrite, platform::Share::Exclusive);
    if (!s.work_file.is_open()) return work_file_failure_lines(s.work_file.error());

    std::string rows;
    if (const std::int16_t status = read_whole_table(rows); status != platform::STATUS_OK) {
        close_work_table();
        return records::open_failure_lines(expense_file_name(), status, false);
    }
    // Rows a run that ended early left in it must not come back as rows of
    // this table when it grows over them; the rows go to the file in one write.
    if (!s.work_file.truncate(0) || (!rows.empty() && !s.work_file.write(1, rows))) {
        const platform::FileError error = s.work_file.error();
        close_work_table();
        return work_file_failure_lines(error == platform::FileError::None ? platform::FileError::Other : error);
    }
    s.data_end = 1 + static_cast<std::int32_t>(rows.size());
    reindex(0, rows);
    s.base_rows = std::move(rows);
    return {};
}

void load_page() {
    ExptypesState& s = exptypes_state;
    const std::int16_t count = forms::form_page(TABLE_FORM_PAGE).field_count;
    std::int32_t bytes = 0;
    for (const std::int16_t f : forms::numbers_to(count)) {
        forms::FormField& field = forms::form_field(TABLE_FORM_PAGE, f);
        forms::store_field_value(field, "");
        bytes += field.length;
    }
    s.table_page_bytes = static_cast<std::int16_t>(bytes);

    const std::int32_t start = page_start();
    s.past_end = start >= s.data_end ? -1 : 0;
    if (start >= s.data_end) return;
    const std::string page =
        s.work_file.read(start, static_cast<std::size_t>(std::min<std::int32_t>(bytes, s.data_end - start)));
    std::size_t at = 0;
    for (const std::int16_t f : forms::numbers_to(count)) {
        if (at >= page.size()) break;
        forms::FormField& field = forms::form_field(TABLE_FORM_PAGE, f);
        forms::store_field_value(field, std::string_view(page).substr(at, static_cast<std::size_t>(field.length)));
        at += static_cast<std::size_t>(field.length);
    }
}

bool save_page() {
    ExptypesState& s = exptypes_state;
    if (!s.work_file.is_open()) return false;
    const std::int32_t start = page_start();
    // Rows between the end of the file and a page saved past it are blank
    // rows, not whatever an unwritten stretch of file reads as.
    const std::int64_t length = s.work_file.length();
    std::string page;
    if (start > length + 1) page.assign(static_cast<std::size_t>(start - 1 - length), ' ');
    const std::size_t gap = page.size();
    std::int32_t end = s.data_end;
    const std::int16_t count = forms::form_page(TABLE_FORM_PAGE).field_count;
    for (const std::int16_t f : forms::numbers_to(count)) {
        const forms::FormField& field = forms::form_field(TABLE_FORM_PAGE, f);
        page += field.value;
        // Blank fields are written too, but never make the table longer.
        const auto after = start + static_cast<std::int32_t>(page.size() - gap);
        if (!is_blank(field.value) && after >= end) end = after;
    }
    if (!s.work_file.write(start - static_cast<std::int32_t>(gap), page)) return false;
    s.data_end = end;
    if (start % ROW_LENGTH == 1) reindex((start - 1) / ROW_LENGTH, std::string_view(page).substr(gap));
    return true;
}

void close_work_table() {
    ExptypesState& s = exptypes_state;
    if (!s.work_file.is_open()) return;
    s.work_file.close();
    platform::delete_file(work_file_path());
}

std::optional<std::string> edited_rows() {
    const ExptypesState& s = exptypes_state;
    const auto size = static_cast<std::size_t>(s.data_end - 1);
    std::string rows = s.work_file.read(1, size);
    if (rows.size() != size) return std::nullopt;
    // The last row may end before its description does: blank to its end.
    rows.resize((size + ROW - 1) / ROW * ROW, ' ');
    return rows;
}

std::optional<std::int32_t> row_without_code() {
    const std::optional<std::string> rows = edited_rows();
    if (!rows) return std::nullopt;
    for (std::size_t r = 0; r * ROW < rows->size(); ++r) {
        const std::string_view row = std::string_view(*rows).substr(r * ROW, ROW);
        if (is_blank(row.substr(0, CODE_LENGTH)) && !is_blank(row.substr(CODE_LENGTH)))
            return static_cast<std::int32_t>(r);
    }
    return std::nullopt;
}

bool is_blank(std::string_view text) { return platform::is_all_char(text, ' ') != 0; }

std::int32_t rows_per_table_page() { return exptypes_state.table_page_bytes / ROW_LENGTH; }

}  // namespace exptypes
