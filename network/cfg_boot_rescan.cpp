#include <ostra/network/groups.h>

#include "core/keys/br_conf.h"
#include "network/group.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/calendar.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <ctime>
#include <fmt/core.h>
#include <map>
#include <ostra/platform/ini.h>
#include <set>

using namespace ostra;
using namespace ostra::net;

namespace {

constexpr const char *bridge_table = keys::br_conf;
// The bridge table's settings as the rescan reads them.
constexpr Text entry_id = keys::br_id.as_text("-1");
constexpr Text entry_name = keys::br_name.as_text();
constexpr Text entry_slave = keys::br_slave.as_text("TRUE");
constexpr Text entry_interface = keys::br_if.as_text("none");
constexpr char bridge_work[] = "/tmp/br.conf.bak";
constexpr char bridge_trace[] = "/tmp/patch_br.log";
constexpr char disk_config[] = "/mnt/HDA_ROOT/.config/Ostra.conf";
/// The address that an interface had when its settings were made, to be used `in` its section.
constexpr Text remembered_mac = Key{"", "Mac Addresss"}.as_text(none_mac);
constexpr int rewritten_devices = 16;
constexpr Number interface_count = keys::interface_number.as_number();
constexpr Number bonding_number_setting = keys::bonding_number.as_number();

std::string device(std::string_view prefix, int number) { return fmt::format("{}{}", prefix, number); }

/// Adds a line to the trace, with the time as the date command prints it.
void trace(const std::string &call) {
    const struct tm local = local_time(time(nullptr));
    char stamp[64];
    strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Z %Y", &local);
    if (const Fd log = open_log_not_linked(bridge_trace, 0644))
        // The trace only helps to follow a rescan; the rescan goes on without it.
        (void)write_all(log.get(), fmt::format("{} {}\n", stamp, call));
}

/// The MAC addresses that the interfaces had and have, each read once.
struct Addresses {
    std::vector<std::string> remembered; ///< by the number that an interface had
    std::vector<std::string> current;    ///< by the number that it has now

    Addresses(int before, int now) {
        const IniFile config{main_config}, macs{current_macs};
        for (int n = 0; n < before; ++n)
            remembered.push_back(remembered_mac.in(device("eth", n)).get(config));
        for (int n = 0; n < now; ++n)
            current.push_back(macs.get("MAC", device("eth", n), none_mac));
    }

    /// The number that interface `n` has now, found by its remembered address.
    std::optional<int> now_of(int n) const {
        if (n < 0 || n >= std::ssize(remembered))
            return std::nullopt;
        for (int j = 0; j < std::ssize(current); ++j)
            if (current[j] != none_mac && current[j] == remembered[n])
                return j;
        return std::nullopt;
    }
};

/// The bridge table's entries of the interfaces, rewritten in a copy of its own.
class BridgeWork {
public:
    BridgeWork() : original_{bridge_table} {
        // A leftover that cannot go makes the exclusive copy below fail, and the table is left alone.
        (void)remove_file(bridge_work);
        if (!original_ || !exists(bridge_table) || !make_copy())
            return;
        work_ = std::make_unique<IniFile>(bridge_work);
        if (!*work_) {
            work_.reset();
            return;
        }
        for (const char *prefix : {"eth", "bond"})
            for (int n = 0; n < rewritten_devices; ++n)
                work_->remove_section(device(prefix, n));
    }
    // The work copy is scratch: one that stays is removed by the next rescan.
    ~BridgeWork() { (void)remove_file(bridge_work); }
    BridgeWork(const BridgeWork &) = delete;
    BridgeWork &operator=(const BridgeWork &) = delete;

    void copy(std::string_view prefix, int now, int before) {
        trace(fmt::format("nic_copy_br_settings({}, {}, {})", prefix, now, before));
        if (!work_)
            return;
        const std::string new_dev = device(prefix, now), old_dev = device(prefix, before);
        release_main_interface(new_dev);
        const int id = bridge_of(old_dev);
        if (id < 0)
            return;
        const std::string slave = entry_slave.in(old_dev).get(original_);
        entry_id.in(new_dev).set(*work_, std::to_string(id));
        entry_name.in(new_dev).set(*work_, entry_name.in(old_dev).get(original_));
        entry_slave.in(new_dev).set(*work_, slave);
        if (slave == "False")
            assign(id, new_dev);
    }

    void remove(const std::string &dev) {
        trace(fmt::format("nic_remove_br_settings({})", dev));
        if (work_)
            release_main_interface(dev);
    }

