#pragma once

#include <optional>
#include <ostra/sharing/webdav.h>
#include <string>
#include <string_view>
#include <vector>

// The names of WebDAV's require lines, and the lists of a share's block that hold them.

namespace ostra::dav {

inline constexpr char dav_conf[] = "/etc/config/apache/extra/apache-dav.conf";

/// The names of a require line: quoted, so that they may hold blanks, or else separated by blanks. The
/// server reads a doubled backslash as one.
std::vector<std::string> parse_names(std::string_view text);
/// A name as a require line gives it.
std::string with_doubled_backslashes(std::string_view name);

/// The names of a list, in order.
std::vector<std::string> names_of(const WEBDAV_NAME_NODE *list);
/// Puts a name at the end of a list; false when it does not fit or memory runs out.
bool append_name(WEBDAV_NAME_NODE **list, std::string_view name);

} // namespace ostra::dav
