/*
 * Checks how numeric selectors turn into device names, how live device state is read, and how
 * interface and bonding settings are stored and copied. Most tests write a few settings, call the
 * library and compare the returned code, the filled record and the stored values. Live-state tests
 * create real links first, because the answers must agree with the kernel. Many steps reuse
 * settings left by earlier ones in the same test, so their order is part of the check.
 */
#include <ostra/network.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace {

// Drops the return code and hands back whatever text was written, which for an unknown selector is
// an error word. The 17 bytes matter, since a size of 16 is refused.
std::string device_of(int selector) {
    char dev[17] = "";
    NIC_Get_Dev(dev, sizeof dev, selector);
    return dev;
}

/// A pair of linked devices that are up, the first with an address.
void make_veth(const std::string &dev, const std::string &peer, const std::string &address = "") {
    // Both ends are brought up because a veth device has no carrier while its peer is down.
    std::string line = "ip link add " + dev + " type veth peer name " + peer + " && ip link set " + dev +
                       " up && ip link set " + peer + " up";
    if (!address.empty())
        line += " && ip addr add " + address + " dev " + dev;
    ASSERT_EQ(rig::shell(line).status, 0);
}

// Without a space or line end the search gives npos, and substr then returns the whole text.
std::string first_word(const std::string &text) { return text.substr(0, text.find_first_of(" \n")); }

// Turns bonding on and gives the first two default members the same type, in the wording the
// settings use.
void bond_members(const std::string &type) {
    rig::set("Network", "BONDING Support", "TRUE");
    rig::set("eth0", "Bonding", type);
    rig::set("eth1", "Bonding", type);
}

} // namespace

TEST(InterfaceSelection, FollowsTheSlotsAndTheRunTimeRules) {
    rig::set("Network", "Wan", "eth1");
    rig::set("Network", "Interface1", "eth0");
    rig::set("eth0", "vlan_id", "20");
    struct Case {
        int selector;
        const char *dev;
    };
    // The WAN moved to eth1 and the first slot is eth0, so selectors 1 and 2 differ. Selectors 17
    // and 21 add the stored vlan_id to eth0 and give "eth0.20", while 18 stays plain eth1, as that
    // section has no vlan_id.
    for (const auto &[selector, dev] : {Case{1, "eth1"},
                                        {10, "eth1"},
                                        {2, "eth0"},
                                        {12, "eth1"},
                                        {13, "eth2"},
                                        {5, "eth3"},
                                        {6, "bond0"},
                                        {16, "bond0"},
                                        {8, "bond1"},
                                        {9, "bond1"},
                                        {7, "wlan0"},
                                        {15, "wlan0"},
                                        {17, "eth0.20"},
                                        {21, "eth0.20"},
                                        {18, "eth1"},
                                        {25, "bond0"}})
        EXPECT_EQ(device_of(selector), dev) << selector;

    // With PPPoE, selector 1 names the dialled link, while selector 10 keeps naming the Ethernet
    // device underneath.
    rig::set("eth1", "Usage", "PPPOE");
    EXPECT_EQ(device_of(1), "ppp0");
    EXPECT_EQ(device_of(10), "eth1");

    // eth1 is still set to PPPOE at this point, so bond0 for selector 1 shows that bonding takes
    // precedence over it.
    bond_members("FAIL OVER");
    EXPECT_EQ(device_of(1), "bond0");
    EXPECT_EQ(device_of(3), "bond0");
    char dev[17];
    // The default-device call looks past the bond and gives the slot's own device.
    EXPECT_EQ(NIC_Get_Default_Dev(dev, sizeof dev, 3), 0);
    EXPECT_STREQ(dev, "eth1");

    // This setting takes the WAN out of the bond and also overrides the PPPOE usage left from
    // above. The lower-case value is accepted as well.
    rig::set("Network", "Wan DHCP", "true");
    EXPECT_EQ(device_of(1), "eth1");
    // With three interfaces of which two are bonded, selector 4 gives the remaining eth2, and
    // selector 13, which gave eth2 earlier, now gives bond0.
    rig::set("Network", "Switch Support", "yes");
    rig::set("Network", "Interface Number", "3");
    rig::set("Network", "Bonding Interface Number", "2");
    EXPECT_EQ(device_of(4), "eth2");
    EXPECT_EQ(device_of(13), "bond0");
}

