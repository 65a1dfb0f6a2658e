#include <ostra/network/groups.h>

#include "core/keys/main_conf.h"
#include "network/group.h"
#include "network/group_keys.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/path.h"
#include "support/processes.h"
#include "support/text.h"

#include <algorithm>
#include <csignal>
#include <fmt/core.h>
#include <ostra/network/interfaces.h>

using namespace ostra;
using namespace ostra::net;

namespace {

constexpr Number script_version{"Network", "Script Version"};
constexpr Text server_name = keys::server_name.as_text("Ostra");
constexpr Text bonding_switch = keys::bonding_support.as_text();
constexpr Text autoconf = keys::enable_autoconf.as_text("TRUE");
constexpr Text vlan_as_stored = keys::vlan_enable.as_text("FALSE");
constexpr Number wlan_default_gateway = Key{"wlan0", "is_default_gw"}.as_number();

constexpr int vlan_scripts_from = 210;
constexpr size_t longest_host_name = 63;
constexpr char lease_folder[] = "/etc/dhcpc";

int first_member(std::string_view members) {
    const std::vector<int> numbers = member_numbers(members);
    return numbers.empty() ? -1 : numbers.front();
}

// The changes that the setters count.

// What was stored is read with an empty default, so that writing a key's default over a missing key counts.
bool diff_and_set(const Text &setting, std::string_view value) {
    const std::string old = setting.find().value_or("");
    return setting.set(std::string{value}) && old != value;
}

bool diff_and_set(const Number &setting, int value) {
    const int old = leading_int(setting.find().value_or("0"));
    return setting.set(value) && old != value;
}

/// The keys of one group's change, set in one loaded main file and saved in one replacement. A change counts
/// once it is saved.
class GroupWrite {
public:
    GroupWrite() : loaded_{IniFile::for_writing(main_config)} {}

    const IniFile &loaded() const { return loaded_; }

    /// Sets a key and counts a change, as diff_and_set does.
    void count(const Text &setting, std::string_view value) {
        changed_ = setting.find(loaded_).value_or("") != value || changed_;
        setting.set(loaded_, std::string{value});
    }
    void count(const Number &setting, int value) {
        changed_ = leading_int(setting.find(loaded_).value_or("0")) != value || changed_;
        setting.set(loaded_, value);
    }
    template <typename Setting, typename Value>
    void set(const Setting &setting, const Value &value) {
        setting.set(loaded_, value);
    }
    void remove_section(ZString section) { loaded_.remove_section(section); }

    /// Saves what was set, and starts anew from the file as it is then.
    void save() {
        saved_changes_ = (loaded_ && loaded_.save() && changed_) || saved_changes_;
        changed_ = false;
        loaded_ = IniFile::for_writing(main_config);
    }
    /// Saves, and tells whether a counted value changed.
    bool changed() {
        save();
        return saved_changes_;
    }

private:
    IniFile loaded_;
    bool changed_ = false;
    bool saved_changes_ = false;
};

// The DHCP client of a device and its VLAN interfaces.

bool is_vlan_of(std::string_view argument, std::string_view dev) {
    return argument.starts_with(dev) && argument.size() > dev.size() + 1 && argument[dev.size()] == '.' &&
           is_all_digits(argument.substr(dev.size() + 1));
}

void kill_dhcp_client(std::string_view dev) {
    const auto serves_device = [&](std::string_view word) { return word == dev || is_vlan_of(word, dev); };
    for (const RunningProcess &process : running_processes()) {
        const std::vector<std::string> &words = process.arguments;
        if (!words.empty() && base_name(words.front()) == "dhcpcd" &&
            std::any_of(words.begin() + 1, words.end(), serves_device))
            kill(process.pid, SIGKILL);
    }
}

void remove_leases(std::string_view dev) {
    const std::string prefix = fmt::format("dhcpcd-{}", dev);
    for (const std::string &name : list_folder(lease_folder).value_or(std::vector<std::string>{}))
        if (name.starts_with(prefix) && (name.size() == prefix.size() || !is_digit(name[prefix.size()])))
            // A lease that stays is only older news for the client, which asks for a new one.
            (void)remove_file(fmt::format("{}/{}", lease_folder, name));
}

void start_dhcp_client(const std::string &host, std::optional<std::string> not_gateway,
                       std::string_view dev) {
    Command client{"/sbin/dhcpcd", "-h", host, "-t", "30"};
    if (not_gateway)
        client.add(*not_gateway);
    client.add(dev).keep_output().detach();
}

struct VlanChange {
    std::string dev;
    std::string host;
    std::string gateway_device;

