#pragma once

#include <functional>
#include <string_view>

// The hand-written readers of some services' ini files, which take what the platform's parser would not.

namespace ostra {

/// What a walk meets: a section header's name, and a key with its value in the current section.
struct IniWalk {
    std::function<void(std::string_view name)> section;
    std::function<void(std::string_view key, std::string_view value)> pair;
};

/// Walks ini text line by line. Blanks before a line do not count. A line that starts with '[' names a
/// section up to its last ']', or to its end without one, trimmed. Any other line with '=' is a pair, cut at
/// its first '=', with key and value trimmed. Other lines are passed over.
void walk_ini_lines(std::string_view text, const IniWalk &walk);

} // namespace ostra
