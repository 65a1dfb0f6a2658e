#include <ostra/network/groups.h>

#include "network/group.h"
#include "network/group_keys.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <ostra/network/interfaces.h>

using namespace ostra;
using namespace ostra::net;

static_assert(sizeof(NIC_BOND_CONF) == 80);
static_assert(sizeof(NIC_NETWORK_CONF) == 76);
static_assert(sizeof(NIC_GROUP_CONF) == 172);
static_assert(sizeof(NIC_GATEWAY_CONF) == 52);
static_assert(offsetof(NIC_GROUP_CONF, bond_id) == offsetof(NIC_BOND_CONF, bond_id));

namespace {

constexpr Switch advanced_bonding{"Network", "Advanced Bonding Support", Default::off, OnWhen::exactly_true};
constexpr Text auto_gw_mode{"Network", "Auto GW Mode", "auto"};
constexpr Switch bond_configured = keys::configure.as_switch(Default::off, OnWhen::affirmative);
constexpr Number max_mtu{"Max_MTU", "", 9000, "/var/lan_hw_info"};
/// A group's bonding mode, -1 when it has none.
constexpr Number group_bonding_mode = keys::bonding_mode.as_number(-1);

} // namespace

namespace ostra::net {

std::optional<std::string> group_device(int group) {
    std::string dev = group_slot.named(group_key(group)).get();
    return dev.empty() ? std::nullopt : std::optional{std::move(dev)};
}

int bond_sections(int usual) {
    const int stored = keys::bonding_number.as_number(usual).get();
    return stored >= 0 && stored <= most_interfaces ? stored : std::clamp(usual, 0, most_interfaces);
}

int groups_to_walk() { return std::clamp(group_count.get(), 0, most_interfaces); }

std::vector<int> member_numbers(std::string_view members) {
    std::vector<int> numbers;
    for (const std::string_view token : split(members, ','))
        if (const auto number = parse_integer(token); number && *number >= 0 && *number < 1000)
            numbers.push_back(static_cast<int>(*number));
    return numbers;
}

bool has_member(std::string_view members, int number) {
    return std::ranges::count(member_numbers(members), number) > 0;
}

Malloced<NIC_NETWORK_CONF> network_record(int bonds) {
    const size_t size =
        sizeof(NIC_NETWORK_CONF) + static_cast<size_t>(std::max(bonds, 0)) * sizeof(NIC_BOND_CONF);
    return Malloced<NIC_NETWORK_CONF>{static_cast<NIC_NETWORK_CONF *>(std::calloc(1, size))};
}

int read_network_conf(NIC_NETWORK_CONF &conf) {
    const int bonds = bond_count.get();
    const int bonding_number = bond_sections(lan_count.get() / 2);
    conf.bond_count = bonds;
    copy_text(conf.default_gw_dev, default_gw_device.get());
    conf.dns_auto = dns_type.get() != "manual";
    copy_text(conf.dns1, dns_servers[0].get());
    copy_text(conf.dns2, dns_servers[1].get());
    copy_text(conf.dns3, dns_servers[2].get());
    int filled = 0;
    for (int n = 0; filled < bonds && n < bonding_number; ++n) {
        const std::string dev = bond(n);
        if (!bond_configured.in(dev).get())
            continue;
        NIC_BOND_CONF &entry = conf.bonds[filled++];
        entry.mode = bonding_mode.in(dev).get();
        copy_text(entry.members, bonding_member.in(dev).get());
        entry.bond_index = bonding_index.in(dev).get();
        entry.hash_policy = hash_policy.in(dev).get();
        entry.bond_id = n;
    }
    return filled;
}

void copy_keys(IniFile &loaded, std::string_view from, std::string_view to, std::span<const Text> settings) {
    const std::string source{from}, target{to};
    for (const Text &each : settings)
        each.in(target).set(loaded, each.in(source).get(loaded));
}

} // namespace ostra::net

int NIC_Is_Advanced_Bonding_Support() { return advanced_bonding.get(); }

