#include <ostra/network.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char trace_log[] = "/var/log/lib_tbtnet.log";
constexpr char trace_switch[] = "/var/log/lib_tbtnet.log.conf";
constexpr char port_conf[] = "/etc/config/t2e_tbt.conf";
constexpr char bridge_conf[] = "/etc/config/tbtnet.conf";

/// A unit with two Thunderbolt ports, each a veth whose peer is up.
void two_ports() {
    rig::fact("Thunderbolt", "Support", "TRUE");
    rig::fact("Thunderbolt", "Port Count", "2");
    for (const char *port : {"tbtnet0p0", "tbtnet0p1"}) {
        const std::string peer = std::string{"peer"} + port;
        ASSERT_EQ(rig::shell("ip link add " + std::string{port} + " type veth peer name " + peer +
                             " && ip link set " + peer + " up")
                      .status,
                  0);
    }
    rig::use_real_sysfs();
}

std::string ip(const std::string &arguments) { return rig::shell("ip " + arguments).output; }

TBT_PERSISTENT_IP static_address(const char *address, const char *mask) {
    TBT_PERSISTENT_IP conf{.ip_type = TBT_IP_STATIC};
    std::strcpy(conf.ip_addr, address);
    std::strcpy(conf.netmask, mask);
    return conf;
}

void address_helpers() {
    rig::stand_ins({"/etc/init.d/avahi.sh", "/sbin/arping", "/usr/sbin/iscsi_util"});
    rig::stand_in("/usr/sbin/avahi-autoipd", {.status = 1});
}

} // namespace

TEST(ThunderboltTrace, GoesToItsFileUnlessTheSwitchFileSaysOtherwise) {
    EXPECT_EQ(TBT_TRACE(TBT_TRACE_FLOW, "%s got called\n", "f"), 0);
    EXPECT_EQ(TBT_TRACE(TBT_TRACE_FLOW, "%s", "100% literal\n"), 0);
    EXPECT_EQ(rig::content(trace_log), "f got called\n100% literal\n");

    rig::put(trace_switch, "1\n");
    EXPECT_EQ(TBT_TRACE(TBT_TRACE_FLOW, "dropped\n"), -1);
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(TBT_TRACE(TBT_TRACE_ERROR, "shown\n"), -1); }), "shown\n");

    rig::put(trace_switch, "ff:/var/log/other.log\n");
    EXPECT_EQ(TBT_TRACE(TBT_TRACE_FLOW, "elsewhere\n"), 0);
    EXPECT_EQ(rig::content("/var/log/other.log"), "elsewhere\n");
    EXPECT_TRUE(rig::present("/var/lock/other.log.lck"));
}

TEST(ThunderboltTrace, IsSetByTheCaller) {
    EXPECT_EQ(TBT_Set_Debug(TBT_TRACE_FLOW, nullptr, 1), 0);
    EXPECT_EQ(TBT_TRACE(TBT_TRACE_ERROR, "error\n"), -1);
    EXPECT_EQ(TBT_TRACE(TBT_TRACE_FLOW, "flow\n"), 0);
    EXPECT_EQ(rig::content(trace_log), "flow\n");

    TBT_Set_Debug(0xFFFF, "/tmp/tbt.log", 1);
    TBT_TRACE(TBT_TRACE_ERROR, "error\n");
    EXPECT_EQ(rig::content("/tmp/tbt.log"), "error\n");
    TBT_Set_Debug(0xFFFF, nullptr, 0);
    EXPECT_EQ(rig::printed_by([] { TBT_TRACE(TBT_TRACE_ERROR, "out\n"); }), "out\n");
}

TEST(ThunderboltTrace, RotatesAboveOneMebibyte) {
    const std::string full(1024 * 1024, 'x');
    rig::put(trace_log, full);
    TBT_TRACE(TBT_TRACE_FLOW, "a\n");
    EXPECT_FALSE(rig::present(std::string{trace_log} + ".bak"));
    TBT_TRACE(TBT_TRACE_FLOW, "b\n");
    EXPECT_EQ(rig::content(std::string{trace_log} + ".bak"), full + "a\n");
    EXPECT_EQ(rig::content(trace_log), "b\n");
}

