#include <ostra/network.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>

namespace {

// A veth end has carrier only while both ends are up, so both are raised here.
void make_veth() {
    ASSERT_EQ(rig::shell("ip link add eth0 type veth peer name eth1 && ip link set eth0 up && "
                         "ip link set eth1 up")
                  .status,
              0);
}

/// A PHY behind eth0 whose status register is `status`; other devices have none.
void phy_status(int status) {
    // The hook outlives this call, so status is captured by value. A later phy_status takes the
    // place of the earlier answer.
    rig::on_ioctl([status](const rig::Ioctl &call) -> std::optional<int> {
        if (call.request != SIOCGMIIPHY && call.request != SIOCGMIIREG)
            return std::nullopt;
        auto *request = static_cast<ifreq *>(call.argument);
        if (std::strcmp(request->ifr_name, "eth0") != 0) {
            errno = EOPNOTSUPP;
            return -1;
        }
        // The MII data lies over the union inside ifreq, as the kernel lays it out, so writing to
        // it puts the result into the caller's own request.
        auto *mii = reinterpret_cast<mii_ioctl_data *>(&request->ifr_ifru);
        // Register 1 is the basic status register and other registers read 0. For SIOCGMIIPHY
        // nothing is written, and returning 0 is enough to say that a PHY exists.
        if (call.request == SIOCGMIIREG)
            mii->val_out = mii->reg_num == 1 ? static_cast<__u16>(status) : 0;
        return 0;
    });
}

} // namespace

TEST(PortLink, ReadsTheMiiStatusOrElseAsksEthtool) {
    make_veth();
    rig::set("Network", "Interface1", "eth0");
    rig::set("Network", "Interface2", "eth1");
    EXPECT_EQ(eth_port_link(12), 0);
    // Port 12 reads 0 before this count is stored and 1 further down, with both veth ends up both
    // times.
    rig::set("Network", "Interface Number", "2");
    // Bit 0x04 of the status register means link up. 0x2d has it and 0x29 does not; the two values
    // differ in nothing else.
    phy_status(0x2d);
    EXPECT_EQ(eth_port_link(2), 1);
    phy_status(0x29);
    EXPECT_EQ(eth_port_link(10), 0);
    EXPECT_EQ(eth_port_link(12), 1);
    // Taking eth0 down also drops the carrier of its peer eth1, so neither slot has a link from
    // here on.
    ASSERT_EQ(rig::shell("ip link set eth0 down").status, 0);
    EXPECT_EQ(eth_port_link(3), 0);
    EXPECT_EQ(eth_port_link(6), 0);
    rig::set("Network", "Interface2", "wlan0");
    EXPECT_EQ(eth_port_link(3), 0);
}

TEST(PortLink, FindsTheSlotAsItIsStored) {
    make_veth();
    rig::set("Network", "Interface Number", "2");
    rig::set("Network", "Interface1", "eth0");
    // Interface2 stays unset here; port 1 has to follow the PHY of eth0, up with 0x2d and down
    // with 0x29.
    phy_status(0x2d);
    EXPECT_EQ(eth_port_link(1), 1);
    phy_status(0x29);
    EXPECT_EQ(eth_port_link(1), 0);
}

TEST(PortLink, SpeedAndLinkAgreeWithEthtoolAndSysfs) {
    make_veth();
    rig::use_real_sysfs();
    int link = 7;
    // The veth driver reports a nominal 10000 Mb/s, which is where this number comes from.
    EXPECT_EQ(NIC_Get_Interface_Status("eth0", &link), 10000);
    EXPECT_EQ(link, 1);
    rig::stand_in("/usr/sbin/ethtool", {.output = "\tSpeed: 25000Mb/s\n\tLink detected: no\n"});
    EXPECT_EQ(NIC_Get_Interface_Status("eth0", &link), 10000);
    EXPECT_EQ(link, 0);
    rig::stand_in("/usr/sbin/ethtool", {.output = "\tSpeed: 40000Mb/s\n\tLink detected: yes\n"});
    EXPECT_EQ(NIC_Get_Interface_Status("eth9", &link), 40000);
    EXPECT_EQ(link, 1);
    // Names that could act as an option, a shell character or a path give speed 0 and clear link.
    // The command list at the end names just eth0 and eth9, so these must not reach ethtool. A
    // null link pointer is accepted.
    EXPECT_EQ(NIC_Get_Interface_Status("-a", &link), 0);
    EXPECT_EQ(NIC_Get_Interface_Status("|", &link), 0);
    EXPECT_EQ(link, 0);
    EXPECT_EQ(NIC_Get_Interface_Status("../../x", nullptr), 0);
    EXPECT_COMMANDS("/usr/sbin/ethtool eth0", "/usr/sbin/ethtool eth9");
}

TEST(PortLink, NominalSpeedComesFromTheMarkers) {
    EXPECT_EQ(NIC_Get_Interface_Type("eth1"), 1000);
    EXPECT_EQ(NIC_Get_Interface_Type("eth2"), 0);
    rig::put("/tmp/option_1G", "");
    EXPECT_EQ(NIC_Get_Interface_Type("eth3"), 1000);
    // Both markers are present from here on: eth2 moves from 0 to 10000, while eth4 and a null
    // name give -1.
    rig::put("/tmp/option_10G", "");
    EXPECT_EQ(NIC_Get_Interface_Type("eth2"), 10000);
    EXPECT_EQ(NIC_Get_Interface_Type("eth4"), -1);
    EXPECT_EQ(NIC_Get_Interface_Type(nullptr), -1);
}

