/*
 * Builds the record layer's messages, each from four cp850 variants that in_session_language
 * chooses between by the session's language. Record-manager statuses and plain-file errors both
 * map onto a private Cause, whose text names the failure. open_failure_lines puts together the
 * message of a file that cannot be opened, and end_with_message shows such lines, closes every
 * file and ends the process.
 */
#include "records/messages.h"

#include <optional>
#include <string_view>

#include "platform/cp850.h"
#include "platform/process.h"
#include "platform/record_manager.h"
#include "records/file_table.h"
#include "screen/frames.h"
#include "startup/language.h"
#include "startup/session.h"

namespace records {

using platform::operator""_cp850;

using startup::in_session_language;

// Each variant is converted to cp850 once, as a compile-time constant; the caller appends the
// file's name.
std::string open_failure_text() {
    static constexpr auto cat = "NO ES POT ACCEDIR AL FITXER "_cp850;
    static constexpr auto spa = "NO SE PUEDE ACCEDER AL FICHERO "_cp850;
    static constexpr auto glg = "NOM SE PODE ACEDER AO FICHEIRO "_cp850;
    static constexpr auto oci = "NON SE PÒT ACCEDIR ATH FICHÈR "_cp850;
    return in_session_language(cat, spa, glg, oci);
}

std::string lock_wait_text() {
    static constexpr auto cat = "FITXER BLOQUEJAT. ESPEREU UN MOMENT."_cp850;
    static constexpr auto spa = "FICHERO BLOQUEADO. ESPERE UN MOMENTO."_cp850;
    static constexpr auto glg = "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO."_cp850;
    static constexpr auto oci = "FICHÈR BLOQUEJAT. ESPERATZ UN MOMENT."_cp850;
    return in_session_language(cat, spa, glg, oci);
}

namespace {

// The failures that have words of their own; Other stands for all the rest.
enum class Cause { NotFound, Denied, Locked, Damaged, Full, Server, Other };

std::string cause_text(Cause cause) {
    switch (cause) {
        case Cause::NotFound:
            return in_session_language("NO S'HA TROBAT"_cp850, "NO SE HA ENCONTRADO"_cp850, "NON SE ATOPOU"_cp850,
                                       "NON S'A TROBAT"_cp850);
        case Cause::Denied:
            return in_session_language("NO HI HA PERMÍS"_cp850, "SIN PERMISO"_cp850, "SEN PERMISO"_cp850,
                                       "SENSE PERMÍS"_cp850);
        case Cause::Locked:
            return in_session_language("BLOQUEJAT PER UNA ALTRA ESTACIÓ"_cp850, "BLOQUEADO POR OTRA ESTACIÓN"_cp850,
                                       "BLOQUEADO POR OUTRA ESTACIÓN"_cp850, "BLOQUEJAT PER UNA AUTA ESTACION"_cp850);
        case Cause::Damaged:
            return in_session_language("FITXER MALMÈS O ILLEGIBLE"_cp850, "FICHERO DAÑADO O ILEGIBLE"_cp850,
                                       "FICHEIRO DANADO OU ILEXIBLE"_cp850, "FICHÈR ESPATLAT O ILLEGIBLE"_cp850);
        case Cause::Full:
            return in_session_language("DISC PLE"_cp850, "DISCO LLENO"_cp850, "DISCO CHEO"_cp850, "DISC PLEN"_cp850);
        case Cause::Server:
            return in_session_language(
                "NO ES POT CONNECTAR AMB EL SERVIDOR"_cp850, "NO SE PUEDE CONECTAR CON EL SERVIDOR"_cp850,
                "NON SE PODE CONECTAR CO SERVIDOR"_cp850, "NON SE PÒT CONNECTAR DAU SERVIDOR"_cp850);
        case Cause::Other:
            break;
    }
    // Other, and any value not listed, gives the plain word for an error.
    return in_session_language("ERROR", "ERROR", "ERRO", "ERROR");
}

// The cause a status gives, when it gives one that can be put in words.
std::optional<Cause> cause_of(std::int16_t status) {
    switch (status) {
        case platform::STATUS_FILE_NOT_FOUND:
            return Cause::NotFound;
        case platform::STATUS_ACCESS_DENIED:
            return Cause::Denied;
        case platform::STATUS_RECORD_LOCKED:
        case platform::STATUS_FILE_LOCKED:
            return Cause::Locked;
        case platform::STATUS_IO_ERROR:
        case platform::STATUS_NOT_A_RECORD_FILE:
            return Cause::Damaged;
        case platform::STATUS_DISK_FULL:
            return Cause::Full;
        case platform::STATUS_INACTIVE:
            return Cause::Server;
        // No cause: status_cause_text then shows the status's number instead.
        default:
            return std::nullopt;
    }
}

// Row of the closing message box.
constexpr std::int16_t MESSAGE_ROW = 12;

}  // namespace

std::string status_cause_text(std::int16_t status) {
    if (const std::optional<Cause> cause = cause_of(status)) return cause_text(*cause);
    // A status with no cause comes out as the plain word, a blank and its number, as "ERROR 42" in
    // a Catalan session for such a status 42.
    return cause_text(Cause::Other) + " " + std::to_string(status);
}

std::string file_error_text(platform::FileError error) {
    switch (error) {
        case platform::FileError::NotFound:
            return cause_text(Cause::NotFound);
        case platform::FileError::Denied:
            return cause_text(Cause::Denied);
        case platform::FileError::Locked:
            return cause_text(Cause::Locked);
        case platform::FileError::Full:
            return cause_text(Cause::Full);
        // Only these four errors have a cause of their own; any other gives the plain word, with
        // no number after it.
        default:
            return cause_text(Cause::Other);
    }
}

std::string damaged_file_text() { return cause_text(Cause::Damaged); }

std::string missing_variable_text(std::string_view name) {
    return in_session_language("FALTA LA VARIABLE D'ENTORN "_cp850, "FALTA LA VARIABLE DE ENTORNO "_cp850,
                               "FALTA A VARIABLE DE CONTORNO "_cp850, "MANCA ERA VARIABLA D'ENTORN "_cp850) +
           std::string(name);
}

std::vector<std::string> open_failure_lines(const std::string& name, std::int16_t status, bool missing) {
    // A record too long for the caller's buffer is met once the file is
    // open, made afresh or not: it is no sign of a missing file.
    const bool not_found = status == platform::STATUS_FILE_NOT_FOUND ||
                           (missing && !cause_of(status) && status != platform::STATUS_DATA_BUFFER_TOO_SHORT);
    // The first line always shows the real status, even when the second one says not found.
    std::vector<std::string> lines{
        open_failure_text() + platform::shown_path(name) + " (" + std::to_string(status) + ")",
        status_cause_text(not_found ? platform::STATUS_FILE_NOT_FOUND : status)};
    // Without a root the name was looked for under the starting directory.
    if (not_found && startup::session.root_dir.empty()) lines.push_back(missing_variable_text("JOBROOT"));
    return lines;
}

// Shows the box first, then closes the plain files and the record files, and only then hands the
// joined text and the exit code to end_process.
void end_with_message(const std::vector<std::string>& lines, int exit_code) {
    // Painted without the region stack: it lives in the session folder, which
    // may be the very thing that cannot be written.
    screen::show_closing_message(MESSAGE_ROW, screen::message_lines(lines));
    platform::close_all_files();
    close_all_record_files();
    std::string text;
    // Each line ends with a newline, the last one too.
    for (const std::string& line : lines) text += line + "\n";
    platform::end_process(exit_code, text);
}

}  // namespace records
