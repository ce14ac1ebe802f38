#include "exptypes/main_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "exptypes/table_screen.h"
#include "platform/cp850.h"
#include "program_fixture.h"

using platform::operator""_cp850;
using exptypes::run_main_screen;

namespace {

constexpr std::uint8_t F10 = 0x44, PGUP = 0x49, PGDN = 0x51, DOWN = 0x50;
#ifdef _WIN32
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

// A headless console that keeps the screen as text each time a key is
// awaited.
class ScreenLog : public platform::HeadlessConsole {
public:
    platform::InputEvent wait_event() override {
        screens.push_back(screen_text());
        return HeadlessConsole::wait_event();
    }
    bool ever_showed(const std::string& utf8) const {
        for (const auto& screen : screens)
            for (const auto& row : screen)
                if (row.find(utf8) != std::string::npos) return true;
        return false;
    }
    std::vector<std::vector<std::string>> screens;
};

class MainScreen : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        platform::set_console(&log);
    }
    void type(std::string_view text) { log.push_text(text); }
    void keys(std::initializer_list<std::uint8_t> scans) {
        for (const auto s : scans) log.push_scan(s);
    }
    // Enter through n fields.
    void enters(int n) { type(std::string(static_cast<std::size_t>(n), '\r')); }
    static constexpr const char* QUESTION = "Sortir i perdre els canvis?";

    ScreenLog log;
};

