#include "records/messages.h"

#include <string_view>

#include "platform/cp850.h"
#include "platform/record_manager.h"
#include "startup/language.h"

namespace records {

using platform::operator""_cp850;

using startup::in_session_language;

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
    return in_session_language("ERROR", "ERROR", "ERRO", "ERROR");
}

}  // namespace

std::string status_cause_text(std::int16_t status) {
    switch (status) {
        case platform::STATUS_FILE_NOT_FOUND:
            return cause_text(Cause::NotFound);
        case platform::STATUS_ACCESS_DENIED:
            return cause_text(Cause::Denied);
        case platform::STATUS_RECORD_LOCKED:
        case platform::STATUS_FILE_LOCKED:
            return cause_text(Cause::Locked);
        case platform::STATUS_IO_ERROR:
        case platform::STATUS_NOT_A_RECORD_FILE:
            return cause_text(Cause::Damaged);
        case platform::STATUS_DISK_FULL:
            return cause_text(Cause::Full);
        case platform::STATUS_INACTIVE:
            return cause_text(Cause::Server);
        default:
            return cause_text(Cause::Other) + " " + std::to_string(status);
    }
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
        default:
            return cause_text(Cause::Other);
    }
}

}  // namespace records
