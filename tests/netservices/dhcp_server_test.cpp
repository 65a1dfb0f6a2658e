/*
 * Checks the DHCP server's settings functions, its address arithmetic and the two readers that
 * gather everything into a DHCP_CONF. The setters and getters are compared with the keys they use
 * in the configuration, including what they do with bad indexes, short buffers and line breaks.
 * The address helpers are then tried alone, since the readers depend on the same rule: keep the
 * network part of the interface's address and take the host octets from the stored range. The
 * reader tests check both the filled record and which moved ranges are written back.
 */
#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char dhcp[] = "DHCP Server";

/// The LAN eth0 configured as `address`/`netmask`, and live on a veth pair.
void make_lan(const std::string &address, const std::string &netmask, const std::string &prefix) {
    // Both ends of the pair are brought up, since a veth end has no carrier while its peer is
    // down. `prefix` and `netmask` have to describe the same network, as one goes to the live
    // interface and the other to the settings.
    ASSERT_EQ(
        rig::shell("ip link add eth0 type veth peer name eth9 && ip link set eth0 up && ip link set eth9 up "
                   "&& ip addr add " +
                   address + "/" + prefix + " dev eth0")
            .status,
        0);
    // The settings repeat the live addressing. The gateway is in the settings alone, and the
    // router checks further down expect it.
    rig::set("eth0", "IP Address", address);
    rig::set("eth0", "Subnet Mask", netmask);
    rig::set("eth0", "Gateway", "10.0.0.1");
}

} // namespace