TEST(InterfaceSelection, RefusesUnknownSelectorsAndSmallBuffers) {
    // The two kinds of refusal differ: a buffer that is too small is left as it was, while an
    // unknown selector overwrites it with an error word. Callers that ignore the return code would
    // use that word as a device name.
    char dev[17] = "untouched";
    EXPECT_EQ(NIC_Get_Dev(dev, 16, 2), -1);
    EXPECT_EQ(NIC_Get_Default_Dev(dev, 16, 2), -1);
    EXPECT_STREQ(dev, "untouched");
    EXPECT_EQ(NIC_Get_Dev(dev, sizeof dev, 99), -1);
    EXPECT_STREQ(dev, "errordev");
    // Selector 7 is valid for NIC_Get_Dev, where it gives wlan0, but it has no default device.
    EXPECT_EQ(NIC_Get_Default_Dev(dev, sizeof dev, 7), -1);
    EXPECT_STREQ(dev, "errordefaultdev");
    EXPECT_EQ(NIC_Get_Dev(nullptr, 17, 2), -1);
}

TEST(InterfaceSelection, BridgesAPresentWlanCard) {
    rig::put("/dev/hwmon", "");
    // The handler captures this variable by reference, so changing it later alters the card's
    // answer without registering a new handler.
    int card = 1;
    rig::on_ioctl([&](const rig::Ioctl &call) -> std::optional<int> {
        if (call.path != "/dev/hwmon" || call.request != 0x40044820)
            return std::nullopt;
        *static_cast<int *>(call.argument) = card;
        return 0;
    });
    // The bridge appears when the card answers 1, support is on and "Enable" is not switched off.
    // A missing "Enable" counts as on, since it is not set yet.
    rig::set("WLAN", "Support", "TRUE");
    EXPECT_EQ(Is_WLAN_Enabled(), 1);
    EXPECT_EQ(device_of(2), "br0");
    EXPECT_EQ(device_of(11), "br0");
    // Each condition is now taken away alone: first the card, then, with the card back, the
    // "Enable" setting. Either is enough to fall back to eth0.
    card = 0;
    EXPECT_EQ(device_of(2), "eth0");
    card = 1;
    rig::set("WLAN", "Enable", "FALSE");
    EXPECT_EQ(device_of(2), "eth0");

    rig::erase("/dev/hwmon");
    EXPECT_EQ(Is_WLAN_Card_Exist(), 0);
}

