// The program in a real terminal (tmux), on a copy of the sample
// installation: what the operator sees and what stays in the files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"
#include "tmux.h"

namespace fs = std::filesystem;
using test_e2e::Tmux;

namespace {

class ProgramScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_e2e::have_tmux()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
        fs::copy(SAMPLE_INSTALL, root(), fs::copy_options::recursive);
    }
    std::string root() const { return dir.path() + "root/"; }
    // The program in a fresh tmux session; waits for its first screen.
    std::unique_ptr<Tmux> start() { return start_at(root(), environment); }
    // The program on the installation under `at`, with more variables and
    // the session folder `session` there.
    static std::unique_ptr<Tmux> start_at(const std::string& at, const std::string& variables,
                                          const std::string& session = "SESSIO", int terminal_rows = 25) {
        auto t = std::make_unique<Tmux>("cd '" + at + "' && " + variables + " JOBROOT='" + at + "' JOBTMP='" + at +
                                            session + "' ASAN_OPTIONS=detect_leaks=0 " + EXPTYPES_BINARY,
                                        "", terminal_rows);
        // The heading's underline, the same in every language.
        EXPECT_TRUE(t->wait_for_text(std::string(33, '-'))) << t->screen();
        return t;
    }
    // Esc alone: a key right behind it would make Alt+that key of it.
    static void escape(const Tmux& t) {
        t.keys({"Escape"});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    static void type(const Tmux& t, const std::string& text) { t.keys({"-l", text}); }
    static void finish(const Tmux& t, int exit_status = 0) {
        ASSERT_TRUE(t.wait_for_text("exit status " + std::to_string(exit_status))) << t.screen();
    }
    static std::vector<std::string> rows(const Tmux& t) {
        std::istringstream in(t.screen());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Waits until row `r` (from 1) holds the text at its start.
    static bool row_starts(const Tmux& t, int r, const std::string& text) {
        return t.wait_until([&] {
            const auto lines = rows(t);
            return static_cast<int>(lines.size()) >= r && lines[static_cast<std::size_t>(r - 1)].rfind(text, 0) == 0;
        });
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(root() + relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void set_language(const std::string& code) const {
        std::string nalo = read("Nalo.ini");
        const auto at = nalo.find("Idioma=");
        nalo.replace(at, 10, "Idioma=" + code);
        std::ofstream(root() + "Nalo.ini", std::ios::binary) << nalo;
    }
    void add_to_nalo(const std::string& lines) const {
        std::ofstream(root() + "Nalo.ini", std::ios::binary | std::ios::app) << lines;
    }
    // The test server's connection string (the first line of its info
    // file), or empty when none runs.
    static std::string test_server() {
        std::ifstream info(TEST_SERVER_INFO);
        std::string server;
        std::getline(info, server);
        return server;
    }
    // A database of this test's own on the test server, with the sample
    // table put there with recutil; its connection string.
    std::string table_on_server(std::string server) const {
        std::string name = dir.path();
        name.pop_back();
        name = "t" + name.substr(name.find_last_of('/') + 1);
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
        EXPECT_EQ(std::system(("psql '" + server + "' -qc 'CREATE DATABASE " + name + "' >/dev/null").c_str()), 0);
        server += " dbname=" + name;
        EXPECT_EQ(
            std::system(("cd '" + root() + "' && " + RECUTIL_BINARY +
                         " copy DADES/TDespesa.dat DADES/TDespesa.dat --to-server --server '" + server + "' >/dev/null")
                            .c_str()),
            0);
        return server;
    }
    test_support::TempDir dir;
    std::string environment;  // more variables for the program, "NAME='value' ..."
};

TEST_F(ProgramScreen, FirstScreen) {
    auto t = start();
    const auto lines = rows(*t);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "VERTICAL                MANTENIMENT DE TIPUS DE DESPESA             PANTALLA  1");
    EXPECT_EQ(lines[1], "CODI    DESCRIPCIÓ                       CODI    DESCRIPCIÓ");
    EXPECT_EQ(lines[2], std::string(33, '-') + std::string(8, ' ') + std::string(33, '-'));
    EXPECT_EQ(lines[3], "AL      Allotjament");
    // The cursor waits on the first code.
    EXPECT_EQ(t->pane("#{cursor_y} #{cursor_x}"), "3 0");
    escape(*t);
    finish(*t);
}

TEST_F(ProgramScreen, AnEditSavedWithF10IsThereAtTheNextStart) {
    {
        auto t = start();
        t->keys({"Down", "C-y"});
        type(*t, "Hotel i allotjament");
        t->keys({"Enter", "F10"});
        finish(*t);
    }
    EXPECT_FALSE(fs::exists(root() + "SESSIO/taula.tmp"));
    // One line in db.log for the row written: file id, Insert, status.
    EXPECT_EQ(read("db.log"), " 501           2             0 \r\n");
    auto t = start();
    EXPECT_TRUE(row_starts(*t, 4, "AL      Hotel i allotjament")) << t->screen();
    escape(*t);
    finish(*t);
}

TEST_F(ProgramScreen, EscAfterAChangeAsks) {
    auto t = start();
    t->keys({"Down", "C-y"});
    type(*t, "Canviat");
    t->keys({"Enter"});
    escape(*t);
    escape(*t);
    ASSERT_TRUE(t->wait_for_text("Sortir i perdre els canvis?")) << t->screen();
    EXPECT_NE(t->screen().find("◄No►"), std::string::npos) << t->screen();
    t->keys({"n", "Enter"});  // No: back to the table, the change still there
    ASSERT_TRUE(t->wait_until([&] { return t->screen().find("Sortir") == std::string::npos; }));
    EXPECT_TRUE(row_starts(*t, 4, "AL      Canviat"));
    escape(*t);
    ASSERT_TRUE(t->wait_for_text("Sortir i perdre els canvis?"));
    t->keys({"s", "Enter"});  // Sí: leave without saving
    finish(*t);
    EXPECT_FALSE(fs::exists(root() + "db.log"));
    auto again = start();
    EXPECT_TRUE(row_starts(*again, 4, "AL      Allotjament"));
    escape(*again);
    finish(*again);
}

TEST_F(ProgramScreen, RowsAddedOnANewPageAndKeptAcrossPages) {
    auto t = start();
    // Through the 88 fields of page 1 (14 rows of data, then blanks): a new
    // page 2, blank.
    for (int i = 0; i < 88; ++i) t->keys({"Enter"});
    ASSERT_TRUE(t->wait_for_text("PANTALLA  2")) << t->screen();
    type(*t, "zz");
    t->keys({"Enter"});
    type(*t, "Nou tipus");
    t->keys({"Enter"});
    escape(*t);          // to the first field
    t->keys({"PPage"});  // back to page 1
    ASSERT_TRUE(t->wait_for_text("PANTALLA  1"));
    t->keys({"PPage"});           // page 1 never leaves upwards
    t->keys({"NPage", "NPage"});  // last field, then page 2 again
    ASSERT_TRUE(t->wait_for_text("PANTALLA  2"));
    EXPECT_TRUE(row_starts(*t, 4, "ZZ      Nou tipus")) << t->screen();
    t->keys({"F10"});
    finish(*t);
    EXPECT_EQ(read("db.log").size(), 33u);
}

// Ctrl+F through the real terminal: the empty find to the row after the
// last, then a piece of a description just typed; every edit is kept.
TEST_F(ProgramScreen, FindGoesToTheEndAndToADescription) {
    {
        auto t = start();
        t->keys({"Down", "C-y"});
        type(*t, "Hotel");
        t->keys({"Enter", "C-f"});
        ASSERT_TRUE(t->wait_for_text("Cerca (codi o text):")) << t->screen();
        t->keys({"Enter"});  // empty: the blank row after the 14 rows
        type(*t, "qq");
        t->keys({"Enter"});
        type(*t, "Nou");
        t->keys({"Enter", "C-f"});
        ASSERT_TRUE(t->wait_for_text("Cerca (codi o text):")) << t->screen();
        type(*t, "otel");
        t->keys({"Enter", "C-y"});  // on AL's code
        type(*t, "HO");
        t->keys({"Enter", "F10"});
        finish(*t);
    }
    auto t = start();
    EXPECT_TRUE(t->wait_for_text("HO      Hotel")) << t->screen();
    EXPECT_TRUE(t->wait_for_text("QQ      Nou")) << t->screen();
    for (const std::string& line : rows(*t)) EXPECT_NE(line.rfind("AL      ", 0), 0u) << t->screen();
    escape(*t);
    finish(*t);
}

TEST_F(ProgramScreen, ADuplicateCodeIsRefusedWithABeep) {
    auto t = start();
    EXPECT_EQ(t->pane("#{window_bell_flag}"), "0");
    t->keys({"Down", "Down"});
    type(*t, "AL");  // row 2's code becomes row 1's
    t->keys({"Enter"});
    ASSERT_TRUE(t->wait_until([&] { return t->pane("#{window_bell_flag}") == "1"; }));
    // Still on that field, with the refused text: Ctrl+Y and a new code.
    t->keys({"C-y"});
    type(*t, "AQ");
    t->keys({"Enter", "F10"});
    finish(*t);
    auto again = start();
    EXPECT_TRUE(row_starts(*again, 4, "AL      Allotjament"));
    EXPECT_TRUE(row_starts(*again, 5, "AQ      Aparcament")) << again->screen();
    escape(*again);
    finish(*again);
}

// A code that a row of another screen holds is refused too: the sample
// table with 50 rows more (U0 to Y9), of which page 2 shows X0 to Y9.
TEST_F(ProgramScreen, ACodeAnotherScreenHoldsIsRefused) {
    std::ofstream csv(root() + "more.csv", std::ios::binary);
    csv << "\"1-2\",\"3-27\"\n";
    for (const char letter : std::string("UVWXY"))
        for (char digit = '0'; digit <= '9'; ++digit)
            csv << '"' << letter << digit << "\",\"Fila " << letter << digit << std::string(18, ' ') << "\"\n";
    csv.close();
    int loaded = -1;
    test_e2e::run({"env", "-C", root(), RECUTIL_BINARY, "load", "DADES/TDespesa.dat", "more.csv"}, &loaded);
    ASSERT_EQ(loaded, 0);
    auto t = start();
    t->keys({"C-y"});
    type(*t, "Y9");  // AL's code becomes page 2's last
    t->keys({"Enter"});
    ASSERT_TRUE(t->wait_until([&] { return t->pane("#{window_bell_flag}") == "1"; }));
    EXPECT_EQ(t->pane("#{cursor_y} #{cursor_x}"), "3 0") << "still on the code";
    t->keys({"C-y"});
    type(*t, "QQ");
    t->keys({"Enter", "F10"});
    finish(*t);
    const std::string dump = test_e2e::run({RECUTIL_BINARY, "dump", root() + "DADES/TDespesa.dat"});
    EXPECT_NE(dump.find("\"QQ\",\"Allotjament"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Y9\",\"Fila Y9"), std::string::npos) << dump;
}

TEST_F(ProgramScreen, SpanishThroughTheLanguageFile) {
    set_language("SPA");
    auto t = start();
    const auto lines = rows(*t);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "CÓDIGO  DESCRIPCIÓN                      CÓDIGO  DESCRIPCIÓN");
    EXPECT_EQ(lines[0].substr(0, 8), "VERTICAL");
    t->keys({"Down", "C-y"});
    type(*t, "x");
    t->keys({"Enter"});
    escape(*t);
    escape(*t);
    ASSERT_TRUE(t->wait_for_text("¿Salir y perder los cambios?")) << t->screen();
    t->keys({"s", "Enter"});
    finish(*t);
}

// A terminal of 26 rows shows the main keys on the row under the screen;
// shrunk to 25 rows the line goes and the screen is the same as before, and
// grown again the line is back. (The words in every language: the headless
// test of the main screen.)
TEST_F(ProgramScreen, TheKeyLineShowsAt80By26AndNotAt80By25) {
    const std::string line = "F1 Ajuda   F10 Desa   Esc Surt  Ctrl+F Cerca  Alt+X Calculadora  Alt+C Calendari";
    auto t = start_at(root(), environment, "SESSIO", 26);
    ASSERT_TRUE(row_starts(*t, 26, line)) << t->screen();
    const auto tall = rows(*t);
    ASSERT_EQ(tall.size(), 26u);
    const std::vector<std::string> screen(tall.begin(), tall.begin() + 25);
    t->tmux({"resize-window", "-t", "0", "-y", "25"});
    EXPECT_TRUE(t->wait_until([&] { return rows(*t) == screen; })) << t->screen();
    t->tmux({"resize-window", "-t", "0", "-y", "26"});
    EXPECT_TRUE(row_starts(*t, 26, line)) << t->screen();
    EXPECT_EQ(t->pane("#{cursor_y} #{cursor_x}"), "3 0");
    escape(*t);
    finish(*t);
}

// tmux opens windows at 80 x 24, as most terminal windows do: the screen
// is shown through a view of rows 1 to 24, or 2 to 25 while the cursor is
// on row 25. Every field can be reached and edited; F10 saves.
TEST_F(ProgramScreen, At80By24EveryFieldIsReachedAndF10Saves) {
    auto t = start();
    t->tmux({"resize-window", "-t", "0", "-x", "80", "-y", "24"});
    ASSERT_TRUE(t->wait_until([&] { return t->pane("#{pane_height}") == "24"; }));
    ASSERT_TRUE(row_starts(*t, 1, "VERTICAL")) << t->screen();
    EXPECT_EQ(t->pane("#{cursor_y} #{cursor_x}"), "3 0");
    // The calculator's frame reaches row 25: it is shown whole.
    t->keys({"M-x"});
    ASSERT_TRUE(row_starts(*t, 24, "└────")) << t->screen();
    escape(*t);
    ASSERT_TRUE(row_starts(*t, 1, "VERTICAL")) << t->screen();
    // Field by field down the left column, to the code on row 25.
    for (int i = 0; i < 42; ++i) t->keys({"Enter"});
    ASSERT_TRUE(t->wait_until([&] { return t->pane("#{cursor_y} #{cursor_x}") == "23 0"; })) << t->screen();
    EXPECT_TRUE(row_starts(*t, 1, "CODI    DESCRIPCIÓ")) << "rows 2 to 25 shown";
    type(*t, "zz");
    t->keys({"Enter"});
    type(*t, "Ultima fila");
    t->keys({"Enter"});
    // The first field of the right column, on row 4: rows 1 to 24 again.
    ASSERT_TRUE(t->wait_until([&] { return t->pane("#{cursor_y} #{cursor_x}") == "3 41"; })) << t->screen();
    EXPECT_TRUE(row_starts(*t, 1, "VERTICAL")) << t->screen();
    // The last field of the screen, and the code before it.
    t->keys({"NPage"});
    ASSERT_TRUE(t->wait_until([&] { return t->pane("#{cursor_y} #{cursor_x}") == "23 49"; })) << t->screen();
    t->keys({"BTab"});
    type(*t, "zy");
    t->keys({"Tab"});
    type(*t, "Dreta baix");
    ASSERT_TRUE(row_starts(*t, 24, "ZZ      Ultima fila                      ZY      Dreta baix")) << t->screen();
    t->keys({"Enter", "F10"});
    finish(*t);
    auto again = start();
    EXPECT_NE(again->screen().find("ZY      Dreta baix"), std::string::npos) << again->screen();
    EXPECT_NE(again->screen().find("ZZ      Ultima fila"), std::string::npos) << again->screen();
    escape(*again);
    finish(*again);
}

// Smaller, the program asks for a larger window in the session's language;
// "QQ" and Enter typed meanwhile must not reach the hidden table.
TEST_F(ProgramScreen, ASmallTerminalAsksInTheSessionsLanguageAndTypingWaits) {
    set_language("SPA");
    auto t = start();
    t->tmux({"resize-window", "-t", "0", "-x", "70", "-y", "20"});
    ASSERT_TRUE(t->wait_for_text("Amplíe la ventana a 80 x 24 (ahora 70 x 20)")) << t->screen();
    type(*t, "QQ");
    t->keys({"Enter"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t->tmux({"resize-window", "-t", "0", "-x", "80", "-y", "25"});
    ASSERT_TRUE(row_starts(*t, 4, "AL      Allotjament")) << t->screen();
    EXPECT_EQ(t->pane("#{cursor_y} #{cursor_x}"), "3 0") << "still on the first code";
    escape(*t);
    finish(*t);
    EXPECT_FALSE(fs::exists(root() + "db.log"));
}

// A block copied from a spreadsheet (code, TAB, description, a row a line)
// pasted into the terminal fills consecutive rows, each through the checks
// of typing; nothing in it is a hot key; a refused code stops it there.
TEST_F(ProgramScreen, APasteFillsRowsAndStopsAtARefusedCode) {
    auto t = start();
    // To the first blank row, row 18.
    for (int i = 0; i < 28; ++i) t->keys({"Enter"});
    ASSERT_TRUE(t->wait_until([&] { return t->pane("#{cursor_y} #{cursor_x}") == "17 0"; }))
        << t->pane("#{cursor_y} #{cursor_x}");
    const auto paste = [&](const std::string& text) {
        t->tmux({"set-buffer", "-b", "p", text});
        t->tmux({"paste-buffer", "-p", "-r", "-b", "p", "-t", "0"});
    };
    paste("xa\tPri\x1bxmera\r\nxb\tSegona\n");
    ASSERT_TRUE(row_starts(*t, 19, "XB      Segona")) << t->screen();
    EXPECT_TRUE(row_starts(*t, 18, "XA      Prixmera")) << t->screen();
    EXPECT_EQ(t->screen().find("└────"), std::string::npos) << "no calculator opened";
    paste("xc\tTercera\nal\tRepetit\nxd\tQuarta\n");
    ASSERT_TRUE(t->wait_until([&] { return t->pane("#{window_bell_flag}") == "1"; })) << t->screen();
    ASSERT_TRUE(row_starts(*t, 20, "XC      Tercera")) << t->screen();
    EXPECT_TRUE(row_starts(*t, 21, "al")) << "the refused code stays to be corrected\n" << t->screen();
    EXPECT_EQ(t->screen().find("Quarta"), std::string::npos) << t->screen();
    EXPECT_EQ(t->screen().find("Repetit"), std::string::npos) << t->screen();
    t->keys({"C-y", "Enter", "F10"});
    finish(*t);
    auto again = start();
    for (const char* row : {"XA      Prixmera", "XB      Segona", "XC      Tercera"})
        EXPECT_NE(again->screen().find(row), std::string::npos) << row << "\n" << again->screen();
    escape(*again);
    finish(*again);
}

// Alt+X and Alt+C from the description being edited: what the pop-ups give
// lands in the field, which goes on being edited.
TEST_F(ProgramScreen, CalculatorAndCalendarTypeIntoTheFieldBeingEdited) {
    auto t = start();
    t->keys({"Down", "C-y"});
    t->keys({"M-x"});
    ASSERT_TRUE(row_starts(*t, 25, "└────")) << t->screen();
    type(*t, "10+2.5=");
    ASSERT_TRUE(row_starts(*t, 24, "│                  12,5")) << t->screen();
    type(*t, "F");
    ASSERT_TRUE(row_starts(*t, 4, "AL      1250")) << t->screen();
    type(*t, " ");
    // The terminal's working date is 11 December 2026.
    t->keys({"M-c"});
    ASSERT_TRUE(t->wait_for_text("DL DT DC DJ DV DS DG")) << t->screen();
    EXPECT_NE(t->screen().find("DESEMBRE"), std::string::npos) << t->screen();
    t->keys({"Right"});
    type(*t, "F");
    EXPECT_TRUE(row_starts(*t, 4, "AL      1250 12/12/2026")) << t->screen();
    t->keys({"Enter"});
    EXPECT_EQ(t->screen().find("DL DT DC"), std::string::npos) << t->screen();
    EXPECT_NE(read("SESSIO/JOBCALC.TMP").find("12.5"), std::string::npos);
    escape(*t);
    escape(*t);
    ASSERT_TRUE(t->wait_for_text("Sortir i perdre els canvis?")) << t->screen();
    t->keys({"s", "Enter"});
    finish(*t);
}

TEST_F(ProgramScreen, AMissingFormStopsWithAMessage) {
    fs::remove(root() + "FORMS/EXPTYPES.JPN");
    auto t = std::make_unique<Tmux>("cd '" + root() + "' && JOBROOT='" + root() + "' JOBTMP='" + root() +
                                        "SESSIO' ASAN_OPTIONS=detect_leaks=0 " + EXPTYPES_BINARY,
                                    "");
    ASSERT_TRUE(t->wait_for_text("FALTA EL FITXER DE PANTALLES O NO ÉS VÀLID")) << t->screen();
    EXPECT_NE(t->screen().find("EXPTYPES.JPN"), std::string::npos);
    t->keys({"Enter"});
    finish(*t, 2);
    EXPECT_FALSE(fs::exists(root() + "SESSIO/WinPush.tmp"));
    EXPECT_FALSE(fs::exists(root() + "db.log"));
}

// A program that ends on an error leaves its message on standard error too,
// once the terminal is given back: the program's error output, kept here.
class EndingMessage : public ProgramScreen {
protected:
    // The program in `at` with the variables given (JOBROOT among them or
    // not), its standard error into a file.
    std::unique_ptr<Tmux> start_with(const std::string& at, const std::string& variables) const {
        return std::make_unique<Tmux>("cd '" + at + "' && " + variables + " ASAN_OPTIONS=detect_leaks=0 " +
                                          EXPTYPES_BINARY + " 2>'" + dir.path() + "stderr'",
                                      "");
    }
    std::string standard_error() const {
        std::ifstream in(dir.path() + "stderr", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The box is framed (its corners on the screen) and no name on it mixes
    // separators; a key ends the program with the exit code.
    static void framed_until_key(const Tmux& t, int exit_code) {
        const std::string screen = t.screen();
        EXPECT_NE(screen.find("┌"), std::string::npos) << screen;
        EXPECT_NE(screen.find("┘"), std::string::npos) << screen;
        EXPECT_EQ(screen.find('\\'), std::string::npos) << screen;
        t.keys({"Enter"});
        finish(t, exit_code);
    }
};

// The data file missing, with no dictionary to make it from: the open's
// message names it (this system's separators, the status) and says why.
TEST_F(EndingMessage, AMissingFileIsNamedAndSaidNotFound) {
    fs::remove(root() + "DADES/TDespesa.dat");
    fs::remove(root() + "ddf/TDespesa.xdf");
    auto t = start_with(root(), "JOBROOT='" + root() + "' JOBTMP='" + root() + "SESSIO'");
    ASSERT_TRUE(t->wait_for_text("NO S'HA TROBAT")) << t->screen();
    EXPECT_NE(t->screen().find("NO ES POT ACCEDIR AL FITXER"), std::string::npos) << t->screen();
    framed_until_key(*t, 1);
    EXPECT_EQ(standard_error(), "NO ES POT ACCEDIR AL FITXER " + root() + "DADES/TDespesa (24)\nNO S'HA TROBAT\n");
}

// Started without JOBROOT where there is no installation: the form is
// missing, and the message says the variable is what is missing.
TEST_F(EndingMessage, AMissingJobrootIsNamed) {
    const std::string empty = dir.path() + "empty/";
    fs::create_directories(empty);
    auto t = start_with(empty, "JOBTMP='" + root() + "SESSIO'");
    ASSERT_TRUE(t->wait_for_text("FALTA LA VARIABLE D'ENTORN JOBROOT")) << t->screen();
    EXPECT_NE(t->screen().find("FORMS/EXPTYPES.JPN"), std::string::npos) << t->screen();
    framed_until_key(*t, 2);
    EXPECT_EQ(standard_error(),
              "FALTA EL FITXER DE PANTALLES O NO ÉS VÀLID: FORMS/EXPTYPES.JPN\nNO S'HA TROBAT\n"
              "FALTA LA VARIABLE D'ENTORN JOBROOT\n");
}

// A server named in Nalo.ini that cannot be reached: the open fails with
// the record layer's message and status 20, at once.
TEST_F(ProgramScreen, AServerThatCannotBeReachedStopsWithTheOpenMessage) {
    add_to_nalo("[Dades]\r\nServidor=host=/nonexistent/socket dbname=nalo\r\n");
    auto t = std::make_unique<Tmux>("cd '" + root() + "' && JOBROOT='" + root() + "' JOBTMP='" + root() +
                                        "SESSIO' ASAN_OPTIONS=detect_leaks=0 " + EXPTYPES_BINARY,
                                    "");
    ASSERT_TRUE(t->wait_for_text("NO ES POT ACCEDIR AL FITXER")) << t->screen();
    // The temporary root makes the name long: the box wraps it.
    EXPECT_NE(t->screen().find("(20)"), std::string::npos) << t->screen();
    t->keys({"Enter"});
    finish(*t, 1);
}

// Stations, each with its own copy of the installation, on one server.
class SharedTable : public ProgramScreen {
protected:
    // Another copy of the sample installation.
    std::string second_root() const {
        const std::string two = dir.path() + "two/";
        fs::copy(SAMPLE_INSTALL, two, fs::copy_options::recursive);
        return two;
    }
    // The first code's description replaced, saved with F10.
    static void save_description(const Tmux& t, const std::string& description) {
        t.keys({"Down", "C-y"});
        type(t, description);
        t.keys({"Enter", "F10"});
        finish(t);
    }
};

// The sample table put on the server, changed at one station, seen at the
// other; the stations' own files untouched.
class Stations : public SharedTable, public ::testing::WithParamInterface<int> {};

TEST_P(Stations, ShareTheTableOnTheServer) {
    std::string server = test_server();
    ASSERT_FALSE(server.empty()) << "no test server: scripts/pg-server.sh starts one";
    const std::string local_file = read("DADES/TDespesa.dat");
    server = table_on_server(server);
    // Station one names the server in Nalo.ini.
    add_to_nalo("[Dades]\r\nServidor=" + server + "\r\n");
    {
        auto t = start();
        EXPECT_TRUE(row_starts(*t, 4, "AL      Allotjament")) << t->screen();
        save_description(*t, "Hotel");
    }
    EXPECT_EQ(read("DADES/TDespesa.dat"), local_file);

    // Station two names it in JOBSERVIDOR.
    auto t = start_at(second_root(), "JOBSERVIDOR='" + server + "'");
    EXPECT_TRUE(row_starts(*t, 4, "AL      Hotel")) << t->screen();
    EXPECT_TRUE(row_starts(*t, 5, "AP      Aparcament")) << t->screen();
    escape(*t);
    finish(*t);
}

INSTANTIATE_TEST_SUITE_P(Server, Stations, ::testing::Values(0));

// Stations on one installation, each with its own session folder, on its
// SQLite file or on the server: each saves only its own changes.
class ManyStations : public ProgramScreen, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ProgramScreen::SetUp();
        if (IsSkipped()) return;
        for (int n = 2; n <= 8; ++n)
            fs::copy(root() + "SESSIO", root() + "SESSIO" + std::to_string(n), fs::copy_options::recursive);
        if (GetParam()) {
            ASSERT_FALSE(test_server().empty()) << "no test server: scripts/pg-server.sh starts one";
            server = table_on_server(test_server());
            environment = "JOBSERVIDOR='" + server + "'";
        }
    }
    std::unique_ptr<Tmux> station(int n) const {
        return start_at(root(), environment, n == 1 ? "SESSIO" : "SESSIO" + std::to_string(n));
    }
    // The table as the record file holds it, one "code","description" a line.
    std::string table() const {
        // From the root: on the server a file is named by its path from there.
        std::vector<std::string> argv{"env", "-C", root(), RECUTIL_BINARY, "dump", "DADES/TDespesa.dat"};
        if (!server.empty()) argv.insert(argv.end(), {"--server", server});
        return test_e2e::run(argv);
    }
    static std::string line(const std::string& code, std::string description) {
        description.resize(25, ' ');
        return "\"" + code + "\",\"" + description + "\"\n";
    }
    static bool holds(const std::string& table, const std::string& code, const std::string& description) {
        return table.find(line(code, description)) != std::string::npos;
    }
    // From the first field: the description of row r (from 1) replaced.
    static void describe(const Tmux& t, int r, const std::string& text) {
        for (int f = 1; f < 2 * r; ++f) t.keys({"Enter"});
        t.keys({"C-y"});
        type(t, text);
        t.keys({"Enter"});
    }
    static void save_and_leave(const Tmux& t) {
        t.keys({"F10"});
        finish(t);
    }
    std::string server;
};

TEST_P(ManyStations, EditsOfBothSurviveAndRowsAddedOrDeletedElsewhereStay) {
    auto b = station(2);  // reads the table before the first station saves
    {
        auto a = station(1);
        describe(*a, 1, "Hotel");                     // AL changed
        a->keys({"Enter", "Enter", "C-y", "Enter"});  // AV's code emptied: the row goes
        EXPECT_TRUE(a->wait_until([&] { return a->screen().find("AV ") == std::string::npos; })) << a->screen();
        for (int f = 6; f < 29; ++f) a->keys({"Enter"});  // the code of row 15, after the last
        type(*a, "ZZ");
        a->keys({"Enter"});
        type(*a, "Nou");
        a->keys({"Enter"});
        save_and_leave(*a);
    }
    describe(*b, 2, "Parquing");  // AP changed at the second station
    save_and_leave(*b);
    const std::string now = table();
    EXPECT_TRUE(holds(now, "AL", "Hotel")) << now;
    EXPECT_TRUE(holds(now, "AP", "Parquing")) << now;
    EXPECT_EQ(now.find("\"AV\""), std::string::npos) << now;
    EXPECT_TRUE(holds(now, "ZZ", "Nou")) << now;
    EXPECT_TRUE(holds(now, "CO", "Combustible")) << now;
}

// A code both stations changed, each its own way: the second to save is
// shown the conflict and keeps its value (1), the other's (2), or goes back
// to the table with nothing saved (Esc).
TEST_P(ManyStations, AConflictIsShownAndSettledByTheOperator) {
    const auto conflict = [&](const std::function<void(const Tmux&)>& first,
                              const std::function<void(const Tmux&)>& second, const std::string& shown) {
        auto b = station(2);
        {
            auto a = station(1);
            first(*a);
            save_and_leave(*a);
        }
        second(*b);
        b->keys({"F10"});
        EXPECT_TRUE(b->wait_for_text("UNA ALTRA ESTACIÓ HA CANVIAT TAMBÉ AQUESTS CODIS")) << b->screen();
        EXPECT_TRUE(b->wait_for_text(shown)) << b->screen();
        return b;
    };
    {  // changed both ways: this station's value kept
        auto b = conflict([](const Tmux& a) { describe(a, 1, "De A"); }, [](const Tmux& b) { describe(b, 1, "De B"); },
                          "AL    De B                        De A");
        type(*b, "1");
        finish(*b);
        EXPECT_TRUE(holds(table(), "AL", "De B")) << table();
    }
    {  // changed here, deleted there: the other station's deletion kept
        auto b = conflict(
            [](const Tmux& a) {
                a.keys({"Enter", "Enter", "C-y", "Enter"});
            },
            [](const Tmux& b) { describe(b, 2, "De B"); }, "AP    De B                        (ESBORRAT)");
        type(*b, "2");
        finish(*b);
        EXPECT_EQ(table().find("\"AP\""), std::string::npos) << table();
    }
    {  // Esc: back to the table, nothing saved; then leaving without saving
        auto b = conflict([](const Tmux& a) { describe(a, 1, "Tercera A"); },
                          [](const Tmux& b) { describe(b, 1, "Tercera B"); }, "AL    Tercera B");
        escape(*b);
        EXPECT_TRUE(b->wait_until([&] { return b->screen().find("ALTRA ESTACIÓ") == std::string::npos; }));
        EXPECT_TRUE(row_starts(*b, 4, "AL      Tercera B")) << b->screen();
        EXPECT_TRUE(holds(table(), "AL", "Tercera A")) << table();
        escape(*b);
        ASSERT_TRUE(b->wait_for_text("Sortir i perdre els canvis?")) << b->screen();
        b->keys({"s", "Enter"});
        finish(*b);
        EXPECT_TRUE(holds(table(), "AL", "Tercera A")) << table();
    }
}

// Another station holds a record this station's save must delete: the lock
// message reaches the terminal while it waits, and the save goes through
// once the record is let go.
TEST_P(ManyStations, TheLockMessageShowsWhileAnotherStationHoldsARecord) {
    auto t = station(1);
    const std::string sync = dir.path() + "sync";
    fs::create_directory(sync);
    ASSERT_EQ(std::system(("cd '" + root() + "' && " + environment + " JOBROOT='" + root() + "' " + RECMAN_HELPER +
                           " lock DADES/TDespesa.dat AL '" + sync + "' &")
                              .c_str()),
              0);
    ASSERT_TRUE(t->wait_until([&] { return fs::exists(sync + "/ready"); }));
    describe(*t, 1, "Esperat");
    t->keys({"F10"});
    // The first wait is silent, and lasts up to ten seconds.
    EXPECT_TRUE(t->wait_for_text("FITXER BLOQUEJAT. ESPEREU UN MOMENT.")) << t->screen();
    std::ofstream(sync + "/go").put('\n');
    finish(*t);
    EXPECT_TRUE(holds(table(), "AL", "Esperat")) << table();
}

// Eight stations, each changing a row of its own, press F10 at once: they
// wait for each other as the lock rule says, and every change is there; the
// file checks sound and db.log has exactly a line for each row inserted.
TEST_P(ManyStations, EightSavingAtOnceKeepEveryChange) {
    std::vector<std::unique_ptr<Tmux>> stations;
    for (int n = 1; n <= 8; ++n) {
        stations.push_back(station(n));
        describe(*stations.back(), n, "Estacio " + std::to_string(n));
    }
    for (const auto& t : stations) t->keys({"F10"});
    // Each may wait a few of the lock rule's pauses of up to ten seconds.
    for (const auto& t : stations) {
        bool ended = false;
        for (int tries = 0; tries < 3 && !ended; ++tries) ended = t->wait_for_text("exit status 0");
        ASSERT_TRUE(ended) << t->screen();
    }
    const std::string now = table();
    for (int n = 1; n <= 8; ++n)
        EXPECT_NE(now.find("\",\"Estacio " + std::to_string(n) + " "), std::string::npos) << now;
    std::vector<std::string> check{"env", "-C", root(), RECUTIL_BINARY, "check", "DADES/TDespesa.dat"};
    if (!server.empty()) check.insert(check.end(), {"--server", server});
    int code = -1;
    test_e2e::run(check, &code);
    EXPECT_EQ(code, 0);
    std::string lines;
    for (int n = 1; n <= 8; ++n) lines += " 501           2             0 \r\n";
    EXPECT_EQ(read("db.log"), lines);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ManyStations, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Server, ManyStations, ::testing::Values(true));

// A small disk of its own (tmpfs), mounted for the test and taken away after;
// mounting needs root, without which the test is skipped.
class SmallDisk {
public:
    SmallDisk(const std::string& path, const std::string& size) : path_(path) {
        fs::create_directories(path);
        mounted_ = std::system(("mount -t tmpfs -o size=" + size + " tmpfs '" + path + "' 2>/dev/null").c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) std::system(("umount -l '" + path_ + "'").c_str());
    }
    bool mounted() const { return mounted_; }
    // Writes a file until the disk is full.
    void fill() const { std::system(("dd if=/dev/zero of='" + path_ + "/filler' bs=4096 2>/dev/null").c_str()); }
    void free() const { fs::remove(path_ + "/filler"); }
    void read_only() const { std::system(("mount -o remount,ro '" + path_ + "'").c_str()); }

private:
    std::string path_;
    bool mounted_ = false;
};

// The installation on a disk that fills up while the table is edited: F10
// says so and goes back to the table with the edit; once there is room
// again, F10 saves it.
TEST_F(ProgramScreen, AFullDiskKeepsTheEditsUntilASaveCanBeMade) {
    const std::string at = dir.path() + "disk/";
    SmallDisk disk(at, "2m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    fs::copy(root(), at, fs::copy_options::recursive);
    auto t = std::make_unique<Tmux>("cd '" + at + "' && JOBROOT='" + at + "' JOBTMP='" + root() +
                                        "SESSIO' ASAN_OPTIONS=detect_leaks=0 " + EXPTYPES_BINARY,
                                    "");
    ASSERT_TRUE(t->wait_for_text("PANTALLA")) << t->screen();
    t->keys({"Enter", "C-y"});
    type(*t, "Ple");
    t->keys({"Enter"});
    ASSERT_TRUE(row_starts(*t, 4, "AL      Ple")) << t->screen();
    disk.fill();
    t->keys({"F10"});
    ASSERT_TRUE(t->wait_for_text("LA TAULA NO S'HA POGUT DESAR.")) << t->screen();
    EXPECT_TRUE(t->wait_for_text("DISC PLE")) << t->screen();
    t->keys({"Enter"});
    EXPECT_TRUE(t->wait_until([&] { return t->screen().find("DISC PLE") == std::string::npos; }));
    EXPECT_TRUE(row_starts(*t, 4, "AL      Ple")) << t->screen();
    disk.free();
    t->keys({"F10"});
    finish(*t);
    const std::string dump = test_e2e::run({RECUTIL_BINARY, "dump", at + "DADES/TDespesa.dat"});
    EXPECT_NE(dump.find("\"AL\",\"Ple "), std::string::npos) << dump;
    t.reset();
}

// A session folder the program cannot write in: it says so, with the work
// file's path, before the table, in a frame although the region stack there
// cannot be written either, and ends with a non-zero exit code.
TEST_F(EndingMessage, AReadOnlySessionFolderStopsAtStart) {
    const std::string session = dir.path() + "session/";
    SmallDisk disk(session, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    fs::copy(root() + "SESSIO", session, fs::copy_options::recursive);
    disk.read_only();
    auto t = start_with(root(), "JOBROOT='" + root() + "' JOBTMP='" + session + "'");
    ASSERT_TRUE(t->wait_for_text("NO ES POT CREAR EL FITXER DE TREBALL")) << t->screen();
    EXPECT_TRUE(t->wait_for_text("NO HI HA PERMÍS")) << t->screen();
    EXPECT_EQ(t->screen().find("PANTALLA"), std::string::npos) << t->screen();
    framed_until_key(*t, 1);
    EXPECT_EQ(standard_error(), "NO ES POT CREAR EL FITXER DE TREBALL " + session + "taula.tmp\nNO HI HA PERMÍS\n");
}

// Windows stations: the Windows build's program under wine, beside a Linux
// station on one server. The Windows leg of the test command runs them, with
// the Windows build's folder, wine and a server that wine reaches over TCP
// in EXPTYPES_WINDOWS_BUILD, EXPTYPES_WINE and EXPTYPES_WINDOWS_SERVER.
class WindowsStations : public SharedTable, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SharedTable::SetUp();
        server = variable("EXPTYPES_WINDOWS_SERVER");
        build = variable("EXPTYPES_WINDOWS_BUILD");
        ASSERT_FALSE(server.empty() || build.empty() || variable("EXPTYPES_WINE").empty())
            << "scripts/test-windows.sh runs these tests";
    }
    static std::string variable(const char* name) {
        const char* v = std::getenv(name);
        return v ? v : "";
    }
    // A Windows program on the installation under `at`, seen from wine.
    std::unique_ptr<Tmux> start_windows(const std::string& at, const std::string& with_server,
                                        const std::string& program) const {
        std::string windows_root = "Z:" + at;
        for (char& c : windows_root)
            if (c == '/') c = '\\';
        return std::make_unique<Tmux>("cd '" + at +
                                          "' && LANG=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' "
                                          "WINEPREFIX='" +
                                          build + "/wineprefix' JOBSERVIDOR='" + with_server + "' JOBROOT='" +
                                          windows_root + "' JOBTMP='" + windows_root + "SESSIO' '" +
                                          variable("EXPTYPES_WINE") + "' '" + program + "'",
                                      "");
    }
    // The program as installed: libpq.dll beside it.
    std::unique_ptr<Tmux> start_station(const std::string& at, const std::string& with_server) const {
        auto t = start_windows(at, with_server, build + "/src/exptypes/exptypes.exe");
        EXPECT_TRUE(t->wait_for_text("PANTALLA")) << t->screen();
        return t;
    }
    std::string server;
    std::string build;
};

TEST_P(WindowsStations, AndALinuxStationEachSeeWhatTheOtherSaved) {
    const std::string shared = table_on_server(server);
    const std::string windows = second_root();
    {
        auto t = start_station(windows, shared);
        EXPECT_TRUE(row_starts(*t, 4, "AL      Allotjament")) << t->screen();
        save_description(*t, "Hotel");
    }
    {
        auto t = start_at(root(), "JOBSERVIDOR='" + shared + "'");
        EXPECT_TRUE(row_starts(*t, 4, "AL      Hotel")) << t->screen();
        save_description(*t, "Hostal");
    }
    auto t = start_station(windows, shared);
    EXPECT_TRUE(row_starts(*t, 4, "AL      Hostal")) << t->screen();
    EXPECT_TRUE(row_starts(*t, 5, "AP      Aparcament")) << t->screen();
    escape(*t);
    finish(*t);
}

// Without libpq.dll beside the program, a server that is there all the same
// stops the open with the record layer's message and status 20.
TEST_P(WindowsStations, WithoutLibpqTheServerStopsTheOpen) {
    const std::string shared = table_on_server(server);
    fs::create_directory(dir.path() + "bare");
    fs::copy_file(build + "/src/exptypes/exptypes.exe", dir.path() + "bare/exptypes.exe");
    auto t = start_windows(root(), shared, dir.path() + "bare/exptypes.exe");
    ASSERT_TRUE(t->wait_for_text("NO ES POT ACCEDIR AL FITXER")) << t->screen();
    EXPECT_NE(t->screen().find("(20)"), std::string::npos) << t->screen();
    t->keys({"Enter"});
    finish(*t, 1);
}

// A second copy of the program on the same session folder is refused with a
// message, and touches nothing of the first one's; the first goes on.
TEST_F(ProgramScreen, ASecondCopyOnTheSameSessionIsRefused) {
    auto first = start();
    first->keys({"Enter", "C-y"});
    type(*first, "Primera");
    first->keys({"Enter"});
    ASSERT_TRUE(row_starts(*first, 4, "AL      Primera")) << first->screen();
    const std::string work_file = read("SESSIO/taula.tmp");
    auto second = std::make_unique<Tmux>("cd '" + root() + "' && JOBROOT='" + root() + "' JOBTMP='" + root() +
                                             "SESSIO' ASAN_OPTIONS=detect_leaks=0 " + EXPTYPES_BINARY,
                                         "");
    ASSERT_TRUE(second->wait_for_text("AQUESTA SESSIÓ JA TÉ LA TAULA OBERTA EN UNA ALTRA CÒPIA DEL PROGRAMA."))
        << second->screen();
    second->keys({"Enter"});
    finish(*second, 1);
    EXPECT_EQ(read("SESSIO/taula.tmp"), work_file);
    EXPECT_FALSE(fs::exists(root() + "SESSIO/WinPush.tmp"));
    first->keys({"F10"});
    finish(*first);
    EXPECT_NE(test_e2e::run({RECUTIL_BINARY, "dump", root() + "DADES/TDespesa.dat"}).find("\"AL\",\"Primera"),
              std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Windows, WindowsStations, ::testing::Values(0));

}  // namespace
