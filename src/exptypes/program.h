// The program's entry: the fixed sequence from start to end of a run.
#pragma once

namespace exptypes {

// Fills the form engine's hooks and the key reader's hot keys (Alt+X
// calculator, Alt+C calendar).
void install_program();

// Every step of the run but the end of the process: the settings, the root
// as the current directory, the form, the expense-type file, the screen,
// then every file closed.
void run_main_sequence();
// The whole run: the sequence, then the end of the process with exit code 0.
[[noreturn]] void program_main();

// True when the loaded form is whole (not cut short) and has what the screen
// needs: form page 1 made of
// code and description fields (lengths 2 and 25, in pairs) and a form page 2
// with a field for the answer to the exit question.
bool form_is_usable();

}  // namespace exptypes
