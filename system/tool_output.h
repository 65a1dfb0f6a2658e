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

} // namespace ostra
