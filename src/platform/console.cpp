#include "platform/console.h"

#include "platform/headless_console.h"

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
    InputEvent e{std::string{'\0', up ? '\x48' : '\x50'}, 0, {}};
    e.wheel = true;
    return e;
}

}  // namespace platform
