#include <ostra/network/interfaces.h>

#include "core/keys/main_conf.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/text.h"

#include <cstdio>
#include <fmt/core.h>
#include <netinet/in.h>
#include <ostra/network/name_servers.h>
#include <ostra/platform/log.h>
#include <sys/ioctl.h>

using namespace ostra;
using namespace ostra::net;

static_assert(sizeof(NIC_INFO) == 124);
static_assert(sizeof(NIC_TCPIP) == 151);

namespace {

constexpr Text dns_server = keys::dns_server.as_text(none_address);
constexpr Text wins_server = keys::wins_ip.as_text(none_address);
constexpr Text wan_slot = keys::wan_slot.as_text("eth0");
constexpr Text interface_slots[] = {
    keys::interface_slot.named("Interface1").as_text("eth0"),
    keys::interface_slot.named("Interface2").as_text("eth1"),
    keys::interface_slot.named("Interface3").as_text("eth2"),
    keys::interface_slot.named("Interface4").as_text("eth3"),
};
constexpr Text slot_usage = keys::usage.as_text();
constexpr Text slot_vlan_id = keys::vlan_id.as_text();
constexpr Switch switch_support{"Network", "Switch Support", Default::off, OnWhen::boolean};
constexpr Switch wan_on_dhcp{"Network", "Wan DHCP", Default::off, OnWhen::is_true};
constexpr Switch wlan_support{"WLAN", "Support", Default::off, OnWhen::is_true};

constexpr char bond0[] = "bond0";
constexpr char bond1[] = "bond1";
constexpr int device_size = 17;
constexpr int mac_size = 18;

constexpr char hwmon_device[] = "/dev/hwmon";
/// _IOW('H', 32, int): the driver answers whether a WLAN card is present.
constexpr unsigned long wlan_card_request = 0x40044820;

/// The slot that a selector names, counting the WAN as slot 0 and the interfaces from 1.
std::optional<int> slot_of(int selector) {
    switch (selector) {
    case NIC_INDEX_WAN:
    case NIC_INDEX_WAN_SLOT:
        return 0;
    case NIC_INDEX_LAN1:
    case NIC_INDEX_LAN1_SLOT:
        return 1;
    case NIC_INDEX_LAN2:
    case NIC_INDEX_LAN2_SLOT:
        return 2;
    case NIC_INDEX_LAN3:
    case NIC_INDEX_LAN3_SLOT:
        return 3;
    case NIC_INDEX_LAN4:
    case NIC_INDEX_LAN4_SLOT:
        return 4;
    default:
        return std::nullopt;
    }
}

std::string slot_device_of(int slot) { return slot == 0 ? wan_slot.get() : interface_slots[slot - 1].get(); }

/// The configured device of a selector of the WAN, the interfaces or the bonds.
std::optional<std::string> configured_device(int selector) {
    if (const auto slot = slot_of(selector))
        return slot_device_of(*slot);
    if (selector == NIC_INDEX_BOND0 || selector == NIC_INDEX_BOND0_SLOT)
        return bond0;
    if (selector == NIC_INDEX_BOND1 || selector == NIC_INDEX_BOND1_SLOT)
        return bond1;
    return std::nullopt;
}

/// The base device of a VLAN selector.
std::optional<std::string> vlan_base(int selector) {
    switch (selector) {
    case NIC_INDEX_LAN1_VLAN:
    case NIC_INDEX_LAN1_VLAN_SLOT:
        return interface_slots[0].get();
    case NIC_INDEX_LAN2_VLAN:
    case NIC_INDEX_LAN2_VLAN_SLOT:
        return interface_slots[1].get();
    case NIC_INDEX_LAN3_VLAN:
    case NIC_INDEX_LAN3_VLAN_SLOT:
        return interface_slots[2].get();
    case NIC_INDEX_LAN4_VLAN:
    case NIC_INDEX_LAN4_VLAN_SLOT:
        return interface_slots[3].get();
    case NIC_INDEX_BOND0_VLAN:
    case NIC_INDEX_BOND0_VLAN_SLOT:
        return bond0;
    case NIC_INDEX_BOND1_VLAN:
    case NIC_INDEX_BOND1_VLAN_SLOT:
        return bond1;
    default:
        return std::nullopt;
    }
}

bool is_wan(int selector) { return selector == NIC_INDEX_WAN || selector == NIC_INDEX_WAN_SLOT; }

std::optional<std::string> run_time_device(int selector) {
    if (is_wan(selector) && NIC_Is_WAN_Use_Tmp_DHCP())
        return wan_slot.get();
    if (selector == NIC_INDEX_LAN3 && switch_support.get() &&
        NIC_Count_Interface() > NIC_Count_Bonding_Interface())
        return interface_slots[2].get();
    if (NIC_Is_Bonding_Support() && NIC_Get_Bonding_Type() != NIC_BONDING_STANDALONE)
        return bond0;
    if (selector == NIC_INDEX_WAN) {
        const std::string usage = slot_usage.in(wan_slot.get()).get();
        if (usage == "PPPOE" || usage == "PPTP")
            return "ppp0";
    }
    if ((selector == NIC_INDEX_LAN1 || selector == NIC_INDEX_LAN1_SLOT) && Is_WLAN_Supported() &&
        Is_WLAN_Card_Exist() && Is_WLAN_Enabled())
        return "br0";
    if (auto dev = configured_device(selector))
        return dev;
    if (auto base = vlan_base(selector)) {
        const std::string vlan = slot_vlan_id.in(*base).get();
        return vlan.empty() ? *base : fmt::format("{}.{}", *base, vlan);
    }
    if (selector == NIC_INDEX_WLAN || selector == NIC_INDEX_WLAN_SLOT)
        return "wlan0";
    return std::nullopt;
}

/// The device that the live queries ask about: the configured one for the slot codes.
std::string queried_device(int selector) {
    char dev[device_size];
    if (selector >= NIC_INDEX_WAN_SLOT && selector <= NIC_INDEX_LAN4_SLOT)
        NIC_Get_Default_Dev(dev, sizeof dev, selector);
    else
        NIC_Get_Dev(dev, sizeof dev, selector);
    return dev;
}

int fill_device(char *buffer, int size, const std::optional<std::string> &dev, const char *unknown) {
    if (!buffer || size < device_size)
        return -1;
    copy_text(buffer, size, dev.value_or(unknown));
    return dev ? 0 : -1;
}

/// Fills the record from the live interface; false when a query failed.
bool query_interface(NIC_INFO &info, std::string_view dev) {
    const Fd socket = interface_socket();
    if (!socket)
        return false;
    const auto entries = list_interfaces(socket.get());
    if (!entries)
        return false;
    std::optional<std::vector<Route>> routes;
    for (const ifreq &entry : *entries) {
        if (field_text(entry.ifr_name) != dev)
            continue;
        copy_text(info.ip, dotted(entry.ifr_addr));
        const auto broadcast = ask_interface(socket.get(), SIOCGIFBRDADDR, dev);
        if (!broadcast)
            return false;
        copy_text(info.broadcast, dotted(broadcast->ifr_broadaddr));
        const auto netmask = ask_interface(socket.get(), SIOCGIFNETMASK, dev);
        if (!netmask)
            return false;
        copy_text(info.netmask, dotted(netmask->ifr_netmask));
        const auto peer = ask_interface(socket.get(), SIOCGIFDSTADDR, dev);
        if (!peer)
            return false;
        copy_text(info.dstaddr, dotted(peer->ifr_dstaddr));
        if (!routes)
            routes = ipv4_routes();
        copy_text(info.gateway, dotted(default_gateway(*routes, dev).value_or(0)));
    }
    const auto hardware = ask_interface(socket.get(), SIOCGIFHWADDR, dev);
    if (!hardware)
        return false;
    copy_text(info.hwaddr, mac_text(hardware->ifr_hwaddr));
    return is_up(socket.get(), dev);
}

void print_record(const NIC_INFO &info) {
    fmt::print("dev={}<br>\nhdaddr={}<br>\nipaddr={}<br>\nnetmask={}<br>\ngateway={}<br>\nbroadcast={}<br>\n"
               "dstaddr={}<br>\n",
               field_text(info.dev), field_text(info.hwaddr), field_text(info.ip), field_text(info.netmask),
               field_text(info.gateway), field_text(info.broadcast), field_text(info.dstaddr));
}

} // namespace

