/*
 * Checks the older network calls, which address ports by index and fill their own configuration
 * record. Stored settings, live links, scripted commands and a rewritten hosts file supply the
 * expected answers. Return conventions vary between the calls: some give 0 for success, some 1,
 * some a count or a negative errno value, so each test fixes the codes along with the results.
 */
#include <ostra/network.h>

#include "tests/rig/test.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>

namespace {

// Both ends must be up, as a veth device without a running peer has no carrier.
void pair_up(const std::string &dev, const std::string &peer) {
    ASSERT_EQ(rig::shell("ip link add " + dev + " type veth peer name " + peer + " && ip link set " + dev +
                         " up && ip link set " + peer + " up")
                  .status,
              0);
}

std::string live_mac(const std::string &dev) {
    // cut treats every space as a separator, so runs of spaces are squeezed first; otherwise the
    // third field would not be the address.
    std::string mac = rig::shell("ip -br link show " + dev + " | tr -s ' ' | cut -d' ' -f3").output;
    mac.resize(17);
    for (char &c : mac)
        c = static_cast<char>(toupper(c));
    return mac;
}

} // namespace

TEST(LegacyInterfaces, NamesAndCounts) {
    char dev[17];
    // Indexes 0 to 7 are the valid range, so 7 is the last accepted one. A zero-sized buffer gives
    // the same error as a wrong index.
    EXPECT_EQ(Get_Network_Interface_Name(7, dev, sizeof dev), 0);
    EXPECT_STREQ(dev, "eth7");
    EXPECT_EQ(Get_Network_Interface_Name(8, dev, sizeof dev), -ENOENT);
    EXPECT_EQ(Get_Network_Interface_Name(-1, dev, sizeof dev), -ENOENT);
    EXPECT_EQ(Get_Network_Interface_Name(1, dev, 0), -ENOENT);
    int count = 0;
    // Success is 1 here, not 0. An empty setting gives 0 and leaves the caller's count as it was,
    // here 5.
    EXPECT_EQ(Get_Network_Interface_Number(&count), 1);
    EXPECT_EQ(count, 1);
    rig::set("Network", "Interface Number", "");
    count = 5;
    EXPECT_EQ(Get_Network_Interface_Number(&count), 0);
    EXPECT_EQ(count, 5);
    // A missing "Configure" counts as configured; an index out of range does not.
    EXPECT_EQ(Is_Network_Interface_Configured(2), 1);
    rig::set("eth2", "Configure", "false");
    EXPECT_EQ(Is_Network_Interface_Configured(2), 0);
    EXPECT_EQ(Is_Network_Interface_Configured(8), 0);
}

TEST(LegacyInterfaces, ConfigurationDerivesAnEmptyBroadcast) {
    NETWORK_INTERFACE_CONFIG cfg{"eth1",     0,        "00:11:22:33:44:55", "10.0.0.5", "255.0.0.0",
                                 "10.0.0.1", "0.0.0.0"};
    EXPECT_EQ(Set_Network_Interface_Config(&cfg, 0), 0);
    EXPECT_STREQ(cfg.broadcast, "10.255.255.255");
    EXPECT_EQ(rig::setting("eth1", "Broadcast"), "10.255.255.255");
    EXPECT_EQ(rig::setting("eth1", "MAC Address"), "00:11:22:33:44:55");
    // A broadcast that is given is kept, unlike in NIC_Set_Info_To_Ostra, which replaces it.
    std::strcpy(cfg.broadcast, "10.0.0.255");
    cfg.use_dhcp = 1;
    EXPECT_EQ(Set_Network_Interface_Config(&cfg, 0), 0);
    NETWORK_INTERFACE_CONFIG read{};
    EXPECT_EQ(Get_Network_Interface_Config(1, &read), 0);
    EXPECT_STREQ(read.name, "eth1");
    EXPECT_EQ(read.use_dhcp, 1u);
    EXPECT_STREQ(read.broadcast, "10.0.0.255");
    EXPECT_STREQ(read.gateway, "10.0.0.1");

    std::strcpy(cfg.name, "eth1]");
    EXPECT_EQ(Set_Network_Interface_Config(&cfg, 0), -EIO);
    std::strcpy(cfg.name, "eth1");
    std::strcpy(cfg.ip, "10.0.0.6");
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Network_Interface_Config(&cfg, 0), -EIO);
}

