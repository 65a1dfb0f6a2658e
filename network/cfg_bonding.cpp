#include <ostra/network/bonding.h>

#include "core/keys/main_conf.h"
#include "network/nic.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

using namespace ostra;
using namespace ostra::net;

namespace {

constexpr char bond0[] = "bond0";
constexpr Number bonding_mode{bond0, "Bonding Mode", 1};
constexpr Text speed_of = keys::speed.as_text("auto");
constexpr int speed_size = 80;

constexpr int fail_over_mode = 1;
constexpr int highest_mode = 6;
constexpr char bonding_state[] = "/proc/net/bonding/bond0";

/// The Linux bonding mode that a LAN mode code asks for.
int linux_mode_of(int mode) {
    switch (mode) {
    case NIC_LAN_MODE_LOAD_BALANCE:
    case NIC_BONDING_802_3AD:
        return 4;
    case NIC_LAN_MODE_FAIL_OVER:
    case NIC_BONDING_ACTIVE_BACKUP:
        return fail_over_mode;
    case NIC_BONDING_BALANCE_XOR:
    case NIC_BONDING_BROADCAST:
    case NIC_BONDING_BALANCE_TLB:
    case NIC_BONDING_BALANCE_ALB:
        return mode - NIC_BONDING_BALANCE_RR;
    default:
        return 0;
    }
}

/// The bit of a bond member in the link mask; 0 for a member other than eth0 and eth1.
int member_bit(std::string_view name) {
    if (name == "eth0")
        return 1;
    if (name == "eth1")
        return 2;
    return 0;
}

} // namespace

int NIC_Get_Bonding_Mode() { return bonding_mode.get(); }

int NIC_Set_Bonding_Mode(int mode) { return bonding_mode.set(mode) ? 0 : -1; }

int NIC_Get_Lan_Mode() {
    if (NIC_Is_Bonding_Support() != 1)
        return NIC_LAN_MODE_STANDALONE;
    return NIC_Get_Bonding_Mode() == fail_over_mode ? NIC_LAN_MODE_FAIL_OVER : NIC_LAN_MODE_LOAD_BALANCE;
}

int NIC_Get_Lan_Mode_Ex() {
    const int mode = NIC_Get_Bonding_Mode();
    if (!NIC_Is_Bonding_Support() || mode < 0 || mode > highest_mode)
        return NIC_BONDING_STANDALONE;
    return NIC_BONDING_BALANCE_RR + mode;
}

int NIC_Set_Lan_Mode(int mode) {
    if (mode == NIC_LAN_MODE_STANDALONE)
        return bonding_support.set(false) ? 0 : -1;
    const bool switched = bonding_support.set(true);
    if (NIC_Set_Bonding_Mode(linux_mode_of(mode)) != 0)
        return -1;
    return switched ? 0 : -1;
}

int NIC_Get_Bonding_NICs() { return bonding_nics.get(); }

int NIC_Set_Bonding_NICs(int code) { return bonding_nics.set(code) ? 0 : -1; }

int NIC_Get_Bonding_Speed(char *speed) { return NIC_Get_Lan_Speed(bond0, speed); }

int NIC_Set_Bonding_Speed(const char *speed) { return NIC_Set_Lan_Speed(bond0, speed); }

int NIC_Get_Lan_Speed(const char *dev, char *speed) {
    if (!dev || !speed)
        return -1;
    copy_text(speed, speed_size, speed_of.in(dev).get());
    return 0;
}

int NIC_Set_Lan_Speed(const char *dev, const char *speed) {
    if (!dev || !is_section_name(dev))
        return -1;
    return speed_of.in(dev).set(speed) ? 0 : -1;
}

int NIC_Set_Bonding_to_Ostra(NIC_INFO *info) { return info && store_addressing(*info, bond0) ? 0 : -1; }

int NIC_Get_Bonding_Slave_Status() {
    const auto state = read_file(bonding_state);
    if (!state)
        return 0;
    std::string_view rest = *state;
    take_line(rest);
    int mask = 0;
    bool seeking_status = false;
    int slave = 0;
    while (!rest.empty()) {
        const std::string_view line = take_line(rest);
        if (!seeking_status && line.starts_with("Slave Interface")) {
            const auto named = cut(line, ":");
            slave = member_bit(trim(named ? named->after : ""));
            seeking_status = true;
        } else if (seeking_status && line.starts_with("MII Status")) {
            if (contains(line, "up"))
                mask |= slave;
            seeking_status = false;
        }
    }
    return mask;
}

int NIC_Get_Bonding_Now_Speed() {
    const int mask = NIC_Get_Bonding_Slave_Status();
    if (mask < 1 || mask > 3)
        return 0;
    return ethtool_speed(ethtool_report(mask == 2 ? "eth1" : "eth0"), {1000, 100});
}
