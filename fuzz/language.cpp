// The language file: texts looked up in each language.
#include "startup/language.h"
#include "startup/session.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Run run;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::write_file("LOCALE/EXPTYPES.LNG", bytes);
    // Texts the program looks up, and the file's first field, so that a
    // found record is read as often as a missing one.
    std::string first(bytes.substr(0, bytes.find_first_of(",\r")));
    std::erase(first, '"');
    const std::string texts[] = {"PANTALLA ", "Sortir i perdre els canvis?  ", first};
    for (const char* code : {"SPA", "GLG", "OCI"}) {
        startup::session.language_code = code;
        for (const std::string& text : texts) startup::translate_text(text);
    }
    return 0;
}
