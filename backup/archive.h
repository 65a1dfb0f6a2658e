#pragma once

#include "support/result.h"
#include "support/zstring.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the settings archive and the users archive share.

namespace ostra::backup {

/// Enciphers a file in place with the archive key; 1 when the cipher program succeeded, else 0.
int encipher(ZString path);

/// Makes a gzip tar `archive` of `members`, relative to `folder`, and points `link` at it.
Status pack_and_link(ZString archive, ZString link, ZString folder, const std::vector<std::string> &members);

/// Unpacks an uploaded gzip tar `archive` into `place`, but refuses one that holds a link, an absolute name
/// or a name that climbs out with "..", which could put files anywhere on the unit, or anything other than
/// files and folders, such as a pipe or a device, which would stall or mislead what reads the files.
/// When `trees` are given, every member must also lie in one of them (or be a folder on the way to one):
/// anything else would land beside them in the place, such as in the crontab spool below /tmp.
Status unpack_uploaded(ZString archive, ZString place, std::span<const std::string_view> trees = {});

} // namespace ostra::backup