TEST(InterfaceState, AgreesWithTheKernel) {
    make_veth("eth0", "eth1", "192.168.1.10/24");
    ASSERT_EQ(rig::shell("ip route add default via 192.168.1.1 dev eth0 metric 5 && "
                         "ip route add default via 192.168.1.254 dev eth0 metric 9")
                  .status,
              0);
    NIC_INFO info{};
    // The live query has no usage to report, so the 7 must come through unchanged.
    info.usage = 7;
    EXPECT_EQ(NIC_Get_Info(&info, 10), 0);
    EXPECT_STREQ(info.dev, "eth0");
    EXPECT_STREQ(info.ip, "192.168.1.10");
    EXPECT_STREQ(info.netmask, "255.255.255.0");
    // The address was added without a broadcast, and the record shows what the kernel holds rather
    // than a value derived from the mask.
    EXPECT_STREQ(info.broadcast, "0.0.0.0");
    EXPECT_STREQ(info.gateway, "192.168.1.254");
    EXPECT_EQ(info.usage, 7);
    const std::string mac = first_word(rig::shell("cat /sys/class/net/eth0/address 2>/dev/null || "
                                                  "ip -br link show eth0 | tr -s ' ' | cut -d' ' -f3")
                                           .output);
    // The kernel prints the address in lower case, whereas the library returns upper case.
    std::string upper = mac;
    for (char &c : upper)
        c = static_cast<char>(toupper(c));
    EXPECT_STREQ(info.hwaddr, upper.c_str());

    char hwaddr[18];
    EXPECT_EQ(NIC_Get_HWADDR(hwaddr, sizeof hwaddr, 10), 0);
    EXPECT_STREQ(hwaddr, upper.c_str());
    EXPECT_EQ(NIC_Check_Status(10), 0);
    EXPECT_EQ(NIC_Check_Status_By_Dev("eth0"), 0);

    sockaddr_in gateway{};
    EXPECT_EQ(get_default_gw("eth0", &gateway), 0);
    EXPECT_EQ(gateway.sin_addr.s_addr, inet_addr("192.168.1.254"));
    EXPECT_EQ(get_default_gw("eth1", &gateway), -1);
}

TEST(InterfaceState, TellsAddresslessDownAndAbsentDevices) {
    make_veth("eth0", "eth1");
    NIC_INFO info{};
    // An up device without an address is a success with a zero ip and a real hardware address.
    // That is how callers tell it from a device that is down or absent, which gives -1.
    EXPECT_EQ(NIC_Get_Info(&info, 12), 0);
    EXPECT_STREQ(info.ip, "0.0.0.0");
    EXPECT_STRNE(info.hwaddr, "00:00:00:00:00:00");

    ASSERT_EQ(rig::shell("ip link set eth1 down").status, 0);
    EXPECT_EQ(NIC_Get_Info(&info, 12), -1);
    EXPECT_EQ(NIC_Check_Status(12), -1);

    // The device is absent, yet its name and a zero hardware address are filled in, so the record
    // can still be shown after -1.
    EXPECT_EQ(NIC_Get_Info(&info, 13), -1);
    EXPECT_STREQ(info.dev, "eth2");
    EXPECT_STREQ(info.hwaddr, "00:00:00:00:00:00");
    char mac[18] = "x";
    EXPECT_EQ(NIC_Get_HWADDR(mac, 17, 13), -1);
    EXPECT_STREQ(mac, "");
    // The name must be refused as such; eth0 itself exists, so following the path would reach a
    // real device.
    EXPECT_EQ(NIC_Check_Status_By_Dev("../eth0"), -1);
}

TEST(InterfaceState, AsksIfconfigWhetherItIsStarted) {
    // The script succeeds for eth0 and fails for other names, so the answers can come from nothing
    // but the exit status. The command list further down also fixes one call per query, in order.
    rig::stand_in("/sbin/ifconfig", {.script = "test \"$1\" = eth0 || exit 1"});
    EXPECT_EQ(NIC_Is_Started(10), 1);
    EXPECT_EQ(NIC_Is_Started(12), 0);
    EXPECT_EQ(NIC_Is_Started(16), 0);
    EXPECT_COMMANDS("/sbin/ifconfig eth0", "/sbin/ifconfig eth1", "/sbin/ifconfig bond0");
}