int NIC_Get_Tcpip(NIC_TCPIP *table) {
    if (!table)
        return -1;
    copy_text(table->dns, dns_server.get());
    copy_text(table->wins, wins_server.get());
    copy_text(table->wan, wan_slot.get());
    copy_text(table->interface1, interface_slots[0].get());
    copy_text(table->interface2, interface_slots[1].get());
    copy_text(table->interface3, interface_slots[2].get());
    copy_text(table->interface4, interface_slots[3].get());
    copy_text(table->bond0, bond0);
    copy_text(table->bond1, bond1);
    return 0;
}

int NIC_Set_Tcpip(const NIC_TCPIP *table) {
    if (!table)
        return -1;
    // The name server has a setter of its own, which applies it as well.
    NIC_Set_DNS(std::string{field_text(table->dns)}.c_str());
    IniFile loaded = IniFile::for_writing(main_config);
    wins_server.set(loaded, std::string{field_text(table->wins)});
    wan_slot.set(loaded, std::string{field_text(table->wan)});
    interface_slots[0].set(loaded, std::string{field_text(table->interface1)});
    return loaded && loaded.save() ? 0 : -1;
}

int NIC_Count_Interface() { return leading_int(interface_number.get()); }

int NIC_Get_Dev(char *dev, int size, int selector) {
    if (!dev || size < device_size)
        return -1;
    return fill_device(dev, size, run_time_device(selector), "errordev");
}