int NIC_Get_Total_Group_Num() { return group_count.get(); }

int NIC_Get_Dev_By_Group_Index(int group, char *buf, int size) {
    copy_text(buf, size, group_device(group).value_or(""));
    return 0;
}

int NIC_Get_Group_Index_By_Dev_Name(const char *name) {
    constexpr int findable_groups = 100;
    constexpr size_t findable_length = 6;
    if (!name || !*name || std::string_view{name}.size() > findable_length)
        return -1;
    const int count = std::min(group_count.get(), findable_groups);
    for (int group = 0; group < count; ++group)
        if (group_device(group) == name)
            return group;
    return -1;
}

int NIC_Get_Network_Conf(NIC_NETWORK_CONF *conf) {
    if (!conf)
        return bond_count.get();
    read_network_conf(*conf);
    return 0;
}

int NIC_Get_Group_Conf(int group, NIC_GROUP_CONF *conf) {
    const auto dev = group_device(group);
    if (!conf || !dev)
        return -1;
    copy_text(conf->dev, *dev);
    copy_text(conf->members, bonding_member.in(*dev).get());
    conf->mode = group_bonding_mode.in(*dev).get();
    conf->bond_index = bonding_index.in(*dev).get();
    conf->hash_policy = hash_policy.in(*dev).get();
    conf->use_dhcp = usage.in(*dev).get() != "STATIC";
    copy_text(conf->ip, ip_address.in(*dev).get());
    copy_text(conf->netmask, subnet_mask.in(*dev).get());
    copy_text(conf->gateway, gateway.in(*dev).get());
    conf->mtu = mtu.in(*dev).get();
    conf->max_mtu = max_mtu.named(*dev).get();
    const std::string stored_speed = speed.in(*dev).get();
    for (size_t code = 0; code < std::size(speed_texts); ++code)
        if (stored_speed == speed_texts[code])
            conf->speed = static_cast<int>(code);
    conf->vlan_enable = vlan_enable.in(*dev).get() == "TRUE";
    conf->vlan_id = vlan_id.in(*dev).get();
    return 0;
}

int NIC_Get_Default_Gateway(char *buf, int size) {
    if (!buf || size < 1)
        return -1;
    const auto stored = default_gw_device.find();
    copy_text(buf, size, stored ? *stored : NIC_Is_Bonding_Support() ? "bond0" : "eth0");
    return stored && !stored->empty() ? 0 : -1;
}

int NIC_Get_Gateway_Conf(NIC_GATEWAY_CONF *conf) {
    if (!conf)
        return -1;
    *conf = NIC_GATEWAY_CONF{};
    const std::string mode = auto_gw_mode.get();
    conf->mode = mode == "fixed" ? NIC_GATEWAY_FIXED : mode == "auto" ? NIC_GATEWAY_AUTO : 0;
    const std::string dev = default_gw_device.get();
    copy_text(conf->dev, dev);
    copy_text(conf->fixed_gw_1, fixed_gw_1.find().value_or(dev));
    copy_text(conf->fixed_gw_2, fixed_gw_2.get());
    return 0;
}

int NIC_Set_Default_Gateway(const char *dev) { return dev && default_gw_device.set(dev) ? 0 : -1; }

int NIC_Set_Gateway_Conf(const NIC_GATEWAY_CONF *conf) {
    if (!conf)
        return -1;
    IniFile loaded = IniFile::for_writing(main_config);
    if (conf->mode == NIC_GATEWAY_FIXED || conf->mode == NIC_GATEWAY_AUTO)
        auto_gw_mode.set(loaded, conf->mode == NIC_GATEWAY_FIXED ? "fixed" : "auto");
    if (const std::string_view first = field_text(conf->fixed_gw_1); !first.empty())
        fixed_gw_1.set(loaded, std::string{first});
    if (const std::string_view second = field_text(conf->fixed_gw_2); !second.empty())
        fixed_gw_2.set(loaded, std::string{second});
    return loaded && loaded.save() ? 0 : -1;
}