    void run_script(const char *action) const {
        Command{"/etc/init.d/vlan.sh", action, dev}.keep_output().run();
    }
    bool uses_dhcp() const { return use_dhcp.in(dev).get() == "TRUE"; }

    void restart_dhcp_on_vlan(bool clear_address) const {
        kill_dhcp_client(dev);
        const int number = vlan_id.in(dev).get();
        remove_leases(dev);
        if (clear_address)
            Command{"/sbin/ifconfig", dev, "0.0.0.0"}.keep_output().run();
        start_dhcp_client(host, dev == gateway_device ? std::nullopt : std::optional<std::string>{"-G"},
                          fmt::format("{}.{}", dev, number));
    }
    static void refresh_bindings() { Command{"/sbin/getbindaddr", "-refresh"}.run(); }
};

/// The VLAN switch of a device's section, written as the VLAN scripts read it.
constexpr Switch stored_vlan = keys::vlan_enable.as_switch(Default::off, OnWhen::exactly_true);

/// Runs the older VLAN scripts for a change of the switch or the number, and restarts the device's DHCP
/// client on the interface that now carries its addresses.
void change_vlan_by_script(const std::string &dev, const NIC_GROUP_CONF &conf, int mask) {
    if (!is_device_name(dev))
        return;
    const VlanChange change{dev, server_name.get().substr(0, longest_host_name), default_gw_device.get()};
    const std::string wanted = conf.vlan_enable == 1 ? "TRUE" : "FALSE";
    // Compared as stored: a missing key is "FALSE", while a stored "False" is switched off once more.
    const std::string current = vlan_as_stored.in(dev).get();
    const bool with_id = mask & NIC_GROUP_SET_VLAN_ID;
    if (wanted == "TRUE" && current != wanted) {
        if (with_id)
            vlan_id.in(dev).set(conf.vlan_id);
        stored_vlan.in(dev).set(true);
        write_nic_to_log("[VLAN] enable VLAN.", 0);
        change.run_script("set_vid");
        if (change.uses_dhcp())
            change.restart_dhcp_on_vlan(true);
    } else if (wanted == "FALSE" && current != wanted) {
        write_nic_to_log("[VLAN] disable VLAN.", 0);
        change.run_script("revert_vid");
        stored_vlan.in(dev).set(false);
        if (change.uses_dhcp()) {
            kill_dhcp_client(dev);
            remove_leases(dev);
            start_dhcp_client(change.host, std::nullopt, dev);
        }
    } else if (wanted == "TRUE" && with_id) {
        change.run_script("revert_vid");
        vlan_id.in(dev).set(conf.vlan_id);
        change.run_script("set_vid");
        if (change.uses_dhcp())
            change.restart_dhcp_on_vlan(false);
    } else {
        return;
    }
    VlanChange::refresh_bindings();
}

/// The VLAN scripts from version 210 on apply the stored settings themselves.
void apply_vlan(GroupWrite &write, const std::string &dev, const NIC_GROUP_CONF &conf, int mask) {
    if (script_version.get(write.loaded()) < vlan_scripts_from) {
        // The older scripts read the stored settings while the change writes them, so what was set so far is
        // saved first, and the change writes its own keys between the scripts it runs.
        write.save();
        return change_vlan_by_script(dev, conf, mask);
    }
    write.set(stored_vlan.in(dev), conf.vlan_enable != 0);
    if (conf.vlan_enable)
        write.set(vlan_id.in(dev), conf.vlan_id);
}

void set_members(GroupWrite &write, const std::string &dev, std::string_view members) {
    write.count(bonding_member.in(dev), members);
    for (const int number : member_numbers(members))
        write.set(configure.in(eth(number)), "TRUE");
}

/// Sets the parts of a group that the mask names in its device's section.
void set_group_keys(GroupWrite &write, const std::string &dev, const NIC_GROUP_CONF &conf, int mask) {
    if (mask & NIC_GROUP_SET_DHCP) {
        write.count(usage.in(dev), conf.use_dhcp ? "DHCP" : "STATIC");
        write.count(use_dhcp.in(dev), conf.use_dhcp ? "TRUE" : "False");
    }
    if (mask & NIC_GROUP_SET_IP)
        write.count(ip_address.in(dev), field_text(conf.ip));
    if (mask & NIC_GROUP_SET_NETMASK)
        write.count(subnet_mask.in(dev), field_text(conf.netmask));
    if (mask & NIC_GROUP_SET_GATEWAY)
        write.count(gateway.in(dev), field_text(conf.gateway));
    if (mask & (NIC_GROUP_SET_IP | NIC_GROUP_SET_NETMASK))
        write.set(broadcast.in(dev), broadcast_of(field_text(conf.ip), field_text(conf.netmask)));
    if (mask & NIC_GROUP_SET_MTU)
        write.count(mtu.in(dev), conf.mtu);
    if (mask & NIC_GROUP_SET_SPEED)
        write.count(speed.in(dev), conf.speed > 0 && conf.speed < std::ssize(speed_texts)
                                       ? speed_texts[conf.speed]
                                       : speed_texts[0]);
    if (mask & NIC_GROUP_SET_VLAN)
        apply_vlan(write, dev, conf, mask);
    if (mask & NIC_GROUP_SET_MEMBERS)
        set_members(write, dev, field_text(conf.members));
    if (mask & NIC_GROUP_SET_MODE)
        write.count(bonding_mode.in(dev), conf.mode);
    if (mask & NIC_GROUP_SET_INDEX)
        write.count(bonding_index.in(dev), conf.bond_index);
    if (mask & NIC_GROUP_SET_HASH_POLICY)
        write.count(hash_policy.in(dev), conf.hash_policy);
}

/// False when a text that the mask names lacks its NUL: its end is unknown, so the group is refused whole.
bool has_whole_texts(const NIC_GROUP_CONF &conf, int mask) {
    const auto whole = [&](int bits, const auto &field) { return !(mask & bits) || record_text(field); };
    return whole(NIC_GROUP_SET_DEV, conf.dev) && whole(NIC_GROUP_SET_MEMBERS, conf.members) &&
           whole(NIC_GROUP_SET_IP | NIC_GROUP_SET_NETMASK, conf.ip) &&
           whole(NIC_GROUP_SET_IP | NIC_GROUP_SET_NETMASK, conf.netmask) &&
           whole(NIC_GROUP_SET_GATEWAY, conf.gateway);
}

// Rebuilding the groups.

bool set_default_gateway_device(const std::string &dev) {
    const bool changed = diff_and_set(default_gw_device, dev);
    if (changed) {
        constexpr char kvm_bridge[] = "/KVM/opt/sbin/setKVMbridge.sh";
        if (exists(kvm_bridge))
            Command{kvm_bridge, "unbind_inf", dev}.run();
        if (dev != "wlan0")
            (void)wlan_default_gateway.set(0);
    }
    if (!exists(per_bond_tool)) {
        NIC_GATEWAY_CONF policy{.mode = NIC_GATEWAY_FIXED};
        copy_text(policy.fixed_gw_1, dev);
        copy_text(policy.fixed_gw_2, "none");
        NIC_Set_Gateway_Conf(&policy);
    }
    return changed;
}

std::span<const NIC_BOND_CONF> bonds_of(const NIC_NETWORK_CONF &conf) {
    return {conf.bonds, static_cast<size_t>(std::max(conf.bond_count, 0))};
}

NIC_GROUP_CONF group_of(const std::string &dev) {
    NIC_GROUP_CONF group{};
    copy_text(group.dev, dev);
    return group;
}

/// Makes the groups of a request: its bonds first, then every interface that is in none.
bool make_groups(const NIC_NETWORK_CONF &conf, int interfaces) {
    bool changed = false;
    int next = 0;
    const std::span<const NIC_BOND_CONF> bonds = bonds_of(conf);
    if (!bonds.empty()) {
        changed = diff_and_set(bonding_switch, "TRUE") || changed;
        for (const NIC_BOND_CONF &each : bonds) {
            NIC_GROUP_CONF group = group_of(bond(each.bond_id));
            std::memcpy(group.members, each.members, sizeof group.members);
            group.mode = each.mode;
            group.bond_index = each.bond_index;
            group.hash_policy = each.hash_policy;
            changed = NIC_Set_Group_Conf(next++, &group,
                                         NIC_GROUP_SET_DEV | NIC_GROUP_SET_MEMBERS | NIC_GROUP_SET_MODE |
                                             NIC_GROUP_SET_INDEX | NIC_GROUP_SET_HASH_POLICY) ||
                      changed;
        }
        bonding_nics.set(0);
    } else {
        changed = diff_and_set(bonding_switch, "FALSE") || changed;
    }
    for (int n = 0; n < interfaces; ++n) {
        if (!bonds.empty() && configure.in(eth(n)).get() != "FALSE")
            continue;
        if (!bonds.empty() && n == 0)
            bonding_nics.set(1);
        const NIC_GROUP_CONF group = group_of(eth(n));
        changed = NIC_Set_Group_Conf(next++, &group, NIC_GROUP_SET_DEV) || changed;
    }
    changed = diff_and_set(group_count, next) || changed;
    return diff_and_set(bond_count, conf.bond_count) || changed;
}

/// A bond that disappears, or whose first member changed, hands its address settings to its former first
/// member.
void hand_back_dissolved(std::span<const NIC_BOND_CONF> old, std::span<const NIC_BOND_CONF> wanted) {
    size_t j = 0;
    for (size_t i = 0; i < old.size();) {
        const int first = first_member(field_text(old[i].members));
        if (j < wanted.size() && old[i].bond_id > wanted[j].bond_id) {
            ++j;
            continue;
        }
        if (j < wanted.size() && old[i].bond_id == wanted[j].bond_id &&
            first == first_member(field_text(wanted[j++].members))) {
            ++i;
            continue;
        }
        if (first >= 0)
            switch_dev_conf(bond(old[i].bond_id).c_str(), eth(first).c_str());
        ++i;
    }
}

struct Membership {
    const NIC_BOND_CONF *bond = nullptr;
    bool head = false;
};

Membership membership(std::span<const NIC_BOND_CONF> bonds, int interface) {
    for (const NIC_BOND_CONF &each : bonds)
        if (has_member(field_text(each.members), interface))
            return {&each, first_member(field_text(each.members)) == interface};
    return {};
}

/// What an interface that leaves a bond is set to, in one replacement of the file.
void store_dhcp_defaults(const std::string &dev) {
    IniFile loaded = IniFile::for_writing(main_config);
    usage.in(dev).set(loaded, "DHCP");
    use_dhcp.in(dev).set(loaded, "TRUE");
    autoconf.in(dev).set(loaded, "TRUE");
    keys::use_radvd.in(dev).as_text().set(loaded, "FALSE");
    // The interface is only handed back its defaults; a failure leaves it as it was.
    (void)loaded.save();
}

/// Moves the settings of interfaces that joined or left bonds.
void move_member_settings(std::span<const NIC_BOND_CONF> old, std::span<const NIC_BOND_CONF> wanted,
                          int interfaces) {
    for (int n = 0; n < interfaces; ++n) {
        const Membership before = membership(old, n), after = membership(wanted, n);
        const std::string dev = eth(n);
        if (!before.bond != !after.bond) {
            if (after.bond && after.head)
                switch_dev_conf(dev.c_str(), bond(after.bond->bond_id).c_str());
            if (before.bond && !before.head)
                store_dhcp_defaults(dev);
        } else if (before.bond && before.bond->bond_id != after.bond->bond_id && before.head && after.head) {
            switch_dev_conf(bond(before.bond->bond_id).c_str(), bond(after.bond->bond_id).c_str());
        }
    }
}

bool set_name_servers(const NIC_NETWORK_CONF &conf, int mask) {
    if (conf.dns_auto == 1)
        return diff_and_set(dns_type, "auto");
    GroupWrite write;
    write.count(dns_type, "manual");
    const std::string_view servers[] = {field_text(conf.dns1), field_text(conf.dns2), field_text(conf.dns3)};
    const int bits[] = {NIC_NETWORK_SET_DNS1, NIC_NETWORK_SET_DNS2, NIC_NETWORK_SET_DNS3};
    for (size_t i = 0; i < std::size(servers); ++i)
        if (mask & bits[i])
            write.count(dns_servers[i], servers[i]);
    return write.changed();
}

/// The stored network, in memory of its own for as many bonds as it says it has. Its count is that of the
/// bonds found, since the entries past them are empty.
Malloced<NIC_NETWORK_CONF> stored_network() {
    const int bonds = std::max(NIC_Get_Network_Conf(nullptr), 0);
    if (bonds > most_interfaces)
        return nullptr;
    Malloced<NIC_NETWORK_CONF> conf = network_record(bonds);
    if (conf)
        conf->bond_count = read_network_conf(*conf);
    return conf;
}

} // namespace

