#include <ostra/network/group_state.h>

#include "network/group.h"
#include "network/group_keys.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>
#include <ostra/network/groups.h>
#include <ostra/network/interfaces.h>
#include <ostra/network/link_state.h>
#include <sys/ioctl.h>

using namespace ostra;
using namespace ostra::net;

static_assert(sizeof(NIC_GROUP_INFO) == 132);

namespace {

constexpr char manager_state[] = "/var/.network.conf";
constexpr char warn_key[] = "warn of lost for port truking";
/// Stored for the unit in "Network", and for each bond in its own section.
constexpr Switch unit_warning{"Network", warn_key, Default::off, OnWhen::affirmative};
/// "Configure" of a device's section, "none" when it is missing.
constexpr Text configure_or_none = keys::configure.as_text("none");
constexpr Text disabled{"", "Disabled", "false"};
constexpr Text vlan_number = keys::vlan_id.as_text("0");
constexpr Number vlan_or_none = keys::vlan_id.as_number(-1);
constexpr Text stored_mtu = keys::mtu.as_text("1500");
/// The address that each interface has now, to be used `named` by the interface.
constexpr Text current_mac = Key{"MAC", "", current_macs}.as_text(none_mac);

// The state file of the network manager: "gateway" and "real_to_phy" by device, "outgoing_test".
constexpr Text manager_gateway = Key{"gateway", "", manager_state}.as_text(none_address);
constexpr Text manager_real_device = Key{"real_to_phy", "", manager_state}.as_text("none");
constexpr Key internet_access{"outgoing_test", "internet_access", manager_state};
constexpr Text manager_internet_access = internet_access.as_text("fail");
constexpr Number manager_running_mode = Key{"misc", "running_mode", manager_state}.as_number(0);

// A DHCP lease's servers, tried in this order.
constexpr Key lease_server_keys[] = {{"", "DHCPSIADDR"}, {"", "DHCPGIADDR"}};
constexpr Text lease_servers[] = {lease_server_keys[0].as_text("x"), lease_server_keys[1].as_text("x")};
/// The bond that a device is a member of, in its sysfs "master/uevent".
constexpr Text master_interface = Key{"", "INTERFACE"}.as_text("none");

// Traffic counters.

int64_t counter(int bonded, int index, std::string_view name) {
    const char *dev = bonded ? "bond0" : index == 0 ? "eth0" : index == 1 ? "eth1" : nullptr;
    if (!dev)
        return 0;
    const auto line = read_first_line(fmt::format("{}/statistics/{}", sysfs_net(dev), name));
    return line ? leading_integer(line->substr(0, 63)) : 0;
}

// Links of bonds, whose members may disagree.

bool warns_of_uneven_links(std::string_view dev) {
    if (!exists(per_bond_tool))
        return is_warn_of_lost_for_port_truking();
    constexpr size_t number_at = 4;
    if (dev.starts_with("bond") && dev.size() > number_at && is_digit(dev[number_at]))
        return is_warn_of_lost_independent(leading_int(dev.substr(number_at)));
    return false;
}

std::vector<std::string> bond_members(const std::string &dev) {
    std::vector<std::string> members;
    for (const int number : member_numbers(bonding_member.in(dev).get()))
        members.push_back(eth(number));
    return members;
}

/// What a walk over a bond's members found.
struct BondWalk {
    /// The link that the bond reports: with the warning on, the first member's link, or 2 as soon as a
    /// member disagrees with it; without, 1 once a member is up.
    int link = 0;
    /// The speed of the member that the walk ended with.
    int last_speed = 0;
    /// The speed of the first member found up that told one.
    int up_speed = 0;
};

/// Asks the members in turn, each once, until the answer is known.
BondWalk walk_members(const std::string &bond) {
    const bool warned = warns_of_uneven_links(bond);
    BondWalk walk;
    bool first = true;
    for (const std::string &member : bond_members(bond)) {
        int link = 0;
        walk.last_speed = NIC_Get_Interface_Status(member.c_str(), &link);
        if (link == 1 && walk.up_speed == 0)
            walk.up_speed = walk.last_speed;
        if (!warned) {
            walk.link = link;
            if (link == 1)
                break;
        } else if (first) {
            walk.link = link;
        } else if (link != walk.link) {
            walk.link = 2;
            break;
        }
        first = false;
    }
    return walk;
}

// The state file of the network manager.

std::string address_carrier(std::string_view base) {
    std::string answer =
        Command{"/sbin/get_vswitch_ip_by_if", base, "vswitch"}.capture().first_line().substr(0, 31);
    answer = std::string{trim(answer)};
    if (answer.size() >= 2 && is_device_name(answer))
        return answer;
    std::string dev{base};
    if (vlan_enable.in(dev).get() == "TRUE")
        return fmt::format("{}.{}", dev, vlan_number.in(dev).get());
    return dev;
}

void fill_link(NIC_GROUP_INFO &info, const std::string &base) {
    if (!contains(base, "bond")) {
        info.speed = NIC_Get_Interface_Status(base.c_str(), &info.link);
        return;
    }
    const BondWalk walk = walk_members(base);
    info.link = walk.link;
    info.speed = walk.up_speed;
}

std::string dhcp_server(std::string_view dev) {
    const std::string lease = fmt::format("/etc/dhcpc/dhcpcd-{}.info", dev);
    if (!exists(lease))
        return none_address;
    for (const Text &setting : lease_servers)
        if (std::string server = setting.in_file(lease).get(); server != "x" && server != none_address)
            return server;
    return none_address;
}

/// The addresses of the device that carries them; false when a query fails.
bool fill_addresses(NIC_GROUP_INFO &info, int socket, const std::string &base) {
    const auto entries = list_interfaces(socket);
    if (!entries)
        return false;
    const std::string dev{field_text(info.dev)};
    for (const ifreq &entry : *entries) {
        if (std::string_view{entry.ifr_name, strnlen(entry.ifr_name, IFNAMSIZ)} != dev)
            continue;
        if (info.link > 0)
            copy_text(info.ip, dotted(entry.ifr_addr));
        const auto mask = ask_interface(socket, SIOCGIFNETMASK, dev);
        if (!mask)
            return false;
        copy_text(info.netmask, dotted(mask->ifr_netmask));
        const auto gateway = default_gateway(ipv4_routes(), dev);
        copy_text(info.gateway, gateway && base == default_gw_device.get() ? dotted(*gateway) : none_address);
        const std::string configured_gateway = manager_gateway.named(base).get();
        copy_text(info.conf_gateway, configured_gateway == "none" ? none_address : configured_gateway);
    }
    return true;
}

bool fill_hardware_address(NIC_GROUP_INFO &info, int socket, const std::string &base) {
    const auto hardware = ask_interface(socket, SIOCGIFHWADDR, base);
    if (!hardware)
        return false;
    const std::string mac = mac_text(hardware->ifr_hwaddr);
    copy_text(info.hwaddr, mac == none_mac ? current_mac.named(base).get() : mac);
    return true;
}

Result<std::string> live_mtu(std::string_view dev) { return read_first_line(sysfs_net(dev) + "/mtu"); }

/// Whether a device is the physical interface of this number.
bool is_interface(std::string_view dev, int number) {
    const std::string_view digits = dev.substr(std::string_view{"eth"}.size());
    return !digits.empty() && is_all_digits(digits) && leading_int(digits) == number;
}

int answer_name(const char *dev, char *out, int size, std::optional<std::string> found) {
    if (!dev || !out || size < 1)
        return -1;
    copy_text(out, size, found ? *found : dev);
    return found ? 0 : -1;
}

std::optional<std::string> found_unless_none(std::string value) {
    return value == "none" ? std::nullopt : std::optional{std::move(value)};
}

} // namespace

