/*
 * Shows the codes that another station changed as well, in a double-framed window centred on the
 * screen, and returns which values to keep. The text builders give each label in the session's
 * language, and heading lays out the code, the value here and the value there in fixed columns for
 * both the heading line and each row. ask_about_conflicts saves the screen region before drawing,
 * then restores the region and the colour once an answer key is read, so the table beneath comes
 * back as it was.
 */
#include "exptypes/conflict_window.h"

#include <algorithm>
#include <string>

#include "input/read_key.h"
#include "platform/console.h"
#include "platform/cp850.h"
#include "screen/colour.h"
#include "screen/frames.h"
#include "screen/regions.h"
#include "startup/language.h"

namespace exptypes {

using namespace platform::key_codes;
using platform::operator""_cp850;

namespace {

// Conflicts listed at most; the rest are counted.
constexpr std::size_t MOST_LISTED = 12;
// The window's screen columns; inside each line, the value here starts at character 6 and the
// value there at character 34.
constexpr std::int16_t LEFT = 3, RIGHT = 78;
constexpr std::size_t VALUE_COLUMN = 6, THERE_COLUMN = 34;

std::string title_text() {
    return startup::in_session_language("UNA ALTRA ESTACIÓ HA CANVIAT TAMBÉ AQUESTS CODIS:"_cp850,
                                        "OTRA ESTACIÓN HA CAMBIADO TAMBIÉN ESTOS CÓDIGOS:"_cp850,
                                        "OUTRA ESTACIÓN CAMBIOU TAMÉN ESTES CÓDIGOS:"_cp850,
                                        "UNA AUTA ESTACION A CAMBIAT TANBÉ AGUESTI CÒDIS:"_cp850);
}

// The code and the value here are padded or cut to their columns, so the value there always starts
// at character 34; a value here longer than 28 characters loses its tail.
std::string heading(std::string code, std::string here, std::string there) {
    code.resize(VALUE_COLUMN, ' ');
    here.resize(THERE_COLUMN - VALUE_COLUMN, ' ');
    return code + here + there;
}

std::string heading_text() {
    return startup::in_session_language(heading("CODI", "AQUÍ"_cp850, "ALTRA ESTACIÓ"_cp850),
                                        heading("CÓDIGO"_cp850, "AQUÍ"_cp850, "OTRA ESTACIÓN"_cp850),
                                        heading("CÓDIGO"_cp850, "AQUÍ"_cp850, "OUTRA ESTACIÓN"_cp850),
                                        heading("CÒDI"_cp850, "ACÍ"_cp850, "AUTA ESTACION"_cp850));
}

std::string deleted_text() {
    return startup::in_session_language("(ESBORRAT)", "(BORRADO)", "(BORRADO)", "(ESBORRAT)");
}

std::string more_text(std::size_t count) {
    const std::string n = std::to_string(count);
    return startup::in_session_language("... I " + n + " MÉS"_cp850, "... Y " + n + " MÁS"_cp850,
                                        "... E " + n + " MÁIS"_cp850, "... E " + n + " MÈS"_cp850);
}

std::string question_text() {
    return startup::in_session_language("1: DESA ELS D'AQUÍ   2: DEIXA ELS DE L'ALTRA   ESC: TORNA A LA TAULA"_cp850,
                                        "1: GUARDA LOS DE AQUÍ   2: DEJA LOS DE LA OTRA   ESC: VUELVE A LA TABLA"_cp850,
                                        "1: GARDA OS DE AQUÍ   2: DEIXA OS DA OUTRA   ESC: VOLVE Á TÁBOA"_cp850,
                                        "1: SAUVA ES D'ACÍ   2: DEISHA ES DERA AUTA   ESC: TORNA ATA TAULA"_cp850);
}

// A value that tests false stands for a row deleted on that side, and is shown as the deleted
// word.
std::string value_text(const RowValue& value) { return value ? *value : deleted_text(); }

}  // namespace

Answer ask_about_conflicts(const std::vector<Conflict>& conflicts) {
    std::vector<std::string> lines{title_text(), "", heading_text()};
    // Only the first 12 conflicts get a line each; for example, 15 conflicts list 12 and add one
    // line counting the other 3.
    for (std::size_t i = 0; i < conflicts.size() && i < MOST_LISTED; ++i) {
        const Conflict& c = conflicts[i];
        lines.push_back(heading(c.code, value_text(c.here), value_text(c.there)));
    }
    if (conflicts.size() > MOST_LISTED) lines.push_back(more_text(conflicts.size() - MOST_LISTED));
    lines.push_back("");
    lines.push_back(question_text());

    // The height adds the two frame rows; for example, 12 conflicts make 17 lines and 19 rows, so
    // a 25-row screen puts the top at (25 - 19) / 2 + 1 = 4, and a window taller than the screen
    // starts at row 1.
    const auto height = static_cast<std::int16_t>(lines.size() + 2);
    const auto top = static_cast<std::int16_t>(std::max(1, (screen::screen_rows() - height) / 2 + 1));
    screen::apply_colour_code("+rh");
    screen::save_screen_region(top, LEFT, static_cast<std::int16_t>(top + height - 1), RIGHT);
    screen::draw_window_frame(screen::FRAME_DOUBLE);
    platform::Console& console = platform::console();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The lines start at row 1, column 2 of the window, inside the frame.
        screen::locate_in_window(static_cast<std::int16_t>(k + 1), 2);
        console.print(lines[k]);
    }
    console.flush();

    Answer answer = Answer::Cancel;
    // Only 1, 2 and Esc end the wait, with Esc giving Cancel; any other key beeps and the window
    // waits again.
    for (;;) {
        KeyCode key = 0;
        input::read_key_or_click(key);
        if (key == '1' || key == '2' || key == KEY_ESC) {
            answer = key == '1' ? Answer::KeepHere : key == '2' ? Answer::KeepThere : Answer::Cancel;
            break;
        }
        console.beep();
    }
    screen::restore_screen_region();
    screen::apply_colour_code("-");
    return answer;
}

}  // namespace exptypes
