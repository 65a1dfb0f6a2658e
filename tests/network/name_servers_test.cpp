/*
 * Checks how DNS and WINS settings are stored, read back and refused, and how the resolver file is
 * written and parsed. The layout of the box decides which keys count: the router layout has the
 * single Network DNS key, any other the two numbered keys. The tests move from one layout or usage
 * to another midway, so later expectations depend on the settings made above them.
 */
#include <ostra/network.h>

#include "tests/rig/test.h"

#include <cstring>

namespace {

// Two interfaces with NAT support make a router, as long as bonding support is not switched on as
// well.
void router_layout() {
    rig::set("Network", "Interface Number", "2");
    rig::set("NAT", "Support", "TRUE");
}

} // namespace

TEST(NameServers, TheRouterLayoutHasOneServer) {
    rig::set("Network", "DNS", "9.9.9.9");
    rig::set("Network", "Domain Name Server 1", "1.1.1.1");
    char servers[5][16];
    // Five slots are offered but two are filled. The DNS key is ignored in this layout, and the
    // second server, which is not stored, reads as 0.0.0.0.
    EXPECT_EQ(NIC_Get_DNS_Ex(&servers[0][0], 16, 5), 2);
    EXPECT_STREQ(servers[0], "1.1.1.1");
    EXPECT_STREQ(servers[1], "0.0.0.0");
    EXPECT_EQ(NIC_Get_DNS_Ex(&servers[0][0], 16, 1), 1);
    EXPECT_EQ(NIC_Set_DNS_DHCP(2, "4.4.4.4"), 0);
    EXPECT_EQ(rig::setting("DHCP Server", "Domain Name Server 2"), "4.4.4.4");

    router_layout();
    EXPECT_EQ(NIC_Is_Support_Router(), 1);
    EXPECT_EQ(NIC_Get_DNS_Ex(&servers[0][0], 16, 5), 1);
    EXPECT_STREQ(servers[0], "9.9.9.9");
    // In the router layout server 1 lands in the Network DNS key, whereas server 2 above went to
    // the DHCP Server section.
    EXPECT_EQ(NIC_Set_DNS_DHCP(1, "5.5.5.5"), 0);
    EXPECT_EQ(rig::setting("Network", "DNS"), "5.5.5.5");
    rig::set("Network", "BONDING Support", "TRUE");
    EXPECT_EQ(NIC_Is_Support_Router(), 0);
}

TEST(NameServers, RefuseBadIndexesAndSmallSlots) {
    char servers[2][16];
    EXPECT_EQ(NIC_Get_DNS_Ex(nullptr, 16, 2), -1);
    EXPECT_EQ(NIC_Get_DNS_Ex(&servers[0][0], 16, 0), -1);
    EXPECT_EQ(NIC_Get_DNS_Ex(&servers[0][0], 7, 2), -1);
    // Servers count from 1 and there are two of them, so 0 and 3 are the nearest indexes to
    // refuse.
    for (const int index : {0, 3, -1}) {
        EXPECT_EQ(NIC_Set_DNS_Ex(index, "1.1.1.1"), -1) << index;
        EXPECT_EQ(NIC_Set_DNS_DHCP(index, "1.1.1.1"), -1) << index;
    }
    EXPECT_EQ(NIC_Set_DNS_Ex(2, "2.2.2.2"), 0);
    EXPECT_EQ(rig::setting("Network", "Domain Name Server 2"), "2.2.2.2");
    char dns[8];
    EXPECT_EQ(NIC_Get_DNS(dns, sizeof dns), 0);
    EXPECT_EQ(NIC_Get_WINS(dns, 7), -1);
}

TEST(ResolverFile, IsReplacedForAStaticWanAndAppendedToOtherwise) {
    rig::set("eth0", "Usage", "STATIC");
    rig::set("Network", "Domain Name Server 1", "8.8.8.8");
    rig::put("/etc/resolv.conf", "nameserver 10.0.0.1\n");
    EXPECT_EQ(NIC_Create_Resolv(), 0);
    EXPECT_EQ(rig::content("/etc/resolv.conf"), "nameserver 8.8.8.8\n");

    rig::set("eth0", "Usage", "DHCP");
    EXPECT_EQ(NIC_Set_DNS("7.7.7.7"), 0);
    EXPECT_EQ(rig::content("/etc/resolv.conf"),
              "nameserver 8.8.8.8\nnameserver 8.8.8.8\nnameserver 0.0.0.0\n");

    // A blank, tab or newline would carry extra text into the resolver file. The setters refuse
    // such a value before storing it, as the unchanged settings below show.
    for (const char *server : {"1.1.1.1 2.2.2.2", "1.1.1.1\toptions", "1.1.1.1\nnameserver"}) {
        EXPECT_EQ(NIC_Set_DNS(server), -1) << server;
        EXPECT_EQ(NIC_Set_DNS_Ex(2, server), -1) << server;
        EXPECT_EQ(NIC_Set_DNS_DHCP(1, server), -1) << server;
    }
    EXPECT_EQ(rig::setting("Network", "DNS"), "7.7.7.7");
    EXPECT_EQ(rig::setting("Network", "Domain Name Server 2"), rig::missing);
    // Writing the setting directly goes round the setters, so NIC_Create_Resolv has to check the
    // value itself.
    rig::set("Network", "Domain Name Server 2", "1.1.1.1 2.2.2.2");
    EXPECT_EQ(NIC_Create_Resolv(), -1);
    // A good value again, so that the next -1 can come only from the read-only folder.
    rig::set("Network", "Domain Name Server 2", "1.1.1.1");
    const rig::ReadOnly etc{"/etc"};
    EXPECT_EQ(NIC_Create_Resolv(), -1);
}