int64_t Get_TX_Packet(int bonded, int index) { return counter(bonded, index, "tx_packets"); }
int64_t Get_RX_Packet(int bonded, int index) { return counter(bonded, index, "rx_packets"); }
int64_t Get_TX_Bytes(int bonded, int index) { return counter(bonded, index, "tx_bytes"); }
int64_t Get_RX_Bytes(int bonded, int index) { return counter(bonded, index, "rx_bytes"); }

int64_t Get_ERR_Packet(int bonded, int index) {
    return static_cast<int64_t>(static_cast<uint64_t>(counter(bonded, index, "tx_errors")) +
                                static_cast<uint64_t>(counter(bonded, index, "rx_errors")));
}

int NIC_Get_Now_MTU(const char *dev, char *out) {
    if (!dev || !out)
        return -1;
    constexpr int digits = 4;
    const auto live = is_device_name(dev) ? live_mtu(dev) : Result<std::string>{Status::failure(ENODEV)};
    const std::string value = live ? *live : stored_mtu.in(dev).get();
    copy_text(out, digits + 1, first_line(value));
    return live ? 0 : -1;
}

int NIC_Get_Group_Status(int group, int *link) {
    const auto dev = group_device(group);
    if (!dev)
        return -1;
    int state = 0;
    int link_speed = 0;
    if (contains(*dev, "bond")) {
        const BondWalk walk = walk_members(*dev);
        state = walk.link;
        link_speed = walk.last_speed;
    } else {
        link_speed = NIC_Get_Interface_Status(dev->c_str(), &state);
    }
    store(link, state);
    return link_speed;
}

int NIC_Get_Group_Info(int group, NIC_GROUP_INFO *info) {
    const auto dev = group_device(group);
    return dev ? NIC_Get_Group_Info_By_Dev(dev->c_str(), info) : -1;
}