// A console with a row to spare shows the main keys under the screen, in the
// session's language (through the language file), the keys in the reverse
// colour; the screen itself is the same to the cell with or without it.
TEST_F(MainScreen, TheKeyLineShowsWhereThereIsARowForItInEveryLanguage) {
    insert_rows(numbered_rows(3));
    const struct {
        const char* language;
        const char* line;
    } cases[] = {
        {"CAT", "F1 Ajuda   F10 Desa   Esc Surt  Ctrl+F Cerca  Alt+X Calculadora  Alt+C Calendari"},
        {"SPA", "F1 Ayuda  F10 Guardar Esc Salir Ctrl+F Buscar Alt+X Calculadora Alt+C Calendario"},
        {"GLG", "F1 Axuda  F10 Gardar  Esc Saír  Ctrl+F Buscar Alt+X Calculadora Alt+C Calendario"},
        {"OCI", "F1 Ajuda  F10 Sauvar  Esc Gessir Ctrl+F Cercar Alt+X Calculadora Alt+C Calendièr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        startup::session.language_code = c.language;
        std::vector<std::vector<std::string>> seen;
        for (const bool room : {true, false}) {
            log.set_key_line_room(room);
            log.screens.clear();
            type("\x1B");
            run_main_screen();
            ASSERT_EQ(log.screens.size(), 1u);
            seen.push_back(log.screens[0]);
        }
        ASSERT_EQ(seen[0].size(), 26u);
        EXPECT_EQ(seen[0][25], c.line);
        EXPECT_EQ(std::vector<std::string>(seen[0].begin(), seen[0].begin() + 25), seen[1]);
        EXPECT_EQ(log.key_line()[0].attr, 0x70);
        EXPECT_EQ(log.key_line()[2].attr, 0x07);
    }
}

#if GTEST_HAS_DEATH_TEST
// A work file that cannot be made ends the program before the table: its
// name and the cause, and JOBTMP named when it is not set, on the screen
// and on standard error, with exit code 1.
TEST_F(MainScreen, AWorkFileThatCannotBeMadeEndsTheProgramNamingAMissingJobtmp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    insert_rows(numbered_rows(3));
    startup::session.session_dir = dir.path() + "missing" + SEPARATOR;
    const std::string work_file = "NO ES POT CREAR EL FITXER DE TREBALL .*missing.taula.tmp\nNO S'HA TROBAT\n";
    const struct {
        std::optional<std::string> jobtmp;
        std::string standard_error;
    } cases[] = {
        {std::nullopt, work_file + "FALTA LA VARIABLE D'ENTORN JOBTMP\n$"},
        {dir.path() + "missing", work_file + "$"},
    };
    for (const auto& c : cases) {
        startup::session.session_dir_set = c.jobtmp.has_value();
        EXPECT_EXIT(
            {
                // The screen on one line (a line break ends a match of "." on Windows).
                log.at_wait = [&] {
                    for (const auto& row : log.screen_text()) std::fprintf(stderr, "%s|", row.c_str());
                    std::fputs("\n", stderr);
                };
                run_main_screen();
            },
            ::testing::ExitedWithCode(1), "┌.*NO S'HA TROBAT.*┘.*\n" + c.standard_error)
            << c.jobtmp.value_or("no JOBTMP");
    }
}
#endif

TEST_F(MainScreen, EscWithoutAChangeLeavesAtOnce) {
    insert_rows(numbered_rows(3));
    type("\x1B");
    run_main_screen();
    EXPECT_EQ(log.screens.size(), 1u);
    EXPECT_FALSE(log.ever_showed(QUESTION));
    EXPECT_EQ(file_rows(), numbered_rows(3));
    EXPECT_FALSE(work_file_exists());
}

TEST_F(MainScreen, EscAfterAChangeAsksAndSLeavesWithoutSaving) {
    insert_rows(numbered_rows(3));
    keys({DOWN});
    type("\x19new text\r");  // description of row 1, stored
    type("\x1B");            // to the first field
    type("\x1B");            // Esc there: the question
    type("s\r");             // "Sí"
    run_main_screen();
    EXPECT_TRUE(log.ever_showed(QUESTION));
    EXPECT_EQ(file_rows(), numbered_rows(3));
    EXPECT_FALSE(dir.exists("db.log"));
}

TEST_F(MainScreen, AnyOtherAnswerGoesBackToTheTableWithTheChange) {
    insert_rows(numbered_rows(3));
    keys({DOWN});
    type("\x19new text\r");  // stored; on to row 2's code
    type("\x1B\x1B");        // to the first field, then the question
    type("\r");              // a hurried Enter: "No"
    type("\x1B");            // the question again
    type("\x1B");            // Esc on the question: back as well
    keys({F10});             // leave saving
    run_main_screen();
    auto expected = numbered_rows(3);
    expected[0] = row("00", "new text");
    EXPECT_EQ(file_rows(), expected);
    // The question window was put away each time: the table shows again.
    EXPECT_EQ(log.screens.back()[3].substr(0, 12), "00      new ");
}

TEST_F(MainScreen, TheSavingKeyWritesBackWithoutAQuestion) {
    insert_rows(numbered_rows(3));
    enters(6);
    type("xx");  // the code of row 4, blank until now
    keys({F10});
    run_main_screen();
    EXPECT_FALSE(log.ever_showed(QUESTION));
    auto expected = numbered_rows(3);
    expected.push_back(row("XX", ""));
    EXPECT_EQ(file_rows(), expected);
    // Only the row added is inserted.
    EXPECT_EQ(dir.read("db.log").size(), 33u);
}

TEST_F(MainScreen, PagingKeepsEditsOnEveryTablePage) {
    insert_rows(numbered_rows(50));
    keys({PGDN, PGDN});  // last field of page 1, then page 2
    keys({DOWN});
    type(
        "\x19"
        "changed\r");    // page 2, row 1 (row 45 of the table)
    keys({PGUP, PGUP});  // first field, then page 1
    keys({PGDN, PGDN});  // back on page 2
    keys({F10});
    run_main_screen();
    const auto& screen_on_return = log.screens[log.screens.size() - 1];
    auto expected = numbered_rows(50);
    EXPECT_EQ(screen_on_return[0].substr(68, 11), "PANTALLA  2");
    EXPECT_EQ(screen_on_return[3].substr(0, 15), expected[44].code + "      changed");
    expected[44] = row(expected[44].code, "changed");
    EXPECT_EQ(file_rows(), expected);
}

// Rows run down the left column, then down the right one; the cursor
// follows them from the left column's last row to the right column's first.
TEST_F(MainScreen, RowsRunDownTheLeftColumnThenTheRightOne) {
    const auto rows = numbered_rows(30);
    insert_rows(rows);
    enters(44);  // through the 22 rows of the left column
    type(
        "\x19"
        "RR\r");  // the code of the right column's first row
    keys({DOWN, F10});
    run_main_screen();
    const auto& first = log.screens.front();
    EXPECT_EQ(first[24].substr(0, 14), rows[21].code + "      ROW 21");  // row 25: the 22nd row
    EXPECT_EQ(first[3].substr(41, 14), rows[22].code + "      ROW 22");  // row 4, column 42: the 23rd
    EXPECT_EQ(first[10].substr(41, 14), rows[29].code + "      ROW 29");
    EXPECT_EQ(first[11].substr(41), std::string(39, ' '));  // past the 30th row
    EXPECT_EQ(log.screens.back()[3].substr(41, 12), "RR      ROW ");
    auto expected = rows;
    expected[22].code = "RR";
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
    EXPECT_EQ(file_rows(), expected);
}

TEST_F(MainScreen, EnterOnTheLastFieldAddsABlankPage) {
    insert_rows(numbered_rows(44));
    enters(88);          // through page 1: a blank page 2
    type("zz\r");        // a new row there
    keys({PGDN, PGDN});  // past the end: only to the last field
    keys({F10});
    run_main_screen();
    auto expected = numbered_rows(44);
    expected.push_back(row("ZZ", ""));
    EXPECT_EQ(file_rows(), expected);
    EXPECT_EQ(log.screens.back()[0].substr(68, 11), "PANTALLA  2");
}

TEST_F(MainScreen, ADuplicateCodeIsRefusedWithABeep) {
    insert_rows(numbered_rows(3));
    enters(2);
    type(
        "\x19"
        "00\r");  // row 2 takes row 1's code: refused
    type(
        "\x19"
        "99\r");
    keys({F10});
    run_main_screen();
    EXPECT_EQ(log.beeps(), 1);
    auto expected = numbered_rows(3);
    expected[1] = row("99", "ROW 1");
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
    EXPECT_EQ(file_rows(), expected);
}

// A code another table page holds is refused as one on the same page is:
// the check covers the whole table.
TEST_F(MainScreen, ACodeAnotherPageHoldsIsRefused) {
    const auto rows = numbered_rows(50);  // page 2 holds rows 44 to 49
    insert_rows(rows);
    type("\x19");
    type(rows[49].code + "\r");          // row 1 takes page 2's last code: refused
    type("\x19QQ\r");                    // a code nobody holds
    keys({PGDN, PGDN});                  // page 2
    type("\x19" + rows[0].code + "\r");  // page 2's first row takes 00, now free
    keys({F10});
    run_main_screen();
    EXPECT_EQ(log.beeps(), 1);
    auto expected = rows;
    expected[0] = row("QQ", rows[0].description);
    expected[44] = row(rows[0].code, rows[44].description);
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
    EXPECT_EQ(file_rows(), expected);
}

// Blanking a row's code blanks its description on the screen at once: the
// row is seen to go, as the save will take it away.
TEST_F(MainScreen, BlankingACodeBlanksItsRow) {
    insert_rows(numbered_rows(3));
    type("\x19\r");  // row 1's code emptied
    keys({F10});
    run_main_screen();
    // The cursor then waited on the description, blank already.
    ASSERT_GE(log.screens.size(), 3u);
    EXPECT_EQ(log.screens[2][3].substr(0, 33), std::string(33, ' '));
    auto expected = numbered_rows(3);
    expected.erase(expected.begin());
    EXPECT_EQ(file_rows(), expected);
}

// F10 with a row that has a description and no code saves nothing: a
// message, and the cursor on that row's code; given a code, F10 saves.
TEST_F(MainScreen, ARowWithoutACodeStopsTheSaveAndIsShown) {
    insert_rows(numbered_rows(50));
    keys({PGDN, PGDN});          // page 2: rows 44 to 49, then blank ones
    enters(12);                  // the code of the row after the last
    type("\rwithout a code\r");  // its description only
    keys({PGUP, PGUP});          // back on page 1: F10 from there
    keys({F10});
    log.at_wait = [&] {
        bool shown = false;
        for (const auto& r : log.screen_text()) shown |= r.find("NO TÉ CODI") != std::string::npos;
        if (!shown) return;
        log.at_wait = nullptr;
        type(" ");     // the message goes
        type("ZZ\r");  // the cursor is on the row's code
        keys({F10});
    };
    run_main_screen();
    EXPECT_TRUE(log.ever_showed("AQUESTA FILA TÉ DESCRIPCIÓ PERÒ NO TÉ CODI"));
    auto expected = numbered_rows(50);
    expected.push_back(row("ZZ", "without a code"));
    EXPECT_EQ(file_rows(), expected);
}

// A save that fails (here: the record file closed under the program) says
// why and for which file, and goes back to the table with the edits; F10
// then tries again.
TEST_F(MainScreen, AFailedSaveKeepsEveryEditAndF10TriesAgain) {
    insert_rows(numbered_rows(3));
    keys({DOWN});
    type("\x19kept\r");
    log.at_wait = [&] {
        // The last key before F10 has been read: the file goes.
        if (log.pending_events() != 1) return;
        log.at_wait = [&] {
            const auto screen = log.screen_text();
            bool shown = false;
            for (const auto& r : screen) shown |= r.find("NO S'HA POGUT DESAR") != std::string::npos;
            if (!shown) return;
            log.at_wait = nullptr;
            // The file in the system's own separators, never the two mixed.
            bool named = false;
            for (const auto& r : screen)
                named |= r.find("ERROR 3: " + dir.path() + "DADES" + SEPARATOR + "TDespesa") != std::string::npos;
            EXPECT_TRUE(named) << "the cause and the file";
            ASSERT_EQ(open_file(), 0);
            type(" ");
            keys({F10});
        };
        records::close_all_record_files();
    };
    keys({F10});
    run_main_screen();
    auto expected = numbered_rows(3);
    expected[0] = row("00", "kept");
    EXPECT_EQ(file_rows(), expected);
    EXPECT_FALSE(work_file_exists());
}

// The pages the program needs: page 1 of code and description pairs (2 and
// 25 long), page 2 with a first field. Anything else stops the start.
TEST_F(MainScreen, FormsTheProgramCannotRunAreRefused) {
    const std::string question = "\"d,1b\",1,0,10,21,14,59\r\n2,3,\"?\",1,0,2,0,0,0,\"\"\r\n";
    const auto pair = [](int code, int description) {
        return "4,1,\"\"," + std::to_string(code) + ",0,0,0,1,0,\"\"\r\n4,9,\"\"," + std::to_string(description) +
               ",0,0,0,0,0,\"\"\r\n";
    };
    const struct {
        const char* what;
        std::string form;
        bool usable;
    } cases[] = {
        {"one pair and the question", "2,2\r\n\"d\",2,0,0,0,0,0\r\n" + pair(2, 25) + question, true},
        {"a description of 20", "2,2\r\n\"d\",2,0,0,0,0,0\r\n" + pair(2, 20) + question, false},
        {"a code of 3", "2,2\r\n\"d\",2,0,0,0,0,0\r\n" + pair(3, 25) + question, false},
        {"an odd field count",
         "2,3\r\n\"d\",3,0,0,0,0,0\r\n" + pair(2, 25) + "5,1,\"\",2,0,0,0,0,0,\"\"\r\n" + question, false},
        {"no question page", "1,2\r\n\"d\",2,0,0,0,0,0\r\n" + pair(2, 25), false},
        {"a question page without fields", "2,2\r\n\"d\",2,0,0,0,0,0\r\n" + pair(2, 25) + "\"d\",0,0,0,0,0,0\r\n",
         false},
        {"junk", "\x01\x02 not a form", false},
    };
    for (const auto& c : cases) {
        dir.write("FORMS/EXPTYPES.JPN", c.form);
        forms::forms_state = {};
        forms::load_form();
        EXPECT_EQ(exptypes::form_is_usable(), c.usable) << c.what;
    }
}

// The installed form cut at any byte is refused, unless what is cut away
// holds nothing (its last line end): no page loads with a part missing.
TEST_F(MainScreen, TheFormCutAnywhereIsRefusedOrWhole) {
    const std::string form = dir.read("FORMS/EXPTYPES.JPN");
    const auto tables = [] {
        std::string all;
        for (std::int16_t p = 1; p <= forms::form_page_count(); ++p) {
            const auto& page = forms::form_page(p);
            all += page.accept_keys + "|" + std::to_string(page.field_count) + "|" + std::to_string(page.window_top);
            for (std::int16_t f = 1; f <= page.field_count; ++f) {
                const auto& field = forms::form_field(p, f);
                all += "|" + field.label + "," + std::to_string(field.length) + "," + field.choices + "," +
                       std::to_string(field.flags);
            }
        }
        return all;
    };
    const std::string whole = tables();
    int accepted = 0;
    for (std::size_t n = 0; n < form.size(); ++n) {
        dir.write("FORMS/EXPTYPES.JPN", form.substr(0, n));
        forms::forms_state = {};
        forms::load_form();
        if (!exptypes::form_is_usable()) continue;
        ++accepted;
        EXPECT_EQ(tables(), whole) << "cut at " << n;
    }
    // Only the cuts inside the closing line end.
    EXPECT_LE(accepted, 2);
}

TEST(TablePageAfter, KeysAndLimits) {
    using namespace platform::key_codes;
    const struct {
        std::int16_t page;
        KeyCode key;
        std::int16_t after;
    } cases[] = {
        {1, KEY_PGUP, 1},         {5, KEY_PGUP, 4},         {5, KEY_PGDN, 6},          {5, KEY_ENTER, 6},
        {5, KEY_ESC, 5},          {5, KEY_F10, 5},          {32766, KEY_ENTER, 32767}, {32767, KEY_ENTER, 32767},
        {32767, KEY_PGDN, 32767}, {32767, KEY_PGUP, 32766},
    };
    for (const auto& c : cases) EXPECT_EQ(exptypes::table_page_after(c.page, c.key), c.after) << c.page << " " << c.key;
}

class TableScreen : public ProgramTest {
protected:
    std::string row_text(int r) const { return console.row_text(r); }
};

TEST_F(TableScreen, TitleCentredAndHeadingInPlace) {
    // The title is the run of reverse cells on row 1.
    const struct {
        std::string title;
        int column;
    } titles[] = {{"  ", 40}, {"ABCDEFGHIJ", 36}, {"ABCDEFGHIJK", 36}, {"ABCDEFGHIJKLM", 34}};
    for (const auto& t : titles) {
        console.set_attribute(0x07);
        console.clear();
        startup::session.screen_title = t.title;
        exptypes::exptypes_state.table_page = 1;
        exptypes::paint_screen(1);
        const int last = t.column + static_cast<int>(t.title.size()) - 1;
        EXPECT_NE(console.attribute_at(1, t.column - 1), 0x70) << t.title;
        for (int c = t.column; c <= last; ++c) EXPECT_EQ(console.attribute_at(1, c), 0x70) << t.title << c;
        EXPECT_NE(console.attribute_at(1, last + 1), 0x70) << t.title;
        EXPECT_EQ(console.read_cell(1, t.column).ch, static_cast<std::uint8_t>(t.title[0])) << t.title;
    }
    EXPECT_EQ(row_text(1).substr(0, 8), "VERTICAL");
    EXPECT_EQ(row_text(1).substr(68, 11), "PANTALLA  1");
    EXPECT_EQ(row_text(2), "CODI    DESCRIPCIÓ" + std::string(23, ' ') + "CODI    DESCRIPCIÓ" + std::string(21, ' '));
    EXPECT_EQ(row_text(3), std::string(33, '-') + std::string(8, ' ') + std::string(33, '-') + std::string(6, ' '));

    exptypes::exptypes_state.table_page = 12;
    exptypes::paint_screen(1);
    EXPECT_EQ(row_text(1).substr(68, 11), "PANTALLA 12");
}

TEST_F(TableScreen, HeadingInTheSessionLanguage) {
    startup::session.language_code = "SPA";
    startup::language_state = {};
    exptypes::exptypes_state.table_page = 3;
    exptypes::paint_screen(1);
    EXPECT_EQ(row_text(2).rfind("CÓDIGO  DESCRIPCIÓN" + std::string(22, ' ') + "CÓDIGO  DESCRIPCIÓN", 0), 0u);
    EXPECT_EQ(row_text(1).substr(68, 11), "PANTALLA  3");
}

}  // namespace