TEST(DhcpServer, SettingsKeepTheirKeysAndDefaults) {
    char buffer[32];
    EXPECT_EQ(Is_DHCP_Enable(), 0);
    EXPECT_GE(Get_DHCP_Range(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "0.0.0.0");
    // Index 0 is the start and 1 the end. For another index the getter gives -1 and the setter 0,
    // which is the setters' sign for refusal.
    EXPECT_EQ(Get_DHCP_Range(2, buffer, sizeof buffer), -1);
    EXPECT_EQ(Set_DHCP_Range(2, "1.1.1.1"), 0);
    EXPECT_NE(Set_DHCP_Range(1, "192.168.1.200"), 0);
    EXPECT_EQ(rig::setting(dhcp, "End Range"), "192.168.1.200");
    // A line break in the value would start a new line in the configuration file, here one that
    // looks like a section, so it is refused.
    EXPECT_EQ(Set_DHCP_Range(0, "1.1.1.1\n[x]"), 0);

    // Not initialized, so the "0" expected after the failed call must have been written by that
    // call.
    char small[8];
    EXPECT_EQ(Get_Reserve_Range(2, 0, small, sizeof small), -1);
    EXPECT_STREQ(small, "0");
    EXPECT_EQ(Get_Reserve_Range(0, 2, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "0.0.0.0");
    // The first number picks the range counting from 0 and the second its start or end, so 1, 1 is
    // the key Reserve End Range 2.
    EXPECT_NE(Set_Reserve_Range(1, 1, "192.168.1.150"), 0);
    EXPECT_EQ(rig::setting(dhcp, "Reserve End Range 2"), "192.168.1.150");
    EXPECT_EQ(Set_Reserve_Range(2, 1, "x"), 0);

    EXPECT_EQ(Get_Max_Lease_Time_Day(), 1);
    EXPECT_EQ(Get_Max_Lease_Time_Hour(), 0);
    // The lease is the days and hours together in seconds: 1 day and 0 hours make 86400.
    EXPECT_EQ(Get_Max_Lease_Time(), 86400);
    EXPECT_NE(Set_Max_Lease_Time_Hour(5), 0);
    EXPECT_EQ(Get_Max_Lease_Time_Hour(), 5);

    EXPECT_EQ(Get_DHCP_Device(), 0);
    EXPECT_EQ(Set_DHCP_Device(8), 0);
    EXPECT_NE(Set_DHCP_Device(3), 0);
    EXPECT_EQ(Get_DHCP_Device(), 3) << "written as device, read as Device";
    // A value that is not a number gives -1, unlike a missing one, which gives 0.
    rig::set(dhcp, "Device", "bond0");
    EXPECT_EQ(Get_DHCP_Device(), -1);

    // One getter, its setter and the key they share. The table catches a pair that reads and
    // writes different places, such as the DNS functions for the DHCP section and the `ex` ones
    // for the Network section, whose key names are the same.
    struct Pair {
        int (*get)(char *, int);
        int (*set)(const char *);
        const char *section, *key;
    };
    for (const Pair &p : {Pair{get_dns, set_dns, dhcp, "Domain Name Server 1"},
                          Pair{get_dns2, set_dns2, dhcp, "Domain Name Server 2"},
                          Pair{get_ex_dns, set_ex_dns, "Network", "Domain Name Server 1"},
                          Pair{get_ex_dns2, set_ex_dns2, "Network", "Domain Name Server 2"},
                          Pair{Get_WINS_server, Set_WINS_server, dhcp, "wins server"},
                          Pair{Get_domain_server, Set_domain_server, dhcp, "domain server"},
                          Pair{Get_tftp_server, Set_DHCP_tftp_server, dhcp, "tftp server"},
                          Pair{Get_boot_file, Set_DHCP_bootfile, dhcp, "boot file"}}) {
        EXPECT_NE(p.set("10.1.2.3"), 0) << p.key;
        EXPECT_EQ(rig::setting(p.section, p.key), "10.1.2.3");
        // The filler makes a missing terminator visible. A size of 5 leaves room for "10.1" and
        // the terminator, and the return value is the length copied, 4, not the full length.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(p.get(buffer, 5), 4) << p.key;
        EXPECT_STREQ(buffer, "10.1");
    }
    EXPECT_NE(set_dhcp_profile_bool("Enable", 1), 0);
    EXPECT_EQ(Is_DHCP_Enable(), 1);
    // A value other than 1 is stored as FALSE and still reported as success.
    EXPECT_NE(set_dhcp_profile_bool("Enable", 2), 0);
    EXPECT_EQ(rig::setting(dhcp, "Enable"), "FALSE");
}

TEST(DhcpServer, TheSwitchRunsTheServersScript) {
    rig::stand_in("/etc/init.d/dhcpd.sh");
    EXPECT_NE(Enable_DHCP(1), 0);
    EXPECT_EQ(rig::setting(dhcp, "Enable"), "TRUE");
    EXPECT_NE(Enable_DHCP(0), 0);
    // A value that is neither 0 nor 1 returns 1 but runs no script and leaves the key alone, so
    // the command list below has two entries for three calls.
    EXPECT_EQ(Enable_DHCP(5), 1);
    EXPECT_COMMANDS("/etc/init.d/dhcpd.sh restart", "/etc/init.d/dhcpd.sh stop");
    EXPECT_EQ(rig::setting(dhcp, "Enable"), "FALSE");
}

TEST(DhcpServer, TheServingInterfaceFollowsTheBondingLayout) {
    char name[17];
    // A stored number of 7 is not usable, so the answer falls back to 0 and eth0.
    rig::set(dhcp, "Interface Number", "7");
    rig::set("Network", "Interface Number", "4");
    // Filled beforehand to show that the fallback name is really written.
    strcpy(name, "unchanged");
    EXPECT_EQ(Get_DHCP_Interface(name, sizeof name), 0);
    EXPECT_STREQ(name, "eth0");
    rig::set(dhcp, "Interface Number", "2");
    EXPECT_EQ(Get_DHCP_Interface(name, sizeof name), 2);
    EXPECT_STREQ(name, "eth2");
    // Storing a name sets two keys, the name and the number derived from it: eth3 gives 3.
    EXPECT_NE(Set_DHCP_Interface("eth3"), 0);
    EXPECT_EQ(rig::setting(dhcp, "Interface"), "eth3");
    EXPECT_EQ(rig::setting(dhcp, "Interface Number"), "3");
    EXPECT_NE(Set_DHCP_Interface("bond1"), 0);
    EXPECT_EQ(rig::setting(dhcp, "Interface Number"), "2") << "bond1 keeps 3 only in layouts 1, 2 and 3";
    // An unknown name is accepted, and its number becomes 0.
    EXPECT_NE(Set_DHCP_Interface("wlan0"), 0);
    EXPECT_EQ(rig::setting(dhcp, "Interface Number"), "0");
}

TEST(DhcpServer, AddressHelpers) {
    // Octets count from 1. One that is missing, or a text that is empty or null, gives 0, which
    // can't be told from a real 0.
    EXPECT_EQ(parser_ip("192.168.1.20", 1), 192);
    EXPECT_EQ(parser_ip("192.168.1.20", 4), 20);
    EXPECT_EQ(parser_ip("192.168", 3), 0);
    EXPECT_EQ(parser_ip("", 1), 0);
    EXPECT_EQ(parser_ip(nullptr, 1), 0);
    char subnet[16];
    // The last octet is 5 and 128 = 0, so the subnet ends in 0.
    EXPECT_EQ(get_subnet("10.0.0.5", "255.255.255.128", subnet, sizeof subnet), 0);
    EXPECT_STREQ(subnet, "10.0.0.0");
    EXPECT_EQ(get_subnet("10.0.0.5", "255.255.255.0", subnet, 8), -1);
    struct Case {
        const char *address, *value;
        int n;
        const char *combined;
    };
    for (const Case &c : {Case{"10.0.0.5", "192.168.1.100", 1, "10.0.0.100"},
                          Case{"10.0.0.5", "192.168.1.100", 2, "10.0.1.100"},
                          Case{"10.0.0.5", "192.168.1.100", 0, "10.0.0.5"},
                          Case{"10.0.0.5", "192.168.1.100", 4, "192.168.1.100"},
                          Case{"10.0.0.5", "192.168.1.100", 3, "10.168.1.100"}})
        EXPECT_STREQ(combine_ip(c.address, c.value, c.n), c.combined) << c.n;
    // The lowest and highest value that one octet can take in the network. With mask octet 128,
    // 200 lies in the upper half, which begins at 128, and 5 in the lower half, which ends at 127.
    // A mask octet of 0 gives the full 0 to 255.
    EXPECT_EQ(get_min_range("255.255.255.128", "10.0.0.200", 4), 128);
    EXPECT_EQ(get_max_range("255.255.255.128", "10.0.0.5", 4), 127);
    EXPECT_EQ(get_max_range("255.255.0.0", "10.0.0.5", 3), 255);
    EXPECT_EQ(get_min_range("255.255.0.0", "10.0.9.5", 3), 0);

    char server[16];
    EXPECT_EQ(get_default_nameserver(server, sizeof server), -EINTR);
    // The commented line must be skipped, the blank and tab before the address passed over, the
    // text after the next tab dropped, and the second server ignored.
    rig::put("/etc/resolv.conf", "# nameserver 1.1.1.1\nsearch example\nnameserver \t192.168.1.53\tx\n"
                                 "nameserver 8.8.8.8\n");
    EXPECT_EQ(get_default_nameserver(server, sizeof server), 0);
    EXPECT_STREQ(server, "192.168.1.53");
    // Here a short buffer cuts the address and still returns 0, where get_subnet gives -1.
    EXPECT_EQ(get_default_nameserver(server, 8), 0);
    EXPECT_STREQ(server, "192.168");
    rig::put("/etc/resolv.conf", "nameserver\n10.0.0.1\n");
    EXPECT_EQ(get_default_nameserver(server, sizeof server), -ENOENT) << "the address ends with its line";
}

TEST(DhcpServer, TheReaderMovesTheRangesIntoTheInterfacesNetwork) {
    make_lan("10.0.0.5", "255.255.0.0", "16");
    rig::set(dhcp, "Start Range", "192.168.1.100");
    rig::set(dhcp, "End Range", "192.168.1.200");
    rig::set(dhcp, "Reserve Start Range 1", "192.168.1.120");
    rig::set(dhcp, "Reserve End Range 1", "192.168.1.130");
    // An empty value stays empty while a missing key reads as 0.0.0.0. Neither is an address to
    // move, so neither may be written back.
    rig::set(dhcp, "Reserve Start Range 2", "");
    rig::set(dhcp, "Domain Name Server 1", "10.0.0.53");
    rig::set(dhcp, "domain server", "lan.example");
    DHCP_CONF rec;
    // The filler shows up in any checked field that the reader forgets to set.
    memset(&rec, 'x', sizeof rec);
    {
        // Several keys are moved by one call, and they must reach the configuration in a single
        // replacement at most.
        const rig::Replacements replaced{rig::main_config};
        // Success is a pointer into the caller's own record, not a new object, so there is nothing
        // to free. A null record gives null.
        EXPECT_EQ(read_dhcp_conf(&rec), rec.boot_file);
        EXPECT_LE(replaced.count(), 1);
    }
    EXPECT_STREQ(rec.interface_name, "eth0");
    EXPECT_STREQ(rec.address, "10.0.0.5");
    EXPECT_STREQ(rec.netmask, "255.255.0.0");
    EXPECT_STREQ(rec.subnet, "10.0.0.0");
    EXPECT_STREQ(rec.network_part, "10.0");
    EXPECT_EQ(rec.host_octets, 2);
    EXPECT_STREQ(rec.start, "10.0.1.100");
    EXPECT_STREQ(rec.end, "10.0.1.200");
    EXPECT_STREQ(rec.reserve1_start, "10.0.1.120");
    EXPECT_STREQ(rec.reserve2_start, "");
    EXPECT_STREQ(rec.reserve2_end, "0.0.0.0");
    EXPECT_STREQ(rec.dns1, "10.0.0.53");
    EXPECT_STREQ(rec.dns2, "0.0.0.0");
    EXPECT_STREQ(rec.domain, "lan.example");
    EXPECT_STREQ(rec.wins, "0.0.0.0");
    EXPECT_EQ(rec.lease_days, 1);
    EXPECT_EQ(rig::setting(dhcp, "Start Range"), "10.0.1.100");
    EXPECT_EQ(rig::setting(dhcp, "Reserve End Range 1"), "10.0.1.130");
    EXPECT_EQ(rig::setting(dhcp, "Reserve Start Range 2"), "");
    EXPECT_EQ(rig::setting(dhcp, "Reserve End Range 2"), rig::missing);
    EXPECT_EQ(read_dhcp_conf(nullptr), nullptr);

    // A router hands out itself with NAT on, else its configured gateway.
    rig::set("Network", "Interface Number", "2");
    rig::set("NAT", "Support", "TRUE");
    rig::set("NAT", "Enable", "TRUE");
    (void)read_dhcp_conf(&rec);
    EXPECT_STREQ(rec.router, "10.0.0.5");
    // With NAT off the router is the Gateway that make_lan stored for eth0.
    rig::set("NAT", "Enable", "FALSE");
    (void)read_dhcp_conf(&rec);
    EXPECT_STREQ(rec.router, "10.0.0.1");
    EXPECT_STREQ(rec.start, "10.0.1.100") << "a second read moves nothing further";
}

TEST(DhcpServer, ALogicalLinkGivesItsOwnAddressingAndLease) {
    const std::string links = "/etc/config/NetLinks.conf";
    // The link carries its own addressing, lease and pool. 90000 seconds are one day of 86400 and
    // 3600 more, so the record gets 1 day and 1 hour.
    rig::put(links,
             "[link1]\nIP Address = 172.16.4.1\nSubnet Mask = 255.255.255.128\nGateway = 172.16.4.126\n"
             "DHCP Server Enable = TRUE\nDHCP Max Lease Time = 90000\nDHCP Start Range = 10.0.0.10\n"
             "DHCP End Range = 10.0.0.100\nDHCP Primary DNS = 172.16.4.53\n");
    // Reserved ranges stay in the DHCP section even for a link. The second one is moved into the
    // link's network and written back, while the first is left out of the record.
    rig::set(dhcp, "Reserve Start Range 2", "10.0.0.20");
    rig::set(dhcp, "Reserve Start Range 1", "10.0.0.30");
    DHCP_CONF rec;
    EXPECT_EQ(read_dhcp_conf_netlinks(&rec, 1), rec.router);
    EXPECT_EQ(rec.enable, 1);
    EXPECT_EQ(rec.lease_days, 1);
    EXPECT_EQ(rec.lease_hours, 1);
    EXPECT_EQ(rec.host_octets, 1);
    EXPECT_STREQ(rec.start, "172.16.4.10");
    EXPECT_STREQ(rec.end, "172.16.4.100");
    EXPECT_STREQ(rec.reserve1_start, "") << "a link has no first reserved range";
    EXPECT_STREQ(rec.reserve2_start, "172.16.4.20");
    EXPECT_STREQ(rec.dns1, "172.16.4.53");
    EXPECT_STREQ(rec.dns2, "0.0.0.0");
    EXPECT_STREQ(rec.router, "172.16.4.126");
    EXPECT_STREQ(rec.domain, "");
    EXPECT_EQ(rig::setting(dhcp, "Reserve Start Range 2"), "172.16.4.20");
    EXPECT_EQ(rig::setting(dhcp, "Start Range"), rig::missing) << "the link's pool is not written back";
    rig::put(links, "[link1]\nDHCP Server Enable = true\n");
    EXPECT_NE(read_dhcp_conf_netlinks(&rec, 1), nullptr);
    EXPECT_EQ(rec.enable, 0) << "only TRUE in capitals";
    EXPECT_STREQ(rec.address, "0.0.0.0");
}
