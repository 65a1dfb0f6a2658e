#pragma once

#include "core/ipv4_routes.h"
#include "core/keys/main_conf.h"
#include "core/keys/netlinks_conf.h"
#include "core/record.h"
#include "core/setting.h"
#include "support/fd.h"

#include <cstdint>
#include <net/if.h>
#include <optional>
#include <ostra/network/interfaces.h>
#include <string>
#include <string_view>
#include <vector>

// What the interface code of the main configuration shares: the stored texts of its codes, the addressing
// keys of a device's section, and the live interface queries.

namespace ostra::net {

inline constexpr char none_address[] = "0.0.0.0";
inline constexpr char none_mac[] = "00:00:00:00:00:00";
/// The link-local address that stands for an interface without an address of its own.
inline constexpr char placeholder_address[] = "169.254.100.100";
using keys::netlinks_conf;
/// The MAC address that each interface has now, in section "MAC" under the interface's name.
inline constexpr char current_macs[] = "/var/MacAddress";

inline constexpr Text interface_number = keys::interface_number.as_text("1");
inline constexpr Switch bonding_support = keys::bonding_support.as_switch(Default::off, OnWhen::is_true);
inline constexpr Number bonding_nics = keys::bonding_nics.as_number();
inline constexpr Switch wlan_enabled = keys::wlan_enable.as_switch(Default::on, OnWhen::is_true);

/// A value as the engine's getter reads it, for the files that the engine keeps: an empty value is as good as
/// a missing one.
std::optional<std::string> engine_value(const Key &key);

/// "DHCP", "STATIC", "PPPOE", "PPTP", or "OTHER" for any other code.
std::string_view usage_text(int usage);
/// The stored text of a NIC_BONDING_TYPE; "STANDALONE" for an unknown code.
std::string_view bonding_text(int code);
/// The code of a stored bonding type, in any letter case; 0 for an unknown text.
int bonding_code(std::string_view text);
/// True for the codes that make a device a bonding member: 1, 2 and 10 to 16.
bool is_bonding_code(int code);

/// (address AND mask) OR NOT mask, the texts read as inet_addr reads them.
std::string broadcast_of(std::string_view ip, std::string_view mask);

/// What of a record's addressing is written besides its addresses.
enum class Addressing {
    all,        ///< "Usage" and "Use DHCP" as well
    link_usage, ///< "Usage" only for DHCP and static addressing, and no "Use DHCP"
};

/// Fills `usage`, `hwaddr` ("MAC2 Address"), `ip`, `netmask`, `gateway` and `broadcast` from a section,
/// each absent key as the empty text.
void read_addressing(NIC_INFO &info, ZString file, ZString section);
/// False when a text of the record's addressing lacks its NUL or holds a line break.
bool can_store_addressing(const NIC_INFO &info);
/// Sets, in a loaded file, "Usage", "Use DHCP", "IP Address", "Subnet Mask", "Gateway" and the broadcast
/// derived from address and mask, which also goes into the record. False, and nothing set, when a text of
/// the record lacks its NUL or holds a line break.
bool write_addressing(IniFile &loaded, NIC_INFO &info, ZString section, Addressing what = Addressing::all);
/// The same, and "Configure" = "TRUE", in one replacement of the main file.
bool store_addressing(NIC_INFO &info, ZString section);
/// Whether storing `wanted` over `stored` changes the addressing: another usage, or for static addressing
/// another address, gateway or mask.
bool addressing_changed(const NIC_INFO &stored, const NIC_INFO &wanted);

/// The configured slot device of a selector (as NIC_Get_Default_Dev), or nothing.
std::optional<std::string> slot_device(int selector);

/// The sysfs folder of a network interface.
std::string sysfs_net(std::string_view name);

/// False for a name that must not reach a path or a program: one that holds "/", begins with "-", or is
/// empty, "..", "|" or "&", or too long for the kernel.
bool is_device_name(std::string_view dev);

/// False for a text that cannot be a section name of an ini file: empty, or holding "[", "]" or a line break.
bool is_section_name(std::string_view name);

/// An AF_INET datagram socket for interface requests; false when none can be had.
Fd interface_socket();
/// An interface request on the device; nothing when the ioctl fails or the name is not a device name.
std::optional<ifreq> ask_interface(int socket, unsigned long request, std::string_view dev);
/// The IPv4 entries of every interface (SIOCGIFCONF), the buffer grown until the answer fits.
std::optional<std::vector<ifreq>> list_interfaces(int socket);
/// An IPv4 address as dotted text: of a request's address field, or in the byte order of `sin_addr`.
std::string dotted(const sockaddr &address);
std::string dotted(uint32_t address);
/// The first six bytes of a hardware address, "00:11:22:AA:BB:CC".
std::string mac_text(const sockaddr &hardware);
/// True when the device's flags say it is up.
bool is_up(int socket, std::string_view dev);
/// Hands an ethtool record, its `cmd` set, to the device's driver, which writes its answer into it; false
/// when the ioctl fails, errno telling why.
bool ethtool_request(int socket, std::string_view dev, void *query);

/// What the ethtool program reports about a device.
std::string ethtool_report(std::string_view dev);
/// The speed in Mb/s that the last "Speed" line of an ethtool report gives: 0 when it is unknown, else the
/// first of `known` that it names, else 0.
int ethtool_speed(std::string_view report, std::initializer_list<int> known);

using Route = Ipv4Route;
/// The gateway of the last default route of the device.
std::optional<uint32_t> default_gateway(const std::vector<Route> &routes, std::string_view dev);

} // namespace ostra::net