TEST(ConnectionState, TellsAddressesThatAreNotYetReal) {
    // With ifconfig failing, the Usage setting decides between 2 for DHCP and 3 for STATIC.
    rig::stand_in("/sbin/ifconfig", {.status = 1});
    rig::set("eth0", "Usage", "DHCP");
    EXPECT_EQ(NIC_Get_Status(10), 2);
    rig::set("eth0", "Usage", "STATIC");
    EXPECT_EQ(NIC_Get_Status(10), 3);
    ASSERT_EQ(rig::shell("ip link add eth0 type veth peer name eth1 && ip addr add 10.112.112.112/8 dev eth0 "
                         "&& ip addr add 10.0.0.1/8 dev eth1 && ip link set eth0 up && ip link set eth1 up")
                  .status,
              0);
    EXPECT_EQ(NIC_Get_Status(10), 3);
    rig::set("Network", "Wan", "eth1");
    EXPECT_EQ(NIC_Get_Status(10), 1);
}

TEST(WlanSettings, AreStoredWithTheKeysEncoded) {
    WLAN_DATA data{};
    EXPECT_EQ(Get_WLAN_Data(&data), 1);
    EXPECT_EQ(data.channel, 6);
    EXPECT_EQ(data.rts_threshold, 2347);
    EXPECT_EQ(data.fragment_threshold, 2346);
    EXPECT_EQ(data.enabled, 0);

    data.enabled = 1;
    std::strcpy(data.ssid, "home");
    // Numbers are cut to seven digits, so 12345678 becomes 1234567, both in the settings and in
    // the caller's struct.
    data.rts_threshold = 12345678;
    data.wep_encryption = 1;
    std::strcpy(data.keys[1], "0123456789");
    {
        // The whole struct goes out in one replacement of the file, not one for each key.
        const rig::Replacements counted{"/etc/config/Ostra.conf"};
        EXPECT_EQ(Set_WLAN_Data(&data), 1);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(data.rts_threshold, 1234567);
    EXPECT_EQ(rig::setting("WLAN", "RTSThreshold"), "1234567");
    EXPECT_EQ(rig::setting("WLAN", "WEPEncyption"), "1");
    EXPECT_EQ(rig::setting("WLAN", "Enable"), "TRUE");
    EXPECT_EQ(rig::setting("WLAN", "Key0"), "");
    EXPECT_LACKS(rig::setting("WLAN", "Key1"), "0123456789");

    rig::set("WLAN", "Support", "TRUE");
    // A key stored in clear is read back unchanged, next to Key1 which is decoded.
    rig::set("WLAN", "Key2", "clear");
    WLAN_DATA read{};
    EXPECT_EQ(Get_WLAN_Data(&read), 1);
    EXPECT_EQ(read.enabled, 1);
    EXPECT_STREQ(read.ssid, "home");
    EXPECT_STREQ(read.keys[1], "0123456789");
    EXPECT_STREQ(read.keys[2], "clear");

    EXPECT_EQ(Get_WLAN_Data(nullptr), 0);
    EXPECT_EQ(Set_WLAN_Data(nullptr), 0);
    // One bad field refuses the whole struct: the valid new SSID is not stored either.
    data.channel = -1;
    std::strcpy(data.ssid, "other");
    EXPECT_EQ(Set_WLAN_Data(&data), 0);
    EXPECT_EQ(rig::setting("WLAN", "Channel"), "6");
    EXPECT_EQ(rig::setting("WLAN", "SSID"), "home");
    const rig::ReadOnly settings;
    // The channel is valid again, so the 0 below comes from the failed write and not from the
    // check of the fields.
    data.channel = 11;
    EXPECT_EQ(Set_WLAN_Data(&data), 0);
}

TEST(WlanSettings, NumbersAreWrittenInFourBases) {
    struct Case {
        int value, size, base;
        const char *text;
    };
    // The base is a code: 0 is binary, 1 octal, 2 decimal and 3 hexadecimal. The size counts the
    // terminator, so size 2 leaves one digit of 42. Cutting the text, or an unknown base such as 7
    // with its empty text, still returns 1.
    for (const auto &[value, size, base, text] : {Case{255, 8, 3, "FF"},
                                                  {0, 8, 0, "0"},
                                                  {5, 8, 0, "101"},
                                                  {8, 8, 1, "10"},
                                                  {12345678, 8, 2, "1234567"},
                                                  {42, 8, 7, ""},
                                                  {42, 2, 2, "4"}}) {
        char out[8] = "junk";
        EXPECT_EQ(Int2Str(value, out, size, base), 1);
        EXPECT_STREQ(out, text) << value << " " << base;
    }
    char out[8] = "junk";
    // A negative value is refused with 0, and the buffer is emptied rather than left with its old
    // text.
    EXPECT_EQ(Int2Str(-5, out, sizeof out, 2), 0);
    EXPECT_STREQ(out, "");
}
