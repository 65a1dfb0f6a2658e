#pragma once

#include "support/command.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostra {

inline constexpr char medialibrary_conf[] = "/etc/config/medialibrary.conf";
inline constexpr char media_tool[] = "/usr/local/medialibrary/bin/mymediadbcmd";

/// Runs the media library's tool with its output and errors discarded.
Outcome run_media_tool(std::initializer_list<Argument> arguments);
/// Runs it and collects what it prints.
Outcome ask_media_tool(std::initializer_list<Argument> arguments);

/// Splits a line at ":" into `count` fields; surplus fields go back to the first one, a path that holds
/// colons. Nothing when the line has fewer fields.
std::optional<std::vector<std::string_view>> split_path_fields(std::string_view line, size_t count);

/// "/share/Music/Jazz" as "/share/Music" and "/Jazz"; nothing for a path that names no folder of a share.
std::optional<std::pair<std::string_view, std::string_view>> share_and_rest(std::string_view path);

} // namespace ostra
