#include "support.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "forms/state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/key_codes.h"
#include "platform/process.h"
#include "records/file_table.h"
#include "records/state.h"
#include "startup/session.h"
#include "support/reset_state.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// Never destroyed: the removal at exit runs after static destructors.
const std::string* made_dir = nullptr;

// A run that ends on a finding ends at once, leaving its directory: the
// next run removes those whose process is gone (the name holds its id).
void remove_dirs_of_ended_runs(const fs::path& base) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("exptypes-fuzz-", 0) != 0) continue;
        const int pid = std::atoi(name.c_str() + 14);
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
}

std::string make_dir() {
    // /dev/shm keeps the record manager's syncs cheap.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    remove_dirs_of_ended_runs(base);
    std::string pattern = (base / ("exptypes-fuzz-" + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
}

}  // namespace

const std::string& work_dir() {
    if (!made_dir) {
        made_dir = new std::string(make_dir());
        std::atexit([] {
            std::error_code ec;
            fs::current_path("/", ec);
            fs::remove_all(*made_dir, ec);
        });
    }
    return *made_dir;
}

std::string write_file(std::string_view relative, std::string_view bytes) {
    const fs::path path = fs::path(work_dir()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

platform::InputEvent FuzzConsole::wait_event() {
    if (at_wait) at_wait();
    if (auto event = poll_event()) return *event;
    // A screen a form may hold is given up sooner: every key it takes walks
    // its fields, and two hundred keys end any page that can be left.
    if (++waits_past_script_ > (form_may_hold ? 200 : 2000)) {
        if (form_may_hold) throw ScreenKeptWaiting{};
        std::fputs("fuzz console: the screen takes no key that ends it\n", stderr);
        std::abort();
    }
    return platform::key_code_event(ending_[static_cast<std::size_t>(waits_past_script_) % ending_.size()]);
}

void FuzzConsole::take_form_keys() {
    for (const forms::FormPage& page : forms::forms_state.form_pages) {
        const std::string& keys = page.accept_keys;
        for (std::size_t at = 0; at < keys.size();) {
            std::size_t end = keys.find(',', at);
            if (end == std::string::npos) end = keys.size();
            unsigned code = 0;
            const auto [stop, error] = std::from_chars(keys.data() + at, keys.data() + end, code, 16);
            if (error == std::errc() && stop == keys.data() + end && code <= 0xFFFF)
                ending_.push_back(static_cast<platform::key_codes::KeyCode>(code));
            at = end + 1;
        }
    }
}

namespace {

// The files every run starts with (path under the directory, bytes). Never
// destroyed, like the directory's name.
std::map<std::string, std::string>& laid_files() {
    static auto* files = new std::map<std::string, std::string>;
    return *files;
}

// Read in one go: a record file is 16 KB.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The session's folder and those that hold laid files stay.
bool kept_folder(const std::string& relative) {
    if (relative == "SESSIO") return true;
    const auto after = laid_files().lower_bound(relative + "/");
    return after != laid_files().end() && after->first.rfind(relative + "/", 0) == 0;
}

// Removes what is under the folder but the kept folders and the laid files
// whose bytes are still as laid.
void clear_folder(const fs::path& folder, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string relative = prefix + entry.path().filename().string();
        if (entry.is_directory() && !entry.is_symlink()) {
            if (kept_folder(relative)) {
                clear_folder(entry.path(), relative + "/");
                continue;
            }
        } else if (const auto laid = laid_files().find(relative);
                   laid != laid_files().end() && entry.is_regular_file() && entry.file_size() == laid->second.size() &&
                   file_bytes(entry.path()) == laid->second) {
            continue;
        }
        fs::remove_all(entry.path());
    }
}

// The work directory put back to the laid files alone (a changed or lost
// one written again, rather than all of them removed and made anew) and
// every subsystem's state put back to its start; the console given is
// deleted.
void reset_everything(FuzzConsole* console) {
    // Record files are closed before their files go.
    records::close_all_record_files();
    platform::close_all_files();
    platform::set_console(nullptr);
    delete console;
    clear_folder(work_dir(), "");
    for (const auto& [relative, bytes] : laid_files())
        if (!fs::exists(work_dir() + relative)) write_file(relative, bytes);

    test_support::reset_all_state();
    records::records_state.waits.sleep_ms = [](int) {};
    // A record file's log starts with random salts: drawn alike in every
    // run, a run leaves the same bytes alone or after others.
    sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, 1, nullptr);
}

// What a run leaves, the screen and every file of the directory, as one
// number on standard error: scripts/fuzz.sh alone compares it for an input
// run on its own and after others.
void print_digest(const FuzzConsole& console) {
    std::uint64_t digest = 14695981039346656037ULL;
    const auto add = [&digest](std::string_view bytes) {
        for (const char c : bytes) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    };
    for (const platform::Cell& cell : console.cells()) {
        const char bytes[] = {static_cast<char>(cell.ch), static_cast<char>(cell.attr)};
        add({bytes, 2});
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(work_dir()))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        add(file.lexically_relative(work_dir()).string());
        std::ifstream in(file, std::ios::binary);
        add(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::fprintf(stderr, "fuzz digest: %016llx\n", static_cast<unsigned long long>(digest));
}

// While set, the end-of-process action throws ProcessEnded.
bool process_end_armed = false;

// Set by the reset at the end of a run: the next run need not do it again.
bool reset_done = false;

}  // namespace

Run::Run(bool input) : input_(input) {
    if (!reset_done) reset_everything(nullptr);
    reset_done = false;
    fs::current_path(work_dir());
    startup::session.root_dir = work_dir();
    startup::session.session_dir = work_dir() + "SESSIO/";
    startup::session.terminal_dir = work_dir() + "SESSIO/";
    startup::session.language_code = "CAT";
    startup::session.run_environment = "DOS";
    startup::session.screen_palette = {{{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}}};
    startup::session.module_name = "EXPTYPES";
    fs::create_directories(work_dir() + "SESSIO");

    platform::at_process_end([] {
        if (process_end_armed) throw ProcessEnded{};
    });
    process_end_armed = true;

    console_ = new FuzzConsole;
    platform::set_console(console_);
}

Run::~Run() {
    // The action is taken off the list without throwing.
    process_end_armed = false;
    platform::run_process_end_actions();
    static const bool digest_wanted = std::getenv("EXPTYPES_FUZZ_DIGEST") != nullptr;
    if (digest_wanted && input_) {
        // Closed, a record file holds all it was given.
        records::close_all_record_files();
        platform::close_all_files();
        print_digest(*console_);
    }
    reset_everything(console_);
    reset_done = true;
}

void lay_file(const std::string& relative, std::string_view bytes) {
    const auto [at, added] = laid_files().try_emplace(relative, bytes);
    if (!added) {
        if (at->second == bytes) return;
        at->second = bytes;
    }
    write_file(relative, bytes);
}

void copy_sample_file(const std::string& relative) {
    if (laid_files().count(relative) != 0) return;
    const fs::path source = fs::path(SAMPLE_INSTALL) / relative;
    if (!fs::is_regular_file(source)) std::abort();
    lay_file(relative, file_bytes(source));
}

std::vector<platform::Cell> screen_cells() { return static_cast<const FuzzConsole&>(platform::console()).cells(); }

void expect_screen_given_back(const std::function<void()>& show) {
    // Painted once: a run copies the cells (and the cursor and colour the
    // painting left) rather than printing them again.
    static const FuzzConsole painted = [] {
        FuzzConsole con;
        for (int row = 1; row <= con.rows(); ++row) {
            con.set_attribute(static_cast<std::uint8_t>(row * 7));
            con.place_cursor(row, 1);
            std::string line;
            for (int column = 1; column <= con.columns(); ++column)
                line += static_cast<char>('A' + (row + column) % 26);
            con.print(line);
        }
        return con;
    }();
    static_cast<platform::CellConsole&>(platform::console()) = painted;
    const std::vector<platform::Cell> before = screen_cells();
    show();
    if (screen_cells() != before) {
        std::fputs("fuzz: the screen is not given back\n", stderr);
        std::abort();
    }
}

FileAndSteps split_input(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    if (all.empty()) return {};
    const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(all.back()) % 65, all.size() - 1);
    return {all.substr(0, all.size() - 1 - n), all.substr(all.size() - 1 - n, n)};
}

bool well_formed(const platform::InputEvent& event) {
    return event.text.size() == 1 || (event.text.size() == 2 && event.text[0] == '\0') || event.is_mouse();
}

void push_keys(FuzzedDataProvider& in, platform::HeadlessConsole& console, int most) {
    using namespace platform::key_codes;
    static constexpr KeyCode keys[] = {KEY_UP,   KEY_DOWN, KEY_LEFT,  KEY_RIGHT, KEY_PGUP, KEY_PGDN,
                                       KEY_HOME, KEY_END,  KEY_ENTER, KEY_F1,    KEY_F4,   KEY_F10};
    const int count = in.ConsumeIntegralInRange(0, most);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const auto pick = in.ConsumeIntegral<std::uint8_t>();
        if (pick < std::size(keys) * 8)
            console.push_key(keys[pick % std::size(keys)]);
        else
            console.push_char(static_cast<std::uint8_t>(pick < 224 ? 'A' + pick % 26 : '0' + pick % 10));
    }
}

}  // namespace fuzz