int NIC_Get_Default_Dev(char *dev, int size, int selector) {
    if (!dev || size < device_size)
        return -1;
    return fill_device(dev, size, configured_device(selector), "errordefaultdev");
}

int NIC_Get_Info(NIC_INFO *info, int selector) {
    if (!info)
        return -1;
    for (char *field : {info->ip, info->netmask, info->gateway, info->broadcast, info->dstaddr})
        copy_text(field, 16, none_address);
    copy_text(info->hwaddr, none_mac);
    std::string dev;
    if (selector == NIC_INDEX_BOND0 || selector == NIC_INDEX_BOND0_SLOT)
        dev = bond0;
    else if (selector == NIC_INDEX_BOND1 || selector == NIC_INDEX_BOND1_SLOT)
        dev = bond1;
    else
        dev = queried_device(selector);
    copy_text(info->dev, dev);
    return query_interface(*info, field_text(info->dev)) ? 0 : -1;
}

int NIC_Get_HWADDR(char *mac, int size, int selector) {
    if (!mac)
        return -1;
    *mac = '\0';
    if (size < mac_size)
        return -1;
    NIC_INFO info{};
    NIC_Get_Info(&info, selector);
    copy_text(mac, size, field_text(info.hwaddr));
    return 0;
}

int NIC_Check_Status(int selector) { return NIC_Check_Status_By_Dev(queried_device(selector).c_str()); }

int NIC_Check_Status_By_Dev(const char *dev) {
    const Fd socket = interface_socket();
    return socket && is_up(socket.get(), or_empty(dev)) ? 0 : -1;
}

int NIC_Is_Started(int selector) {
    const std::string dev = selector == NIC_INDEX_BOND0_SLOT ? std::string{bond0} : queried_device(selector);
    if (!is_device_name(dev))
        return 0;
    return Command{"/sbin/ifconfig", dev}.run().exit_status() == 0;
}

