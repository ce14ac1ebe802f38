// Every subsystem's state back to how a run starts: the session values, the
// screen, texts, input, forms, record files, browse lists, dates, the
// language file and the program's own. Record files and other files are not
// closed here; a fixture that opened them closes them first.
#pragma once

namespace test_support {

void reset_all_state();

}  // namespace test_support