TEST(ThunderboltPlatform, NamesItsPortsFromTheFacts) {
    char name[64] = "untouched";
    EXPECT_EQ(TBT_Support(), 0);
    EXPECT_EQ(TBT_Port_Count(), 0);
    EXPECT_EQ(TBT_Get_TBTnet_Name_by_Index(0, name, sizeof name), -1);
    EXPECT_EQ(TBT_Port_Get_Generation("tbtnet0p0"), -1);

    rig::fact("Thunderbolt", "Support", "TRUE");
    rig::fact("Thunderbolt", "Port Count", "3");
    rig::fact("Thunderbolt", "Port 2", "tbtnet2p0");
    rig::fact("Thunderbolt", "Port 2 HBA Version", "4");
    rig::fact("Thunderbolt", "Port 2 Shown As", "Thunderbolt_3");
    EXPECT_EQ(TBT_Get_TBTnet_Name_by_Index(1, name, 8), 0);
    EXPECT_STREQ(name, "tbtnet0");
    TBT_PORT_INFO info;
    ASSERT_EQ(TBT_Port_Get_Info(2, &info), 0);
    EXPECT_STREQ(info.name, "tbtnet2p0");
    EXPECT_EQ(info.controller * 10 + info.port, 20);
    EXPECT_EQ(TBT_Get_TBTnet_Index_by_Name("tbtnet2p0"), 2);
    EXPECT_EQ(TBT_Get_TBTnet_Index_by_Name("eth0"), -1);
    EXPECT_HAS(rig::content(trace_log), "TBT_Get_TBTnet_Index_by_Name: name eth0 prefix does not match\n");

    EXPECT_EQ(TBT_Port_Get_Generation("tbtnet2p0"), 4);
    EXPECT_EQ(TBT_Port_Get_HBA_Version("tbtnet0p0"), -1);
    EXPECT_EQ(TBT_Port_Rename("tbtnet2p0", name, sizeof name), 0);
    EXPECT_STREQ(name, "Thunderbolt_3");

    for (const int port : {-1, 3}) {
        EXPECT_EQ(TBT_Port_Get_Info(port, &info), -1);
        EXPECT_EQ(TBT_Port_Get_Status(port), -1);
        EXPECT_EQ(TBT_Port_Up(port), -1);
        EXPECT_EQ(TBT_Conf_Get_Bridge_By_Port(port, name, sizeof name), -1);
        EXPECT_EQ(TBT_Conf_Bridge_Add_Port_By_Name("tbtbr0", port), -1);
    }
}

TEST(ThunderboltPlatform, RenamesOnlyWhatNeedsIt) {
    rig::fact("Thunderbolt", "Support", "TRUE");
    rig::fact("Thunderbolt", "Port Count", "2");
    rig::fact("Thunderbolt", "Port 0 Shown As", "Thunderbolt 1");
    char name[64] = "untouched";
    EXPECT_EQ(TBT_Port_Rename("tbtnet0p0", name, sizeof name), 0);
    EXPECT_STREQ(name, "untouched");
    rig::fact("Thunderbolt", "Config Enable", "TRUE");
    rig::fact("Thunderbolt", "Port 0 Generation", "3");
    EXPECT_EQ(TBT_Port_Rename("tbtnet0p0", name, sizeof name), 0);
    EXPECT_STREQ(name, "Thunderbolt 1");
    EXPECT_EQ(TBT_Port_Get_Generation("tbtnet0p0"), 3);
}

TEST(Thunderbolt, MakesAndRemovesRealBridges) {
    two_ports();
    rig::stand_in("/usr/sbin/avahi-autoipd", {.status = 1});
    EXPECT_EQ(TBT_Bridge_Create(nullptr), 0);
    EXPECT_EQ(TBT_Bridge_Create(nullptr), 1);
    EXPECT_EQ(TBT_Bridge_Create(nullptr), 2);
    EXPECT_EQ(TBT_Bridge_Destroy(1), 0);
    EXPECT_FALSE(rig::present("/sys/class/net/tbtbr1"));
    const int any = -1;
    EXPECT_EQ(TBT_Bridge_Create(&any), 1) << "a number below 0 asks for any free one, as one above 3 does";
    const int wanted = 3;
    EXPECT_EQ(TBT_Bridge_Create(&wanted), 3);
    EXPECT_EQ(TBT_Bridge_Create(nullptr), -1);
    EXPECT_EQ(TBT_Bridge_Create(&any), -1);
    EXPECT_EQ(TBT_Bridge_Create(&wanted), -1);

    int ids[2] = {};
    EXPECT_EQ(TBT_Bridge_Enumerate(ids, 2, nullptr, nullptr), 4);
    EXPECT_EQ(ids[0] * 10 + ids[1], 2) << "in the kernel's order";
    const auto skip_odd = [](int number, void *) { return number % 2 ? -2 : 0; };
    EXPECT_EQ(TBT_Bridge_Enumerate(nullptr, 0, skip_odd, nullptr), 2);
    const auto stop = [](int, void *) { return -1; };
    EXPECT_EQ(TBT_Bridge_Enumerate(nullptr, 0, stop, nullptr), -1);
    EXPECT_HAS(rig::content(trace_log), "do_command: /sbin/brctl addbr tbtbr3, ret = 0\n");
    // A bridge without a stored address is cleared as a link-local one, which fails and goes on.
    EXPECT_COMMANDS("/usr/sbin/avahi-autoipd -k -t /usr/lib/thunderbolt/tbt_avahi_autoipd.action tbtbr1");
}

