#include <ostra/network.h>

#include "tests/rig/test.h"

#include <algorithm>

namespace {

/// A veth that the unit takes for a port; its peer is up when the port should have link.
void port(const std::string &dev, bool link = true) {
    const std::string peer = "p" + dev;
    ASSERT_EQ(rig::shell("ip link add " + dev + " type veth peer name " + peer + " && ip link set " + dev +
                         " up" + (link ? " && ip link set " + peer + " up" : ""))
                  .status,
              0);
}

std::string ip(const std::string &arguments) { return rig::shell("ip " + arguments).output; }

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

void group(int number, const std::string &dev) {
    rig::set("Network Group", "Group Count", std::to_string(number + 1));
    rig::set("Network Group", "Group " + std::to_string(number), dev);
    rig::set(dev, "Configure", "TRUE");
}

} // namespace

TEST(GroupState, AgreesWithTheKernel) {
    port("eth0");
    rig::use_real_sysfs();
    ASSERT_EQ(rig::shell("ip addr add 10.1.2.3/24 dev eth0 && ip route add default via 10.1.2.1").status, 0);
    group(0, "eth0");
    rig::put("/var/.network.conf", "[gateway]\neth0 = 10.1.2.254\n");
    rig::put("/etc/dhcpc/dhcpcd-eth0.info", "DHCPSIADDR=0.0.0.0\nDHCPGIADDR=10.1.2.9\n");
    ASSERT_TRUE(rig::eventually([] { return rig::content("/sys/class/net/eth0/carrier") == "1\n"; }));

    NIC_GROUP_INFO info;
    ASSERT_EQ(NIC_Get_Group_Info(0, &info), 0);
    EXPECT_STREQ(info.dev, "eth0");
    EXPECT_EQ(info.link, 1);
    EXPECT_EQ(info.speed, 10000);
    EXPECT_STREQ(info.ip, "10.1.2.3");
    EXPECT_STREQ(info.netmask, "255.255.255.0");
    EXPECT_STREQ(info.gateway, "10.1.2.1");
    EXPECT_STREQ(info.conf_gateway, "10.1.2.254");
    EXPECT_STREQ(info.dhcp_server, "10.1.2.9");
    EXPECT_EQ(info.mtu, 1500);
    EXPECT_HAS(upper(ip("link show eth0")), std::string{"LINK/ETHER "} + info.hwaddr);

    rig::set("Network", "Default GW Device", "eth1");
    ASSERT_EQ(NIC_Get_Group_Info_By_Dev("eth0", &info), 0);
    EXPECT_STREQ(info.gateway, "0.0.0.0");

    ASSERT_EQ(rig::shell("ip link set eth0 down").status, 0);
    EXPECT_EQ(NIC_Get_Group_Info_By_Dev("eth0", &info), -1);
    EXPECT_STREQ(info.ip, "0.0.0.0");
    EXPECT_EQ(info.link, 0);
    for (const char *forged : {"../lo", "-x", "", "|"})
        EXPECT_EQ(NIC_Get_Group_Info_By_Dev(forged, &info), -1) << forged;
    EXPECT_EQ(NIC_Get_Group_Info(1, &info), -1);
}

TEST(GroupState, FollowsAVlanOrAVirtualSwitch) {
    port("eth0");
    port("eth0.20");
    port("vs0");
    rig::use_real_sysfs();
    group(0, "eth0");
    rig::set("eth0", "vlan_enable", "TRUE");
    rig::set("eth0", "vlan_id", "20");
    ASSERT_EQ(rig::shell("ip addr add 10.20.0.2/16 dev eth0.20").status, 0);
    ASSERT_TRUE(rig::eventually([] { return rig::content("/sys/class/net/eth0/carrier") == "1\n"; }));
    NIC_GROUP_INFO info;
    ASSERT_EQ(NIC_Get_Group_Info(0, &info), 0);
    EXPECT_STREQ(info.dev, "eth0.20");
    EXPECT_STREQ(info.ip, "10.20.0.2");
    EXPECT_STREQ(info.netmask, "255.255.0.0");

    rig::stand_in("/sbin/get_vswitch_ip_by_if", {.output = "vs0\n"});
    ASSERT_EQ(NIC_Get_Group_Info(0, &info), 0);
    EXPECT_STREQ(info.dev, "vs0");
    EXPECT_STREQ(info.ip, "0.0.0.0");
    EXPECT_COMMANDS("/sbin/get_vswitch_ip_by_if eth0 vswitch");
}

TEST(GroupState, JudgesABondByItsMembers) {
    port("eth0");
    port("eth1", false);
    rig::use_real_sysfs();
    group(0, "bond0");
    rig::set("bond0", "Bonding Member", "0,1");
    ASSERT_TRUE(rig::eventually([] { return rig::content("/sys/class/net/eth0/carrier") == "1\n"; }));
    int link = -1;
    EXPECT_EQ(NIC_Get_Group_Status(0, &link), 10000);
    EXPECT_EQ(link, 1);
    NIC_GROUP_INFO info;
    NIC_Get_Group_Info(0, &info);
    EXPECT_EQ(info.link, 1);
    EXPECT_EQ(info.speed, 10000);
    EXPECT_EQ(set_warn_of_lost_for_port_truking(1), 1);
    EXPECT_EQ(NIC_Get_Group_Status(0, &link), 10000);
    EXPECT_EQ(link, 2);
    NIC_Get_Group_Info(0, &info);
    EXPECT_EQ(info.link, 2);
    EXPECT_EQ(info.speed, 10000);

    rig::stand_in("/sbin/zs_utilv2");
    EXPECT_EQ(NIC_Get_Group_Status(0, &link), 10000);
    EXPECT_EQ(link, 1) << "with the network manager only the bond's own flag counts";
    EXPECT_EQ(set_warn_of_lost_independent(0, 1), 1);
    EXPECT_EQ(is_warn_of_lost_independent(0), 1);
    EXPECT_EQ(NIC_Get_Group_Status(0, &link), 10000);
    EXPECT_EQ(link, 2);
    EXPECT_EQ(NIC_Get_Group_Status(1, &link), -1);
}

