#include <ostra/network.h>

#include "tests/rig/test.h"

TEST(Snapshots, DescribeTheConfiguredInterfaces) {
    rig::put("/tmp/nic.old", "stale");
    rig::put("/tmp/nicotine", "stale");
    rig::put("/tmp/keep", "mine");
    rig::set("eth0", "Usage", "STATIC");
    rig::set("eth0", "IP Address", "10.0.0.2");
    rig::set("eth0", "MAC2 Address", "00:11:22:33:44:55");
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "LAN01=eth0\n");
    EXPECT_EQ(rig::content("/tmp/nic01.tmp"),
              "DEV=eth0\nUSAGE=STATIC\nHWADDR=00:11:22:33:44:55\nIPADDR=10.0.0.2\n"
              "NETMASK=\nGATEWAY=\nBROADCAST=\n");
    EXPECT_FALSE(rig::present("/tmp/nic.old"));
    EXPECT_FALSE(rig::present("/tmp/nicotine"));
    EXPECT_TRUE(rig::present("/tmp/keep"));

    rig::set("Network", "Interface Number", "2");
    rig::set("Network", "Wan", "eth1");
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "LAN01=eth0\nWAN=eth1\n");
    EXPECT_EQ(rig::content("/tmp/nic01.tmp"), "DEV=eth1\nUSAGE=OTHER\nHWADDR=\nIPADDR=\nNETMASK=\nGATEWAY=\n"
                                              "BROADCAST=\n");
    EXPECT_HAS(rig::content("/tmp/nic02.tmp"), "DEV=eth0\n");

    rig::set("Network", "BONDING Support", "TRUE");
    rig::set("Network", "Interface Number", "3");
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "LAN01=eth0\nLAN02=eth1\nLAN03=eth2\n");
    EXPECT_HAS(rig::content("/tmp/nic03.tmp"), "DEV=eth2\n");

    rig::set("Network", "Interface Number", "4");
    EXPECT_EQ(NIC_Gen_Ifinfo(), 0);
    EXPECT_EQ(rig::content("/tmp/nic.dev"), "");
    EXPECT_EQ(rig::names_in("/tmp").size(), 2u);
}