TEST(Thunderbolt, AddsPortsWithTheBridgesMtu) {
    two_ports();
    ASSERT_EQ(TBT_Bridge_Create(nullptr), 0);
    ASSERT_EQ(TBT_Bridge_Create(nullptr), 1);
    rig::set("tbtbr0", "mtu", "1499", bridge_conf);
    rig::set("tbtbr1", "mtu", "9000", bridge_conf);
    EXPECT_EQ(TBT_Bridge_Add_Port(0, 0), 0);
    EXPECT_EQ(TBT_Bridge_Add_Port(1, 1), 0);
    EXPECT_EQ(rig::content("/sys/class/net/tbtnet0p0/mtu"), "1500\n");
    EXPECT_EQ(rig::content("/sys/class/net/tbtnet0p1/mtu"), "9000\n");
    EXPECT_HAS(ip("link show tbtnet0p0"), "master tbtbr0");
    EXPECT_HAS(ip("link show tbtnet0p0"), ",UP");
    EXPECT_EQ(TBT_Bridge_Add_Port(2, 0), -1);

    int ports[4];
    EXPECT_EQ(TBT_Port_Enumerate(-1, ports, 4, nullptr, nullptr), 2);
    EXPECT_EQ(ports[0] * 10 + ports[1], 1);
    EXPECT_EQ(TBT_Port_Enumerate(1, ports, 4, nullptr, nullptr), 1);
    EXPECT_EQ(ports[0], 1);

    char bridge[16];
    EXPECT_EQ(TBT_Get_Bridge_By_Port(1, bridge, sizeof bridge), 1);
    EXPECT_STREQ(bridge, "tbtbr1");
    EXPECT_EQ(TBT_Bridge_Remove_Port_By_Name("tbtbr0", 1), -1);
    EXPECT_HAS(rig::content(trace_log), "TBT_Bridge_Remove_Port_By_Name: port 1 not in br tbtbr0\n");
    for (const char *forged : {"../tbtbr0", "-h", "|", "missing"})
        EXPECT_EQ(TBT_Bridge_Add_Port_By_Name(forged, 1), -1) << forged;
    EXPECT_EQ(TBT_Bridge_Remove_Port(1, 1), 0);
    EXPECT_EQ(TBT_Get_Bridge_By_Port(1, bridge, sizeof bridge), 0);
    EXPECT_EQ(TBT_Bridge_Remove_Port(1, 1), -1);
}

