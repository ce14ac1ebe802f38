/*
 * Converts between code page 850 bytes and Unicode in both directions, using the tables in the
 * header. Single bytes go through cp850_to_unicode and unicode_to_cp850. Whole texts go through
 * the UTF-8 and UTF-16 wrappers, which drop characters the code page cannot hold. cp850_glyph
 * differs from cp850_to_unicode only in what the console shows for a byte. The remaining helpers
 * (upper-casing, blank trimming, padding) work on code page 850 bytes directly, so they must be
 * given text that is already converted.
 */
#include "platform/cp850.h"

namespace platform {

char32_t cp850_to_unicode(std::uint8_t byte) {
    if (byte < 0x80) return byte;
    // The high half comes from the table at index byte - 0x80; 0xD5, for example, reads entry 85,
    // the euro sign.
    return detail::cp850_high[byte - 0x80];
}

char32_t cp850_glyph(std::uint8_t byte) {
    // Bytes 0x00 to 0x1F give the pictures in control_glyphs instead of themselves, so a byte 0x10
    // is drawn as ► rather than sent to the terminal as a control code.
    if (byte < 0x20) return detail::control_glyphs[byte];
    if (byte == 0x7F) return U'⌂';
    // A soft hyphen would take no cell in a terminal; show a plain hyphen.
    if (byte == 0xF0) return U'‐';
    return cp850_to_unicode(byte);
}

std::optional<std::uint8_t> unicode_to_cp850(char32_t ch) {
    const int byte = detail::to_cp850(ch);
    // to_cp850 answers -1 for a character found in neither table; any other answer lies from 0 to
    // 255 and is the byte.
    if (byte < 0) return std::nullopt;
    return static_cast<std::uint8_t>(byte);
}

void append_utf8(std::string& out, char32_t ch) {
    // Example: é (U+00E9) is below 0x800, so it takes two bytes: 0xC0|3 gives 0xC3, and 0x80|0x29
    // gives 0xA9.
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string cp850_to_utf8(std::string_view cp850) {
    std::string out;
    out.reserve(cp850.size());
    for (const char c : cp850) append_utf8(out, cp850_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

std::u16string cp850_to_utf16(std::string_view cp850) {
    std::u16string out;
    out.reserve(cp850.size());
    // Every character of the code page lies in the basic plane: one unit each.
    for (const char c : cp850) out.push_back(static_cast<char16_t>(cp850_to_unicode(static_cast<std::uint8_t>(c))));
    return out;
}

std::string utf16_to_cp850(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (const char16_t unit : utf16)
        if (const auto byte = unicode_to_cp850(unit)) out.push_back(static_cast<char>(*byte));
    return out;
}

std::string utf8_to_cp850(std::string_view utf8) {
    // Text that is not UTF-8 throughout is taken to be code page 850 already.
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t ch = 0;
        const int len = utf8_front(utf8.substr(i), ch);
        // A bad or cut-short sequence anywhere returns the whole input unchanged, byte for byte; a
        // lone 0x8E, for example, is a bare continuation byte.
        if (len <= 0) return std::string(utf8);
        i += static_cast<std::size_t>(len);
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t ch = 0;
        // The first pass proved every length here positive, so the cast cannot wrap.
        i += static_cast<std::size_t>(utf8_front(utf8.substr(i), ch));
        if (const auto byte = unicode_to_cp850(ch)) out += static_cast<char>(*byte);
    }
    return out;
}

char upper_case(char ch) {
    const auto b = static_cast<unsigned char>(ch);
    // ASCII letters move down by 32; only the seven accented pairs below change, so letters such
    // as à or ê stay lower case.
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    switch (b) {
        case 0x84:
            return static_cast<char>(0x8E);  // ä Ä
        case 0x94:
            return static_cast<char>(0x99);  // ö Ö
        case 0x81:
            return static_cast<char>(0x9A);  // ü Ü
        case 0x82:
            return static_cast<char>(0x90);  // é É
        case 0xA4:
            return static_cast<char>(0xA5);  // ñ Ñ
        case 0x86:
            return static_cast<char>(0x8F);  // å Å
        case 0x87:
            return static_cast<char>(0x80);  // ç Ç
        default:
            return ch;
    }
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper_case(c);
    return out;
}

std::string trim_leading_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string trim_trailing_blanks(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::int16_t is_all_char(std::string_view text, std::int16_t character) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) != character) return 0;
    return -1;
}

std::string trim_blanks(std::string_view text) { return trim_trailing_blanks(trim_leading_blanks(text)); }

}  // namespace platform

namespace platform {

std::string fixed_length(std::string_view text, std::size_t length) {
    // substr clamps to the text's size and resize fills with blanks: "ABC" at 5 gives "ABC  ", and
    // "ABCDEF" at 4 gives "ABCD".
    std::string out(text.substr(0, length));
    out.resize(length, ' ');
    return out;
}

}  // namespace platform
