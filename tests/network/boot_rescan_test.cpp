#include <ostra/network.h>

#include "tests/network/group_fixture.h"
#include "tests/rig/test.h"

namespace {

constexpr char bridge_table[] = "/etc/config/br.conf";
constexpr char macs[] = "/var/MacAddress";

std::string mac(int card) { return "00:11:22:33:44:0" + std::to_string(card); }

/// Groups built over `count` interfaces with the given bonds; interface n has card n.
void built(int count, std::initializer_list<std::pair<int, const char *>> bonds) {
    rig::set("Network", "Interface Number", std::to_string(count));
    rig::set("Network", "Script Version", "210");
    rig::stand_in("/sbin/zs_utilv2");
    for (int n = 0; n < count; ++n) {
        rig::set("eth" + std::to_string(n), "Mac Addresss", mac(n));
        rig::set("MAC", "eth" + std::to_string(n), mac(n), macs);
    }
    const NetworkRequest request{bonds};
    NIC_Set_Network_Conf(request.conf, 0x3);
}

/// The unit now finds the cards in these places.
void cards_now(std::initializer_list<int> cards) {
    rig::put(macs, "");
    int n = 0;
    for (const int card : cards)
        rig::set("MAC", "eth" + std::to_string(n++), mac(card), macs);
    rig::set("Network", "Interface Number", std::to_string(cards.size()));
}

} // namespace

TEST(BootRescan, ChangesNothingWhenThePortsKeptTheirNames) {
    built(2, {});
    static_address("eth1", "10.0.0.1");
    rig::set("Network", "Bonding Number", "1");
    const std::string before = rig::content(rig::main_config);
    EXPECT_EQ(NIC_Network_Boot_Rescan(), 0);
    EXPECT_EQ(rig::content(rig::main_config), before);
    EXPECT_FALSE(rig::present(bridge_table));
}

TEST(BootRescan, MovesSettingsWithSwappedPorts) {
    built(2, {});
    rig::set("Network", "Bonding Number", "1");
    static_address("eth0", "10.0.0.1");
    rig::set("eth0", "Enable Autoconf", "FALSE");
    rig::set("eth0", "IPV6 Address", "fd00::1/64");
    rig::set("eth1", "Enable Autoconf", "TRUE");
    rig::put(bridge_table, "[br_0]\nbr_id = 0\nbr_name = lan\nbr_owner = vm\nbr_if = eth0\n"
                           "[br_1]\nbr_id = 1\nbr_name = guest\nbr_owner = vm\nbr_if = eth1\n"
                           "[eth0]\nbr_id = 0\nbr_name = lan\nbr_slave = False\n"
                           "[eth1]\nbr_id = 1\nbr_name = guest\nbr_slave = False\n"
                           "[wlan0]\nbr_id = 1\nbr_name = guest\nbr_slave = TRUE\n");
    rig::put("/tmp/br.conf.bak", "[br_0]\nbr_if = planted\n");

    cards_now({1, 0});
    EXPECT_EQ(NIC_Network_Boot_Rescan(), 0);
    EXPECT_EQ(groups(), (rig::Lines{"eth0", "eth1"}));
    EXPECT_EQ(rig::setting("eth1", "IP Address"), "10.0.0.1");
    EXPECT_EQ(rig::setting("eth1", "Usage"), "STATIC");
    EXPECT_EQ(rig::setting("eth1", "IPV6 Address"), "fd00::1/64");
    EXPECT_EQ(rig::setting("eth1", "Enable Autoconf"), "FALSE");
    EXPECT_EQ(rig::setting("eth0", "Usage"), "DHCP");
    EXPECT_EQ(rig::setting("Network", "Default GW Device"), "eth1");
    EXPECT_EQ(rig::setting("eth1", "Mac Addresss"), mac(0));

    EXPECT_EQ(rig::setting("eth1", "br_name", bridge_table), "lan");
    EXPECT_EQ(rig::setting("eth0", "br_name", bridge_table), "guest");
    EXPECT_EQ(rig::setting("br_0", "br_if", bridge_table), "eth1");
    EXPECT_EQ(rig::setting("br_1", "br_if", bridge_table), "eth0");
    EXPECT_EQ(rig::setting("wlan0", "br_name", bridge_table), "guest");
    EXPECT_FALSE(rig::present("/tmp/br.conf.bak"));
    EXPECT_HAS(rig::content("/tmp/patch_br.log"), " nic_copy_br_settings(eth, 1, 0)\n");
    EXPECT_HAS(rig::content("/tmp/patch_br.log"), " nic_remove_br_settings(eth0)\n");
}

