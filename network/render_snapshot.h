#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ostra::net {

/// A configured interface as its snapshot describes it.
struct Snapshot {
    std::string dev;
    std::string usage; ///< "DHCP" and the like; empty for a usage that has no name
    std::string hwaddr, ip, netmask, gateway, broadcast;
};

/// The snapshot file of one interface.
std::string render_snapshot(const Snapshot &snapshot);

/// The list of devices: each key with the device of its slot.
std::string render_device_list(const std::vector<std::pair<std::string, std::string>> &devices);

} // namespace ostra::net
