/*
 * Tests translate_text against the module's language file LOCALE/<module>.LNG under the session's
 * root folder. Each record there is a key followed by the Galician, Occitan and Spanish fields, in
 * that order. The fixture resets all global state, points the root at a fresh directory and sets
 * the module name before each test. The tests pin down how the language code picks a field, how
 * fields are split, that Catalan and a missing file or folder leave the text as it is, and that
 * the file name is taken at the first lookup while the file is read again on every call.
 */
#include "startup/language.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <random>

#include "platform/cp850.h"
#include "startup/session.h"
#include "support/reset_state.h"
#include "support/temp_dir.h"

using platform::operator""_cp850;
using startup::language_state;
using startup::session;
using startup::session_text;
using startup::translate_text;

namespace {

// A fresh installation root with an empty LOCALE folder, the module name
// set as the program sets it, and no lookup made yet.
class Translate : public ::testing::Test {
protected:
    // Global state left by an earlier test would otherwise carry over into this one.
    void SetUp() override {
        test_support::reset_all_state();
        session.root_dir = root.path();
        session.module_name = "EXPTYPES";
        std::filesystem::create_directories(root.path() + "LOCALE");
    }
    void TearDown() override { test_support::reset_all_state(); }
    void language_file(const std::string& bytes) { root.write("LOCALE/EXPTYPES.LNG", bytes); }
    // Sets the code before each lookup, so one test can ask in several languages against the same
    // file.
    std::string in(const std::string& code, const std::string& text) {
        session.language_code = code;
        return translate_text(text);
    }

    test_support::TempDir root;
};

// A key followed by the GLG, OCI and SPA fields. The first three lines go through the CP850
// literal, so their accented letters are single CP850 bytes, as the file holds them. The two
// "Borrar" records check that an empty field and a repeated key are handled.
const std::string standard =
    "\"PANTALLA\",\"PANTALLA G\",\"PANTALLA O\",\"PANTALLA S\"\r\n"
    "\"PANTALLA \",\"con blanco G\",\"con blanco O\",\"con blanco S\"\r\n"
    "\"DESCRIPCIÓ\",\"DESCRICIÓN\",\"DESCRIPCION\",\"DESCRIPCIÓN\"\r\n"_cp850 +
    "\"Borrar\",\"Borrar G\",\"Borrar O\",\"\"\r\n"
    "\"Borrar\",\"segon\",\"segon\",\"segon\"\r\n";

TEST_F(Translate, EachLanguageTakesItsField) {
    language_file(standard);
    struct Case {
        const char* code;
        std::string text;
        std::string expected;
    };
    // Any code other than GLG, OCI or SPA, compared byte for byte, leaves the text untouched, and
    // so does a key with no record.
    const Case cases[] = {
        {"SPA", "PANTALLA", "PANTALLA S"},
        {"GLG", "PANTALLA", "PANTALLA G"},
        {"OCI", "PANTALLA", "PANTALLA O"},
        {"SPA", "DESCRIPCIÓ"_cp850, "DESCRIPCIÓN"_cp850},
        {"SPA", "PANTALLA ", "con blanco S"},  // keys match byte for byte
        {"SPA", "pantalla", "pantalla"},
        {"SPA", "Borrar", ""},          // an empty translation is a translation
        {"GLG", "Borrar", "Borrar G"},  // the first of two records wins
        {"SPA", "Sense registre", "Sense registre"},
        {"spa", "PANTALLA", "PANTALLA"},  // codes are compared exactly
        {"ENG", "PANTALLA", "PANTALLA"},
        {"   ", "PANTALLA", "PANTALLA"},
        {"SP", "PANTALLA", "PANTALLA"},
    };
    // The code and the text are streamed so that a failure names its case.
    for (const auto& c : cases) EXPECT_EQ(in(c.code, c.text), c.expected) << c.code << " " << c.text;
}

TEST_F(Translate, FieldsAsTheFileWritesThem) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        std::string expected;  // in Spanish
    };
    // Each case rewrites the file before its lookup. For example, in "a comma and a line end make
    // an empty field" the fields run A, empty, g, o, so the Spanish (fourth) field is "o".
    const Case cases[] = {
        {"unquoted, leading blanks skipped, trailing kept", "A,  g ,o,  s  \r\n", "A", "s  "},
        {"line feeds and tabs dropped inside unquoted fields", "A,g,o,s\tal\nir\r\n", "A", "salir"},
        {"quoted fields hold commas", "\"A, B\",\"g\",\"o\",\"s, t\"\r\n", "A, B", "s, t"},
        {"text after a closing quote is ignored", "\"A\" x,\"g\"y,\"o\",\"s\"z\r\n\"B\",1,2,3\r\n", "B", "3"},
        {"records need not stand on one line", "\"A\"\r\n\"g\"\r\n\"o\",\"s\"\r\n", "A", "s"},
        {"a comma and a line end make an empty field", "\"A\",\r\n\"g\",\"o\"\r\n\"s\"\r\n", "A", "o"},
        {"a carriage return alone ends a line", "\"X\",1,2,3\r\"A\",g,o,s\r", "A", "s"},
        {"a line end after the last record is optional", "\"X\",1,2,3\r\n\"A\",g,o,s", "A", "s"},
        {"a key is compared with the whole text", "\"AB\",g,o,s\r\n", "A", "A"},
        {"an empty line is an empty field", "\"X\",1,2\r\n\r\n\"A\",g,o,s\r\n", "A", "s"},
        {"Ctrl-Z ends the file", "\"X\",1,2,3\r\n\x1A\"A\",g,o,s\r\n", "A", "A"},
        {"a key last in the file stays untranslated", "\"X\",1,2,3\r\n\"A\"", "A", "A"},
        {"fields missing at the end are empty", "\"X\",1,2,3\r\n\"A\",\"g\"", "A", ""},
        {"a quote left open runs to the end", "\"X\",1,2,3\r\n\"A\",g,o,\"s,t\r\nu", "A", "s,t\r\nu"},
        {"an empty file", "", "A", "A"},
    };
    for (const auto& c : cases) {
        language_file(c.file);
        EXPECT_EQ(in("SPA", c.text), c.expected) << c.name;
    }
    // Only the fields after the Galician one are missing, so GLG still finds its field.
    language_file("\"X\",1,2,3\r\n\"A\",\"g\"");
    EXPECT_EQ(in("GLG", "A"), "g");
}

