// The expense-type program's own costs, on a table of 1,213 rows (the most a
// 16-bit page table was meant to hold):
//
//   FirstScreen    the real binary started on a pseudo-terminal of 80 x 25,
//                  until its first screen (heading and the page's last row)
//                  has reached the terminal; manual time, process start
//                  included;
//   PageChange     save the table page on the screen, load the next one and
//                  paint it, on the headless console (CPU time);
//   PageChangeSent the same on the terminal backend over a pseudo-terminal:
//                  the bytes it sends for one page change, against the cells
//                  that changed;
//   Save/R/C      a save of C changed rows of a table of R rows (1,213 or
//                  30,000; C = R: every row): the three-way merge in one
//                  transaction, writing only the changed rows, with the
//                  syncs SQLite asked for.
//   F10Session     the real binary under strace on a pseudo-terminal: a
//                  description changed and F10, until the program ends;
//                  `syncs` counts its fsync and fdatasync calls, start and
//                  close included (manual time: from F10 to the end).
//
// Run with --benchmark_repetitions=5 for medians of five.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "exptypes/page_table.h"
#include "exptypes/program.h"
#include "exptypes/save_merge.h"
#include "exptypes/state.h"
#include "exptypes/table_screen.h"
#include "forms/form_tables.h"
#include "forms/load_form.h"
#include "forms/state.h"
#include "platform/console.h"
#include "platform/headless_console.h"
#include "platform/key_codes.h"
#include "platform/process.h"
#include "platform/terminal_console.h"
#include "records/file_table.h"
#include "records/insert.h"
#include "records/transaction.h"
#include "startup/session.h"
#include "sync_counter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ROWS = 1213;

// Codes in order: two digits or capitals up to 1,296 rows, any two bytes
// from 33 on beyond (a code is two bytes, whatever a keyboard types).
std::string row_bytes(int n, int rows) {
    const char* symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string row = rows <= 36 * 36 ? std::string{symbols[n / 36], symbols[n % 36]}
                                      : std::string{static_cast<char>(33 + n / 200), static_cast<char>(33 + n % 200)};
    row += "Despesa " + std::to_string(n);
    row.resize(27, ' ');
    return row;
}

// A copy of the sample installation whose table has `rows` rows, with the
// program's form loaded and the expense-type file open, as at start.
class Installation {
public:
    explicit Installation(int rows)
        : rows_(rows), root_(fs::temp_directory_path() / ("exptypes-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::copy(SAMPLE_INSTALL, root_, fs::copy_options::recursive);
        fs::remove(root_ / "DADES" / "TDespesa.dat");
        const std::string root = root_.string() + "/";
        platform::set_env("JOBROOT", root);
        platform::set_env("JOBTMP", root + "SESSIO");
        startup::load_session_settings();
        platform::change_directory(root);
        startup::session.module_name = "EXPTYPES";
        exptypes::install_program();
        forms::load_form();
        open_file();
        records::begin_transaction();
        for (int n = 0; n < rows; ++n) {
            row_bytes(n, rows).copy(exptypes::exptypes_state.expense_record.data(), 27);
            records::insert_record(exptypes::EXPENSE_FILE_ID);
        }
        records::end_transaction();
    }
    ~Installation() {
        records::close_all_record_files();
        platform::change_directory(fs::temp_directory_path().string());
        fs::remove_all(root_);
    }
    void open_file() {
        records::open_record_file(exptypes::EXPENSE_FILE_ID, root_.string() + "/DADES\\TDespesa",
                                  std::span<char>(exptypes::exptypes_state.expense_record));
    }
    // Another process's last close, with this one's open, would not be its last.
    void close_file() { records::close_all_record_files(); }
    const fs::path& root() const { return root_; }
    int rows() const { return rows_; }

private:
    int rows_;
    fs::path root_;
};

// One installation at a time (they share the file id and the environment).
Installation& installation(int rows = ROWS) {
    static std::unique_ptr<Installation> the;
    if (!the || the->rows() != rows) {
        the.reset();
        the = std::make_unique<Installation>(rows);
    }
    return *the;
}

// Reads what the terminal got until `done` holds of it; false on a timeout.
template <typename Done>
bool read_until(int fd, std::string& got, Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char buffer[8192];
    while (!done(got)) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// The real binary started on a pseudo-terminal of 80 x 25 (under `wrapper`
// when given), with the master side in `master`.
pid_t start_program(const std::string& root, int& master, const std::vector<std::string>& wrapper = {}) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("JOBROOT", root.c_str(), 1);
        ::setenv("JOBTMP", (root + "SESSIO").c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(const_cast<char*>(EXPTYPES_BINARY));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool first_screen_shown(int master, std::string& got) {
    // Page 1 shows rows 0 to 43; the last is in the right-hand column.
    return read_until(master, got, [](const std::string& g) {
        return g.find("PANTALLA") != std::string::npos && g.find("Despesa 43") != std::string::npos;
    });
}

// Lines of strace's log that record a sync call.
long syncs_in(const fs::path& log) {
    std::ifstream in(log);
    long n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) ++n;
    return n;
}

void f10_session(benchmark::State& state) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) return state.SkipWithError("strace is not installed");
    const std::string root = installation().root().string() + "/";
    const fs::path log = installation().root() / "strace.log";
    installation().close_file();
    long syncs = 0;
    int round = 0;
    for (auto _ : state) {
        int master = -1;
        const pid_t pid = start_program(
            root, master, {"strace", "-f", "-qq", "-y", "-e", "trace=fsync,fdatasync", "-o", log.string()});
        std::string got;
        if (!first_screen_shown(master, got)) state.SkipWithError("the first screen did not arrive");
        // Tab to the first description, a new text over it, F10.
        const std::string text = "\tSessio " + std::to_string(++round) + " ";
        ::write(master, text.data(), text.size());
        std::string rest;
        read_until(master, rest, [&](const std::string& g) { return g.find("Sessio") != std::string::npos; });
        const auto start = Clock::now();
        ::write(master, "\x1b[21~", 5);
        read_until(master, rest, [](const std::string&) { return false; });  // until it ends
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        ::close(master);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program did not end well");
        syncs += syncs_in(log);
    }
    installation().open_file();
    state.counters["syncs"] = benchmark::Counter(static_cast<double>(syncs), benchmark::Counter::kAvgIterations);
}