TEST(ResolverFile, GivesTheServersInForce) {
    rig::set("Network", "DNS", "9.9.9.9");
    char dns1[16], dns2[16];
    EXPECT_EQ(NIC_Get_Resolv(dns1, sizeof dns1), 0);
    EXPECT_STREQ(dns1, "9.9.9.9");
    EXPECT_EQ(NIC_Get_Resolv2(dns1, sizeof dns1, dns2, sizeof dns2), 0);
    EXPECT_STREQ(dns1, "0.0.0.0");
    EXPECT_STREQ(dns2, "0.0.0.0");

    // Comment and search lines are skipped and a tab separates as well as a blank. NIC_Get_Resolv
    // takes the first server of either family; NIC_Get_Resolv2 passes over IPv6 and takes the
    // first two IPv4 ones.
    rig::put("/etc/resolv.conf", "# nameserver 6.6.6.6\nsearch lan\nnameserver\tfe80::1\n"
                                 "nameserver 10.0.0.1\nnameserver 10.0.0.2\nnameserver 10.0.0.3\n");
    EXPECT_EQ(NIC_Get_Resolv(dns1, sizeof dns1), 0);
    EXPECT_STREQ(dns1, "fe80::1");
    EXPECT_EQ(NIC_Get_Resolv2(dns1, sizeof dns1, dns2, sizeof dns2), 0);
    EXPECT_STREQ(dns1, "10.0.0.1");
    EXPECT_STREQ(dns2, "10.0.0.2");

    rig::put("/etc/resolv.conf", "# nameserver 6.6.6.6\nnameserver fe80::1\n");
    EXPECT_EQ(NIC_Get_Resolv2(dns1, sizeof dns1, dns2, sizeof dns2), 0);
    EXPECT_STREQ(dns1, "9.9.9.9");
    EXPECT_STREQ(dns2, "0.0.0.0");
    // The longest dotted address has 15 characters, so a buffer needs 16 bytes, whatever the
    // address at hand.
    EXPECT_EQ(NIC_Get_Resolv(dns1, 15), -1);
    EXPECT_EQ(NIC_Get_Resolv2(dns1, 16, dns2, 15), -1);
}

TEST(Wins, IsStoredAndSwitched) {
    char wins[16] = "0.0.0.0";
    EXPECT_EQ(NIC_Set_WINS(wins), 0);
    EXPECT_STREQ(wins, "0.0.0.0");
    EXPECT_EQ(NIC_Enable_WINS(1), 0);
    EXPECT_EQ(NIC_Is_WINS_Enabled(), 1);
    EXPECT_EQ(NIC_Set_WINS(wins), 0);
    EXPECT_STREQ(wins, "");
    EXPECT_EQ(rig::setting("Network", "WINS IP"), "0.0.0.0");
    EXPECT_EQ(NIC_Enable_WINS(0), 0);
    EXPECT_EQ(rig::setting("Network", "WINS Enable"), "False");

    // This setter reports success as nonzero and failure as 0, the reverse of its neighbours,
    // which give 0 and -1.
    EXPECT_NE(NIC_Set_WINS_Support(1), 0);
    EXPECT_EQ(rig::setting("global", "wins support", rig::smb_config), "yes");
    EXPECT_EQ(NIC_Get_WINS_Support(), 1);
    EXPECT_NE(NIC_Set_WINS_Support(0), 0);
    EXPECT_EQ(rig::setting("Network", "WINS Support"), "FALSE");

    const rig::ReadOnly settings;
    std::strcpy(wins, "1.2.3.4");
    EXPECT_EQ(NIC_Set_WINS(wins), -1);
    EXPECT_EQ(NIC_Enable_WINS(1), -1);
    EXPECT_EQ(NIC_Set_WINS_Support(1), 0);
    EXPECT_EQ(NIC_Set_DNS("1.1.1.1"), -1);
}

TEST(Wins, ServerRoleReportsAFailedSmbWrite) {
    rig::erase(rig::smb_config);
    // A folder at the path of the Samba settings makes that write fail. The library's own setting
    // is written all the same, so a 0 does not mean that nothing changed.
    rig::put_folder(rig::smb_config);
    EXPECT_EQ(NIC_Set_WINS_Support(1), 0);
    EXPECT_EQ(rig::setting("Network", "WINS Support"), "TRUE");
}