    /// Puts the rewritten table in place of the old one.
    void install() {
        if (!work_)
            return;
        for (const std::string &section : work_->sections())
            if (section.starts_with("br_") && !assigned_.contains(section) && names_moved_device(section))
                entry_interface.in(section).set(*work_, "none");
        // A failed copy leaves the old table whole, and a rescan has no caller to tell.
        if (work_->save())
            (void)copy_file(bridge_work, bridge_table);
    }

private:
    bool make_copy() const {
        const auto content = read_file(bridge_table);
        const Fd copy = open_fd(bridge_work, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        return content && copy && write_all(copy.get(), *content);
    }

    int bridge_of(const std::string &dev) const { return leading_int(entry_id.in(dev).get(original_)); }

    /// A bridge whose main interface was `dev` has none, unless this rescan gave it the new name already.
    void release_main_interface(const std::string &dev) {
        const int id = bridge_of(dev);
        const std::string section = fmt::format("br_{}", id);
        if (id >= 0 && entry_slave.in(dev).get(original_) == "False" && !assigned_.contains(section) &&
            entry_interface.in(section).get(original_) == dev)
            entry_interface.in(section).set(*work_, "none");
    }

    void assign(int id, const std::string &dev) {
        const std::string section = fmt::format("br_{}", id);
        entry_interface.in(section).set(*work_, dev);
        assigned_.insert(section);
    }

    /// Whether a bridge's main interface was one of the devices whose entries are rewritten.
    bool names_moved_device(const std::string &section) const {
        const std::string dev = entry_interface.in(section).get(original_);
        for (const char *prefix : {"eth", "bond"})
            for (int n = 0; n < rewritten_devices; ++n)
                if (dev == device(prefix, n))
                    return true;
        return false;
    }

    const IniFile original_;
    std::unique_ptr<IniFile> work_;
    std::set<std::string> assigned_;
};

/// A group's settings on their way to a new device, with the IPv6 keys that a group record lacks.
struct MovedGroup {
    NIC_GROUP_CONF conf{};
    std::map<const Text *, std::string> ipv6; ///< by the setting in ipv6_keys
};

class Rescan {
public:
    Rescan(int interfaces, int lan, NIC_NETWORK_CONF &old, NIC_NETWORK_CONF &fresh, MovedGroup *groups)
        : interfaces_{interfaces}, lan_{lan}, old_{old}, fresh_{fresh}, groups_{groups},
          addresses_{lan, interfaces}, changed_{interfaces != lan} {}

    void run() {
        const int old_bonds = read_network_conf(old_);
        old_gateway_ = field_text(old_.default_gw_dev);
        move_bonds(old_bonds);
        renumber_bond_sections(old_bonds);
        move_interfaces();
        copy_text(fresh_.default_gw_dev, gateway_ ? *gateway_ : zero_in_bond_ ? "bond0" : "eth0");
        if (!changed_)
            return;
        bridges_.install();
        NIC_Set_Network_Conf(&fresh_, NIC_NETWORK_SET_BONDS | NIC_NETWORK_SET_GATEWAY);
        restore_groups();
    }

private:
    void move_bonds(int old_bonds) {
        int kept = 0;
        for (int i = 0; i < old_bonds; ++i) {
            const NIC_BOND_CONF &bond = old_.bonds[i];
            std::vector<std::string> members;
            for (const int member : member_numbers(field_text(bond.members))) {
                const auto now = addresses_.now_of(member);
                if (!now)
                    continue;
                members.push_back(std::to_string(*now));
                zero_in_bond_ = zero_in_bond_ || *now == 0;
                changed_ = changed_ || *now != member;
            }
            const std::string dev = device("bond", bond.bond_id);
            if (members.empty()) {
                changed_ = true;
                Conf_Remove_Section(main_config, dev.c_str());
                bridges_.remove(dev);
                continue;
            }
            if (old_gateway_ == dev)
                gateway_ = dev;
            NIC_BOND_CONF &kept_bond = fresh_.bonds[kept];
            copy_text(kept_bond.members, join(members, ","));
            kept_bond.mode = bond.mode;
            kept_bond.hash_policy = bond.hash_policy;
            kept_bond.bond_index = ++kept;
            kept_bond.bond_id = bond.bond_id;
            copy_group("bond", bond.bond_id, bond.bond_id);
            bridges_.copy("bond", bond.bond_id, bond.bond_id);
        }
        fresh_.bond_count = kept;
    }

    void renumber_bond_sections(int old_bonds) {
        int highest = 0;
        for (int i = 0; i < old_bonds; ++i)
            highest = std::max(highest, old_.bonds[i].bond_id);
        const int bonding_number = std::max(interfaces_ / 2, highest + 1);
        (void)bonding_number_setting.set(bonding_number);
        for (int n = bonding_number; n < lan_ / 2; ++n) {
            const std::string bond_dev = device("bond", n);
            Conf_Remove_Section(main_config, bond_dev.c_str());
            bridges_.remove(device("bond", n));
            changed_ = true;
        }
    }