void first_screen(benchmark::State& state) {
    const std::string root = installation().root().string() + "/";
    for (auto _ : state) {
        int master = -1;
        const auto start = Clock::now();
        const pid_t pid = start_program(root, master);
        std::string got;
        const bool shown = first_screen_shown(master, got);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!shown) state.SkipWithError("the first screen did not arrive");
        ::write(master, "\x1b", 1);
        std::string rest;
        read_until(master, rest, [](const std::string&) { return false; });  // until it ends
        ::waitpid(pid, nullptr, 0);
        ::close(master);
    }
}

// The table open and page 1 painted on the console given.
void open_table(platform::Console& console) {
    installation();
    platform::set_console(&console);
    exptypes::open_work_table();
    exptypes::exptypes_state.table_page = 1;
    exptypes::load_page();
    exptypes::paint_screen(1);
    console.flush();
}

void change_page() {
    exptypes::save_page();
    std::int16_t& page = exptypes::exptypes_state.table_page;
    page = page == 1 ? 2 : 1;
    exptypes::load_page();
    exptypes::paint_screen(1);
}

void close_table() {
    exptypes::close_work_table();
    platform::set_console(nullptr);
}

void page_change(benchmark::State& state) {
    platform::HeadlessConsole console;
    open_table(console);
    for (auto _ : state) change_page();
    close_table();
}

void page_change_sent(benchmark::State& state) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    double bytes = 0, cells = 0;
    {
        platform::TerminalConsole terminal(slave, slave, "xterm-256color");
        terminal.start();
        open_table(terminal);
        const auto drain = [&] {
            char buffer[65536];
            std::size_t total = 0;
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(n);
            return total;
        };
        drain();
        for (auto _ : state) {
            std::vector<platform::Cell> before;
            for (int r = 1; r <= 25; ++r)
                for (int c = 1; c <= 80; ++c) before.push_back(terminal.read_cell(r, c));
            change_page();
            terminal.flush();
            state.PauseTiming();
            bytes += static_cast<double>(drain());
            std::size_t at = 0;
            for (int r = 1; r <= 25; ++r)
                for (int c = 1; c <= 80; ++c) cells += terminal.read_cell(r, c) != before[at++] ? 1 : 0;
            state.ResumeTiming();
        }
        close_table();
        terminal.stop();
    }
    ::close(slave);
    ::close(master);
    state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
    state.counters["cells_changed"] = benchmark::Counter(cells, benchmark::Counter::kAvgIterations);
}

// Each iteration opens the table afresh (untimed), changes the description
// of `changed` rows spread over it in the work file, to a text the file
// does not hold, and saves.
void save(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    const auto changed = static_cast<int>(state.range(1));
    platform::HeadlessConsole console;
    installation(rows);
    platform::set_console(&console);
    long syncs = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        exptypes::open_work_table();
        ++round;
        for (int k = 0; k < changed; ++k) {
            const int row = static_cast<int>(static_cast<long>(k) * rows / changed);
            std::string description = "Round " + std::to_string(round) + " row " + std::to_string(row);
            description.resize(25, ' ');
            exptypes::exptypes_state.work_file.write(row * 27 + 3, description);
        }
        forms::forms_state.table_changed = -1;
        const long before = bench::sync_count();
        state.ResumeTiming();
        const exptypes::SaveResult result = exptypes::save_table([](const auto&) { return exptypes::Answer::Cancel; });
        state.PauseTiming();
        syncs += bench::sync_count() - before;
        if (result.outcome != exptypes::SaveResult::Outcome::Saved) state.SkipWithError("the save failed");
        exptypes::close_work_table();
        platform::delete_file("db.log");
        state.ResumeTiming();
    }
    platform::set_console(nullptr);
    state.counters["syncs"] = benchmark::Counter(static_cast<double>(syncs), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(first_screen)->Name("FirstScreen")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(f10_session)->Name("F10Session")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(page_change)->Name("PageChange")->Unit(benchmark::kMicrosecond);
BENCHMARK(page_change_sent)->Name("PageChangeSent")->Unit(benchmark::kMicrosecond);
BENCHMARK(save)
    ->Name("Save")
    ->ArgsProduct({{1213}, {1, 10, 1213}})
    ->ArgsProduct({{30000}, {1, 10, 30000}})
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    bench::install_sync_counter();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
