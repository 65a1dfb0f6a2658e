#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostra::net {

/// What the resolver file is made of.
struct ResolvData {
    std::vector<std::string> servers; ///< the unit's name servers, in order
    /// The WAN has static addressing: the file is the unit's own and is replaced, without the servers that
    /// are "0.0.0.0". Otherwise the lines are added to what the DHCP client wrote.
    bool replace = false;
};

/// The "nameserver" lines; nothing when a server is not one word of the file.
std::optional<std::string> render_resolv(const ResolvData &data);

} // namespace ostra::net
