#pragma once

#include "core/setting.h"

// Keys of the bridge table, which the bridge code keeps and the rescan of the interfaces rewrites. The
// library's engine reads and writes the table.

namespace ostra::keys {

inline constexpr char br_conf[] = "/etc/config/br.conf";

// [Global]
/// The bridge numbers in use, as the engine's bitmap calls keep them.
inline constexpr Key br_bitmap{"Global", "br_bitmap", br_conf, Via::engine};

// [Mapping]: the number of the bridge of each name, `keys::br_mapping.named(name)`.
inline constexpr Key br_mapping{"Mapping", "", br_conf, Via::engine};

// A bridge's section, "br_<number>", and an attached interface's own, [eth0] and the like.
inline constexpr Key br_id{"", "br_id", br_conf, Via::engine};
inline constexpr Key br_name{"", "br_name", br_conf, Via::engine};
inline constexpr Key br_owner{"", "br_owner", br_conf, Via::engine};
/// The bridge's main interface, or "none".
inline constexpr Key br_if{"", "br_if", br_conf, Via::engine};
/// "TRUE" for a slave interface, "False" for the main one.
inline constexpr Key br_slave{"", "br_slave", br_conf, Via::engine};
inline constexpr Key br_dedicated{"", "br_dedicated", br_conf, Via::engine};

} // namespace ostra::keys