TEST(LegacyInterfaces, WinsServer) {
    char wins[16];
    // A missing setting gives the same code as a null or zero-sized buffer, so callers cannot tell
    // them apart.
    EXPECT_EQ(Get_WINS_Server_IP(wins, sizeof wins), -EINTR);
    EXPECT_EQ(Set_WINS_Server_IP("10.0.0.9"), 0);
    EXPECT_EQ(Get_WINS_Server_IP(wins, sizeof wins), 0);
    EXPECT_STREQ(wins, "10.0.0.9");
    EXPECT_EQ(Get_WINS_Server_IP(nullptr, sizeof wins), -EINTR);
    EXPECT_EQ(Get_WINS_Server_IP(wins, 0), -EINTR);
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_WINS_Server_IP("10.0.0.8"), -EIO);
}

TEST(LegacyInterfaces, LiveQueryOfAPort) {
    pair_up("eth0", "eth1");
    ASSERT_EQ(rig::shell("ip addr add 172.16.0.2/16 dev eth1 && ip route add 10.9.0.0/16 via 172.16.0.1 && "
                         "ip route add default via 172.16.0.254")
                  .status,
              0);
    char mac[18];
    EXPECT_EQ(Get_Network_Interface_MAC_Address(1, mac, sizeof mac), 0);
    EXPECT_EQ(mac, live_mac("eth1"));
    EXPECT_NE(std::string{mac}, live_mac("eth0"));
    // The buffer is one byte larger than the size passed, so seven characters and the terminator
    // fit inside it.
    char short_mac[9] = "xxxxxxxx";
    EXPECT_EQ(Get_Network_Interface_MAC_Address(1, short_mac, 8), 0);
    EXPECT_EQ(std::string{short_mac}, live_mac("eth1").substr(0, 7)) << "a short buffer is still ended";

    NETWORK_INTERFACE_CONFIG cfg{"eth1"};
    // The result is 1 for a device with an address, 0 for one without and -1 for an absent device
    // or an invalid name.
    EXPECT_EQ(print_if(&cfg), 1);
    EXPECT_STREQ(cfg.ip, "172.16.0.2");
    EXPECT_STREQ(cfg.netmask, "255.255.0.0");
    EXPECT_STREQ(cfg.broadcast, "0.0.0.0");
    // The last route of the device that has a gateway, in the kernel's order.
    const std::string last =
        rig::shell("awk '$1 == \"eth1\" && $3 != \"00000000\" { g = $3 } END { print g }' "
                   "/proc/net/route")
            .output;
    // The kernel prints the gateway as one hexadecimal number of the raw 32-bit value, so parsing
    // it in base 16 gives s_addr directly, with no byte swap.
    in_addr expected{static_cast<in_addr_t>(std::stoul(last, nullptr, 16))};
    EXPECT_STREQ(cfg.gateway, inet_ntoa(expected));
    sockaddr_in gateway{};
    EXPECT_EQ(Get_Gateway_Addr("eth1", &gateway), 2);
    EXPECT_EQ(gateway.sin_addr.s_addr, expected.s_addr);
    EXPECT_EQ(Get_Gateway_Addr("eth0", &gateway), 0);

    NETWORK_INTERFACE_CONFIG bare{"eth0"};
    // eth0 has no route with a gateway, so the field keeps the caller's text instead of being
    // cleared.
    std::strcpy(bare.gateway, "kept");
    EXPECT_EQ(print_if(&bare), 0);
    EXPECT_STREQ(bare.gateway, "kept");
    NETWORK_INTERFACE_CONFIG absent{"eth5"};
    EXPECT_EQ(print_if(&absent), -1);
    NETWORK_INTERFACE_CONFIG odd{"../eth0"};
    EXPECT_EQ(print_if(&odd), -1);
}