TEST(Thunderbolt, ReappliesTheStoredAssignment) {
    two_ports();
    ASSERT_EQ(TBT_Bridge_Create(nullptr), 0);
    ASSERT_EQ(TBT_Bridge_Create(nullptr), 1);
    ASSERT_EQ(TBT_Bridge_Add_Port(1, 0), 0);
    char bridge[16];
    EXPECT_EQ(TBT_Conf_Get_Bridge_By_Port(1, bridge, sizeof bridge), 0);
    EXPECT_STREQ(bridge, "tbtbr0");
    EXPECT_EQ(TBT_Conf_Bridge_Add_Port_By_Name("tbtbr1", 1), 1);
    EXPECT_EQ(TBT_Conf_Bridge_Add_Port_By_Name("tbt br1", 1), -1);
    EXPECT_EQ(rig::setting("Global", "port_bitmap", port_conf), "0x2");
    EXPECT_EQ(rig::setting("Global", "tbt_net1", port_conf), "tbtbr1");

    EXPECT_EQ(TBT_Conf_Reconfigure(), 0);
    EXPECT_HAS(ip("link show tbtnet0p0"), "master tbtbr0");
    EXPECT_HAS(ip("link show tbtnet0p1"), "master tbtbr1");
    EXPECT_HAS(rig::content(trace_log),
               "TBT_Conf_Reconfigure: bridge not consistant, conf is tbtbr0, cur is tbtbr1\n");

    EXPECT_EQ(TBT_Conf_Bridge_Remove_Port(1), 1);
    EXPECT_EQ(rig::setting("Global", "tbt_net1", port_conf), rig::missing);
    ASSERT_EQ(TBT_Bridge_Destroy(0), 0);
    EXPECT_EQ(TBT_Conf_Reconfigure(), -1);
    EXPECT_HAS(rig::content(trace_log), "TBT_Conf_Reconfigure: Add port 1 to br tbtbr0 failed\n");
}

TEST(Thunderbolt, RoutesAStaticAddressThroughItsBridge) {
    two_ports();
    address_helpers();
    ASSERT_EQ(TBT_Bridge_Create(nullptr), 0);
    ASSERT_EQ(TBT_Bridge_Create(nullptr), 1);
    ASSERT_EQ(TBT_Bridge_Add_Port(1, 1), 0);
    rig::commands();
    const TBT_PERSISTENT_IP conf = static_address("10.20.30.4", "255.255.255.0");
    ASSERT_EQ(TBT_Bridge_Set_IP(1, &conf), 0);
    EXPECT_HAS(ip("-4 addr show tbtbr1"), "inet 10.20.30.4/24");
    EXPECT_HAS(ip("rule show"), "500:\tfrom 10.20.30.4 lookup 102");
    EXPECT_HAS(ip("route show table 102"), "10.20.30.0/24 via 10.20.30.4 dev tbtbr1");
    // The table answers for the whole network, not just the bridge's own address.
    EXPECT_HAS(ip("route get 10.20.30.9 from 10.20.30.4"), "table 102");
    EXPECT_COMMANDS("/usr/sbin/avahi-autoipd -k -t /usr/lib/thunderbolt/tbt_avahi_autoipd.action tbtbr1",
                    "/etc/init.d/avahi.sh reload", "/sbin/arping -I tbtbr0 -c 1 -q 10.20.30.4",
                    "/usr/sbin/iscsi_util --ip_change");
    EXPECT_HAS(rig::content(trace_log), "do_command: /etc/init.d/avahi.sh reload, ret = 0\n");
    EXPECT_EQ(rig::setting("Global", "bridge_bitmap", bridge_conf), "0x2");
    EXPECT_EQ(rig::setting("tbtbr1", "ip_addr", bridge_conf), "10.20.30.4");

    TBT_BRIDGE_INFO info;
    ASSERT_EQ(TBT_Bridge_Get_Info(1, &info), 0);
    EXPECT_EQ(info.ip_type, TBT_IP_STATIC);
    EXPECT_EQ(info.mark, 1);
    EXPECT_STREQ(info.ip, "10.20.30.4");
    EXPECT_STREQ(info.netmask, "255.255.255.0");

    EXPECT_EQ(TBT_Bridge_Clear_IP(1), 0);
    EXPECT_LACKS(ip("-4 addr show tbtbr1"), "10.20.30.4");
    EXPECT_LACKS(ip("rule show"), "lookup 102");
    EXPECT_EQ(ip("route show table 102"), "");
    EXPECT_EQ(TBT_Bridge_Get_Info(1, &info), 0);
    EXPECT_STREQ(info.ip, "0.0.0.0");
    EXPECT_EQ(TBT_Bridge_Clear_IP(7), 0);
    EXPECT_EQ(TBT_Bridge_Destroy(1), 0);
    EXPECT_EQ(TBT_Bridge_Get_Info(1, &info), -1);
}