int NIC_Get_Group_Info_By_Dev(const char *dev, NIC_GROUP_INFO *info) {
    constexpr size_t base_length = 7;
    if (!dev || !*dev || !info)
        return -1;
    const std::string base = std::string{dev}.substr(0, base_length);
    if (!is_device_name(base))
        return -1;
    copy_text(info->dev, address_carrier(base));
    for (char *field : {info->ip, info->netmask, info->gateway, info->conf_gateway, info->dhcp_server})
        copy_text(field, sizeof info->ip, none_address);
    copy_text(info->hwaddr, none_mac);
    info->link = 0;
    info->speed = 0;
    fill_link(*info, base);
    const auto live = live_mtu(base);
    info->mtu = live ? leading_int(*live) : mtu.in(base).get();
    copy_text(info->dhcp_server, dhcp_server(info->dev));
    const Fd socket = interface_socket();
    if (!socket || !fill_addresses(*info, socket.get(), base) ||
        !fill_hardware_address(*info, socket.get(), base))
        return -1;
    const auto flags = ask_interface(socket.get(), SIOCGIFFLAGS, info->dev);
    if (!flags)
        return -1;
    return flags->ifr_flags & IFF_UP ? 0 : -1;
}

int NIC_Get_Interface_By_Lan_Number(int lan, char *out, int size) {
    if (!out || size < 1)
        return -1;
    copy_text(out, size, "");
    if (lan < 0 || lan >= NIC_Count_Interface())
        lan = 0;
    const int count = groups_to_walk();
    for (int group = 0; group < count; ++group) {
        const auto dev = group_device(group);
        if (!dev)
            continue;
        const bool holds = dev->starts_with("eth") ? is_interface(*dev, lan)
                                                   : has_member(bonding_member.in(*dev).get(), lan);
        if (holds) {
            copy_text(out, size, *dev);
            return group;
        }
    }
    return -1;
}

int NIC_Get_Top_Dev_Name(const char *dev, char *out, int size) {
    if (!dev || !out || size < 1)
        return -1;
    if (exists(manager_state))
        return NIC_Get_Bond_Master_Name(dev, out, size);
    if (configure_or_none.in(dev).get() == "none")
        return answer_name(dev, out, size, std::nullopt);
    const int vlan = vlan_or_none.in(dev).get();
    const bool on_vlan = vlan_enable.in(dev).get() == "TRUE" && vlan > 0;
    return answer_name(dev, out, size, on_vlan ? fmt::format("{}.{}", dev, vlan) : std::string{dev});
}

int NIC_Get_Base_Dev_Name(const char *dev, char *out, int size) {
    if (!dev || !out || size < 1)
        return -1;
    if (exists(manager_state))
        return answer_name(dev, out, size, found_unless_none(manager_real_device.named(dev).get()));
    const std::string base{std::string_view{dev}.substr(0, std::string_view{dev}.find('.'))};
    return answer_name(dev, out, size,
                       found_unless_none(configure_or_none.in(base).get() == "none" ? "none" : base));
}

int NIC_Get_Bond_Master_Name(const char *dev, char *out, int size) {
    if (!dev || !out || size < 1)
        return -1;
    if (!is_device_name(dev))
        return answer_name(dev, out, size, std::nullopt);
    const std::string uevent = sysfs_net(dev) + "/master/uevent";
    return answer_name(dev, out, size, found_unless_none(master_interface.in_file(uevent).get()));
}

int NIC_Get_Dev_Disabled(const char *dev) {
    if (!dev)
        return 0;
    return configure.in(dev).get() == "TRUE" && disabled.in(dev).get() == "TRUE";
}

int NIC_Set_Dev_Disabled(const char *dev, int on) {
    if (!dev)
        return -1;
    if (configure.in(dev).get() != "TRUE")
        return -ENOENT;
    return disabled.in(dev).set(on ? "TRUE" : "false") ? 0 : -1;
}

int NIC_Set_Net_Running_Mode(int mode) {
    if (!open_fd(manager_state, O_RDONLY))
        return -1;
    if (!manager_running_mode.set(mode))
        return -1;
    if (mode == 1)
        return 0;
    if (mode == 0)
        return Command{"/etc/init.d/network.sh", "reconfig"}.run().exit_status() == 0 ? 0 : -1;
    return -1;
}

int NIC_Is_Default_Gateway_Connected_To_Internet() { return manager_internet_access.get() == "ok"; }

int is_warn_of_lost_for_port_truking() { return unit_warning.get(); }

int set_warn_of_lost_for_port_truking(int on) { return unit_warning.set(on >= 1); }

int is_warn_of_lost_independent(int number) { return unit_warning.in(bond(number)).get(); }

int set_warn_of_lost_independent(int number, int on) { return unit_warning.in(bond(number)).set(on > 0); }
