// The program in a real terminal (tmux), on a copy of the sample
// installation: what the operator sees and what stays in the files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    // The program on the installation under `at`, with more variables.
    static std::unique_ptr<Tmux> start_at(const std::string& at, const std::string& variables) {
        auto t = std::make_unique<Tmux>("cd '" + at + "' && " + variables + " JOBROOT='" + at + "' JOBTMP='" + at +
                                            "SESSIO' ASAN_OPTIONS=detect_leaks=0 " + EXPTYPES_BINARY,
                                        "");
        EXPECT_TRUE(t->wait_for_text("PANTALLA")) << t->screen();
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
        const auto at = nalo.find("Idioma=CAT");
        nalo.replace(at, 10, "Idioma=" + code);
        std::ofstream(root() + "Nalo.ini", std::ios::binary) << nalo;
    }
    void add_to_nalo(const std::string& lines) const {
        std::ofstream(root() + "Nalo.ini", std::ios::binary | std::ios::app) << lines;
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
    // One line a row in db.log: file id, Insert, status.
    std::string lines;
    for (int i = 0; i < 14; ++i) lines += " 501           2             0 \r\n";
    EXPECT_EQ(read("db.log"), lines);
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
    EXPECT_EQ(read("db.log").size(), 15u * 33u);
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

// Two stations, each with its own copy of the installation, on one server:
// the sample table put there with recutil, changed at one station, seen at
// the other; the stations' own files untouched.
class Stations : public ProgramScreen, public ::testing::WithParamInterface<int> {};

TEST_P(Stations, ShareTheTableOnTheServer) {
    std::ifstream info(TEST_SERVER_INFO);
    std::string server;
    std::getline(info, server);
    ASSERT_FALSE(server.empty()) << "no test server: scripts/pg-server.sh starts one";
    // A database of this test's own on the shared test server.
    std::string name = dir.path();
    name.pop_back();
    name = "t" + name.substr(name.find_last_of('/') + 1);
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    ASSERT_EQ(std::system(("psql '" + server + "' -qc 'CREATE DATABASE " + name + "' >/dev/null").c_str()), 0);
    server += " dbname=" + name;

    const std::string local_file = read("DADES/TDespesa.dat");
    ASSERT_EQ(
        std::system(("cd '" + root() + "' && " + RECUTIL_BINARY +
                     " copy DADES/TDespesa.dat DADES/TDespesa.dat --to-server --server '" + server + "' >/dev/null")
                        .c_str()),
        0);
    // Station one names the server in Nalo.ini.
    add_to_nalo("[Dades]\r\nServidor=" + server + "\r\n");
    {
        auto t = start();
        EXPECT_TRUE(row_starts(*t, 4, "AL      Allotjament")) << t->screen();
        t->keys({"Down", "C-y"});
        type(*t, "Hotel");
        t->keys({"Enter", "F10"});
        finish(*t);
    }
    EXPECT_EQ(read("DADES/TDespesa.dat"), local_file);

    // Station two, another copy of the installation, names it in JOBSERVIDOR.
    const std::string two = dir.path() + "two/";
    fs::copy(SAMPLE_INSTALL, two, fs::copy_options::recursive);
    auto t = start_at(two, "JOBSERVIDOR='" + server + "'");
    EXPECT_TRUE(row_starts(*t, 4, "AL      Hotel")) << t->screen();
    EXPECT_TRUE(row_starts(*t, 5, "AP      Aparcament")) << t->screen();
    escape(*t);
    finish(*t);
}

INSTANTIATE_TEST_SUITE_P(Server, Stations, ::testing::Values(0));

}  // namespace
