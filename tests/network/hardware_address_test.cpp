/*
 * Checks how a device's hardware address and its override are recorded, read back and parsed.
 * Expected values come from the live link through live_mac or from the settings stored in each
 * device's section. Steps within a test build on each other: a value written by one call is what
 * the next one reads, so they cannot be reordered freely.
 */
#include <ostra/network.h>

#include "tests/rig/test.h"

namespace {

std::string live_mac(const std::string &dev) {
    std::string mac = rig::shell("cat /sys/class/net/" + dev + "/address 2>/dev/null || ip -br link show " +
                                 dev + " | tr -s ' ' | cut -d' ' -f3")
                          .output;
    // Six hex pairs and five colons make 17 characters; cutting there drops a line end that
    // follows the address.
    mac.resize(17);
    for (char &c : mac)
        c = static_cast<char>(toupper(c));
    return mac;
}

} // namespace

TEST(RecordedMac, IsTakenFromTheHardwareOnce) {
    ASSERT_EQ(rig::shell("ip link add eth0 type veth peer name bond0 && ip link set eth0 up").status, 0);
    const std::string mac = live_mac("eth0");
    char text[18];
    EXPECT_EQ(NIC_Get_Default_HWADDR(text, sizeof text, 2), 0);
    EXPECT_EQ(text, mac);
    EXPECT_EQ(rig::setting("eth0", "MAC2 Address"), mac);

    // The link still has its own address, so getting this text back shows that a recorded value
    // wins over the live one.
    rig::set("eth0", "MAC2 Address", "00:11:22:33:44:55");
    EXPECT_EQ(NIC_Get_Default_HWADDR(text, sizeof text, 11), 0);
    EXPECT_STREQ(text, "00:11:22:33:44:55");

    // Selector 6 means bond0 here: its live address is returned, but nothing is recorded for it.
    EXPECT_EQ(NIC_Get_Default_HWADDR(text, sizeof text, 6), 0);
    EXPECT_EQ(text, live_mac("bond0"));
    EXPECT_EQ(rig::setting("bond0", "MAC2 Address"), rig::missing);

    // An all-zero record counts as not yet recorded, so the live address replaces it.
    rig::set("eth0", "MAC2 Address", "00:00:00:00:00:00");
    EXPECT_EQ(NIC_Set_HWADDR(2), 0);
    EXPECT_EQ(rig::setting("eth0", "MAC2 Address"), mac);
    // Selector 13 stands for eth2, which this test never creates; the call still succeeds and
    // records zeros.
    EXPECT_EQ(NIC_Set_HWADDR(13), 0);
    EXPECT_EQ(rig::setting("eth2", "MAC2 Address"), "00:00:00:00:00:00");

    // The text needs 17 characters plus the terminator, so a size of 17 is refused and the buffer
    // emptied.
    EXPECT_EQ(NIC_Get_Default_HWADDR(text, 17, 2), -1);
    EXPECT_STREQ(text, "");
}

TEST(VirtualMac, IsCheckedAndStoredForTheWanAndTheFirstInterface) {
    rig::set("Network", "Wan", "eth1");
    EXPECT_EQ(NIC_Set_VHWADDR("00:11:22:aa:BB:cc", 2), 0);
    EXPECT_EQ(rig::setting("eth0", "VHWADDR"), "00:11:22:aa:BB:cc");
    EXPECT_EQ(NIC_Set_VHWADDR("00:11:22:33:44:55", 10), 0);
    EXPECT_EQ(rig::setting("eth1", "VHWADDR"), "00:11:22:33:44:55");
    // Selector 3 defaults to eth1, the WAN device here. The call reports success, yet the later
    // read still gives the address ending in 44:55.
    EXPECT_EQ(NIC_Set_VHWADDR("00:11:22:33:44:66", 3), 0);
    for (const char *bad :
         {"00-11-22-AA-BB-CC", "00:11:22:AA:BB:C", "0g:11:22:AA:BB:CC", "", "00:11:22:AA:BB"})
        EXPECT_EQ(NIC_Set_VHWADDR(bad, 2), -1) << bad;
    EXPECT_EQ(NIC_Set_VHWADDR(nullptr, 2), -1);

    // Reading through selector 10 returns 0 without writing to the buffer, so a caller must fill
    // it beforehand. Selector 1 does deliver the WAN's address.
    char mac[18] = "untouched";
    EXPECT_EQ(NIC_Get_VHWADDR(mac, sizeof mac, 10), 0);
    EXPECT_STREQ(mac, "untouched");
    EXPECT_EQ(NIC_Get_VHWADDR(mac, sizeof mac, 1), 0);
    EXPECT_STREQ(mac, "00:11:22:33:44:55");
    EXPECT_EQ(NIC_Get_VHWADDR(mac, 17, 1), -1);

    EXPECT_EQ(NIC_Is_VHWADDR_Enabled(1), 0);
    EXPECT_EQ(NIC_Enable_VHWADDR(1, 10), 0);
    EXPECT_EQ(rig::setting("eth0", "VHWADDR Enable"), "TRUE");
    EXPECT_EQ(NIC_Is_VHWADDR_Enabled(2), 1);
    EXPECT_EQ(NIC_Is_VHWADDR_Enabled(1), 0);

    // Writes fail from here to the end of the scope, so these checks must come last.
    const rig::ReadOnly settings;
    EXPECT_EQ(NIC_Set_VHWADDR("00:11:22:33:44:77", 2), -1);
    EXPECT_EQ(NIC_Enable_VHWADDR(0, 1), -1);
}

TEST(VirtualMac, BytesAreParsedFromTheText) {
    struct Case {
        const char *mac;
        int n;
        int value;
    };
    // Pairs are counted from 1, so 0 and 7 fall outside and give 0. A pair with a single digit, as
    // in "5:11", also gives 0. In "1z" the first digit counts 1 * 16 and the z adds nothing,
    // giving 16.
    for (const auto &[mac, n, value] : {Case{"00:11:22:AA:BB:CC", 4, 0xAA},
                                        {"00:11:22:AA:BB:CC", 6, 0xCC},
                                        {"00:11:22:AA:BB:CC", 1, 0},
                                        {"00:11:22:aa:BB:CC", 4, 0xAA},
                                        {"00:11:22:AA:BB:CC", 7, 0},
                                        {"00:11:22:AA:BB:CC", 0, 0},
                                        {"5:11", 1, 0},
                                        {"00:1", 2, 0},
                                        {"", 1, 0},
                                        {"zz:01", 1, 0},
                                        {"1z", 1, 16}})
        EXPECT_EQ(NIC_Parse_HWADDR(mac, n), value) << mac << " " << n;
    EXPECT_EQ(NIC_Parse_HWADDR(nullptr, 1), 0);
    // An invalid first character voids the pair, so the 1 after it is not counted.
    EXPECT_EQ(str_to_dec(":1"), 0);
    EXPECT_EQ(str_to_dec("ff"), 255);
}
