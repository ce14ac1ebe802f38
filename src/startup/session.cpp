/*
 * Builds the run's Session from environment variables and three ini files, always into a local
 * copy that replaces the global only at the end. The order matters: JOBTMP gives the session
 * directory, where Sessio.ini supplies the menu values and the terminal directory. The terminal
 * directory then stands in for a missing session directory, and NaloTerm.ini there gives the
 * palette, date, output and language. Nalo.ini under the root fills in the language, the data
 * server and the installation name when the earlier sources leave them blank. user_setting reads
 * the global session, so it only finds Nalo.ini after loading has finished.
 */
#include "startup/session.h"

#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/process.h"
#include "startup/settings.h"

namespace startup {

Session session;

std::string with_separator(std::string_view dir) {
    std::string out(dir);
    // Examples: "DATA" becomes "DATA\\", while "C:", "DATA/" and "" come back unchanged, so an
    // unset directory stays empty rather than turning into the root "\\".
    if (!out.empty() && out.back() != ':' && out.back() != '\\' && out.back() != '/') out += '\\';
    return out;
}

namespace {

constexpr const char* USER_FILE = "Nalo.ini";

// Empty text counts as all blanks too.
bool all_blanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The first variable in list order that is set wins. For example, with only WINDIR set the result
// is "WIN", and with none set it is `otherwise`.
std::string first_set(std::initializer_list<std::pair<const char*, const char*>> tests, const char* otherwise) {
    for (const auto& [variable, result] : tests)
        if (!platform::get_env(variable).empty()) return result;
    return otherwise;
}

// The menu may name the terminal's folder in TERM. On POSIX that variable
// belongs to the terminal type ("xterm-256color"), which would send every
// work file into a folder that does not exist; there it counts only when a
// folder of that name is there.
std::string terminal_from_environment() {
    std::string term = platform::get_env("TERM");
#ifndef _WIN32
    if (!term.empty() && !platform::is_directory(term)) term.clear();
#endif
    return term;
}

}  // namespace

void load_session_settings() {
    // The conversion code page is fixed: every 8-bit text is code page 850,
    // converted only at the platform edge.
    Session s;
    s.root_dir = platform::get_env("JOBROOT");
    s.exe_dir = platform::get_env("JOBEXE");
    s.session_dir = with_separator(platform::get_env("JOBTMP"));
    s.session_dir_set = !s.session_dir.empty();

    // With JOBTMP unset this is the bare "Sessio.ini", read from the current directory, because
    // the terminal fallback below comes later.
    const std::string session_file = s.session_dir + "Sessio.ini";
    // The title is padded even when the setting is missing, giving two blanks.
    s.screen_title = " " + read_setting(session_file, "Menu", "Titol") + " ";
    s.menu_name = read_setting(session_file, "Menu", "NomMenu");
    s.menu_key = read_setting(session_file, "Menu", "Menu");
    s.menu_chain = read_setting(session_file, "Menu", "ChnMenu");
    s.operator_name = read_setting(session_file, "Menu", "Operador");
    s.operator_type = integer_value(read_setting(session_file, "Menu", "JobTipOper"));

    std::string terminal = read_setting(session_file, "Terminal", "Dir");
    if (terminal.empty()) terminal = terminal_from_environment();
    s.terminal_dir = with_separator(terminal);
    if (s.session_dir.empty()) s.session_dir = s.terminal_dir;

    const std::string terminal_file = s.session_dir + "NaloTerm.ini";
    // A missing Seleccio gives 0, so the palette key becomes "Col0".
    const int selection = integer_value(read_setting(terminal_file, "Pantalla", "Seleccio"));
    std::string palette = read_setting(terminal_file, "Pantalla", "Col" + std::to_string(selection));
    if (palette.empty()) palette = DEFAULT_PALETTE;
    // Each of the five entries takes four characters: two digits of foreground, then two of
    // background. DEFAULT_PALETTE gives {15,0}, {7,0}, {0,7}, {0,7}, {0,7}. Pieces past the end of
    // a short palette read as 0.
    for (std::size_t i = 0; i < s.screen_palette.size(); ++i) {
        const auto piece = [&](std::size_t at) {
            return at < palette.size() ? std::string_view(palette).substr(at, 2) : std::string_view();
        };
        s.screen_palette[i] = {integer_value(piece(4 * i)), integer_value(piece(4 * i + 2))};
    }

    s.working_date = pack_digit_pairs(read_setting(terminal_file, "Sistema", "Data"));
    s.output_setting = read_setting(terminal_file, "Sistema", "Sortida");
    s.language_code = platform::fixed_length(read_setting(terminal_file, "Sistema", "Idioma"), 3);
    if (all_blanks(s.language_code))
        s.language_code = platform::fixed_length(read_setting(s.root_dir + USER_FILE, "Usuari", "Idioma"), 3);

    s.data_server = platform::get_env("JOBSERVIDOR");
    if (s.data_server.empty()) s.data_server = read_setting(s.root_dir + USER_FILE, "Dades", "Servidor");
    s.data_installation = platform::get_env("JOBINSTAL");
    if (s.data_installation.empty()) s.data_installation = read_setting(s.root_dir + USER_FILE, "Dades", "Installacio");

    s.run_environment = first_set(
        {{"HTTP_USER_AGENT", "CGI"}, {"HTTP_ACCEPT", "CGI"}, {"WINDIR", "WIN"}, {"SYSTEMROOT", "WIN"}}, "DOS");
    // s is built from its own fields (s.root_dir, s.session_dir), never from the global, so
    // nothing reads half-loaded values.
    session = std::move(s);
}

std::string user_setting(std::string_view key) { return read_setting(session.root_dir + USER_FILE, "Usuari", key); }

std::string pack_digit_pairs(std::string_view text) {
    const std::size_t n = text.size();
    std::string digits = platform::trim_blanks(text);
    // Right-justifies to the original length: " 5" trims to "5" and is padded to "05". Blanks left
    // inside become zeros, and non-digits count as 0.
    digits.insert(0, n - digits.size(), '0');
    for (char& c : digits)
        if (c == ' ') c = '0';
    const auto digit = [&](std::size_t i) {
        return i < digits.size() && digits[i] >= '0' && digits[i] <= '9' ? digits[i] - '0' : 0;
    };
    std::string out;
    // Each byte holds two digits: "250312" gives 153, 131, 140. An odd length pairs the last digit
    // with 0, so "123" gives 140 and 158.
    for (std::size_t k = 0; k < (n + 1) / 2; ++k) out += static_cast<char>(128 + 10 * digit(2 * k) + digit(2 * k + 1));
    return out;
}

}  // namespace startup