TEST(InterfaceConfig, StoresTheDerivedBroadcastAndTellsAChange) {
    rig::set("Network", "Interface1", "eth0");
    NIC_INFO info{"eth0", "", "192.168.1.10", "255.255.255.0", "192.168.1.1", "1.2.3.4", "", 2, 0};
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), 1);
    EXPECT_STREQ(info.broadcast, "192.168.1.255");
    EXPECT_EQ(rig::setting("eth0", "Broadcast"), "192.168.1.255");
    EXPECT_EQ(rig::setting("eth0", "Usage"), "STATIC");
    EXPECT_EQ(rig::setting("eth0", "Use DHCP"), "FALSE");
    EXPECT_EQ(rig::setting("eth0", "Configure"), "TRUE");
    // The same record again changes nothing. The return value is 1 for a change, 0 for none and -1
    // for a failure.
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), 0);

    NIC_INFO stored{};
    // No link exists in this test, so the hardware address of the stored record has to come from
    // this setting.
    rig::set("eth0", "MAC2 Address", "00:11:22:33:44:55");
    EXPECT_EQ(NIC_Get_Info_From_Ostra(&stored, 2), 0);
    EXPECT_STREQ(stored.dev, "eth0");
    EXPECT_STREQ(stored.hwaddr, "00:11:22:33:44:55");
    EXPECT_STREQ(stored.ip, "192.168.1.10");
    EXPECT_EQ(stored.usage, 2);

    info.usage = 1;
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), 1);
    EXPECT_EQ(rig::setting("eth0", "Use DHCP"), "TRUE");
    // Under DHCP the address fields do not count as a change, so a new ip still returns 0.
    std::strcpy(info.ip, "10.0.0.1");
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), 0);
}

TEST(InterfaceConfig, ComparesADeviceInNoSlotWithItsOwnSection) {
    // eth0 gets a different usage on purpose: comparing eth7's record with the first slot would
    // report a change where 0 is expected.
    rig::set("eth0", "Usage", "DHCP");
    rig::set("eth7", "Usage", "STATIC");
    rig::set("eth7", "IP Address", "10.0.0.7");
    rig::set("eth7", "Subnet Mask", "255.0.0.0");
    NIC_INFO info{"eth7", "", "10.0.0.7", "255.0.0.0", "", "", "", 2, 0};
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), 0);
    info.usage = 1;
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), 1);
    EXPECT_EQ(rig::setting("eth0", "Usage"), "DHCP");
}

TEST(InterfaceConfig, ReportsAFailedWriteAndRefusesBadSections) {
    NIC_INFO info{"eth0", "", "10.0.0.1", "255.0.0.0", "", "", "", 2, 0};
    {
        // The block ends the read-only state, so the refusals after it are due to the text of the
        // records and not to a failed write.
        const rig::ReadOnly settings;
        EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), -1);
        EXPECT_EQ(NIC_Set_Bonding_Type(1), -1);
    }
    // A closing bracket in the device name would end the section header early in the settings
    // file.
    NIC_INFO odd{"eth0]", "", "10.0.0.1", "255.0.0.0", "", "", "", 2, 0};
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&odd), -1);
    // Written as it is, the line break would open a section named x, so the whole record is
    // refused and that section must not appear.
    std::strcpy(info.gateway, "1.1.1.1\n[x]");
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), -1);
    EXPECT_EQ(rig::setting("x", "Usage"), rig::missing);
    EXPECT_EQ(NIC_Set_Info_To_Ostra(nullptr), -1);
}

TEST(InterfaceConfig, ComparesRecordsField_ByField) {
    NIC_INFO a{"eth0", "", "10.0.0.1", "", "", "", "", 2, 1};
    NIC_INFO b = a;
    // The bonding type is left out of the comparison, so records that differ in it alone are
    // equal. The result is 0 for equal and 1 for different.
    b.bonding_type = 2;
    EXPECT_EQ(NIC_Info_Comp(&a, &b), 0);
    b.usage = 1;
    EXPECT_EQ(NIC_Info_Comp(&a, &b), 1);
    b = a;
    std::strcpy(b.dstaddr, "1.1.1.1");
    EXPECT_EQ(NIC_Info_Comp(&a, &b), 1);
}

