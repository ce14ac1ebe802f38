// The Windows console's input records: any key or mouse record gives an
// event of the console interface or nothing.
#include <cstdlib>

#include "platform/console_records.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Holds the buttons of the last mouse record, handed to event_from_record so each record is
    // read against the one before it; it starts at zero, with no button held.
    std::uint32_t previous_buttons = 0;
    while (in.remaining_bytes() > 0) {
        const unsigned reported = in.ConsumeIntegral<std::uint8_t>();
        platform::ConsoleRecord record;
        // One flag picks a key or a mouse record, and every field is drawn over its whole range,
        // so coordinates and flags far outside the screen reach the converter.
        if (in.ConsumeBool()) {
            platform::KeyRecord k;
            k.key_down = in.ConsumeBool();
            k.virtual_key = in.ConsumeIntegral<std::uint16_t>();
            k.scan_code = in.ConsumeIntegral<std::uint16_t>();
            k.character = in.ConsumeIntegral<char16_t>();
            k.control_state = in.ConsumeIntegral<std::uint32_t>();
            record = k;
        } else {
            platform::MouseRecord m;
            m.x = in.ConsumeIntegral<int>();
            m.y = in.ConsumeIntegral<int>();
            m.buttons = in.ConsumeIntegral<std::uint32_t>();
            m.flags = in.ConsumeIntegral<std::uint32_t>();
            m.control_state = in.ConsumeIntegral<std::uint32_t>();
            record = m;
        }
        const std::optional<platform::InputEvent> event =
            platform::event_from_record(record, previous_buttons, reported);
        // Every event must be well formed: one text byte, two bytes starting with zero, or a mouse
        // event.
        if (event && !fuzz::well_formed(*event)) std::abort();
        // Whatever x and y were given, a mouse event must land on the 25 by 80 screen, counted
        // from 1.
        if (event && event->is_mouse() &&
            (event->mouse.row < 1 || event->mouse.row > 25 || event->mouse.column < 1 || event->mouse.column > 80))
            std::abort();
        // Only a mouse record replaces the held buttons, so a key record between two mouse records
        // leaves them as they were.
        if (const auto* m = std::get_if<platform::MouseRecord>(&record)) previous_buttons = m->buttons;
    }
    return 0;
}