    void move_interfaces() {
        for (int n = 0; n < lan_; ++n) {
            const auto now = addresses_.now_of(n);
            if (!now)
                continue;
            if (old_gateway_ == device("eth", n))
                gateway_ = device("eth", *now);
            copy_group("eth", *now, n);
            bridges_.copy("eth", *now, n);
            if (*now != n) {
                const std::string old_dev = device("eth", n);
                Conf_Remove_Section(main_config, old_dev.c_str());
                bridges_.remove(device("eth", n));
                changed_ = true;
            }
        }
    }

    /// Takes the settings of a group device to be restored under its new name.
    void copy_group(std::string_view prefix, int now, int before) {
        MovedGroup &slot = groups_[filled_++];
        const std::string old_dev = device(prefix, before);
        const int group = NIC_Get_Group_Index_By_Dev_Name(old_dev.c_str());
        if (group < 0 || NIC_Get_Group_Conf(group, &slot.conf) != 0)
            return;
        copy_text(slot.conf.dev, device(prefix, now));
        for (const Text &setting : ipv6_keys)
            if (const auto value = setting.in(old_dev).find())
                slot.ipv6[&setting] = *value;
    }

    void restore_groups() {
        constexpr int restored = NIC_GROUP_SET_DHCP | NIC_GROUP_SET_IP | NIC_GROUP_SET_NETMASK |
                                 NIC_GROUP_SET_GATEWAY | NIC_GROUP_SET_VLAN | NIC_GROUP_SET_VLAN_ID |
                                 NIC_GROUP_SET_MTU | NIC_GROUP_SET_SPEED;
        for (int i = 0; i < filled_; ++i) {
            const MovedGroup &slot = groups_[i];
            const int group = NIC_Get_Group_Index_By_Dev_Name(slot.conf.dev);
            if (!*slot.conf.dev || group < 0)
                continue;
            // The group is set first, by its own setter, which reads the file as it goes.
            NIC_Set_Group_Conf(group, &slot.conf, restored);
            IniFile loaded = IniFile::for_writing(main_config);
            for (const auto &[setting, value] : slot.ipv6)
                setting->in(slot.conf.dev).set(loaded, value);
            // A rescan restores what it can; a section that stays behind is set up again by hand.
            (void)loaded.save();
        }
        IniFile loaded = IniFile::for_writing(main_config);
        for (int n = 0; n < interfaces_; ++n)
            remembered_mac.in(device("eth", n)).set(loaded, addresses_.current[n]);
        (void)loaded.save();
    }

    const int interfaces_, lan_;
    NIC_NETWORK_CONF &old_;
    NIC_NETWORK_CONF &fresh_;
    MovedGroup *groups_;
    int filled_ = 0;
    Addresses addresses_;
    BridgeWork bridges_;
    bool changed_;
    bool zero_in_bond_ = false;
    std::string old_gateway_;
    std::optional<std::string> gateway_;
};

} // namespace

int NIC_Network_Boot_Rescan() {
    const int interfaces = interface_count.get();
    const int lan = lan_count.find() ? lan_count.get() : interfaces;
    const int old_bonds = NIC_Get_Network_Conf(nullptr);
    const bool sound = interfaces >= 0 && interfaces <= most_interfaces && lan >= 0 &&
                       lan <= most_interfaces && old_bonds >= 0 && old_bonds <= most_interfaces;
    if (!sound)
        return -1;
    // Every surviving bond and every interface found gets a slot.
    std::vector<MovedGroup> groups(static_cast<size_t>(lan + std::max(lan / 2, old_bonds)));
    const auto fresh = network_record(old_bonds);
    if (!fresh)
        return -2;
    const auto old = network_record(old_bonds);
    if (!old)
        return -3;
    Rescan{interfaces, lan, *old, *fresh, groups.data()}.run();
    return 0;
}

int NIC_Check_All_Mac() {
    const IniFile macs{current_macs}, disk{disk_config};
    const int interfaces = std::min(interface_count.get(), most_interfaces);
    IniFile loaded = IniFile::for_writing(main_config);
    bool changed = false;
    for (int n = 0; n < interfaces; ++n) {
        const std::string dev = device("eth", n);
        const std::string now = macs.get("MAC", dev, none_mac);
        if (now != none_mac && now != remembered_mac.in(dev).get(disk)) {
            remembered_mac.in(dev).set(loaded, now);
            changed = true;
        }
    }
    // The check reports nothing: an address that is not noted now is noted at the next boot.
    if (changed)
        (void)loaded.save();
    return 0;
}