TEST(LegacyInterfaces, VolatileStateOfTheActiveDevice) {
    pair_up("eth0", "eth1");
    ASSERT_EQ(rig::shell("ip addr add 172.16.0.2/16 dev eth1").status, 0);
    NETWORK_INTERFACE_CONFIG cfg{};
    // Before an operstate file is written the call fails with an empty name; the steps below get a
    // name once the file exists.
    EXPECT_EQ(Get_Network_Interface_Volatile(0, &cfg), -1);
    EXPECT_STREQ(cfg.name, "");
    // With eth0 down the next device is chosen, and use_dhcp is then read from that device's
    // section.
    rig::put("/sys/class/net/eth0/operstate", "down\n");
    rig::set("eth1", "Use DHCP", "TRUE");
    EXPECT_EQ(Get_Network_Interface_Volatile(0, &cfg), 0);
    EXPECT_STREQ(cfg.name, "eth1");
    EXPECT_EQ(cfg.use_dhcp, 1u);
    EXPECT_STREQ(cfg.ip, "172.16.0.2");
    // eth0 is chosen again but has no address, so the result is -1 with the name already filled
    // in.
    rig::put("/sys/class/net/eth0/operstate", "up\n");
    EXPECT_EQ(Get_Network_Interface_Volatile(0, &cfg), -1);
    EXPECT_STREQ(cfg.name, "eth0");

    // Bonding decides the name before operstate matters; no bond0 link exists, hence -1.
    rig::set("Network", "BONDING Support", "TRUE");
    EXPECT_EQ(Get_Network_Interface_Volatile(0, &cfg), -1);
    EXPECT_STREQ(cfg.name, "bond0");
}

TEST(LegacyInterfaces, StartAndRestart) {
    rig::stand_in("/sbin/ifconfig", {.status = 1});
    rig::stand_in("/etc/init.d/network.sh", {.status = 3});
    EXPECT_EQ(Is_Network_Started(), 0);
    // The raw wait status is returned, with the exit code in the high byte: exit 3 gives 768, not
    // 3.
    EXPECT_EQ(Restart_Network(), 3 << 8);
    EXPECT_COMMANDS("/sbin/ifconfig eth0", "/etc/init.d/network.sh restart");
    EXPECT_EQ(Get_Network_chipset(), 0x1000);
}

TEST(LegacyInterfaces, ApplyingRestartsAndRedraws) {
    rig::stand_ins({"/etc/init.d/network.sh", "/sbin/pidof", "/bin/kill"});
    NETWORK_INTERFACE_CONFIG cfg{"eth0", 1, "", "", "", "", "1.2.3.4"};
    EXPECT_EQ(Set_Network_Interface_Config(&cfg, 1), 0);
    const auto ran = rig::commands();
    // Just the restart is fixed as the first command. The ones after it are only required to
    // exist, so their number may change.
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.front(), "/etc/init.d/network.sh restart");
    EXPECT_GT(ran.size(), 1u);
}

TEST(OwnAddress, ComesFromTheHostsFile) {
    rig::set("System", "Server Name", "host");
    rig::put("/etc/hosts", "127.0.0.1 localhost\n# 10.0.0.9 host\n169.254.100.100 host\n10.0.0.8 other-host\n"
                           "10.0.0.7\tnas host # the unit\n");
    char ip[16];
    EXPECT_EQ(Get_LAN_IP_By_Hostname(ip), 1);
    EXPECT_STREQ(ip, "10.0.0.7");
    rig::put("/etc/hosts", "10.0.0.7 nas host\n");
    char resolved[16];
    EXPECT_EQ(Get_LAN_IP_By_Hostname_Ex(resolved, sizeof resolved), 1);
    EXPECT_STREQ(resolved, "10.0.0.7");
    // Eight bytes hold seven characters, so the address is cut to "10.0.0." and the call still
    // returns 1.
    char small[8];
    EXPECT_EQ(Get_LAN_IP_By_Hostname_Ex(small, sizeof small), 1);
    EXPECT_STREQ(small, "10.0.0.");

    rig::put("/etc/hosts", "169.254.100.100 host\n");
    // The result is 0 when no other address is found, yet the buffer holds 169.254.100.100. An
    // unknown host name below ends the same way, so the return code has to be checked before the
    // text is used.
    EXPECT_EQ(Get_LAN_IP_By_Hostname(ip), 0);
    EXPECT_STREQ(ip, "169.254.100.100");
    rig::set("System", "Server Name", "nowhere-at-all");
    EXPECT_EQ(Get_LAN_IP_By_Hostname(ip), 0);
    EXPECT_EQ(Get_LAN_IP_By_Hostname_Ex(resolved, sizeof resolved), 0);
    EXPECT_STREQ(resolved, "169.254.100.100");
    EXPECT_EQ(Get_LAN_IP_By_Hostname_Ex(nullptr, 16), 0);
}
