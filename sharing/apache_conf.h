#pragma once

#include "support/result.h"
#include "support/zstring.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The web server's configuration files, which the library changes one whole line at a time.

namespace ostra::apache {

/// The user web server's main file, which includes the files of its features, and its init script.
inline constexpr char main_conf[] = "/etc/config/apache/apache.conf";
inline constexpr char user_server_script[] = "Zthttpd.sh";

/// False for a text that would not stay one argument on its line: a line break, a double quote, or a
/// backslash at the end, which would escape what follows.
bool is_plain_argument(std::string_view text);

/// False for a text that cannot stand inside double quotes: a line break, or a backslash at the end.
bool fits_quotes(std::string_view text);

/// A text inside double quotes, where the server takes a backslash before a quote to escape it.
std::string quoted(std::string_view text);

/// Puts the Include line of a feature's file into the main file, or takes it out. Returns 0, -1 for a path
/// that would leave its line, or a negative errno value.
int include_feature(ZString file, bool included);

/// What to make of one line, without its line feed: the lines to write in its place (none drops it).
using LineEdit = std::function<std::optional<std::string>(std::string_view line)>;

/// A line to add at the end, asked for once every line was seen.
using Tail = std::function<std::optional<std::string>()>;

/// Rewrites a file under its lock, line by line, and ends it with what `tail` gives. A last line without a
/// line feed keeps lacking it unless it was changed. Returns 0 or a negative errno value.
int rewrite(ZString path, const LineEdit &edit, const Tail &tail = {});

} // namespace ostra::apache
