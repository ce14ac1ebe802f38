#include "platform/console.h"

#include "platform/headless_console.h"
#include "platform/scan_codes.h"

namespace platform {

namespace {

Console* installed = nullptr;
TextTranslation translation = nullptr;

Console& fallback() {
    static HeadlessConsole headless;
    return headless;
}

}  // namespace

Console& console() { return installed ? *installed : fallback(); }

void set_console(Console* c) { installed = c; }

void set_text_translation(TextTranslation t) { translation = t; }

std::string translated(const std::string& catalan) { return translation ? translation(catalan) : catalan; }

InputEvent wheel_key(bool up) {
    InputEvent e = scan_event(up ? scan::UP : scan::DOWN);
    e.wheel = true;
    return e;
}

}  // namespace platform