// The console's messages go through the language file once the session is
// read; before, they stay in Catalan and nothing is looked for.
TEST_F(Translate, ConsoleMessagesInTheSessionsLanguage) {
    language_file("\"Amplieu (ara #)\",\"G (#)\",\"O (#)\",\"Amplíe (ahora #)\"\r\n"_cp850);
    session.language_code = "SPA";
    EXPECT_EQ(session_text("Amplieu (ara #)"), "Amplíe (ahora #)"_cp850.str());
    // With no root folder there is no file to look in, so the Catalan text comes back.
    session.root_dir.clear();
    EXPECT_EQ(session_text("Amplieu (ara #)"), "Amplieu (ara #)");
}

TEST_F(Translate, CatalanNeverTouchesTheFile) {
    EXPECT_EQ(in("CAT", "PANTALLA"), "PANTALLA");
    // A Catalan lookup neither makes the file nor takes its name, which stays empty.
    EXPECT_FALSE(root.exists("LOCALE/EXPTYPES.LNG"));
    EXPECT_EQ(language_state.language_file_name, "");

    language_file(standard);
    EXPECT_EQ(in("CAT", "PANTALLA"), "PANTALLA");
    EXPECT_EQ(language_state.language_file_name, "");
}

TEST_F(Translate, MissingFileReadsAsEmptyAndIsNotMade) {
    for (const char* code : {"SPA", "ENG"}) {
        EXPECT_EQ(in(code, "PANTALLA"), "PANTALLA") << code;
        EXPECT_FALSE(root.exists("LOCALE/EXPTYPES.LNG")) << code;
    }
    // The name is taken even though the file is missing, and the listing shows that only the
    // LOCALE folder exists.
    EXPECT_EQ(language_state.language_file_name, "EXPTYPES");
    EXPECT_EQ(root.listing(), "LOCALE\n");
}

TEST_F(Translate, MissingFolderGivesTheText) {
    std::filesystem::remove(root.path() + "LOCALE");
    EXPECT_EQ(in("SPA", "PANTALLA"), "PANTALLA");
    EXPECT_EQ(root.listing(), "");
}

TEST_F(Translate, FileNameIsTakenOnceAndTheFileReadEveryTime) {
    language_file("\"A\",g,o,s1\r\n");
    EXPECT_EQ(in("SPA", "A"), "s1");
    // The module changes after the first lookup, but the new contents are still found under the
    // old name.
    session.module_name = "ALTRE";
    language_file("\"A\",g,o,s2\r\n");
    EXPECT_EQ(in("SPA", "A"), "s2");
    EXPECT_EQ(language_state.language_file_name, "EXPTYPES");
    EXPECT_FALSE(root.exists("LOCALE/ALTRE.LNG"));
}

// An installation copied from Windows: names in other cases.
TEST_F(Translate, FileFoundWhateverTheCaseOfItsName) {
    std::filesystem::remove(root.path() + "LOCALE");
    // Only lower- and mixed-case names exist, so the lookup must match names without regard to
    // case on a case-sensitive file system.
    root.write("locale/Exptypes.lng", "\"A\",g,o,s\r\n");
    EXPECT_EQ(in("SPA", "A"), "s");
    EXPECT_EQ(root.listing(), "locale\nlocale/Exptypes.lng\n");
}

TEST_F(Translate, ReadOnlyFileStillTranslates) {
#ifndef _WIN32
    // Permission bits do not stop root from writing, so the check would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
#endif
    language_file("\"A\",g,o,s\r\n");
    // Reading the file must not need write access.
    std::filesystem::permissions(root.path() + "LOCALE/EXPTYPES.LNG", std::filesystem::perms::owner_read);
    EXPECT_EQ(in("SPA", "A"), "s");
}

// Files of any bytes: the lookup ends and gives a text.
TEST_F(Translate, AnyFileContents) {
    // The bytes that matter to the parser: quote, comma, line ends, tab, blank, Ctrl-Z, and
    // letters that can form the key "A".
    const std::string alphabet = std::string("A\",\r\n\t \x1Ags", 11);
    // A fixed seed makes every run try the same 3000 files.
    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    session.language_code = "SPA";
    for (int i = 0; i < 3000; ++i) {
        std::string file(length(random), ' ');
        for (char& c : file) c = alphabet[pick(random)];
        language_file(file);
        const std::string result = translate_text("A");
        // The result is either the one-byte text or a field cut from the file, so it can be no
        // longer than the file plus one.
        ASSERT_LE(result.size(), file.size() + 1) << file;
    }
}

}  // namespace
