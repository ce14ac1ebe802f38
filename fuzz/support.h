// What every fuzz target shares: a directory of its own for the files a
// reader takes (never the installation or the working tree), the headless
// console, the program's state put back to its start before each input, and
// keys taken from the input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless_console.h"
#include "platform/key_codes.h"

namespace fuzz {

// The directory, ending with a separator: on a memory file system where
// there is one, made at the first call and removed when the process ends.
// The current directory is set to it.
const std::string& work_dir();

// Writes the bytes to a file under the directory (folders made as needed);
// gives its full path.
std::string write_file(std::string_view relative, std::string_view bytes);

// Thrown when a screen a form may hold still waits after 200 keys past the
// script.
struct ScreenKeptWaiting {};

// The headless console with a script of keys from the input. Past the
// script every wait gets one of the keys that end screens (Esc, Enter, F10,
// PgDn, Down, then the keys the form's pages take, in turn). A screen that
// still waits after 2,000 of them is stuck: the run stops as a finding,
// unless `form_may_hold` (a form file can make a page that takes no key
// that leaves it): then ScreenKeptWaiting is thrown after 200.
class FuzzConsole : public platform::HeadlessConsole {
public:
    platform::InputEvent wait_event() override;
    // Adds the keys of every form page's accept list to those past the script.
    void take_form_keys();
    bool form_may_hold = false;
    using CellConsole::cells;

private:
    std::vector<platform::key_codes::KeyCode> ending_{platform::key_codes::KEY_ESC, platform::key_codes::KEY_ENTER,
                                                      platform::key_codes::KEY_F10, platform::key_codes::KEY_PGDN,
                                                      platform::key_codes::KEY_DOWN};
    int waits_past_script_ = 0;
};

// One input's run, made first thing in the target. Its end puts the
// directory back to the laid files alone and every subsystem's state back
// to its start: a run that leaves more allocations than it found is run a
// second time by libFuzzer, looking for a leak, and a real leak is then all
// it finds. Its start does the same where no run ended before it, and sets
// a fresh headless console as the console, with the session's directories,
// language "CAT" and module name "EXPTYPES".
class Run {
public:
    Run() : Run(true) {}
    // A run that makes what every input then starts from: it is no input's,
    // so it leaves no digest (scripts/fuzz.sh alone).
    static Run set_up() { return Run(false); }
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    FuzzConsole& console() { return *console_; }

private:
    explicit Run(bool input);
    bool input_;
    FuzzConsole* console_;
};

// Lays a file that every run of the process then starts with: written now,
// and after each run written again only where the run changed or removed
// it. So a target lays a file in every run, first thing, or in none.
void lay_file(const std::string& relative, std::string_view bytes);
// Lays a file of the sample installation (the path under its root) at the
// same place under the directory; its bytes are read once for the process.
void copy_sample_file(const std::string& relative);

// Runs `show` on a screen filled with a pattern of characters and colours;
// the run stops as a finding unless the screen is then as it was (a window
// gives back the screen it covered).
void expect_screen_given_back(const std::function<void()>& show);
// Every cell of the screen.
std::vector<platform::Cell> screen_cells();

// Pushes up to `most` keys chosen by the input from the keys a screen
// reads: arrows, pages, Home, End, Enter, F1, F4, F10, letters and digits.
// Past the script every wait gets Esc, so every screen ends.
void push_keys(FuzzedDataProvider& in, platform::HeadlessConsole& console, int most);

// An input as a file and, after it, the steps to take on it: the last byte
// says how many bytes before it (up to 64) are steps. Real files end mostly
// in a zero byte, so a seed is read whole as the file.
struct FileAndSteps {
    std::string_view file;
    std::string_view steps;
};
FileAndSteps split_input(const std::uint8_t* data, std::size_t size);

// A key event text the key reader can read: one character, NUL and a scan
// code, or a mouse event.
bool well_formed(const platform::InputEvent& event);

// Thrown by the end-of-process action that a Run installs, so that a
// reader that ends the program on a fatal status returns to the target.
struct ProcessEnded {};

}  // namespace fuzz

namespace fuzz {

// Opens DADES\T under file id 1 with a record buffer as large as the
// layer's (creating it from ddf\T.xdf when missing), then reads along each
// of the first keys, reads by key, inserts and deletes, each step's bytes
// from the input. False when the layer ended the program instead.
bool work_on_record_file(FuzzedDataProvider& in);

}  // namespace fuzz
