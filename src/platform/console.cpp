/*
 * Holds the installed console and falls back to a headless one when none is installed.
 */
#include "platform/console.h"

#include "platform/headless_console.h"
#include "platform/scan_codes.h"

namespace platform {

namespace {

Console* installed = nullptr;

// Created on first use and kept for the whole run.
Console& fallback() {
    static HeadlessConsole headless;
    return headless;
}

}  // namespace

Console& console() { return installed ? *installed : fallback(); }

void set_console(Console* c) { installed = c; }

InputEvent wheel_key(bool up) {
    InputEvent e = scan_event(up ? scan::UP : scan::DOWN);
    e.wheel = true;
    return e;
}

}  // namespace platform