TEST(BootRescan, KeepsTheBondsThatHaveAMemberLeft) {
    built(4, {{0, "0,1"}, {1, "2,3"}});
    static_address("bond1", "10.0.1.1");
    cards_now({0, 2});
    EXPECT_EQ(NIC_Network_Boot_Rescan(), 0);
    EXPECT_EQ(groups(), (rig::Lines{"bond0", "bond1"}));
    EXPECT_EQ(rig::setting("bond0", "Bonding Member"), "0");
    EXPECT_EQ(rig::setting("bond1", "Bonding Member"), "1");
    EXPECT_EQ(rig::setting("bond1", "Bonding Index"), "2");
    EXPECT_EQ(rig::setting("bond1", "IP Address"), "10.0.1.1");
    EXPECT_EQ(rig::setting("Network Group", "LAN Count"), "2");
}

TEST(BootRescan, RemovesBondsWhoseMembersAreGone) {
    built(4, {{0, "2,3"}});
    rig::put(bridge_table, "[br_0]\nbr_id = 0\nbr_name = lan\nbr_owner = vm\nbr_if = bond0\n"
                           "[bond0]\nbr_id = 0\nbr_name = lan\nbr_slave = False\n");
    cards_now({0, 1});
    EXPECT_EQ(NIC_Network_Boot_Rescan(), 0);
    EXPECT_EQ(groups(), (rig::Lines{"eth0", "eth1"}));
    EXPECT_EQ(rig::setting("Network", "Bonding Number"), "1");
    EXPECT_EQ(rig::setting("bond0", "Bonding Member"), rig::missing);
    EXPECT_EQ(rig::setting("Network", "BONDING Support"), "FALSE");
    EXPECT_EQ(rig::setting("br_0", "br_if", bridge_table), "none");
    EXPECT_EQ(rig::setting("bond0", "br_name", bridge_table), rig::missing);

    rig::erase(bridge_table);
    cards_now({1, 0});
    EXPECT_EQ(NIC_Network_Boot_Rescan(), 0);
    EXPECT_EQ(rig::setting("eth0", "Mac Addresss"), mac(1));
    EXPECT_FALSE(rig::present(bridge_table));
}

TEST(BootRescan, RefreshesTheRememberedAddresses) {
    rig::set("Network", "Interface Number", "2");
    rig::put("/mnt/HDA_ROOT/.config/Ostra.conf", "[eth0]\nMac Addresss = " + mac(0) + "\n");
    rig::put(macs, "[MAC]\neth0 = " + mac(0) + "\neth1 = " + mac(1) + "\n");
    EXPECT_EQ(NIC_Check_All_Mac(), 0);
    EXPECT_EQ(rig::setting("eth0", "Mac Addresss"), rig::missing);
    EXPECT_EQ(rig::setting("eth1", "Mac Addresss"), mac(1));

    rig::set("Network", "Interface Number", "999999999");
    rig::set("MAC", "eth2", mac(2), macs);
    EXPECT_EQ(NIC_Check_All_Mac(), 0) << "a damaged count is walked no further than any unit could have";
    EXPECT_EQ(rig::setting("eth2", "Mac Addresss"), mac(2));
}