int get_default_gw(const char *dev, struct sockaddr_in *gw) {
    if (!dev || !gw)
        return -1;
    const auto gateway = default_gateway(ipv4_routes(), dev);
    if (!gateway)
        return -1;
    gw->sin_addr.s_addr = *gateway;
    return 0;
}

int NIC_Get_Info_From_Ostra(NIC_INFO *info, int selector) {
    if (!info)
        return -1;
    NIC_Get_Default_Dev(info->dev, sizeof info->dev, selector);
    const std::string dev{field_text(info->dev)};
    read_addressing(*info, main_config, dev);
    info->bonding_type = NIC_Is_Bonding_Device(dev.c_str()) ? NIC_Get_Bonding_Type() : 0;
    return 0;
}

int NIC_Set_Info_To_Ostra(NIC_INFO *info) {
    const auto named = info ? record_text(info->dev) : std::nullopt;
    // A text without its NUL refuses the record before anything is written.
    if (!named || !is_section_name(*named) || !can_store_addressing(*info))
        return -1;
    const std::string dev{*named};
    NIC_INFO stored{};
    read_addressing(stored, main_config, dev);
    bool changed = addressing_changed(stored, *info);
    if (NIC_Is_Bonding_Support() && NIC_Is_Bonding_Device(dev.c_str())) {
        changed = changed || NIC_Get_Bonding_Type() != info->bonding_type;
        if (NIC_Set_Bonding_Type(info->bonding_type) != 0)
            return -1;
    }
    if (!store_addressing(*info, dev))
        return -1;
    if (is_bonding_code(info->bonding_type))
        NIC_Bonding_Cfg_Copy(info);
    return changed;
}

int NIC_Info_Comp(const NIC_INFO *a, const NIC_INFO *b) {
    if (!a || !b)
        return a != b;
    return field_text(a->dev) != field_text(b->dev) || field_text(a->hwaddr) != field_text(b->hwaddr) ||
           field_text(a->ip) != field_text(b->ip) || field_text(a->netmask) != field_text(b->netmask) ||
           field_text(a->gateway) != field_text(b->gateway) ||
           field_text(a->broadcast) != field_text(b->broadcast) ||
           field_text(a->dstaddr) != field_text(b->dstaddr) || a->usage != b->usage;
}

int NIC_Is_Switch_Support() { return switch_support.get(); }

int NIC_Is_WAN_Use_Tmp_DHCP() { return wan_on_dhcp.get(); }
int Is_WLAN_Supported() { return wlan_support.get(); }
int Is_WLAN_Enabled() { return Is_WLAN_Supported() && wlan_enabled.get(); }

int Is_WLAN_Card_Exist() {
    const Fd hwmon = open_fd(hwmon_device, O_RDWR);
    if (!hwmon) {
        fmt::print(stderr, "fail to open {}\n", hwmon_device);
        return 0;
    }
    int present = 0;
    if (ioctl(hwmon.get(), wlan_card_request, &present) < 0) {
        fmt::print(stderr, "fail to call ioctl in IsWLANCardExist()\n");
        return 0;
    }
    return present;
}

void NIC_Debug_Info(const NIC_INFO *info) {
    if (info)
        print_record(*info);
}

void NIC_Debug_NAS_Info(const NIC_INFO *info) {
    if (!info)
        return;
    print_record(*info);
    fmt::print("usage={}<br>\n", info->usage);
}

void NIC_Debug_Tcpip(const NIC_TCPIP *table) {
    if (table)
        fmt::print("dns={}<br>\nwan={}<br>\nlan={}<br>\n", field_text(table->dns), field_text(table->wan),
                   field_text(table->interface1));
}

int write_nic_to_log(const char *text, int level) {
    if (!text)
        return -1;
    LOG_EVENT_RECORD record{.level = level};
    copy_text(record.message, text);
    return naslog_event_add(&record);
}
