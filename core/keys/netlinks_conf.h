#pragma once

#include "core/setting.h"

// The file of logical links, which the interface and the link code both read.

namespace ostra::keys {

inline constexpr char netlinks_conf[] = "/etc/config/NetLinks.conf";

// A link's own section, [link1] and the like, holds the addressing keys of a device's section of the main
// file: `keys::ip_address.in_file(netlinks_conf).in(section)`.

} // namespace ostra::keys