TEST(Bonding, CountsAllFourMembers) {
    rig::set("Network", "Bonding Interface Number", "4");
    // The third slot is renamed, so eth5 takes the place of the default eth2 in the list and eth2
    // stops being a member.
    rig::set("Network", "Interface3", "eth5");
    char members[4][17] = {};
    EXPECT_EQ(NIC_Get_Bonding_Interface(members), 0);
    EXPECT_STREQ(members[0], "eth0");
    EXPECT_STREQ(members[1], "eth1");
    EXPECT_STREQ(members[2], "eth5");
    EXPECT_STREQ(members[3], "eth3");
    for (const char *dev : {"eth0", "eth1", "eth5", "eth3"})
        EXPECT_EQ(NIC_Is_Bonding_Device(dev), 1) << dev;
    EXPECT_EQ(NIC_Is_Bonding_Device("eth2"), 0);

    // With two members the third slot no longer counts, although its setting is still stored.
    rig::set("Network", "Bonding Interface Number", "2");
    EXPECT_EQ(NIC_Is_Bonding_Device("eth5"), 0);
    EXPECT_EQ(NIC_Is_Bonding_Device(nullptr), 0);
}

TEST(Bonding, MembersAgreeOnTheFirstOnesType) {
    rig::set("Network", "Bonding Interface Number", "3");
    // The type is matched without regard to case. Reading it also writes: the first member's type,
    // in its standard spelling, replaces a different value in eth1 and a missing one in eth2.
    rig::set("eth0", "Bonding", "balance-ALB");
    rig::set("eth1", "Bonding", "FAIL OVER");
    EXPECT_EQ(NIC_Get_Bonding_Type(), 16);
    EXPECT_EQ(rig::setting("eth1", "Bonding"), "balance-alb");
    EXPECT_EQ(rig::setting("eth2", "Bonding"), "balance-alb");
    // An unknown type is not an error; it is stored as STANDALONE, which reads back as 0.
    EXPECT_EQ(NIC_Set_Bonding_Type(99), 0);
    EXPECT_EQ(rig::setting("eth0", "Bonding"), "STANDALONE");
    EXPECT_EQ(NIC_Get_Bonding_Type(), 0);
}

TEST(Bonding, StoringAMemberCopiesItsAddressingToTheOthers) {
    bond_members("FAIL OVER");
    NIC_INFO info{"eth0", "", "10.1.1.1", "255.255.0.0", "10.1.0.1", "", "", 2, 2};
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), 1);
    for (const auto &[key, value] : {std::pair{"IP Address", "10.1.1.1"},
                                     {"Broadcast", "10.1.255.255"},
                                     {"Usage", "STATIC"},
                                     {"Configure", "TRUE"},
                                     {"Bonding", "FAIL OVER"}})
        EXPECT_EQ(rig::setting("eth1", key), value) << key;
    // A new bonding type alone counts as a change here, although NIC_Info_Comp ignores that field.
    info.bonding_type = 1;
    EXPECT_EQ(NIC_Set_Info_To_Ostra(&info), 1);
    EXPECT_EQ(rig::setting("eth1", "Bonding"), "LOAD BALANCE");
}

TEST(Bonding, CopiesTheFirstMembersAddressingWithItsDefaults) {
    rig::set("Network", "Bonding Interface Number", "3");
    rig::set("eth0", "IP Address", "10.0.0.5");
    EXPECT_EQ(NIC_Bonding_Cfg_Copy(nullptr), 0);
    const std::pair<const char *, const char *> copied[] = {
        {"Configure", "FALSE"},
        {"Use DHCP", "FALSE"},
        {"Usage", "DHCP"},
        {"IP Address", "10.0.0.5"},
        {"Subnet Mask", "255.255.255.0"},
        {"Gateway", "0.0.0.0"},
        {"Broadcast", "192.168.0.255"},
        {"Bonding", "FAIL OVER"},
    };
    for (const char *dev : {"eth1", "eth2"})
        for (const auto &[key, value] : copied)
            EXPECT_EQ(rig::setting(dev, key), value) << dev << " " << key;
    EXPECT_EQ(rig::setting("eth0", "Usage"), rig::missing) << "the first member is only read";

    // With four members only the second takes the copy, as only it takes the bonding type.
    rig::set("Network", "Bonding Interface Number", "4");
    // eth0 changes to STATIC so that a new copy can be told from the old one: the DHCP in eth2 is
    // left from the three-member copy above.
    rig::set("eth0", "Usage", "STATIC");
    EXPECT_EQ(NIC_Bonding_Cfg_Copy(nullptr), 0);
    EXPECT_EQ(rig::setting("eth1", "Usage"), "STATIC");
    EXPECT_EQ(rig::setting("eth2", "Usage"), "DHCP");
    EXPECT_EQ(rig::setting("eth3", "Usage"), rig::missing);
}