namespace {

// Each find starts after an edit on page 1 (row 0's description), and the
// code of the row it lands on is then replaced by QQ: the saved table shows
// both the edit kept and where the cursor went.
struct FindCase {
    const char* name;
    const char* keys;  // after the edit, with the cursor on row 1's code
    int row;           // where QQ lands; 100: a row added after the last
    const char* message;
};

const FindCase find_cases[] = {
    {"code", "\0061E\r", 50, nullptr},
    {"first code after a piece of one", "\0061\r", 36, nullptr},
    {"piece of description in any case", "\006row 7\r", 7, nullptr},
    {"next match of a description", "\006ROW 7\r\006\006", 70, nullptr},
    {"next code", "\0061E\r\006\006", 51, nullptr},
    {"empty find: the row after the last", "\006\r", 100, nullptr},
    {"not found: back where it was", "\006nothing\r ", 1, "NO S'HA TROBAT: nothing"},
    {"Esc closes it", "\0061E\x1B", 1, nullptr},
};

class Find : public MainScreen, public ::testing::WithParamInterface<FindCase> {};

TEST_P(Find, GoesToTheRowWithTheEditKept) {
    const FindCase& c = GetParam();
    insert_rows(numbered_rows(100));
    keys({DOWN});
    type("\x19kept\r");
    type(c.keys);
    const auto replace_code = [&] {
        type("\x19QQ\r");
        keys({F10});
    };
    bool answered = false;
    if (c.message) {
        // A message drops the keys typed ahead: the rest comes once it shows.
        log.at_wait = [&] {
            bool shown = false;
            for (const auto& r : log.screen_text()) shown |= r.find(c.message) != std::string::npos;
            if (!shown || answered) return;
            answered = true;
            type(" ");
            replace_code();
        };
    } else {
        replace_code();
    }
    run_main_screen();

    auto expected = numbered_rows(100);
    expected[0].description = fit("kept", 25);
    if (c.row < 100)
        expected[static_cast<std::size_t>(c.row)].code = "QQ";
    else
        expected.push_back(row("QQ", ""));
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
    EXPECT_EQ(file_rows(), expected);
    if (c.message) {
        EXPECT_TRUE(log.ever_showed(c.message));
    }
    EXPECT_FALSE(log.ever_showed("NO S'HA TROBAT") && !c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, Find, ::testing::ValuesIn(find_cases), [](const auto& info) {
    std::string n;
    for (const char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

}  // namespace

namespace {

// A click on the fourth character of a description edits from there.
TEST_F(MainScreen, AClickPutsTheCursorOnTheCharacterClicked) {
    insert_rows({row("AA", "ABCDEFG"), row("BB", "abcdefg")});
    log.push_mouse(platform::MOUSE_RELEASED, platform::MOUSE_LEFT, 5, 12);  // row 2's "d"
    type("X\r");                                                            // over the "d"
    keys({F10});
    run_main_screen();
    EXPECT_EQ(file_rows(), (std::vector<Row>{row("AA", "ABCDEFG"), row("BB", "abcXefg")}));
}

}  // namespace
