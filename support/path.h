#pragma once

#include "support/result.h"
#include "support/zstring.h"

namespace ostra {

/// What follows the last "/".
std::string_view base_name(std::string_view path);
/// What precedes the last "/": "." when there is none, "/" for an entry of the root.
std::string parent_folder(std::string_view path);

/// True for a text that can only name an entry of one folder: not empty, "." or "..", and without "/".
bool is_plain_name(std::string_view name);
/// True when a component of the path is "..".
bool climbs_up(std::string_view path);

/// The canonical path of something that exists.
Result<std::string> real_path(ZString path);
/// The target of a symbolic link, as it is stored.
Result<std::string> read_link(ZString path);
/// Where a write to `path` lands: its last component followed through links, even to a missing file.
/// A link that another user planted in a folder such as /tmp gives EACCES.
Result<std::string> follow_links(ZString path);

} // namespace ostra
