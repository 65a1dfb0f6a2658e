#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostra {

/// What /etc/dhcpd.conf is made of.
struct DhcpdData {
    long lease_seconds = 0;
    std::string next_server;
    std::string boot_file;
    std::string subnet;
    std::string netmask;
    std::vector<std::pair<std::string, std::string>> pool;
    std::string router;
    std::string domain;
    std::string wins;
    std::vector<std::string> name_servers;
    std::optional<std::string> wan_mac;
};

/// The DHCP server's configuration; nothing when a value would change the file's structure.
std::optional<std::string> render_dhcpd(const DhcpdData &data);

} // namespace ostra
