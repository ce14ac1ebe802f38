// The settings files: the same bytes as the session's Sessio.ini, its
// NaloTerm.ini and the root's Nalo.ini, read as the program starts.
#include "startup/settings.h"
#include "platform/process.h"
#include "startup/session.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Run run;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::write_file("SESSIO/Sessio.ini", bytes);
    fuzz::write_file("SESSIO/NaloTerm.ini", bytes);
    fuzz::write_file("Nalo.ini", bytes);
    platform::set_env("JOBROOT", fuzz::work_dir());
    platform::set_env("JOBTMP", fuzz::work_dir() + "SESSIO");
    startup::load_session_settings();
    // The number reader on its own, as every numeric setting goes through it.
    startup::integer_value(bytes);
    return 0;
}
