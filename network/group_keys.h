#pragma once

#include "core/setting.h"
#include "network/group.h"

#include <fmt/core.h>
#include <string>
#include <string_view>

// The settings that the reading and the changing of network groups both use.

namespace ostra::net {

inline constexpr Text dns_type{"Network", "DNS type", "auto"};
inline constexpr Text dns_servers[] = {{"Network", "Domain Name Server 1", "0.0.0.0"},
                                       {"Network", "Domain Name Server 2", "0.0.0.0"},
                                       {"Network", "Domain Name Server 3", "0.0.0.0"}};
inline constexpr Text fixed_gw_1{"Network", "fixed_default_gw_1"};
inline constexpr Text fixed_gw_2{"Network", "fixed_default_gw_2", "none"};
// Keys of a device's section, to be used `in` it.
inline constexpr Text configure{"", "Configure", "FALSE"};
inline constexpr Text usage{"", "Usage", "DHCP"};
inline constexpr Text use_dhcp{"", "Use DHCP", "TRUE"};
inline constexpr Text ip_address{"", "IP Address", "169.254.100.100"};
inline constexpr Text subnet_mask{"", "Subnet Mask", "255.255.0.0"};
inline constexpr Text gateway{"", "Gateway", "169.254.100.100"};
inline constexpr Number mtu{"", "MTU", 1500};
inline constexpr Text speed{"", "Speed", "auto"};
inline constexpr Text vlan_enable{"", "vlan_enable", "False"};
inline constexpr Number vlan_id{"", "vlan_id"};
inline constexpr Number bonding_mode{"", "Bonding Mode"};
inline constexpr Number bonding_index{"", "Bonding Index"};
inline constexpr Number hash_policy{"", "Hash Policy"};

inline constexpr std::string_view speed_texts[] = {"auto", "100", "1000", "10000", "40000", "56000"};

inline constexpr DeviceKey static_keys[] = {
    {"Usage", "DHCP"},
    {"Use DHCP", "TRUE"},
    {"IP Address", "169.254.100.100"},
    {"Subnet Mask", "255.255.0.0"},
    {"Broadcast", "192.168.0.255"},
    {"Gateway", "169.254.100.100"},
    {"MTU", "1500"},
    {"Speed", "auto"},
    {"vlan_id", "0"},
    {"vlan_enable", "False"},
};

inline std::string group_key(int group) { return fmt::format("Group {}", group); }

} // namespace ostra::net
