#pragma once

#include <ostra/sharing/webdav.h>
#include <string>
#include <string_view>
#include <vector>

// The WebDAV file of the web server: its blocks of two generations, how their lines are cut, and the names of
// their require lines with the lists that hold them.

namespace ostra::dav {

inline constexpr char dav_conf[] = "/etc/config/apache/extra/apache-dav.conf";

/// The older blocks give one access level to all their accounts; the newer ones a right to each account.
enum class Generation { older, newer };

/// Field `number` (from 1) of a line cut at its double quotes: 2 is the text inside the first quotes.
std::string_view quoted_field(std::string_view line, size_t number);
/// The folder that the SMB settings give the share.
std::string share_folder(std::string_view name);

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
