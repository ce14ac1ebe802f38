/*
 * Tests load_session_settings, which fills the global session from environment variables and the
 * INI files named by them. Each table case sets some variables and writes some files under a fresh
 * directory, changes into its "start" folder, resets the session, loads it and runs its own
 * checks. Guards restore the environment and the working directory after each case. Separate tests
 * cover pack_digit_pairs and the palette of the sample installation.
 */
#include "startup/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/process.h"
#include "support/temp_dir.h"

using startup::PaletteEntry;
using startup::Session;
using startup::session;

namespace {

// Every case starts in the folder "start" of a fresh directory, with none of
// the variables the session reads. "@" in a variable or a file name stands
// for the directory (it ends with a slash).
struct Case {
    // The name also becomes the test's name once its other characters are turned into underscores.
    const char* name;
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> files;
    // Gets the loaded session and the case's directory, so that expected paths can be built from
    // it.
    std::function<void(const Session&, const std::string& dir)> check;
};

// Replaces each "@" with the given directory, which already ends with a slash.
std::string expand(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
    return text;
}

// The palette a session is expected to keep when no palette line is chosen or read.
const std::array<PaletteEntry, 5> default_palette = {{{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}}};

// The last argument of each case holds its checks.
const Case cases[] = {
    {"everything set",
     {{"JOBROOT", "@root/"}, {"JOBEXE", "@exe/"}, {"JOBTMP", "@sess"}},
     {{"sess/Sessio.ini",
       "[Menu]\r\nTitol=Tipus de despesa\r\nNomMenu=MENU1\r\nMenu=M1\r\nChnMenu=C1\r\nOperador=ANNA\r\n"
       "JobTipOper=2.6\r\n[Terminal]\r\nDir=@term01\r\n"},
      {"sess/NaloTerm.ini",
       "[Pantalla]\r\nSeleccio=2\r\nCol0=00000000000000000000\r\nCol2=14011501000300040005\r\n"
       "[Sistema]\r\nData=20261211\r\nSortida=LPT1\r\nIdioma=SPA\r\n"},
      {"root/Nalo.ini", "[Usuari]\r\nIdioma=GLG\r\n"}},
     [](const Session& s, const std::string& dir) {
         // JOBROOT and JOBEXE are kept as given, with their trailing slash.
         EXPECT_EQ(s.root_dir, dir + "root/");
         EXPECT_EQ(s.exe_dir, dir + "exe/");
         // A backslash is added after JOBTMP, which has no separator at its end.
         EXPECT_EQ(s.session_dir, dir + "sess\\");
         EXPECT_TRUE(s.session_dir_set);
         // The title gets a blank on each side.
         EXPECT_EQ(s.screen_title, " Tipus de despesa ");
         EXPECT_EQ(s.menu_name, "MENU1");
         EXPECT_EQ(s.menu_key, "M1");
         EXPECT_EQ(s.menu_chain, "C1");
         EXPECT_EQ(s.operator_name, "ANNA");
         EXPECT_EQ(s.operator_type, 3);
         EXPECT_EQ(s.terminal_dir, dir + "term01\\");
         // Seleccio=2 picks Col2, read as ten two-digit numbers, foreground then background for
         // each of five entries: "1401" gives {14, 1}.
         const std::array<PaletteEntry, 5> palette = {{{14, 1}, {15, 1}, {0, 3}, {0, 4}, {0, 5}}};
         EXPECT_EQ(s.screen_palette, palette);
         EXPECT_EQ(s.working_date, "\x94\x9A\x8C\x8B");
         EXPECT_EQ(s.output_setting, "LPT1");
         // The terminal file's language wins over the one in Nalo.ini.
         EXPECT_EQ(s.language_code, "SPA");
         // None of the web or Windows variables is set here.
         EXPECT_EQ(s.run_environment, "DOS");
     }},
    {"nothing at all",
     {},
     {},
     [](const Session& s, const std::string&) {
         EXPECT_EQ(s.root_dir, "");
         EXPECT_EQ(s.session_dir, "");
         EXPECT_EQ(s.terminal_dir, "");
         // An empty title still gets its two blanks.
         EXPECT_EQ(s.screen_title, "  ");
         EXPECT_EQ(s.operator_type, 0);
         EXPECT_EQ(s.screen_palette, default_palette);
         EXPECT_EQ(s.working_date, "");
         // With no language found anywhere, the code is three blanks.
         EXPECT_EQ(s.language_code, "   ");
         EXPECT_EQ(s.run_environment, "DOS");
     }},
    {"bare drive gets no backslash",
     {{"JOBTMP", "C:"}},
#ifdef _WIN32
     // "C:" names the current directory of drive C:, the starting folder.
     {{"start/Sessio.ini", "[Menu]\r\nTitol=Drive\r\n"}},
#else
     {{"start/C:Sessio.ini", "[Menu]\r\nTitol=Drive\r\n"}},
#endif
     [](const Session& s, const std::string&) {
         // A value made of a drive letter and a colon only gets no separator added.
         EXPECT_EQ(s.session_dir, "C:");
         EXPECT_EQ(s.screen_title, " Drive ");
     }},
    {"trailing backslash is kept single",
     {{"JOBTMP", "@sess\\"}},
     {{"sess/Sessio.ini", "[Menu]\r\nTitol=X\r\n"}},
     [](const Session& s, const std::string& dir) {
         EXPECT_EQ(s.session_dir, dir + "sess\\");
         EXPECT_EQ(s.screen_title, " X ");
     }},
    {"a trailing slash is a separator too: none added after it",
     {{"JOBTMP", "@sess/"}},
     {{"sess/Sessio.ini", "[Menu]\r\nTitol=X\r\n"}},
     [](const Session& s, const std::string& dir) {
         EXPECT_EQ(s.session_dir, dir + "sess/");
         EXPECT_EQ(s.screen_title, " X ");
     }},
    {"no JOBTMP: session file in the starting folder, terminal files in the terminal folder",
     {},
     {{"start/Sessio.ini", "[Menu]\r\nTitol=Here\r\n[Terminal]\r\nDir=term\r\n"},
      {"start/term/NaloTerm.ini", "[Sistema]\r\nIdioma=OCI\r\n"}},
     [](const Session& s, const std::string&) {
         EXPECT_EQ(s.screen_title, " Here ");
         EXPECT_EQ(s.terminal_dir, "term\\");
         // Without JOBTMP the session folder follows the terminal folder.
         EXPECT_EQ(s.session_dir, "term\\");
         // Records that the session folder came from the terminal and not from JOBTMP.
         EXPECT_FALSE(s.session_dir_set);
         EXPECT_EQ(s.language_code, "OCI");
     }},
    {"TERM stands in for the terminal folder",
     {{"TERM", "t9"}},
     {{"start/t9/NaloTerm.ini", "[Sistema]\r\nIdioma=GLG\r\n"}},
     [](const Session& s, const std::string&) {
         EXPECT_EQ(s.terminal_dir, "t9\\");
         EXPECT_EQ(s.session_dir, "t9\\");
         EXPECT_EQ(s.language_code, "GLG");
     }},
#ifndef _WIN32  // on Windows TERM is only ever the menu's folder
    {"a terminal type in TERM is no folder",
     {{"TERM", "xterm-256color"}},
     {},
     [](const Session& s, const std::string&) {
         // A TERM that holds a terminal type rather than a folder leaves both folders empty.
         EXPECT_EQ(s.terminal_dir, "");
         EXPECT_EQ(s.session_dir, "");
     }},
#endif
    {"two-letter language gets a blank",
     {{"JOBTMP", "@s"}},
     {{"s/NaloTerm.ini", "[Sistema]\r\nIdioma=ES\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.language_code, "ES "); }},
    {"long language is cut",
     {{"JOBTMP", "@s"}},
     {{"s/NaloTerm.ini", "[Sistema]\r\nIdioma=SPANISH\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.language_code, "SPA"); }},
    {"blank terminal language falls back to the user file of JOBROOT",
     {{"JOBTMP", "@s"}, {"JOBROOT", "@r/"}},
     {{"s/NaloTerm.ini", "[Sistema]\r\nIdioma=   \r\n"}, {"r/Nalo.ini", "[Usuari]\r\nIdioma=gl\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.language_code, "gl "); }},
    {"terminal language wins over the user file",
     {{"JOBTMP", "@s"}, {"JOBROOT", "@r/"}},
     {{"s/NaloTerm.ini", "[Sistema]\r\nIdioma=CAT\r\n"}, {"r/Nalo.ini", "[Usuari]\r\nIdioma=SPA\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.language_code, "CAT"); }},
    {"selection without its palette gives the default even with Col0",
     {{"JOBTMP", "@s"}},
     {{"s/NaloTerm.ini", "[Pantalla]\r\nSeleccio=3\r\nCol0=01020304050607080910\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.screen_palette, default_palette); }},
    {"no selection reads Col0",
     {{"JOBTMP", "@s"}},
     {{"s/NaloTerm.ini", "[Pantalla]\r\nCol0=01020304050607080910\r\n"}},
     [](const Session& s, const std::string&) {
         const std::array<PaletteEntry, 5> palette = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}};
         EXPECT_EQ(s.screen_palette, palette);
     }},
    {"short or unreadable palette gives black for the missing pieces",
     {{"JOBTMP", "@s"}},
     {{"s/NaloTerm.ini", "[Pantalla]\r\nSeleccio=1\r\nCol1=15xx7 2\r\n"}},
     [](const Session& s, const std::string&) {
         // "15", "xx", "7 " and "2" give 15, 0, 7 and 2, and the entries after them stay black.
         const std::array<PaletteEntry, 5> palette = {{{15, 0}, {7, 2}, {0, 0}, {0, 0}, {0, 0}}};
         EXPECT_EQ(s.screen_palette, palette);
     }},
    {"web variables before the Windows ones",
     {{"HTTP_ACCEPT", "*/*"}, {"WINDIR", "C:\\WINDOWS"}},
     {},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.run_environment, "CGI"); }},
    {"user agent",
     {{"HTTP_USER_AGENT", "x"}},
     {},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.run_environment, "CGI"); }},
    {"Windows through SYSTEMROOT",
     {{"SYSTEMROOT", "C:\\WINDOWS"}},
     {},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.run_environment, "WIN"); }},
    {"the data server from Nalo.ini",
     {{"JOBROOT", "@r/"}},
     {{"r/Nalo.ini", "[Usuari]\r\nIdioma=CAT\r\n[Dades]\r\nServidor=host=datos dbname=nalo\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.data_server, "host=datos dbname=nalo"); }},
    {"JOBSERVIDOR wins over Nalo.ini",
     {{"JOBROOT", "@r/"}, {"JOBSERVIDOR", "host=other"}},
     {{"r/Nalo.ini", "[Dades]\r\nServidor=host=datos dbname=nalo\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.data_server, "host=other"); }},
    {"the installation's name on the server from Nalo.ini",
     {{"JOBROOT", "@r/"}},
     {{"r/Nalo.ini", "[Dades]\r\nServidor=host=datos\r\nInstallacio=Oficina\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.data_installation, "Oficina"); }},
    {"JOBINSTAL wins over Nalo.ini",
     {{"JOBROOT", "@r/"}, {"JOBINSTAL", "magatzem"}},
     {{"r/Nalo.ini", "[Dades]\r\nInstallacio=Oficina\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.data_installation, "magatzem"); }},
    {"no data server: record files of the installation",
     {{"JOBROOT", "@r/"}},
     {{"r/Nalo.ini", "[Usuari]\r\nIdioma=CAT\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.data_server, ""); }},
    {"working date in a packed form, short date padded",
     {{"JOBTMP", "@s"}},
     {{"s/NaloTerm.ini", "[Sistema]\r\nData= 5\r\n"}},
     [](const Session& s, const std::string&) { EXPECT_EQ(s.working_date, "\x85"); }},
};

// Each Case is run as its own parameter of the same test.
class LoadSession : public ::testing::TestWithParam<Case> {};

TEST_P(LoadSession, SetsTheValuesFromEnvironmentAndFiles) {
    const Case& c = GetParam();
    test_support::TempDir dir;
    // Every variable the session reads is cleared first, so nothing from the environment of the
    // run reaches a case.
    test_support::EnvGuard env;
    test_support::CwdGuard cwd;
    for (const char* v : {"JOBROOT", "JOBEXE", "JOBTMP", "TERM", "HTTP_USER_AGENT", "HTTP_ACCEPT", "WINDIR",
                          "SYSTEMROOT", "JOBSERVIDOR", "JOBINSTAL"})
        env.set(v, std::nullopt);
    for (const auto& [name, value] : c.env) env.set(name, expand(value, dir.path()));
    // Names are relative to the directory, so "@" in them becomes nothing, while contents get the
    // full directory, as in "Dir=@term01".
    for (const auto& [name, bytes] : c.files) dir.write(expand(name, ""), expand(bytes, dir.path()));
    // Makes sure the starting folder exists even in cases that write no file into it.
    dir.write("start/.keep", "");
    ASSERT_TRUE(platform::change_directory(dir.path() + "start"));

    // The session is a global, so values from the previous case are wiped before loading.
    session = Session{};
    startup::load_session_settings();
    c.check(session, dir.path());
}

// Test names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LoadSession, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string n;
    // The cast keeps isalnum away from negative char values.
    for (const char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

TEST(PackDigitPairs, PacksTwoDigitsABytes) {
    const struct {
        std::string text;
        std::string packed;
    } rows[] = {
        {"15821005", "\x8F\xD2\x8A\x85"},
        {" 5", "\x85"},
        {"123", "\x8C\x9E"},
        {"", ""},
        {"1", "\x8A"},
        {"  12  ", "\x80\x80\x8C"},
        {"1 2", "\x8A\x94"},
        {"9x9y", "\xDA\xDA"},
        {"99999999", "\xE3\xE3\xE3\xE3"},
    };
    // The rows cover blanks, an odd count of characters, non-digits, an empty text and the largest
    // pair.
    for (const auto& r : rows) EXPECT_EQ(startup::pack_digit_pairs(r.text), r.packed) << '"' << r.text << '"';
}

}  // namespace

// The field being edited and the calendar's chosen day are painted in the
// highlight entry; the values around them, the calendar's days and window
// texts in the first two. A highlight equal to either cannot be seen.
TEST(ShippedPalette, HighlightDiffersFromTheTextAroundIt) {
    // Loads the palette shipped with the sample installation, whose folder is given at build time.
    test_support::EnvGuard env;
    env.set("JOBTMP", std::string(SAMPLE_INSTALL) + "/SESSIO/");
    env.set("JOBROOT", std::string(SAMPLE_INSTALL) + "/");
    session = Session{};
    startup::load_session_settings();
    const auto& p = session.screen_palette;
    const PaletteEntry highlight = p[4];
    EXPECT_NE(highlight.foreground, highlight.background);
    // Entries 0 and 1 are the texts around the highlight. Differing backgrounds are required as
    // well, because a whole entry can differ while still showing the same background.
    for (const std::size_t around : {std::size_t{0}, std::size_t{1}}) {
        EXPECT_FALSE(highlight == p[around]) << "highlight equals palette entry " << around;
        EXPECT_NE(highlight.background, p[around].background) << "entry " << around;
    }
}
