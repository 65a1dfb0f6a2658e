#include <ostra/network.h>

#include "tests/rig/test.h"

#include <sys/mount.h>
#include <unistd.h>

namespace {

/// Gives this process a bonding status file in place of its view of the kernel's network files.
void bond_state(const std::string &text) {
    static const bool mounted = [] {
        const std::string folder = "/proc/" + std::to_string(getpid()) + "/net";
        return mount("tmpfs", folder.c_str(), "tmpfs", 0, nullptr) == 0;
    }();
    ASSERT_TRUE(mounted);
    rig::put("/proc/self/net/bonding/bond0", text);
}

std::string slave(const std::string &name, const std::string &status) {
    return "\nSlave Interface: " + name + "\nMII Status: " + status + "\nSpeed: 1000 Mbps\n";
}

constexpr char header[] =
    "Ethernet Channel Bonding Driver\n\nBonding Mode: fault-tolerance\nMII Status: up\n";

} // namespace

TEST(LanMode, MapsToTheLinuxBondingMode) {
    EXPECT_EQ(NIC_Get_Bonding_Mode(), 1);
    EXPECT_EQ(NIC_Set_Lan_Mode(1), 0);
    EXPECT_EQ(rig::setting("Network", "BONDING Support"), "TRUE");
    EXPECT_EQ(rig::setting("bond0", "Bonding Mode"), "4");
    EXPECT_EQ(NIC_Get_Lan_Mode(), 1);
    EXPECT_EQ(NIC_Get_Lan_Mode_Ex(), 14);
    EXPECT_EQ(NIC_Set_Lan_Mode(2), 0);
    EXPECT_EQ(NIC_Get_Lan_Mode(), 2);
    EXPECT_EQ(NIC_Get_Lan_Mode_Ex(), 11);
    for (const auto &[mode, linux_mode] :
         {std::pair{10, 0}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {16, 6}, {11, 1}, {7, 0}}) {
        EXPECT_EQ(NIC_Set_Lan_Mode(mode), 0);
        EXPECT_EQ(NIC_Get_Bonding_Mode(), linux_mode) << mode;
    }
    EXPECT_EQ(NIC_Set_Lan_Mode(0), 0);
    EXPECT_EQ(NIC_Get_Bonding_Mode(), 0);
    EXPECT_EQ(NIC_Get_Lan_Mode(), 0);
    EXPECT_EQ(NIC_Get_Lan_Mode_Ex(), 0);

    rig::set("Network", "BONDING Support", "TRUE");
    rig::set("bond0", "Bonding Mode", "9");
    EXPECT_EQ(NIC_Get_Lan_Mode_Ex(), 0);
    const rig::ReadOnly settings;
    EXPECT_EQ(NIC_Set_Lan_Mode(0), -1);
    EXPECT_EQ(NIC_Set_Lan_Mode(2), -1);
    EXPECT_EQ(NIC_Set_Bonding_NICs(3), -1);
}

TEST(LanMode, KeepsSpeedsAndTheBondsAddressing) {
    char speed[80];
    EXPECT_EQ(NIC_Get_Bonding_Speed(speed), 0);
    EXPECT_STREQ(speed, "auto");
    EXPECT_EQ(NIC_Set_Lan_Speed("eth1", "100full"), 0);
    EXPECT_EQ(NIC_Get_Lan_Speed("eth1", speed), 0);
    EXPECT_STREQ(speed, "100full");
    EXPECT_EQ(NIC_Set_Lan_Speed("eth1]", "1000"), -1);
    EXPECT_EQ(NIC_Set_Bonding_NICs(3), 0);
    EXPECT_EQ(NIC_Get_Bonding_NICs(), 3);

    NIC_INFO info{"", "", "10.0.0.5", "255.0.0.0", "10.0.0.1", "", "", 1, 0};
    EXPECT_EQ(NIC_Set_Bonding_to_Ostra(&info), 0);
    EXPECT_STREQ(info.broadcast, "10.255.255.255");
    EXPECT_EQ(rig::setting("bond0", "Usage"), "DHCP");
    EXPECT_EQ(rig::setting("bond0", "Use DHCP"), "TRUE");
    EXPECT_EQ(rig::setting("bond0", "Broadcast"), "10.255.255.255");
    info.usage = 9;
    EXPECT_EQ(NIC_Set_Bonding_to_Ostra(&info), 0);
    EXPECT_EQ(rig::setting("bond0", "Usage"), "OTHER");
}

TEST(BondState, MasksTheMembersWithLink) {
    EXPECT_EQ(NIC_Get_Bonding_Slave_Status(), 0);
    EXPECT_EQ(NIC_Get_Bonding_Now_Speed(), 0);
    struct Case {
        std::string members;
        int mask;
    };
    for (const auto &[members, mask] : {
             Case{slave("eth0", "down") + slave("eth1", "up"), 2},
             {slave("eth0", "up") + slave("eth1", "up"), 3},
             {slave("eth10", "up") + slave("eth0", "up") + slave("eth2", "up") + slave("eth1", "up"), 3},
             {slave("eth2", "up"), 0},
             {slave("eth1", "down"), 0},
         }) {
        bond_state(header + members);
        EXPECT_EQ(NIC_Get_Bonding_Slave_Status(), mask) << members;
    }
}

TEST(BondState, AsksEthtoolForTheSpeedOfAMemberWithLink) {
    rig::stand_in("/usr/sbin/ethtool", {.output = "Settings for eth1:\n\tSpeed: 100Mb/s\n\tDuplex: Full\n"});
    bond_state(header + slave("eth0", "down") + slave("eth1", "up"));
    EXPECT_EQ(NIC_Get_Bonding_Now_Speed(), 100);
    bond_state(header + slave("eth0", "up") + slave("eth1", "up"));
    rig::stand_in("/usr/sbin/ethtool", {.output = "\tSpeed: 100Mb/s\n\tSpeed: 1000Mb/s\n"});
    EXPECT_EQ(NIC_Get_Bonding_Now_Speed(), 1000);
    rig::stand_in("/usr/sbin/ethtool", {.output = "\tSpeed: 10000Mb/s\n"});
    EXPECT_EQ(NIC_Get_Bonding_Now_Speed(), 0);
    rig::stand_in("/usr/sbin/ethtool", {.output = "\tSpeed: Unknown! 1000Mb/s\n"});
    EXPECT_EQ(NIC_Get_Bonding_Now_Speed(), 0);
    EXPECT_COMMANDS("/usr/sbin/ethtool eth1", "/usr/sbin/ethtool eth0", "/usr/sbin/ethtool eth0",
                    "/usr/sbin/ethtool eth0");
}