TEST(GroupState, ReadsMtuAndCounters) {
    port("eth0");
    rig::use_real_sysfs();
    char mtu[5];
    for (const auto &[set, shown] : {std::pair{"16000", "1600"}, {"576", "576"}}) {
        ASSERT_EQ(rig::shell(std::string{"ip link set eth0 mtu "} + set).status, 0);
        EXPECT_EQ(NIC_Get_Now_MTU("eth0", mtu), 0);
        EXPECT_STREQ(mtu, shown);
    }
    NIC_GROUP_INFO info;
    NIC_Get_Group_Info_By_Dev("eth0", &info);
    EXPECT_EQ(info.mtu, 576);
    rig::set("eth9", "MTU", "9000");
    EXPECT_EQ(NIC_Get_Now_MTU("eth9", mtu), -1);
    EXPECT_STREQ(mtu, "9000");
    EXPECT_EQ(NIC_Get_Now_MTU("../eth0", mtu), -1);

    ASSERT_EQ(rig::shell("ping -c 2 -W 1 -I eth0 10.9.9.9 >/dev/null 2>&1; true").status, 0);
    EXPECT_EQ(std::to_string(Get_TX_Packet(0, 0)) + "\n",
              rig::content("/sys/class/net/eth0/statistics/tx_packets"));
    EXPECT_EQ(std::to_string(Get_TX_Bytes(0, 0)) + "\n",
              rig::content("/sys/class/net/eth0/statistics/tx_bytes"));
    EXPECT_EQ(Get_RX_Bytes(0, 2), 0);
    EXPECT_EQ(Get_ERR_Packet(1, 0), 0);
}

TEST(GroupState, TellsWhatIsStackedOnADevice) {
    port("eth0");
    rig::use_real_sysfs();
    char out[17];
    EXPECT_EQ(NIC_Get_Top_Dev_Name("eth0", out, sizeof out), -1);
    rig::set("eth0", "Configure", "FALSE");
    EXPECT_EQ(NIC_Get_Top_Dev_Name("eth0", out, sizeof out), 0);
    EXPECT_STREQ(out, "eth0");
    rig::set("eth0", "vlan_enable", "TRUE");
    rig::set("eth0", "vlan_id", "7");
    EXPECT_EQ(NIC_Get_Top_Dev_Name("eth0", out, sizeof out), 0);
    EXPECT_STREQ(out, "eth0.7");
    EXPECT_EQ(NIC_Get_Base_Dev_Name("eth0.7", out, sizeof out), 0);
    EXPECT_STREQ(out, "eth0");

    ASSERT_EQ(rig::shell("ip link add br0 type bridge && ip link set eth0 master br0").status, 0);
    EXPECT_EQ(NIC_Get_Bond_Master_Name("eth0", out, sizeof out), 0);
    EXPECT_STREQ(out, "br0");
    rig::put("/var/.network.conf", "[real_to_phy]\nbr0 = eth0\n");
    EXPECT_EQ(NIC_Get_Top_Dev_Name("eth0", out, sizeof out), 0);
    EXPECT_STREQ(out, "br0");
    EXPECT_EQ(NIC_Get_Top_Dev_Name("br0", out, sizeof out), -1);
    EXPECT_STREQ(out, "br0");
    EXPECT_EQ(NIC_Get_Base_Dev_Name("br0", out, sizeof out), 0);
    EXPECT_STREQ(out, "eth0");
    EXPECT_EQ(NIC_Get_Bond_Master_Name("../../..", out, sizeof out), -1);
}

TEST(GroupState, KeepsTheSwitchesOfDevicesAndTheManager) {
    EXPECT_EQ(NIC_Set_Dev_Disabled("eth0", 1), -ENOENT);
    rig::set("eth0", "Configure", "TRUE");
    EXPECT_EQ(NIC_Set_Dev_Disabled("eth0", 1), 0);
    EXPECT_EQ(NIC_Get_Dev_Disabled("eth0"), 1);
    EXPECT_EQ(NIC_Set_Dev_Disabled("eth0", 0), 0);
    EXPECT_EQ(rig::setting("eth0", "Disabled"), "false");
    EXPECT_EQ(NIC_Get_Dev_Disabled(nullptr), 0);

    EXPECT_EQ(NIC_Set_Net_Running_Mode(1), -1);
    rig::put("/var/.network.conf", "[outgoing_test]\ninternet_access = ok\n");
    EXPECT_EQ(NIC_Is_Default_Gateway_Connected_To_Internet(), 1);
    rig::stand_in("/etc/init.d/network.sh", {.status = 1});
    EXPECT_EQ(NIC_Set_Net_Running_Mode(1), 0);
    EXPECT_EQ(NIC_Set_Net_Running_Mode(0), -1);
    EXPECT_EQ(NIC_Set_Net_Running_Mode(2), -1);
    EXPECT_EQ(rig::setting("misc", "running_mode", "/var/.network.conf"), "2");
    EXPECT_COMMANDS("/etc/init.d/network.sh reconfig");

    const rig::ReadOnly settings;
    EXPECT_EQ(NIC_Set_Dev_Disabled("eth0", 1), -1);
}
