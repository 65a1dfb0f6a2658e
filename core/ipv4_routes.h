#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostra {

/// One row of the kernel's IPv4 route table; the addresses in the byte order of `sin_addr`.
struct Ipv4Route {
    std::string device;
    uint32_t destination;
    uint32_t gateway;
    uint32_t flags;
    int metric;
    uint32_t mask;
};

inline constexpr uint32_t route_up = 1;

/// The rows of /proc/net/route; empty when it cannot be read. A row without its first three columns is
/// passed over; the later ones read as 0 when they are missing.
std::vector<Ipv4Route> ipv4_routes();

} // namespace ostra