int Diff_And_Set_Profile_String(const char *section, const char *key, const char *value) {
    return section && key && value && diff_and_set(Text{section, key}, value);
}

int Diff_And_Set_Profile_Integer(const char *section, const char *key, int value) {
    return section && key && diff_and_set(Number{section, key}, value);
}

int switch_dev_conf(const char *from_dev, const char *to_dev) {
    if (!from_dev || !to_dev || !is_section_name(from_dev) || !is_section_name(to_dev))
        return 0;
    const std::string from{from_dev}, to{to_dev};
    IniFile loaded = IniFile::for_writing(main_config);
    const std::string from_usage = usage.in(from).get(loaded);
    if (equals_ignoring_case(from_usage, "STATIC")) {
        copy_keys(loaded, from, to, static_keys);
    } else if (equals_ignoring_case(from_usage, "DHCP")) {
        usage.in(to).set(loaded, "DHCP");
        use_dhcp.in(to).set(loaded, "TRUE");
    }
    if (!equals_ignoring_case(autoconf.in(from).get(loaded), autoconf.in(to).get(loaded)))
        copy_keys(loaded, from, to, ipv6_keys);
    // The function reports nothing; a failure leaves both sections as they were.
    (void)loaded.save();
    return 0;
}

int NIC_Set_Group_Conf(int group, const NIC_GROUP_CONF *conf, int mask) {
    if (!conf || !has_whole_texts(*conf, mask))
        return 0;
    GroupWrite write;
    const std::string slot = group_key(group);
    if (mask & NIC_GROUP_SET_DEV) {
        // A device that could not be its own section: the rest would land in the old device's.
        const std::string_view dev = field_text(conf->dev);
        if (!is_section_name(dev))
            return 0;
        write.count(group_slot.named(slot), dev);
        write.set(configure.in(std::string{dev}), "TRUE");
    }
    const std::string dev = group_slot.named(slot).get(write.loaded());
    if (!dev.empty() && is_section_name(dev))
        set_group_keys(write, dev, *conf, mask);
    return write.changed();
}

