/*
 * Puts every subsystem's global state object back to a value-initialised one, session and language
 * first, so each test starts as a run does; each assignment replaces only that object's value.
 */
#include "support/reset_state.h"

#include "browse/state.h"
#include "dates/state.h"
#include "exptypes/state.h"
#include "format/state.h"
#include "forms/state.h"
#include "input/state.h"
#include "records/state.h"
#include "screen/state.h"
#include "startup/language.h"
#include "startup/session.h"

namespace test_support {

void reset_all_state() {
    startup::session = {};
    startup::language_state = {};
    format::format_state = {};
    screen::screen_state = {};
    input::input_state = {};
    records::records_state = {};
    forms::forms_state = {};
    dates::date_state = {};
    browse::browse_state = {};
    exptypes::exptypes_state = {};
}

}  // namespace test_support
