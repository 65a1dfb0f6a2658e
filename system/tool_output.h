#pragma once

#include "support/command.h"
#include "support/text.h"

#include <optional>

// Answers of the maker's hardware tools, which print their findings on standard output.

namespace ostra {

/// What the tool printed; nothing when no process could be made. A missing tool prints nothing.
inline std::optional<std::string> tool_output(const Command &tool) {
    Outcome outcome = tool.capture();
    if (outcome.exit_status() < 0)
        return std::nullopt;
    return std::move(outcome.output);
}

inline std::string tool_first_line(const Command &tool) {
    return std::string{first_line(tool_output(tool).value_or(""))};
}

/// The number that a text begins with, after blanks, as "%d" of sscanf reads it; nothing without digits.
inline std::optional<int> scan_int(std::string_view text) {
    text = trim_left(text);
    const std::string_view digits = text.starts_with('-') || text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || !is_digit(digits.front()))
        return std::nullopt;
    return leading_int(text);
}

} // namespace ostra