int NIC_Set_Network_Conf(const NIC_NETWORK_CONF *conf, int mask) {
    if (!conf)
        return 0;
    constexpr int rebuild = NIC_NETWORK_SET_BONDS | NIC_NETWORK_SET_GATEWAY;
    if ((mask & rebuild) != rebuild) {
        bool changed = false;
        if (mask & NIC_NETWORK_SET_GATEWAY)
            changed = set_default_gateway_device(std::string{field_text(conf->default_gw_dev)});
        if (mask & NIC_NETWORK_SET_DNS)
            changed = set_name_servers(*conf, mask) || changed;
        return changed;
    }

    const int interfaces = NIC_Count_Interface();
    if (interfaces < 0 || interfaces > most_interfaces)
        return 0;
    const Malloced<NIC_NETWORK_CONF> old = stored_network();
    const int bonding_number = bond_sections(interfaces / 2);
    // The steps are saved one by one where a program runs or a setter reads the file between them: the
    // gateway's change runs the virtual-machine bridge script, and each group has a setter of its own.
    {
        GroupWrite write;
        write.remove_section(group_section);
        write.set(lan_count, interfaces);
        write.save();
    }
    bool changed = set_default_gateway_device(std::string{field_text(conf->default_gw_dev)});
    {
        GroupWrite write;
        for (int n = 0; n < interfaces; ++n)
            write.set(configure.in(eth(n)), "FALSE");
        for (int n = 0; n < bonding_number; ++n)
            write.set(configure.in(bond(n)), "FALSE");
        write.save();
    }
    changed = make_groups(*conf, interfaces) || changed;
    if (!old)
        return changed;
    hand_back_dissolved(bonds_of(*old), bonds_of(*conf));
    move_member_settings(bonds_of(*old), bonds_of(*conf), interfaces);
    NIC_Set_Service_Binding_Conf(conf);
    return changed;
}
