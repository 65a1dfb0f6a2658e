#pragma once

#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "network/group.h"

#include <fmt/core.h>
#include <string>
#include <string_view>

// The settings that the reading and the changing of network groups both use.

namespace ostra::net {

inline constexpr Text dns_type = keys::dns_type.as_text("auto");
inline constexpr Text dns_servers[] = {keys::dns_servers[0].as_text("0.0.0.0"),
                                       keys::dns_servers[1].as_text("0.0.0.0"),
                                       keys::dns_servers[2].as_text("0.0.0.0")};
inline constexpr Text fixed_gw_1 = keys::fixed_gw_1.as_text();
inline constexpr Text fixed_gw_2 = keys::fixed_gw_2.as_text("none");
// Settings of a device's section, to be used `in` it.
inline constexpr Text configure = keys::configure.as_text("FALSE");
inline constexpr Text usage = keys::usage.as_text("DHCP");
inline constexpr Text use_dhcp = keys::use_dhcp.as_text("TRUE");
inline constexpr Text ip_address = keys::ip_address.as_text("169.254.100.100");
inline constexpr Text subnet_mask = keys::subnet_mask.as_text("255.255.0.0");
inline constexpr Text gateway = keys::gateway.as_text("169.254.100.100");
inline constexpr Text broadcast = keys::broadcast.as_text();
inline constexpr Number mtu = keys::mtu.as_number(1500);
inline constexpr Text speed = keys::speed.as_text("auto");
inline constexpr Text vlan_enable = keys::vlan_enable.as_text("False");
inline constexpr Number vlan_id = keys::vlan_id.as_number();
inline constexpr Number bonding_mode = keys::bonding_mode.as_number();
inline constexpr Number bonding_index = keys::bonding_index.as_number();
inline constexpr Number hash_policy = keys::hash_policy.as_number();

inline constexpr std::string_view speed_texts[] = {"auto", "100", "1000", "10000", "40000", "56000"};

/// The settings that a device with static addressing hands on, with the defaults that they are moved with.
inline constexpr Text static_keys[] = {
    usage,
    use_dhcp,
    ip_address,
    subnet_mask,
    keys::broadcast.as_text("192.168.0.255"),
    gateway,
    keys::mtu.as_text("1500"),
    speed,
    keys::vlan_id.as_text("0"),
    vlan_enable,
};

inline std::string group_key(int group) { return fmt::format("Group {}", group); }
/// The device of a group, to be used `named(group_key(group))`.
inline constexpr Text group_slot = keys::group_device.as_text();

} // namespace ostra::net
