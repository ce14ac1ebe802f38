/*
 * Reads ini-style settings and turns their text into numbers. read_setting opens the file on every
 * call, cuts it into lines with for_each_line, and returns the value of the first matching key
 * inside the first section whose name matches. Both names are compared trimmed and upper-cased.
 * numeric_value takes the leading number of a text, ignoring whatever follows, and integer_value
 * rounds it and clamps it to the 16-bit range.
 */
#include "startup/settings.h"

#include <charconv>
#include <cmath>

#include "platform/cp850.h"
#include "platform/files.h"

namespace startup {

using platform::trim_blanks;
using platform::upper_case;

namespace {

constexpr char CTRL_Z = 26;

// Calls `take(line)` for each line until it returns false. A line ends at a
// carriage return (a line feed right after it is skipped); a line feed alone
// is part of the line; Ctrl-Z ends the data.
template <typename Take>
void for_each_line(std::string_view data, Take take) {
    // Anything after the first Ctrl-Z is ignored, even if more lines follow it.
    if (const auto eof = data.find(CTRL_Z); eof != std::string_view::npos) data = data.substr(0, eof);
    std::size_t start = 0;
    while (start < data.size()) {
        auto cr = data.find('\r', start);
        const std::size_t end = cr == std::string_view::npos ? data.size() : cr;
        if (!take(data.substr(start, end - start))) return;
        start = end + 1;
        // "a\r\nb\nc" yields "a" and "b\nc". A final CR does not produce an extra empty line,
        // because start then equals the size.
        if (cr != std::string_view::npos && start < data.size() && data[start] == '\n') ++start;
    }
}

}  // namespace

std::string read_setting(std::string_view file_path, std::string_view section, std::string_view key) {
    std::string value;
    platform::File file = platform::File::open(file_path, platform::Access::Read, platform::Share::Shared);
    // An unopenable or missing file gives an empty value, the same as a missing key.
    if (!file.is_open()) return value;
    const std::string data = file.read_all();
    file.close();

    const std::string wanted_section = upper_case(trim_blanks(section));
    const std::string wanted_key = upper_case(trim_blanks(key));
    bool in_section = false;
    for_each_line(data, [&](std::string_view raw) {
        // A ';' anywhere ends the line, even inside a quoted value.
        std::string_view line = raw.substr(0, raw.find(';'));
        const auto first = line.find_first_not_of(' ');
        if (first == std::string_view::npos) return true;
        line = line.substr(first);
        if (!in_section) {
            if (line.front() == '[') {
                std::string_view name = line.substr(1);
                // The name runs to ']' or to the end of the line when there is no ']'.
                name = name.substr(0, name.find(']'));
                in_section = upper_case(trim_blanks(name)) == wanted_section;
            }
            return true;
        }
        // Search stops at the next section header, so a later section with the same name is never
        // looked at.
        if (line.front() == '[') return false;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) return true;
        // Leading blanks were already dropped, so only trailing ones are trimmed from the key.
        if (upper_case(platform::trim_trailing_blanks(line.substr(0, eq))) != wanted_key) return true;
        // The value is not trimmed: "Key = x" yields " x", and then the quote stripping below does
        // not apply.
        value = std::string(line.substr(eq + 1));
        return false;
    });

    // Quotes are stripped only when they are the first and last characters: "\"abc\"" gives abc.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

double numeric_value(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    std::string number;
    auto digits = [&] {
        bool any = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], any = true;
        return any;
    };
    bool negative = false;
    // The sign is kept apart from `number`, so from_chars never sees a '+'.
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    bool any = digits();
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        any = digits() || any;
    }
    if (!any) return 0;
    // The exponent may be written with D as well as E. "  -1.5D2x" becomes "1.5e2" and returns
    // -150. An exponent marker with no digits after it is dropped.
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t mark = i + 1;
        std::string exponent = "e";
        if (mark < text.size() && (text[mark] == '+' || text[mark] == '-')) exponent += text[mark++];
        const std::size_t digits_start = mark;
        while (mark < text.size() && text[mark] >= '0' && text[mark] <= '9') exponent += text[mark++];
        if (mark > digits_start) number += exponent;
    }
    // from_chars does not depend on the locale, unlike strtod.
    double v = 0;
    std::from_chars(number.data(), number.data() + number.size(), v);
    // A result that is not finite gives 0, the same as text with no number.
    if (!std::isfinite(v)) return 0;
    return negative ? -v : v;
}

std::int16_t integer_value(std::string_view text) {
    // std::round rounds halves away from zero (2.5 gives 3, -2.5 gives -3), and out-of-range
    // values clamp: "40000" gives 32767.
    const double v = std::round(numeric_value(text));
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<std::int16_t>(v);
}

}  // namespace startup
