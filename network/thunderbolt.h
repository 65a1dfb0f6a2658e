#pragma once

#include "core/setting.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the Thunderbolt bridge and port code shares: the stored bridge settings, the names of ports and the
// traced running of commands.

namespace ostra::tbt {

inline constexpr char bridge_conf[] = "/etc/config/tbtnet.conf";
inline constexpr char global[] = "Global";
inline constexpr char first_bridge[] = "tbtbr0";

constexpr Key bridge_key(const char *name) { return Key{"", name, bridge_conf, Via::engine}; }
// Settings of a bridge's section, to be used `in` it.
inline constexpr Number bridge_mtu = bridge_key("mtu").as_number(0);
inline constexpr Number bridge_ip_type = bridge_key("ip_type").as_number(0);
inline constexpr Text bridge_ip_address = bridge_key("ip_addr").as_text();
inline constexpr Text bridge_netmask = bridge_key("netmask").as_text();
/// The bridges that have settings, as the engine's bitmap calls keep them.
inline constexpr Key bridge_bitmap = bridge_key("bridge_bitmap").in(global);

/// A name that the kernel could give an interface, and that reads as no option.
bool is_interface_name(std::string_view name);

/// True when the unit has Thunderbolt ports and `port` is one of them.
bool is_port_number(int port);
/// The interface name of a port; nothing for a port that is not one, or a name that cannot be an interface.
std::optional<std::string> port_name(int port);
/// The interface name of a port whose interface exists now.
std::optional<std::string> existing_port(int port);

/// Runs a program and traces its words and status; the wait status.
int do_command(const std::vector<std::string> &words);
/// Brings a port up, with the MTU stored for `bridge` when it is one that the port can take.
int bring_up(const std::string &port, std::string_view bridge);

} // namespace ostra::tbt
