#include "calc/calculator.h"

#include "calc/machine.h"
#include "calc/state_file.h"
#include "calc/window.h"
#include "input/key_set.h"
#include "input/read_key.h"
#include "input/state.h"
#include "screen/pop_up.h"

namespace calc {

namespace {

constexpr std::int16_t SCREEN_TOP = 1;
constexpr std::int16_t SCREEN_BOTTOM = 25;

std::int16_t window_right(const CalculatorState& s) { return static_cast<std::int16_t>(s.column + WINDOW_WIDTH - 1); }

}  // namespace

std::string run_calculator() {
    input::key_set_command("+e", "");
    const std::string path = state_file_path();
    CalculatorState state = read_state_file(path);
    std::string typed;
    {
        // The whole height of the screen under the window is saved, so the
        // tape can grow without saving again.
        screen::PopUp pop_up(SCREEN_TOP, state.column, SCREEN_BOTTOM, window_right(state),
                             {.colour = "n", .frame = screen::NO_FRAME, .hide_cursor = true});
        draw_window(state);
        for (;;) {
            const CalculatorState before = state;
            input::KeyCode key = input::KEY_NONE;
            input::read_key_or_click(key);
            const KeyOutcome outcome = press_key(state, key);
            if (outcome == KeyOutcome::finish) {
                typed = result_text(state);
                break;
            }
            if (outcome == KeyOutcome::cancel) break;
            // A moved window, or a tape that shows fewer lines, uncovers screen
            // the window stood on.
            if (state.column != before.column || state.first_tape_line > before.first_tape_line)
                pop_up.move_to(SCREEN_TOP, state.column, SCREEN_BOTTOM, window_right(state));
            if (state != before) draw_window(state);
        }
    }
    write_state_file(path, state);
    input::key_set_command("-", "");
    return typed;
}

void install_calculator_hot_key() { input::input_state.hot_keys.calculator = run_calculator; }

}  // namespace calc
