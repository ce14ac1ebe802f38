/*
 * Reads a field's choice list by walking it bar to bar: entry_at cuts out one entry and hands back
 * where the next one starts, and both callers loop on that.
 */
#include "input/choice_list.h"

namespace input {

namespace {

Choice entry_at(std::string_view list, std::size_t bar, std::size_t& next) {
    // A next of npos marks the last entry and ends the callers' loops; for "|A,Yes|B" the entries
    // are A with Yes, then B with an empty description.
    next = list.find('|', bar + 1);
    const std::string_view entry =
        list.substr(bar + 1, next == std::string_view::npos ? std::string_view::npos : next - bar - 1);
    const std::size_t comma = entry.find(',');
    if (comma == std::string_view::npos) return {entry, {}};
    return {entry.substr(0, comma), entry.substr(comma + 1)};
}

}  // namespace

std::vector<Choice> parse_choices(std::string_view list) {
    std::vector<Choice> choices;
    for (std::size_t bar = list.find('|'), next = 0; bar != std::string_view::npos; bar = next)
        choices.push_back(entry_at(list, bar, next));
    return choices;
}

std::optional<std::string_view> choice_description(std::string_view list, std::string_view value) {
    for (std::size_t bar = list.find('|'), next = 0; bar != std::string_view::npos; bar = next) {
        const Choice choice = entry_at(list, bar, next);
        if (choice.value == value) return choice.description;
    }
    return std::nullopt;
}

}  // namespace input
