// A field's choice list: "|value,description|value,description...". The
// line editor steps through it and the field display shows the description
// of the field's value, so both read it here and always agree.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace input {

struct Choice {
    std::string_view value;
    std::string_view description;
};

// The entries in list order. Each entry runs from a "|" to the next "|" (or
// the end): its value up to the entry's first comma, its description after
// it; an entry without a comma has an empty description. Text before the
// first "|" is not an entry. The views point into `list`.
std::vector<Choice> parse_choices(std::string_view list);

// The description of the first entry whose value is exactly `value`.
std::optional<std::string_view> choice_description(std::string_view list, std::string_view value);

}  // namespace input
