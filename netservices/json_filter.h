#pragma once

#include "support/command.h"

#include <optional>
#include <string>
#include <string_view>

namespace ostra {

/// What "tool ... 2>/dev/null | jq -r filter 2>/dev/null" prints first: the tool's output goes through the
/// unit's jq. Nothing when jq cannot be run.
std::optional<std::string> filtered_first_line(const Command &tool, std::string_view filter);

} // namespace ostra
