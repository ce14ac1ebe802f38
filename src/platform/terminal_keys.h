// Decoding of what a terminal sends (keys as characters, UTF-8 and escape
// sequences; mouse reports) into the key event texts and control-key states
// of the console interface, with PC scan codes for keys without a character.
// Pure: bytes in, events out, so it can be tested with recorded byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace platform {

// What the decoder remembers between reads.
struct KeyDecoderState {
    // X10 mouse releases do not say which button went up.
    std::uint8_t pressed_button = 0;
    // Inside a string (OSC, DCS, APC, PM) or an overlong control sequence
    // whose start has been taken: the rest is skipped up to its end.
    enum class Skip : std::uint8_t { none, string, control_sequence } skip = Skip::none;
    // Replies to the backend's queries are still to come: an ESC, or an
    // ESC that may start a string, is waited for as long as a sequence, so
    // that a reply split after it is not taken as Esc or Alt with a key.
    bool replies_expected = false;
    // The kitty keyboard protocol is on: Esc and Alt with a key come as
    // sequences of their own, so a lone ESC is always the start of one.
    bool kitty_keys = false;
    // xterm's modifyOtherKeys is on: Ctrl with a letter comes as a sequence,
    // so a bare BS can only be Ctrl+Backspace (Backspace itself sends DEL).
    bool modify_other_keys = false;
    // Inside a bracketed paste; `drop_paste` while its rest is dropped.
    bool in_paste = false;
    bool drop_paste = false;
    // What the terminal's replies said it has.
    bool has_kitty_keys = false;
    bool has_modify_other_keys = false;
    bool has_synchronized_output = false;
    // The reply to the device attributes query, which comes after the
    // replies to the queries sent before it.
    bool attributes_replied = false;
};

// How long to wait for the rest of unfinished input.
enum class KeyWait {
    none,
    // A lone Esc, or Esc and a character that may start a string: short,
    // since the Esc key and Alt+key are decided by it.
    esc,
    // Inside a sequence (after ESC [ or ESC O, a UTF-8 character, a
    // string): long, so that bytes held up on a slow link are not lost.
    sequence,
};

struct DecodeStep {
    // Bytes taken from the front of the input; 0 when more are needed.
    std::size_t consumed = 0;
    // The event those bytes make; none for sequences that carry nothing the
    // program reads (presses, unknown keys, terminal replies).
    std::optional<InputEvent> event;
    // With consumed 0: how long to wait for more.
    KeyWait wait = KeyWait::none;
};

// Decodes the first event of `bytes`. A prefix of a longer sequence gives
// consumed 0 unless `timed_out`, which says no more bytes came within its
// wait: then a lone Esc is the Esc key, an Esc before a character is Alt
// with that character, and a broken sequence is dropped.
DecodeStep decode_terminal_input(std::string_view bytes, bool timed_out, KeyDecoderState& state);

struct DecodedInput {
    std::vector<InputEvent> events;
    // The length of the unfinished tail, and how long to wait for its rest
    // (also while a string is being skipped with nothing left over).
    std::size_t left = 0;
    KeyWait wait = KeyWait::none;
};

// Every event of `bytes`.
DecodedInput decode_all(std::string_view bytes, bool timed_out, KeyDecoderState& state);

}  // namespace platform