TEST(Thunderbolt, StoresNothingWhenRoutingFails) {
    two_ports();
    address_helpers();
    ASSERT_EQ(TBT_Bridge_Create(nullptr), 0);
    ASSERT_EQ(rig::shell("ip rule add from 10.1.1.1 tab 101 priority 500").status, 0);
    const TBT_PERSISTENT_IP conf = static_address("10.1.1.1", "255.255.0.0");
    EXPECT_EQ(TBT_Bridge_Set_IP(0, &conf), -1);
    EXPECT_HAS(ip("-4 addr show tbtbr0"), "inet 10.1.1.1/16");
    EXPECT_EQ(rig::setting("tbtbr0", "ip_addr", bridge_conf), rig::missing);
    EXPECT_HAS(rig::content(trace_log),
               "do_command: /bin/ip rule add from 10.1.1.1 tab 101 priority 500, ret = ");

    for (const auto &refused : {static_address("10.1.1.1", "-h"), static_address("host", "255.0.0.0")})
        EXPECT_EQ(TBT_Bridge_Set_IP(0, &refused), -1);
    EXPECT_EQ(TBT_Bridge_Set_IP(4, &conf), -1);
    EXPECT_EQ(TBT_Bridge_Set_IP(0, nullptr), -1);
}

TEST(Thunderbolt, AsksForALinkLocalAddress) {
    two_ports();
    address_helpers();
    rig::stand_in("/usr/sbin/avahi-autoipd");
    ASSERT_EQ(TBT_Bridge_Create(nullptr), 0);
    const TBT_PERSISTENT_IP conf{.ip_type = TBT_IP_LINK_LOCAL};
    rig::commands();
    EXPECT_EQ(TBT_Bridge_Set_IP(0, &conf), 0);
    EXPECT_EQ(rig::setting("tbtbr0", "ip_type", bridge_conf), "0");
    EXPECT_EQ(rig::setting("tbtbr0", "ip_addr", bridge_conf), rig::missing);
    EXPECT_COMMANDS("/usr/sbin/avahi-autoipd -k -t /usr/lib/thunderbolt/tbt_avahi_autoipd.action tbtbr0",
                    "/usr/sbin/avahi-autoipd -D -t /usr/lib/thunderbolt/tbt_avahi_autoipd.action tbtbr0",
                    "/usr/sbin/iscsi_util --ip_change");
    TBT_PERSISTENT_IP stored;
    ASSERT_EQ(TBT_Bridge_Get_Persistent_IP(0, &stored), 0);
    EXPECT_STREQ(stored.ip_addr, "0.0.0.0");

    // The address is stored whole in one replacement; the bridge is marked in the bitmap already.
    const TBT_PERSISTENT_IP fixed{
        .ip_type = TBT_IP_STATIC, .mark = 0, .ip_addr = "10.9.0.1", .netmask = "255.255.0.0"};
    const rig::Replacements counted{bridge_conf};
    EXPECT_EQ(TBT_Bridge_Set_Persistent_IP(0, &fixed), 0);
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(rig::setting("tbtbr0", "ip_addr", bridge_conf), "10.9.0.1");
    EXPECT_EQ(rig::setting("tbtbr0", "netmask", bridge_conf), "255.255.0.0");
}

TEST(Thunderbolt, ReportsLinkAndSpeedOfAPort) {
    two_ports();
    char speed[16];
    EXPECT_EQ(TBT_Port_Get_Link_Speed(0, speed, sizeof speed), 0);
    EXPECT_STREQ(speed, "10 Gbps");
    EXPECT_EQ(TBT_Port_Get_Status(0), 0);
    ASSERT_EQ(rig::shell("ip link set tbtnet0p0 up").status, 0);
    EXPECT_TRUE(rig::eventually([] { return TBT_Port_Get_Status(0) == 1; }));

    ASSERT_EQ(rig::shell("ip link del tbtnet0p1").status, 0);
    EXPECT_EQ(TBT_Port_Get_Link_Speed(1, speed, sizeof speed), 0);
    EXPECT_STREQ(speed, "--");
    EXPECT_EQ(TBT_Port_Get_Status(1), 0);
    EXPECT_EQ(TBT_Port_Up(1), 0);
    EXPECT_HAS(rig::content(trace_log), "TBT_Port_Up: get name error or port 1 not exist\n");

    rig::fact("Thunderbolt", "Port 1 JBOD ZTA", "2");
    EXPECT_EQ(TBT_Port_Get_Status(1), 3);
    rig::fact("Thunderbolt", "Port 1 JBOD ZTA", "0");
    rig::fact("Thunderbolt", "Port 1 KJ JBOD", "5");
    EXPECT_EQ(TBT_Port_Get_Status(1), 5);
}
