#pragma once

#include "core/ini_file.h"
#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/c_api.h"

#include <fmt/core.h>
#include <optional>
#include <ostra/network/groups.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the network-group code shares: the group list, the bond member lists and the moving of keys
// between device sections.

namespace ostra::net {

using keys::group_section;
inline constexpr Number group_count = keys::group_count.as_number();
inline constexpr Number lan_count = keys::lan_count.as_number();
inline constexpr Number bond_count = keys::bond_count.as_number();
inline constexpr Text default_gw_device = keys::default_gw_device.as_text("eth0");
/// The member list of a bond, to be used `in` its section.
inline constexpr Text bonding_member = keys::bonding_member.as_text();

/// Where this tool is installed, each bond has its own warning of uneven links, and a change of the
/// default-gateway device leaves the gateway policy alone.
inline constexpr char per_bond_tool[] = "/sbin/zs_utilv2";

inline std::string eth(int number) { return fmt::format("eth{}", number); }
inline std::string bond(int number) { return fmt::format("bond{}", number); }

/// More interfaces or bonds than a stored count may claim; beyond it the count is taken for damage.
inline constexpr int most_interfaces = 1024;

/// "Bonding Number", the bond sections that may exist, `usual` when it is missing. A count that no unit
/// could have is taken for damage and reads as `usual` too.
int bond_sections(int usual);
/// "Group Count" for walking the groups: every group holds an interface, so damage cannot claim more.
int groups_to_walk();

/// The device of a group; nothing for a group without one.
std::optional<std::string> group_device(int group);

/// A zeroed network record with room for `bonds` bond entries; nothing when memory runs out.
Malloced<NIC_NETWORK_CONF> network_record(int bonds);
/// Fills a network record as NIC_Get_Network_Conf does, and returns how many bond entries it filled.
int read_network_conf(NIC_NETWORK_CONF &conf);

/// The interface numbers of a member list such as "0,1": its comma fields that are whole numbers.
std::vector<int> member_numbers(std::string_view members);
/// Whether a member list holds an interface number.
bool has_member(std::string_view members, int number);

/// Copies settings of a device's section into another's, in a loaded file; each is read with its default.
void copy_keys(IniFile &loaded, std::string_view from, std::string_view to, std::span<const Text> settings);

/// The IPv6 settings of a device, with the defaults that they are moved with.
inline constexpr Text ipv6_keys[] = {
    keys::enable_autoconf.as_text("TRUE"), keys::use_dhcpv6.as_text("FALSE"), keys::ipv6_address.as_text(),
    keys::ipv6_gateway.as_text(),          keys::use_radvd.as_text("FALSE"),  keys::ra_prefix.as_text(),
};

} // namespace ostra::net
