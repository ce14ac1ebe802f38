/*
 * Formats a double into a picture mask whose characters are slots: '9' a digit, 'Z' or 'z' a digit
 * shown blank when zero, '*' a star-filled digit, '.' the decimal point, ',' a thousands
 * separator, '-' or '+' a sign. The result always has the mask's length. format_number reads the
 * two separator characters into format_state, turns the value into rounded digits with
 * scaled_digits, and walks the mask right to left placing those digits. It then completes the
 * slots left of them. When the digits or the minus do not fit, it gives the plain number, or '!'
 * in every place.
 */
#include "format/number.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "format/state.h"
#include "startup/session.h"

namespace format {

namespace {

// A fill above 255 says the slot to the right was filled instead of getting a digit, so a point
// met next shows the fill character (the low byte) instead of the decimal character. A plain ' '
// or '*' means a digit was placed; only commas further left then take that fill.
constexpr int BLANK_FILLED = ' ' + 256;
constexpr int STAR_FILLED = '*' + 256;

// One character of the user settings; a missing or blank value keeps the
// default.
char user_character(std::string_view key, char otherwise) {
    const std::string value = startup::user_setting(key);
    return value.empty() || value[0] == ' ' || value[0] == '\0' ? otherwise : value[0];
}

void read_separators() {
    // Each separator is read only while it is still 0 in format_state, so the settings are
    // consulted once and any value already set there is kept.
    if (format_state.decimal_char == 0) format_state.decimal_char = user_character("DecCaracter", '\'');
    if (format_state.thousands_char == 0) format_state.thousands_char = user_character("MilCaracter", '.');
}

bool is_digit_place(char c) { return c == '9' || c == 'Z' || c == 'z' || c == '*'; }

// The digits of |value| x 10^places rounded half to even, without leading
// zeros; empty for 0.
std::string scaled_digits(double value, long places) {
    // Example: 1.25 with places 1 scales to 12.5, which rounds to 12, giving "12".
    const double x = std::nearbyint(std::fabs(value) * std::pow(10.0, static_cast<double>(places)));
    std::string text;
    if (std::isfinite(x)) {
        char buffer[400];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 0);
        text.assign(buffer, r.ptr);
    } else {
        // More places than a double can scale by: the exact decimal
        // expansion, rounded to the places.
        std::string buffer(static_cast<std::size_t>(places) + 400, '\0');
        const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                     std::chars_format::fixed, static_cast<int>(places));
        for (const char* c = buffer.data(); c < r.ptr; ++c)
            if (*c != '.') text += *c;
    }
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::string format_number(const std::string& mask, double value) {
    read_separators();
    const char decimal_char = format_state.decimal_char;
    const char thousands_char = format_state.thousands_char;
    const long length = static_cast<long>(mask.size());
    if (!std::isfinite(value)) return std::string(mask.size(), '!');

    // Positions are 1-based; mask_at(i) is the character at position i.
    const auto mask_at = [&](long i) { return mask[static_cast<std::size_t>(i - 1)]; };
    // decimal_count counts every digit place and sign after the point. decimal_digits counts only
    // the unbroken run of digit places right after it, and that run is how many places the value
    // is rounded to: mask "99.99-" gives 3 and 2.
    const std::size_t point = mask.find('.');
    long decimal_count = 0;
    long decimal_digits = 0;
    if (point != std::string::npos) {
        for (std::size_t i = point + 1; i < mask.size(); ++i)
            if (is_digit_place(mask[i]) || mask[i] == '-' || mask[i] == '+') ++decimal_count;
        if (decimal_count > 0)
            while (point + 1 + decimal_digits < mask.size() && is_digit_place(mask[point + 1 + decimal_digits]))
                ++decimal_digits;
    }

    const std::string digits = scaled_digits(value, decimal_digits);
    const long digit_count = static_cast<long>(digits.size());
    // Negative when the value is below one unit of the first integer place: 0.05 at two places
    // gives digits "5" and int_len -1.
    const long int_len = digit_count - decimal_digits;
    const bool negative = value < 0;
    const bool is_signed = mask.find_first_of("-+") != std::string::npos;
    const auto digit_at = [&](long p) { return p <= digit_count ? digits[static_cast<std::size_t>(p - 1)] : '0'; };
    const auto nonzero_from = [&](long p) {
        return p <= digit_count && digits.find_first_not_of('0', static_cast<std::size_t>(p - 1)) != std::string::npos;
    };

    // The output starts as a copy of the mask, so any character the switches below do not name is
    // kept unchanged.
    std::string out = mask;
    const auto put = [&](long i, char c) { out[static_cast<std::size_t>(i - 1)] = c; };
    // pointer counts through digits from 1 (most significant) and moves left as slots are filled.
    // It starts beyond the last digit by one for each sign slot in the decimal part, and each such
    // sign takes one step back without reading a digit.
    long pointer = int_len + decimal_count;
    long pending_decimals = decimal_count;
    int fill = 0;
    const auto left_of_point = [&](long i) { return i < length - pending_decimals; };

    long i = length;
    for (; i >= 1 && pointer > 0; --i) {
        switch (const char c = mask_at(i)) {
            case '9':
                put(i, digit_at(pointer--));
                fill = 0;
                break;
            case 'Z':
            case 'z':
                // Trace mask "9.ZZ" with 1.50: the hundredths slot sees only zeros from pointer on
                // and is blanked, and the tenths slot gets '5'. With 1.00 both slots blank, and
                // then the point blanks too.
                if (left_of_point(i) || decimal_count == 0 || nonzero_from(pointer)) {
                    put(i, digit_at(pointer));
                    fill = ' ';
                } else {
                    put(i, ' ');
                    fill = BLANK_FILLED;
                }
                --pointer;
                break;
            case '*':
                if (pointer > digit_count) {
                    put(i, '*');
                    fill = STAR_FILLED;
                } else {
                    put(i, digit_at(pointer));
                    fill = '*';
                }
                --pointer;
                break;
            case '.':
                put(i, fill > 255 ? static_cast<char>(fill - 256) : decimal_char);
                pending_decimals = 0;
                break;
            case ',':
                put(i, thousands_char);
                break;
            case '-':
            case '+':
                put(i, negative ? '-' : c == '+' ? '+' : ' ');
                if (pending_decimals > 0) --pointer;
                break;
            default:
                break;
        }
    }

    // Complete the positions left of the last one filled.
    bool minus_pending = !is_signed && negative;
    for (; i >= 1; --i) {
        const char c = mask_at(i);
        // An unsigned mask with a negative value puts the minus in the first slot left of the
        // digits that is a Z, z, '*' or ',', or a '9' left of the point: mask "99" with -5 gives
        // "-5".
        const bool take_minus =
            minus_pending && (c == 'Z' || c == 'z' || c == '*' || c == ',' || (c == '9' && left_of_point(i)));
        if (take_minus) {
            put(i, '-');
            minus_pending = false;
            if (c == '9') fill = 0;
            continue;
        }
        switch (c) {
            case '9':
                put(i, '0');
                fill = 0;
                break;
            case 'Z':
            case 'z':
                // Zero shows every Z as blank, and the point with it. Otherwise a Z right of the
                // point that the digits did not reach shows '0': mask "Z.ZZ" with 0.05 gives a
                // blank, the decimal character, then "05".
                if (left_of_point(i) || value == 0) {
                    put(i, ' ');
                    fill = BLANK_FILLED;
                } else {
                    put(i, '0');
                    fill = ' ';
                }
                break;
            case '*':
                put(i, left_of_point(i) ? '*' : '0');
                fill = '*';
                break;
            case ',':
                // A comma takes the fill of the slot to its right, so only beside a '9' or a kept
                // digit does it show the thousands character.
                put(i, fill != 0 ? static_cast<char>(fill % 256) : thousands_char);
                break;
            case '.':
                put(i, fill > 255 ? static_cast<char>(fill - 256) : decimal_char);
                break;
            case '-':
                put(i, negative ? '-' : ' ');
                break;
            case '+':
                put(i, negative ? '-' : '+');
                break;
            default:
                break;
        }
    }

    // Digits left over, or the minus of a number that is not zero once
    // rounded with no place to go: the plain number instead, as far as it
    // fits. A value that rounds to zero just shows as zero.
    if (pointer > 0 || (minus_pending && !digits.empty())) {
        std::string whole = digits;
        // Pads with zeros so that at least one integer digit remains: 0.05 at two places turns "5"
        // into "005", shown as "0" and ".05".
        if (static_cast<long>(whole.size()) <= decimal_digits)
            whole.insert(0, static_cast<std::size_t>(decimal_digits + 1) - whole.size(), '0');
        const std::size_t whole_len = whole.size() - static_cast<std::size_t>(decimal_digits);
        if (mask.size() < whole_len + (negative ? 1 : 0)) return std::string(mask.size(), '!');
        std::string plain = negative ? "-" : "";
        plain += whole.substr(0, whole_len);
        if (decimal_digits > 0) plain += decimal_char + whole.substr(whole_len);
        if (plain.size() >= mask.size()) return plain.substr(0, mask.size());
        return std::string(mask.size() - plain.size(), ' ') + plain;
    }
    return out;
}

}  // namespace format
