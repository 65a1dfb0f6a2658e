/*
 * Checks the calls that work on the NetLinks settings: counting and listing ports, numbering and
 * naming links, and the global keys and addressing of a link. The helpers write link sections
 * straight into the file, and the tests then compare what the library derives from them. Setters
 * are also run against read-only settings, where they have to return -1.
 */
#include <ostra/network.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char net_links[] = "/etc/config/NetLinks.conf";

// Interface keys count from 1 while port numbers count from 0: ports {0, 3} become Interface1=eth0
// and Interface2=eth3.
void link(int n, const std::string &name, const std::vector<int> &ports) {
    const std::string section = "link" + std::to_string(n);
    rig::set(section, "Name", name, net_links);
    rig::set(section, "Physical Interface Number", std::to_string(ports.size()), net_links);
    for (size_t i = 0; i < ports.size(); ++i)
        rig::set(section, "Interface" + std::to_string(i + 1), "eth" + std::to_string(ports[i]), net_links);
}

/// link1 holds two ports and link3 one, of four.
void three_of_four_ports_linked() {
    rig::set("global", "Physical Interface Number", "4", net_links);
    rig::set("global", "Logical Link Number", "2", net_links);
    rig::set("global", "Selected Default Gateway", "link1, link3", net_links);
    link(1, "LAN", {0, 3});
    link(3, "Storage", {2});
}

// Takes over an array that the library allocated, copies it and frees it. The array does not carry
// its length, so count must match what the library returned.
std::vector<int> taken(int *array, int count) {
    std::vector<int> numbers(array, array + count);
    std::free(array);
    return numbers;
}

} // namespace

TEST(NetLinks, CountPortsAndFindFreeOnes) {
    EXPECT_EQ(NLK_Get_Available_NIC_cnt(), 0);
    three_of_four_ports_linked();
    EXPECT_EQ(NLK_Get_Link_Cnt(), 2);
    EXPECT_EQ(NLK_Get_Nic_Cnt(), 4);
    EXPECT_EQ(NLK_Get_Link_Nic_Cnt(1), 2);
    // Of ports 0 to 3, link1 holds 0 and 3 and link3 holds 2, which leaves port 1.
    EXPECT_EQ(NLK_Get_Available_NIC_cnt(), 1);
    EXPECT_EQ(taken(NLK_Get_Available_NIC(), 1), std::vector<int>{1});
    EXPECT_EQ(taken(NLK_Get_Link_Assigned_NIC(1), 2), (std::vector<int>{0, 3}));
    EXPECT_EQ(NLK_Get_Link_Assigned_NIC(2), nullptr);
    EXPECT_EQ(NIC_Get_New_Link_Num(), 2);
    EXPECT_EQ(NLK_Get_Link_Num("Storage"), 3);
    // A link is found by its full name; a prefix does not match.
    EXPECT_EQ(NLK_Get_Link_Num("Stor"), -1);

    // With a link count of 0 the ports in the sections no longer count as taken, so all four are
    // free.
    rig::set("global", "Logical Link Number", "0", net_links);
    EXPECT_EQ(NLK_Get_Available_NIC_cnt(), 4);
    // New numbers come from this list and not from the sections: link1 still has a section, yet 1
    // is free because the list names just link2.
    rig::set("global", "Selected Default Gateway", "link2", net_links);
    EXPECT_EQ(NIC_Get_New_Link_Num(), 1);
    rig::set("global", "Selected Default Gateway", "", net_links);
    EXPECT_EQ(NIC_Get_New_Link_Num(), 1);
    // An absurd port count has to give null rather than an array of that size.
    rig::set("link1", "Physical Interface Number", "999999999", net_links);
    EXPECT_EQ(NLK_Get_Link_Assigned_NIC(1), nullptr);
}

TEST(NetLinks, NamesAndGlobalKeys) {
    // The call takes no buffer size. It cuts the 40 characters to 31 and a terminator, so callers
    // must provide 32 bytes. A missing link leaves the buffer untouched.
    link(1, std::string(40, 'n'), {0});
    char name[32] = "untouched";
    EXPECT_EQ(NLK_Get_Link_Name("link2", name), -1);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(NLK_Get_Link_Name("link1", name), 0);
    EXPECT_EQ(std::string{name}, std::string(31, 'n'));

    EXPECT_EQ(NIC_Set_Default_Link("link1,link2"), 0);
    char list[256];
    EXPECT_EQ(NIC_Get_Default_Link(list), 0);
    EXPECT_STREQ(list, "link1,link2");
    EXPECT_EQ(NIC_Set_Switch_Speed("1000full"), 0);
    char speed[80];
    EXPECT_EQ(NIC_Get_Switch_Speed(speed), 0);
    EXPECT_STREQ(speed, "1000full");
    // A code without a known mode is stored as STANDALONE instead of being refused.
    EXPECT_EQ(NIC_Set_Bonding_Type_NetLinks(42), 0);
    EXPECT_EQ(rig::setting("global", "Bonding Type", net_links), "STANDALONE");
    EXPECT_EQ(NIC_Is_Bonding_Support_Netlinks(), 0);
    rig::set("global", "Always Bonding", "True", net_links);
    EXPECT_EQ(NIC_Is_Bonding_Support_Netlinks(), 1);

    const rig::ReadOnly settings;
    EXPECT_EQ(NIC_Set_Default_Link("link3"), -1);
    EXPECT_EQ(NIC_Set_Switch_Speed("100"), -1);
    EXPECT_EQ(NIC_Set_Bonding_Type_NetLinks(2), -1);
}

TEST(NetLinks, AddressingOfALink) {
    for (const auto &[text, code] : {std::pair{"FAIL OVER", 2}, {"balance-alb", 16}, {"STANDALONE", 0}}) {
        rig::set("global", "Bonding Type", text, net_links);
        NIC_INFO info{};
        EXPECT_EQ(NIC_Get_Info_From_NetLinks(&info, 1), 0);
        EXPECT_EQ(info.bonding_type, code) << text;
    }
    NIC_INFO info{"keep", "", "192.168.2.5", "255.255.255.0", "192.168.2.1", "", "", 3, 0};
    EXPECT_EQ(NIC_Set_Info_To_NetLinks(&info, 1), 1);
    EXPECT_EQ(rig::setting("link1", "Usage", net_links), rig::missing);
    EXPECT_EQ(rig::setting("link1", "Broadcast", net_links), "192.168.2.255");
    info.usage = 2;
    EXPECT_EQ(NIC_Set_Info_To_NetLinks(&info, 1), 1);
    EXPECT_EQ(NIC_Set_Info_To_NetLinks(&info, 1), 0);
    NIC_INFO read{};
    // The reader fills the addressing but leaves dev as the caller set it.
    std::strcpy(read.dev, "keep");
    EXPECT_EQ(NIC_Get_Info_From_NetLinks(&read, 1), 0);
    EXPECT_STREQ(read.dev, "keep");
    EXPECT_EQ(read.usage, 2);
    EXPECT_STREQ(read.gateway, "192.168.2.1");
    const rig::ReadOnly settings;
    // The changed address makes a write necessary; the same info again would count as unchanged.
    std::strcpy(info.ip, "192.168.2.6");
    EXPECT_EQ(NIC_Set_Info_To_NetLinks(&info, 1), -1);
}
