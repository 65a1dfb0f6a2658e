#include <ostra/network/interfaces.h>

#include "network/group.h"
#include "network/nic.h"
#include "support/c_api.h"

#include <algorithm>
#include <fmt/core.h>

// The bonding members of the fixed-slot layout: which devices they are, and the bonding type and addressing
// that they share.

using namespace ostra;
using namespace ostra::net;

namespace {

/// The bonding type of a member, to be used `in` its section.
constexpr Text member_bonding = keys::bonding.as_text("STANDALONE");
constexpr Number bonding_interface_count = Key{"Network", "Bonding Interface Number"}.as_number();
/// The slot key that names bonding member n, "BONDING0<n>", to be used `named` so.
constexpr Text member_slot = Key{"Network", "BONDING0"}.as_text();

/// The settings that the other members take from the first, with the values that they are read as when
/// missing.
constexpr Text shared_keys[] = {
    keys::configure.as_text("FALSE"),
    keys::use_dhcp.as_text("FALSE"),
    keys::usage.as_text("DHCP"),
    keys::ip_address.as_text("192.168.0.1"),
    keys::subnet_mask.as_text("255.255.255.0"),
    keys::gateway.as_text("0.0.0.0"),
    keys::broadcast.as_text("192.168.0.255"),
    keys::bonding.as_text("FAIL OVER"),
};

/// Bonding member 1 to 4: "BONDING0<n>" names its slot key (such as "Interface1"), which names the device.
std::string member_device(int member) {
    const std::string slot_key = fmt::format("BONDING0{}", member),
                      default_slot = fmt::format("Interface{}", member);
    const std::string slot = Text{member_slot.named(slot_key), default_slot}.get();
    return Text{keys::interface_slot.named(slot), eth(member - 1)}.get();
}

/// The members that the bond is made of. A fourth member implies a third.
std::vector<std::string> bonding_members() {
    const int count = NIC_Count_Bonding_Interface();
    std::vector<std::string> members{member_device(1), member_device(2)};
    if (count == 3 || count == 4)
        members.push_back(member_device(3));
    if (count == 4)
        members.push_back(member_device(4));
    return members;
}

/// The members that the bonding type is written to: the first two, and the third only when there are
/// exactly three.
std::vector<std::string> typed_members() {
    std::vector<std::string> members{member_device(1), member_device(2)};
    if (NIC_Count_Bonding_Interface() == 3)
        members.push_back(member_device(3));
    return members;
}

int stored_bonding_type(const std::string &dev) { return bonding_code(member_bonding.in(dev).get()); }

} // namespace

int NIC_Is_Bonding_Support() { return bonding_support.get(); }

int NIC_Count_Bonding_Interface() { return Number{bonding_interface_count, NIC_Count_Interface()}.get(); }

int NIC_Get_Bonding_Interface(char members[4][17]) {
    if (!members)
        return -1;
    const auto devices = bonding_members();
    for (size_t i = 0; i < devices.size(); ++i)
        copy_text(members[i], devices[i]);
    return 0;
}

int NIC_Is_Bonding_Device(const char *dev) {
    if (!dev)
        return 0;
    const auto members = bonding_members();
    return std::ranges::find(members, std::string_view{dev}) != members.end();
}

int NIC_Get_Bonding_Type() {
    const int first = stored_bonding_type(member_device(1));
    if (stored_bonding_type(member_device(2)) != first)
        NIC_Set_Bonding_Type(first);
    return first;
}

int NIC_Set_Bonding_Type(int code) {
    bool written = true;
    for (const std::string &member : typed_members())
        written = member_bonding.in(member).set(std::string{bonding_text(code)}) && written;
    return written ? 0 : -1;
}

int NIC_Bonding_Cfg_Copy(const NIC_INFO *) {
    const std::vector<std::string> members = typed_members();
    IniFile loaded = IniFile::for_writing(main_config);
    for (size_t i = 1; i < members.size(); ++i)
        copy_keys(loaded, members.front(), members[i], shared_keys);
    // The results of the writes are not reported.
    (void)loaded.save();
    return 0;
}