TEST(InterfaceSlots, ReadAndWriteTheirTable) {
    NIC_TCPIP table{};
    EXPECT_EQ(NIC_Get_Tcpip(&table), 0);
    EXPECT_STREQ(table.dns, "0.0.0.0");
    EXPECT_STREQ(table.interface4, "eth3");
    EXPECT_STREQ(table.bond1, "bond1");
    std::strcpy(table.wan, "eth1");
    // This change is not stored: the interface count is 1 here, and "Interface2" is still missing
    // after the call.
    std::strcpy(table.interface2, "eth9");
    std::strcpy(table.dns, "8.8.8.8");
    {
        // The name server's own setter replaces the file once, the other slots once more.
        const rig::Replacements counted{"/etc/config/Ostra.conf"};
        EXPECT_EQ(NIC_Set_Tcpip(&table), 0);
        EXPECT_EQ(counted.count(), 2);
    }
    EXPECT_EQ(rig::setting("Network", "Wan"), "eth1");
    EXPECT_EQ(rig::setting("Network", "DNS"), "8.8.8.8");
    EXPECT_EQ(rig::setting("Network", "Interface2"), rig::missing);
    EXPECT_EQ(NIC_Count_Interface(), 1);
    // A changed slot gives the call something new to write, which must then fail.
    std::strcpy(table.interface1, "eth4");
    const rig::ReadOnly settings;
    EXPECT_EQ(NIC_Set_Tcpip(&table), -1);
}

TEST(InterfaceDiagnostics, PrintAndLog) {
    const NIC_INFO info{"eth0", "AA", "1.2.3.4", "", "", "", "", 2, 0};
    // Empty fields still get their line, and the bonding type is not printed. Labels and line
    // breaks must match exactly, including "hdaddr".
    EXPECT_EQ(rig::printed_by([&] { NIC_Debug_NAS_Info(&info); }),
              "dev=eth0<br>\nhdaddr=AA<br>\nipaddr=1.2.3.4<br>\nnetmask=<br>\ngateway=<br>\nbroadcast=<br>\n"
              "dstaddr=<br>\nusage=2<br>\n");
    EXPECT_EQ(write_nic_to_log("[Network] changed", 1), 0);
    EXPECT_JOURNAL("event 1 \"\" \"\" \"\" \"[Network] changed\"");
}

TEST(InterfaceState, ReadsABridgeWithItsBroadcast) {
    ASSERT_EQ(rig::shell("ip link add br0 type bridge && ip addr add 10.1.0.1/16 brd + dev br0 && "
                         "ip link set br0 up")
                  .status,
              0);
    // Selector 11 follows the first slot, so this setting is what leads the query to br0.
    rig::set("Network", "Interface1", "br0");
    NIC_INFO info{};
    EXPECT_EQ(NIC_Get_Info(&info, 11), 0);
    const std::string shown = rig::shell("ip -4 -o addr show dev br0").output;
    EXPECT_HAS(shown, std::string{info.ip} + "/16 brd " + info.broadcast);
    EXPECT_STREQ(info.broadcast, "10.1.255.255");
    EXPECT_STREQ(info.netmask, "255.255.0.0");
    EXPECT_STREQ(info.gateway, "0.0.0.0");
}