#include <array>

#include "recman/check.h"
#include "records/insert.h"
#include "records/operations.h"
#include "records/transaction.h"

namespace fuzz {

bool work_on_record_file(FuzzedDataProvider& in) {
    static std::array<char, records::DATA_BUFFER_SIZE> record;
    record.fill('\0');
    constexpr std::int16_t FILE_ID = 1;
    try {
        // Named from the current directory (the work directory), as the
        // program names its files: a message that names it reads alike in
        // every process.
        records::open_record_file(FILE_ID, "DADES\\T", record);
    } catch (const ProcessEnded&) {
        return false;
    }
    // Only a sound file promises that a record written reads back: a
    // damaged one promises statuses and no crash.
    std::vector<std::string> problems;
    const std::int16_t slot = records::find_file_slot(FILE_ID);
    const bool sound =
        recman::verify_file(records::records_state.file_table[static_cast<std::size_t>(slot)].position_block,
                            problems) == 0 &&
        problems.empty();
    for (std::int16_t key = 0; key < 3; ++key) {
        records::read_file_lengths(FILE_ID, key);
        std::int16_t status = records::find_record(FILE_ID, key, "", 1);
        for (int n = 0; status == 0 && n < 50; ++n) status = records::skip_records(FILE_ID, 1);
        status = records::find_record(FILE_ID, key, "\xFF\xFF\xFF\xFF", -1);
        for (int n = 0; status == 0 && n < 50; ++n) status = records::skip_records(FILE_ID, -1);
    }
    for (int step = 0; step < 4 && in.remaining_bytes() > 0; ++step) {
        const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 64));
        std::copy(bytes.begin(), bytes.end(), record.begin());
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
                // A record inserted reads back as it was, from its position.
                if (records::insert_record(FILE_ID) == 0 && sound) {
                    const auto length = static_cast<std::size_t>(records::read_file_lengths(FILE_ID, 0).record_length);
                    const std::string inserted(record.data(), std::min(length, record.size()));
                    const std::int32_t position = records::record_position(FILE_ID, 0);
                    record.fill('\0');
                    if (position <= 0 || records::record_position(FILE_ID, position) != 0 ||
                        std::string_view(record.data(), inserted.size()) != inserted) {
                        std::fputs("fuzz: an inserted record does not read back\n", stderr);
                        std::abort();
                    }
                }
                break;
            case 1:
                if (records::find_record(FILE_ID, 0, bytes, 0) == 0) records::delete_record(FILE_ID);
                break;
            case 2:
                records::begin_transaction();
                records::insert_record(FILE_ID);
                records::end_transaction();
                break;
            default:
                records::record_position(FILE_ID, in.ConsumeIntegral<std::int32_t>());
                break;
        }
    }
    records::close_all_record_files();
    return true;
}

}  // namespace fuzz
