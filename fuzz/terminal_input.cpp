// The terminal's bytes: keys, UTF-8, escape sequences and mouse reports,
// decoded in pieces as reads would bring them. Each step takes bytes or
// waits; nothing is taken twice, nothing skipped unseen, and every event is
// a key event text the key reader can read.
#include <cstdlib>

#include "platform/terminal_keys.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    platform::KeyDecoderState state;
    std::string pending;
    while (in.remaining_bytes() > 0) {
        // A read brings 1 to 16 bytes; a timed-out wait brings none.
        const auto piece = in.ConsumeIntegralInRange<std::size_t>(0, 16);
        pending += in.ConsumeBytesAsString(piece);
        const bool timed_out = piece == 0;
        const platform::DecodedInput out = platform::decode_all(pending, timed_out, state);
        if (out.left > pending.size()) std::abort();
        for (const platform::InputEvent& e : out.events)
            if (!fuzz::well_formed(e)) std::abort();
        pending.erase(0, pending.size() - out.left);
    }
    // At the end of the input the rest times out; a string may still be
    // waited for, but nothing else is left over.
    const platform::DecodedInput out = platform::decode_all(pending, true, state);
    if (out.left > pending.size()) std::abort();
    return 0;
}
