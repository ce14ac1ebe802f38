/*
 * Process-end actions live in one shared list: at_process_end adds to it, and
 * run_process_end_actions empties it newest first before either end_process exits. The file also
 * gives waits and random fractions.
 */
#include "platform/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace platform {

namespace {

// A function-local static exists from its first use, so actions can be registered during any
// static initialisation.
std::vector<std::function<void()>>& end_actions() {
    static std::vector<std::function<void()>> actions;
    return actions;
}

}  // namespace

void sleep_ms(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

double random_fraction() {
    // The engine is seeded once, at the first call, and every later call shares it.
    static std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

void at_process_end(std::function<void()> action) { end_actions().push_back(std::move(action)); }

void run_process_end_actions() {
    auto& actions = end_actions();
    while (!actions.empty()) {
        // Popping before the call means an action that calls end_process cannot run again; actions
        // it registers are still run by the loop.
        auto action = std::move(actions.back());
        actions.pop_back();
        action();
    }
}

void end_process(int exit_code) {
    run_process_end_actions();
    std::exit(exit_code);
}

void end_process(int exit_code, std::string_view message) {
    run_process_end_actions();
    // What the program wrote to the stream before comes before the message,
    // which goes to the system directly.
    std::fflush(stderr);
    std::string text(message);
    // "done" becomes "done\n"; an empty message writes nothing.
    if (!text.empty() && text.back() != '\n') text += '\n';
    write_error_text(text);
    std::exit(exit_code);
}

}  // namespace platform
