/*
 * Checks the IPv6 side of the network library: address shortening, per-device settings, the global
 * switch, name servers and the addresses and routes listed by the kernel. Settings tests write a
 * record and read it back, while kernel tests use either a real link or tables written by the test
 * itself. Lists returned through a pointer belong to the caller, who releases them with free.
 */
#include <ostra/network.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Takes the full 39-character form, where group i starts at 5 * i: four digits and a colon. The
// arrays start zeroed and four bytes are copied, so each group stays terminated.
std::string shown(const char *address) {
    char groups[8][5] = {};
    for (int i = 0; i < 8; ++i)
        std::memcpy(groups[i], address + 5 * i, 4);
    char out[40];
    EXPECT_EQ(ipv6_change_to_showmode(out, groups), 0);
    return out;
}

/// Lets a test write the kernel's network tables of this process.
void own_proc_net() {
    // Covering the process's own net folder with a tmpfs hides the kernel's tables, and files can
    // then be written in their place. It must happen before the first write there.
    const std::string folder = "/proc/" + std::to_string(getpid()) + "/net";
    ASSERT_EQ(mount("tables", folder.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
}

} // namespace

TEST(Ipv6, ShortensAddressesAtTheirFirstZeroRun) {
    // The first zero run is shortened, even if a later one is longer. In the first case the single
    // zero group after db8 becomes "::" and the three later ones stay as 0:0:0. A lone zero group
    // at the end is shortened too.
    const std::pair<const char *, const char *> cases[] = {
        {"2001:0db8:0000:0001:0000:0000:0000:0001", "2001:db8::1:0:0:0:1"},
        {"0000:0000:0000:0000:0000:0000:0000:0001", "::1"},
        {"0000:0000:0000:0000:0000:0000:0000:0000", "::"},
        {"fe80:0000:0000:0000:0000:0000:0000:0000", "fe80::"},
        {"fe80:0000:0000:0000:02aa:00ff:fe28:9c5a", "fe80::2aa:ff:fe28:9c5a"},
        {"0001:0002:0003:0004:0005:0006:0007:0000", "1:2:3:4:5:6:7::"},
        {"abcd:ef01:2345:6789:abcd:ef01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
    };
    for (const auto &[address, short_text] : cases)
        EXPECT_EQ(shown(address), short_text) << address;
    EXPECT_EQ(Hex2Long("ff"), 255);
    EXPECT_EQ(Hex2Long("0x10"), 16);
}

TEST(Ipv6, KeepsTheSettingsOfADevice) {
    NIC_IPV6_INFO info{.dev = "eth1",
                       .autoconf = 1,
                       .dhcpv6 = 0,
                       .addr = "fd00::7",
                       .prefix_len = 64,
                       .gateway = "::",
                       .use_radvd = 1,
                       .ra_prefix = "fd00::",
                       .ra_prefix_len = 64};
    EXPECT_EQ(NIC_Set_Ipv6_Info_To_Ostra(&info), 0);
    // An unset gateway is stored with prefix 0, while a real one takes the prefix length of the
    // address, as "fd00::1/64" shows below.
    EXPECT_EQ(rig::setting("eth1", "IPV6 Gateway"), "::/0");
    // RADVD was asked for, but autoconf is on and wins. With autoconf set to 0 the same request is
    // stored as TRUE.
    EXPECT_EQ(rig::setting("eth1", "Use RADVD"), "FALSE");
    EXPECT_EQ(rig::setting("eth1", "IPV6 Address"), "fd00::7/64");
    std::strcpy(info.gateway, "fd00::1");
    info.autoconf = 0;
    EXPECT_EQ(NIC_Set_Ipv6_Info_To_Ostra(&info), 0);
    EXPECT_EQ(rig::setting("eth1", "IPV6 Gateway"), "fd00::1/64");
    EXPECT_EQ(rig::setting("eth1", "Use RADVD"), "TRUE");

    NIC_IPV6_INFO read{};
    ASSERT_EQ(NIC_Get_Ipv6_Info_From_Ostra(&read, "eth1"), 0);
    // Compares every byte, including those behind the ends of the strings, so the reader must
    // leave no leftovers there. It holds for info because its new gateway text is longer than the
    // old one.
    EXPECT_EQ(std::memcmp(&read, &info, sizeof info), 0);
    // An address stored without a slash reads as prefix length 0, and a missing autoconf setting
    // counts as on.
    rig::set("eth2", "IPV6 Address", "fe80::1");
    ASSERT_EQ(NIC_Get_Ipv6_Info_From_Ostra(&read, "eth2"), 0);
    EXPECT_STREQ(read.addr, "fe80::1");
    EXPECT_EQ(read.prefix_len, 0);
    EXPECT_STREQ(read.gateway, "::");
    EXPECT_EQ(read.autoconf, 1);

    std::strcpy(info.dev, "eth1]");
    EXPECT_EQ(NIC_Set_Ipv6_Info_To_Ostra(&info), -1);
    std::strcpy(info.dev, "eth1");
    info.prefix_len = 48;
    const rig::ReadOnly settings;
    EXPECT_EQ(NIC_Set_Ipv6_Info_To_Ostra(&info), -1);
}

TEST(Ipv6, KeepsTheSwitchAndTheNameServers) {
    // The result is 0 when IPv6 ends up on. Switching it off gives 1, and so does the failed
    // attempt to switch it on at the end of this test.
    EXPECT_EQ(NIC_IPV6_Enabled(1), 0);
    EXPECT_EQ(NIC_Is_IPV6_Enabled(), 1);
    EXPECT_EQ(NIC_IPV6_Enabled(2), 1);
    EXPECT_EQ(rig::setting("Network", "IPV6"), "FALSE");

    char server[64];
    EXPECT_EQ(NIC_Get_IPV6_DNS(1, server, sizeof server), 0);
    EXPECT_STREQ(server, "::");
    EXPECT_EQ(NIC_Set_IPV6_DNS(2, "2001:db8::53"), 0);
    // "2001:db8::53" has 12 characters, so 12 bytes are too few and 13 are just enough.
    EXPECT_EQ(NIC_Get_IPV6_DNS(2, server, 12), -1);
    EXPECT_EQ(NIC_Get_IPV6_DNS(2, server, 13), 0);
    EXPECT_STREQ(server, "2001:db8::53");
    EXPECT_EQ(NIC_Set_IPV6_DNS(3, "::1"), -1);
    EXPECT_EQ(rig::setting("Network", "IPV6 Domain Name Server 3"), rig::missing);

    // No interface can be named until a network group exists; after the settings below, the
    // group's bond0 is returned.
    EXPECT_EQ(NIC_Get_IPV6_RADVD_INTERFACE(server, sizeof server), -1);
    rig::set("Network Group", "Group Count", "1");
    rig::set("Network Group", "Group 0", "bond0");
    rig::set("bond0", "Bonding Member", "1,0");
    EXPECT_EQ(NIC_Get_IPV6_RADVD_INTERFACE(server, sizeof server), 0);
    EXPECT_STREQ(server, "bond0");
    EXPECT_EQ(NIC_Set_IPV6_RADVD_INTERFACE("eth0"), 0);
    const rig::ReadOnly settings;
    EXPECT_EQ(NIC_IPV6_Enabled(1), 1);
}

TEST(Ipv6, ListsTheLiveAddressesOfADevice) {
    // "nodad" skips duplicate address detection, so the address is usable at once. Both ends are
    // up to give eth0 a carrier.
    ASSERT_EQ(rig::shell("ip link set lo up && ip link add eth0 type veth peer name peer0 && "
                         "ip link set eth0 up && ip link set peer0 up && "
                         "ip -6 addr add 2001:db8:1::5/64 dev eth0 nodad && "
                         "ip -6 route add default via 2001:db8:1::1 dev eth0")
                  .status,
              0);
    rig::set("eth0", "Configure", "TRUE");
    NIC_IPV6_KERNEL_ADDR *all = nullptr;
    const int count = print_ipv6(&all);
    ASSERT_GT(count, 1);
    bool loopback = false;
    for (int i = 0; i < count; ++i)
        loopback = loopback || (std::string{all[i].dev} == "lo" && std::string{all[i].addr} == "::1" &&
                                all[i].scope == NIC_IPV6_SCOPE_HOST && all[i].prefix_len == 128);
    std::free(all);
    EXPECT_TRUE(loopback);

    char gateway[64];
    EXPECT_EQ(get_ipv6_gateway(gateway, sizeof gateway), 0);
    EXPECT_STREQ(gateway, "2001:db8:1::1");
    EXPECT_EQ(get_ipv6_default_gateway("lo", gateway, sizeof gateway), -1);

    NIC_IPV6_ADDR_INFO *list = nullptr;
    const int found = NIC_Get_Ipv6_Info(&list, "eth0");
    ASSERT_EQ(found, 2) << "the global address and the link-local one";
    // The order of the two entries is not fixed, so the global one is picked by its scope.
    const NIC_IPV6_ADDR_INFO &global = list[list[0].scope == NIC_IPV6_SCOPE_GLOBAL ? 0 : 1];
    EXPECT_STREQ(global.dev, "eth0");
    EXPECT_STREQ(global.addr, "2001:db8:1::5");
    EXPECT_EQ(global.scope, NIC_IPV6_SCOPE_GLOBAL);
    EXPECT_EQ(global.prefix_len, 64);
    EXPECT_STREQ(global.dev_gateway, "2001:db8:1::1");
    EXPECT_STREQ(global.sys_gateway, "2001:db8:1::1");
    std::free(list);

    // Another device is now the system's default, so sys_gateway becomes "::" while dev_gateway
    // still shows eth0's own route.
    rig::set("Network", "Default GW Device", "eth1");
    list = nullptr;
    ASSERT_GE(NIC_Get_Ipv6_Info(&list, "eth0"), 1);
    EXPECT_STREQ(list[0].sys_gateway, "::");
    EXPECT_STREQ(list[0].dev_gateway, "2001:db8:1::1");
    std::free(list);
    list = nullptr;
    // With no match the list pointer stays null, so there is nothing to release.
    EXPECT_EQ(NIC_Get_Ipv6_Info(&list, "eth9"), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(Ipv6, ReadsKernelTablesWithWideFields) {
    own_proc_net();
    // The numbers are hexadecimal, so prefix 40 reads as 64. The index 100 is three digits wide
    // and the name padding varies, which a reader of fixed columns would get wrong.
    rig::put("/proc/net/if_inet6", "fe800000000000000000000000000001 100 40 20 80 eth300\n"
                                   "00000000000000000000000000000001 01 80 10 80       lo\n");
    NIC_IPV6_KERNEL_ADDR *all = nullptr;
    ASSERT_EQ(print_ipv6(&all), 2);
    EXPECT_STREQ(all[0].dev, "eth300");
    EXPECT_STREQ(all[0].addr, "fe80::1");
    EXPECT_EQ(all[0].prefix_len, 64);
    EXPECT_EQ(all[0].scope, NIC_IPV6_SCOPE_LINK);
    std::free(all);

    char gateway[64];
    // The mounted folder holds no route table, so the gateway lookup has to fail.
    EXPECT_EQ(get_ipv6_gateway(gateway, sizeof gateway), -1);
    rig::put("/proc/net/if_inet6", "");
    all = nullptr;
    EXPECT_EQ(print_ipv6(&all), 0);
    EXPECT_EQ(all, nullptr);
}
