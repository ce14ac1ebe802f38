// The program's run from start to end through its real steps: the sample
// installation under a root, the headless console (Esc leaves the table at
// once), and what each step left seen at the table's first wait for a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "exptypes/program.h"
#include "exptypes/state.h"
#include "platform/files.h"
#include "platform/headless_console.h"
#include "platform/process.h"
#include "records/file_table.h"
#include "startup/language.h"
#include "startup/session.h"
#include "support/reset_state.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The headless console, noting whether the cursor showed when the first
// thing was painted.
class WatchedConsole : public platform::HeadlessConsole {
public:
    void print(std::string_view text) override {
        if (!cursor_at_first_paint) cursor_at_first_paint = cursor_visible();
        HeadlessConsole::print(text);
    }
    std::optional<bool> cursor_at_first_paint;
};

// What the steps before the table left, as the table sees it.
struct Seen {
    std::string directory;
    std::string module_name;
    bool form_usable = false;
    bool file_open = false;
    std::string title;
    bool sample_rows = false;
};

class MainSequence : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_all_state();
        for (const char* v : {"JOBROOT", "JOBEXE", "JOBTMP", "TERM", "JOBSERVIDOR", "JOBINSTAL"})
            env.set(v, std::nullopt);
        platform::set_console(&screen);
        exptypes::install_program();
        dir.write("start/.keep", "");
        platform::change_directory(dir.path() + "start");
        screen.at_wait = [this] {
            if (seen) return;
            seen = Seen{platform::current_directory(),
                        startup::session.module_name,
                        exptypes::form_is_usable(),
                        records::find_file_slot(exptypes::EXPENSE_FILE_ID) > 0,
                        screen.row_text(1),
                        false};
            for (const std::string& row : screen.screen_text())
                if (row.find("Allotjament") != std::string::npos) seen->sample_rows = true;
        };
    }
    void TearDown() override {
        platform::set_console(nullptr);
        test_support::reset_all_state();
    }
    // The sample installation's form, language file, dictionary and data,
    // each folder named after `prefix`.
    void install(const std::string& prefix) {
        for (const char* part : {"FORMS", "LOCALE", "ddf", "DADES"}) {
            const fs::path to = dir.path() + prefix + part;
            fs::create_directories(to.parent_path());
            fs::copy(fs::path(SAMPLE_INSTALL) / part, to, fs::copy_options::recursive);
        }
    }
    // After the run: every file closed and the record files let go.
    void expect_all_closed() const {
        EXPECT_EQ(platform::open_file_count(), 0);
        EXPECT_LE(records::find_file_slot(exptypes::EXPENSE_FILE_ID), 0);
        EXPECT_EQ(exptypes::exptypes_state.open_status, 0);
    }

    test_support::TempDir dir;
    test_support::EnvGuard env;
    test_support::CwdGuard cwd;
    WatchedConsole screen;
    std::optional<Seen> seen;
};

TEST_F(MainSequence, RunsItsStepsInOrderFromTheRoot) {
    install("root/");
    env.set("JOBROOT", dir.path() + "root/");
    exptypes::run_main_sequence();

    const std::string root = dir.path() + "root";
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->directory, root);
    EXPECT_EQ(seen->module_name, "EXPTYPES");
    EXPECT_TRUE(seen->form_usable);
    EXPECT_TRUE(seen->file_open);
    EXPECT_TRUE(seen->sample_rows);
    // Hidden before anything is painted: fields show it where they want it.
    EXPECT_EQ(screen.cursor_at_first_paint, std::optional<bool>(false));
    expect_all_closed();
    EXPECT_FALSE(dir.exists("root/taula.tmp"));
    EXPECT_EQ(startup::session.root_dir, root + "/");
    EXPECT_EQ(exptypes::expense_file_name(), root + "/DADES\\TDespesa");
}

TEST_F(MainSequence, SettingsAreReadBeforeTheChangeOfDirectory) {
    install("root/");
    dir.write("start/sess/Sessio.ini", "[Menu]\r\nTitol=From start\r\n");
    dir.write("root/sess/Sessio.ini", "[Menu]\r\nTitol=From root\r\n");
    env.set("JOBROOT", dir.path() + "root/");
    env.set("JOBTMP", "sess");
    exptypes::run_main_sequence();
    EXPECT_EQ(startup::session.screen_title, " From start ");
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->title.find("From start"), std::string::npos) << seen->title;
    EXPECT_EQ(platform::current_directory(), dir.path() + "root");
}

// Without JOBROOT the form, the language file and the data are looked for
// under the starting directory.
TEST_F(MainSequence, WithoutRootStaysWhereItStarted) {
    install("start/");
    exptypes::run_main_sequence();
    EXPECT_EQ(platform::current_directory(), dir.path() + "start");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->directory, dir.path() + "start");
    EXPECT_EQ(seen->module_name, "EXPTYPES");
    EXPECT_TRUE(seen->file_open);
    EXPECT_TRUE(seen->sample_rows);
    expect_all_closed();
}

// No separator is added: the root's names run into the directory's name.
TEST_F(MainSequence, RootWithoutSeparatorRunsIntoTheDirectoryName) {
    dir.write("APP/.keep", "");
    install("APP");
    env.set("JOBROOT", dir.path() + "APP");
    exptypes::run_main_sequence();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->directory, dir.path() + "APP");
    EXPECT_TRUE(seen->form_usable);
    EXPECT_TRUE(seen->file_open);
    EXPECT_TRUE(seen->sample_rows);
    EXPECT_EQ(exptypes::expense_file_name(), dir.path() + "APPDADES\\TDespesa");
    expect_all_closed();
}

}  // namespace
