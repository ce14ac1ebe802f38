// The terminal backend in a real terminal emulator: xterm on a virtual X
// server (Xvfb), with keys and clicks sent by xdotool through the X server
// as a keyboard and a mouse would send them. What the program received is
// read from keyprobe's log, what it saved from the record file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"
#include "tmux.h"

namespace fs = std::filesystem;
using test_e2e::run;

namespace {

bool on_path(const std::string& program) {
    int code = -1;
    run({"sh", "-c", "command -v " + program}, &code);
    return code == 0;
}

pid_t spawn(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

bool wait_until(const std::function<bool()>& condition, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// xterm's default font cell and inner border, in pixels, are read from the
// window's size: 80 x 25 cells and a border of 2 all round.
constexpr int BORDER = 2;

class Xterm : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xterm", "xdotool"})
            if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed: scripts/deps.sh test installs it";
        display_ = ":" + std::to_string(100 + ::getpid() % 400);
        env_.set("DISPLAY", display_);
        // Without -noreset the server starts over each time its last client
        // leaves (the probe below), and a client connecting meanwhile is refused.
        xvfb_ = spawn({"Xvfb", display_, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
        ASSERT_TRUE(wait_until([] {
            int code = -1;
            run({"xdotool", "getmouselocation"}, &code);
            return code == 0;
        })) << "Xvfb did not start on "
            << display_;
    }
    void TearDown() override {
        for (const pid_t pid : {xterm_, xvfb_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // xterm of 80 x 25 running a shell command; Alt sends ESC before the
    // key, as most terminals do. The pointer is put on it: with no window
    // manager the keyboard follows the pointer.
    void start_xterm(const std::string& command) {
        xterm_ =
            spawn({"xterm", "-geometry", "80x25", "-xrm", "XTerm*metaSendsEscape: true", "-e", "sh", "-c", command});
        ASSERT_TRUE(wait_until([&] {
            window_ = run({"xdotool", "search", "--pid", std::to_string(xterm_)});
            window_ = window_.substr(0, window_.find('\n'));
            return !window_.empty();
        })) << "no xterm window";
        std::istringstream geometry(run({"xdotool", "getwindowgeometry", "--shell", window_}));
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("WIDTH=", 0) == 0) cell_width_ = (std::stoi(line.substr(6)) - 2 * BORDER) / 80;
            if (line.rfind("HEIGHT=", 0) == 0) cell_height_ = (std::stoi(line.substr(7)) - 2 * BORDER) / 25;
        }
        ASSERT_GT(cell_width_, 0);
        ASSERT_GT(cell_height_, 0);
        pointer_to(1, 1);
    }
    bool xterm_ended(int seconds) {
        return wait_until(
            [&] {
                if (::waitpid(xterm_, nullptr, WNOHANG) != xterm_) return false;
                xterm_ = -1;
                return true;
            },
            seconds);
    }

    // The middle of a cell, or its left edge, in the window's pixels.
    std::vector<std::string> at_cell(int row, int column, bool left_edge = false) const {
        const int x = BORDER + (column - 1) * cell_width_ + (left_edge ? 1 : cell_width_ / 2);
        return {"mousemove", "--window", window_, std::to_string(x),
                std::to_string(BORDER + (row - 1) * cell_height_ + cell_height_ / 2)};
    }
    void pointer_to(int row, int column) const { xdotool(at_cell(row, column)); }
    void click(int row, int column) const {
        std::vector<std::string> args = at_cell(row, column);
        args.insert(args.end(), {"click", "1"});
        xdotool(args);
    }
    // Keys by their X names, a tenth of a second apart: a lone Esc is then
    // never taken as Alt with the next key.
    void keys(const std::vector<std::string>& names) const {
        std::vector<std::string> args{"key", "--delay", "100"};
        args.insert(args.end(), names.begin(), names.end());
        xdotool(args);
    }
    void type(const std::string& text) const { xdotool({"type", "--delay", "60", text}); }
    static void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        run(args);
    }

    test_support::TempDir dir;
    test_support::EnvGuard env_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t xterm_ = -1;
    std::string window_;
    int cell_width_ = 0;
    int cell_height_ = 0;
};

struct Logged {
    std::vector<std::string> events;  // the probe's event lines
    std::vector<std::string> codes;   // the key codes read, in order
};

Logged read_log(const std::string& path) {
    Logged log;
    std::istringstream in(slurp(path));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("code ", 0) == 0)
            log.codes.push_back(line.substr(5));
        else
            log.events.push_back(line);
    }
    return log;
}

std::string hex(int code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", code);
    return buf;
}

TEST_F(Xterm, KeysClicksAndAPasteReachTheProgramAsOnTheWindowsConsole) {
    const std::string log = dir.path() + "keyprobe.log";
    start_xterm(std::string(KEYPROBE_BINARY) + " --log '" + log + "'");
    // Ready once the pointer's moves are logged.
    ASSERT_TRUE(wait_until([&] {
        pointer_to(2, 2);
        pointer_to(3, 3);
        return !read_log(log).events.empty();
    })) << "keyprobe does not log";
    const std::size_t codes_before = read_log(log).codes.size();

    // F1 to F12, alone and with Shift, Ctrl and Alt: F1 to F10 with the
    // PC's codes for each, F11 and F12 as they are.
    std::vector<std::string> names;
    std::vector<std::string> expected;
    const std::pair<const char*, int> modifiers[] = {{"", 0}, {"shift+", 0x1900}, {"ctrl+", 0x2300}, {"alt+", 0x2D00}};
    for (const auto& [prefix, offset] : modifiers)
        for (int f = 1; f <= 12; ++f) {
            names.push_back(prefix + std::string("F") + std::to_string(f));
            expected.push_back(hex(f <= 10 ? 0x3A00 + f * 0x100 + offset : f == 11 ? 0x5700 : 0x5800));
        }
    const std::pair<const char*, const char*> others[] = {
        {"Up", "4800"},
        {"shift+Up", "4800"},
        {"ctrl+Left", "7300"},
        {"ctrl+Right", "7400"},
        {"ctrl+Home", "7700"},
        {"ctrl+End", "4F00"},
        {"Return", "000D"},
        {"ctrl+Return", "000A"},
        {"Tab", "0009"},
        {"shift+Tab", "0F00"},
        {"ctrl+Tab", "0F00"},
        {"BackSpace", "0008"},
        {"ctrl+BackSpace", "007F"},
        {"ctrl+1", "0200"},
        {"Escape", "001B"},
        {"alt+x", "2D00"},
        {"alt+e", "00D5"},
        {"ntilde", "00A4"},
    };
    for (const auto& [name, code] : others) {
        names.push_back(name);
        expected.push_back(code);
    }
    // Alt held with the keypad's 1, 6, 4 (Num Lock off), then a key: ñ.
    for (const char* k : {"alt+KP_End", "alt+KP_Right", "alt+KP_Left", "a"}) names.push_back(k);
    expected.push_back("00A4");
    keys(names);
    // The keys' codes, without the 0 of a mouse movement.
    std::vector<std::string> codes;
    ASSERT_TRUE(wait_until([&] {
        const Logged got = read_log(log);
        codes.clear();
        for (std::size_t i = codes_before; i < got.codes.size(); ++i)
            if (got.codes[i] != "0000") codes.push_back(got.codes[i]);
        return codes.size() >= expected.size();
    })) << slurp(log);
    codes.resize(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(codes[i], expected[i]) << (i < names.size() ? names[i] : "");

    // A click on row 5, column 10.
    click(5, 10);
    ASSERT_TRUE(wait_until([&] {
        for (const auto& e : read_log(log).events)
            if (e.find("FF FF 08 01") != std::string::npos && e.find("row 5 column 10") != std::string::npos)
                return true;
        return false;
    })) << slurp(log);

    // "keyprobe" on row 1 selected (Shift takes the mouse from the program)
    // and pasted with Shift+Insert: typed as its characters, as a paste.
    xdotool(at_cell(1, 2, true));
    std::vector<std::string> drag{"keydown", "shift", "mousedown", "1"};
    for (const auto& a : at_cell(1, 10, true)) drag.push_back(a);
    drag.insert(drag.end(), {"mouseup", "1", "keyup", "shift"});
    xdotool(drag);
    keys({"shift+Insert"});
    std::string pasted;
    ASSERT_TRUE(wait_until([&] {
        pasted.clear();
        for (const auto& e : read_log(log).events)
            if (e.find(" pasted") != std::string::npos)
                pasted += static_cast<char>(std::stoi(e.substr(6, 2), nullptr, 16));
        return pasted == "keyprobe";
    })) << slurp(log);

    keys({"ctrl+d"});
    EXPECT_TRUE(xterm_ended(10));
}

// The program itself: a description changed by keys, another reached by a
// click, saved with F10.
TEST_F(Xterm, TheProgramSavesWhatWasTypedAndClicked) {
    const std::string root = dir.path() + "root/";
    fs::copy(SAMPLE_INSTALL, root, fs::copy_options::recursive);
    start_xterm("cd '" + root + "' && JOBROOT='" + root + "' JOBTMP='" + root + "SESSIO' ASAN_OPTIONS=detect_leaks=0 " +
                EXPTYPES_BINARY);
    ASSERT_TRUE(wait_until([&] { return fs::exists(root + "SESSIO/taula.tmp"); })) << "the program did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys({"Down", "ctrl+y"});
    type("Hotel");
    keys({"Return"});
    click(6, 12);  // the description of the third row
    keys({"ctrl+y"});
    type("Avions");
    keys({"Return", "F10"});
    ASSERT_TRUE(xterm_ended(20)) << "F10 did not end the program";
    const std::string dump = run({RECUTIL_BINARY, "dump", root + "DADES/TDespesa.dat"});
    EXPECT_NE(dump.find("Hotel"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Avions"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Allotjament"), std::string::npos) << dump;
}

}  // namespace
