#include <ostra/network.h>

#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char pppoe_conf[] = "/etc/config/ppp/pppoe.conf";
constexpr char pap[] = "/etc/config/ppp/pap-secrets";
constexpr char chap[] = "/etc/config/ppp/chap-secrets";

NIC_PPPOE_INFO pppoe_account(const char *user, const char *password) {
    NIC_PPPOE_INFO info{};
    std::strcpy(info.username, user);
    std::strcpy(info.password, password);
    info.connect_on_boot = 1;
    info.idle_timeout = 300;
    return info;
}

/// A ppp0 that holds an address, and the programs that the status asks.
void ppp0_with(const std::string &address, bool client_runs) {
    ASSERT_EQ(rig::shell("ip link add ppp0 type veth peer name peer0 && ip link set ppp0 up && ip link set "
                         "peer0 up" +
                         (address.empty() ? std::string{} : " && ip addr add " + address + "/32 dev ppp0"))
                  .status,
              0);
    rig::stand_in("/sbin/ifconfig");
    rig::stand_in("/sbin/pidof", {.status = client_runs ? 0 : 1});
}

} // namespace

TEST(PppoeAccount, IsStoredWithItsPasswordEncoded) {
    rig::set("eth0", "Usage", "PPPOE");
    auto info = pppoe_account("ann", "s3cret");
    EXPECT_EQ(NIC_Set_PPPOE(&info), 0);
    EXPECT_EQ(rig::setting("PPPOE", "Connect On Boot"), "TRUE");
    EXPECT_EQ(rig::setting("PPPOE", "Keep Alive"), "FALSE");
    EXPECT_EQ(rig::setting("PPPOE", "Idle Timeout"), "300");
    EXPECT_LACKS(rig::setting("PPPOE", "Password"), "s3cret");
    NIC_PPPOE_INFO read{};
    EXPECT_EQ(NIC_Get_PPPOE(&read), 0);
    EXPECT_STREQ(read.username, "ann");
    EXPECT_STREQ(read.password, "s3cret");
    EXPECT_EQ(read.connect_on_boot, 1);
    EXPECT_EQ(read.idle_timeout, 300);
    EXPECT_EQ(rig::content(pap), "\"ann\"\t*\t\"s3cret\"\n");
    EXPECT_EQ(rig::content(chap), "\"ann\"   *       \"s3cret\"\n");
    EXPECT_EQ(rig::mode_of(pap) & 0777, 0600u);

    rig::set("PPPOE", "Password", "plain");
    EXPECT_EQ(NIC_Get_PPPOE(&read), 0);
    EXPECT_STREQ(read.password, "plain");
}

TEST(PppoeAccount, RewritesTheTagsOfTheScriptsFile) {
    rig::put(pppoe_conf, "# PPPoE\nETH=eth0\nUSER=old\nDEMAND=no\nUSERX=keep\n");
    auto info = pppoe_account("it's \"me\"", "pw");
    EXPECT_EQ(NIC_Set_PPPOE(&info), 0);
    EXPECT_EQ(rig::content(pppoe_conf),
              "# PPPoE\nETH=eth0\nUSER='it'\\''s \"me\"'\nDEMAND=300\nUSERX=keep\n");
    EXPECT_EQ(rig::shell(std::string{". "} + pppoe_conf + " && printf %s \"$USER\"").output, "it's \"me\"");
    info.keep_alive = 1;
    EXPECT_EQ(NIC_Set_PPPOE(&info), 0);
    EXPECT_HAS(rig::content(pppoe_conf), "\nDEMAND=no\n");
    EXPECT_EQ(rig::setting("PPPOE", "Keep Alive"), "TRUE");
    EXPECT_FALSE(rig::present(pap));

    rig::put(pppoe_conf, "ETH=eth0\n");
    EXPECT_EQ(NIC_Set_PPPOE(&info), 0);
    EXPECT_EQ(rig::content(pppoe_conf), "ETH=eth0\n");
    EXPECT_EQ(write_tag_to_conf("/tmp/none.conf", "USER", "x"), -1);
    EXPECT_EQ(write_tag_to_conf(pppoe_conf, "ETH", "eth1\nUSER=x"), -1);
}

TEST(PppoeAccount, SecretsKeepOtherLinesAndCannotBeBrokenOut) {
    rig::set("eth0", "Usage", "PPPOE");
    rig::put(pap, "# vpn\n\"vpnuser\" pptpd \"vpnpass\" *\n\"old wan\"\t*\t\"old\"\n", 0644);
    EXPECT_EQ(nic_write_pppd("a\"b\\c", "p\" * \"x"), 0);
    EXPECT_EQ(rig::content(pap),
              "# vpn\n\"vpnuser\" pptpd \"vpnpass\" *\n\"a\\\"b\\\\c\"\t*\t\"p\\\" * \\\"x\"\n");
    EXPECT_EQ(rig::mode_of(pap) & 0777, 0600u);

    EXPECT_EQ(nic_write_pppd("ann", "@/etc/shadow"), -1);
    EXPECT_EQ(nic_write_pppd("ann\nbob", "pw"), -1);
    EXPECT_HAS(rig::content(pap), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(nic_write_pppd_options("ann", "pw"), 0);
    EXPECT_FALSE(rig::present("/etc/config/ppp/options"));
    EXPECT_EQ(nic_write_pppd_options(nullptr, "pw"), -1);
    EXPECT_EQ(nic_write_pppd("ann", nullptr), -1);

    rig::put(pppoe_conf, "USER=old\nDEMAND=no\n");
    for (auto account : {pppoe_account("ann\nbob", "pw"), pppoe_account("ann", "pw\nx")}) {
        EXPECT_EQ(NIC_Set_PPPOE(&account), -1);
        EXPECT_EQ(rig::setting("PPPOE", "Connect On Boot"), rig::missing);
        EXPECT_EQ(rig::content(pppoe_conf), "USER=old\nDEMAND=no\n");
    }
    NIC_PPTP_INFO pptp{"10.0.0.1\n", "ann", "pw", 0, 300, 0};
    EXPECT_EQ(NIC_Set_PPTP(&pptp), -1);
    EXPECT_EQ(rig::setting("PPTP", "Idle Timeout"), rig::missing);

    const rig::ReadOnly settings;
    EXPECT_EQ(nic_write_pppd("ann", "pw"), -1);
    auto info = pppoe_account("ann", "pw");
    EXPECT_EQ(NIC_Set_PPPOE(&info), -1);
}

TEST(PptpAccount, DerivesTheLocalAddressAndWritesPppdOptions) {
    rig::set("eth0", "Usage", "PPTP");
    NIC_PPTP_INFO info{"192.168.5.1", "ann", "pw", 1, 60, 1};
    EXPECT_EQ(NIC_Set_PPTP(&info), 0);
    EXPECT_EQ(rig::setting("PPTP", "Local IP"), "192.168.5.141");
    EXPECT_EQ(rig::setting("PPTP", "Server IP"), "192.168.5.1");
    EXPECT_EQ(rig::setting("PPTP", "Fail Use DHCP"), "TRUE");
    EXPECT_EQ(rig::content("/etc/config/ppp/options"),
              "name \"ann\"\nnoauth\nnoipdefault\nusepeerdns\ndefaultroute\nmtu 1492\nmru 1492\n");
    EXPECT_EQ(rig::content(pap), "\"ann\"   *       \"pw\"\n");
    std::strcpy(info.server_ip, "10.0.0.141");
    EXPECT_EQ(NIC_Set_PPTP(&info), 0);
    EXPECT_EQ(rig::setting("PPTP", "Local IP"), "10.0.0.142");
    std::strcpy(info.server_ip, "10.1");
    EXPECT_EQ(NIC_Set_PPTP(&info), 0);
    EXPECT_EQ(rig::setting("PPTP", "Local IP"), "10.1.0.141");

    NIC_PPTP_INFO read{};
    EXPECT_EQ(NIC_Get_PPTP(&read), 0);
    EXPECT_STREQ(read.password, "pw");
    EXPECT_EQ(read.keep_alive, 1);
    EXPECT_EQ(read.idle_timeout, 60);
    EXPECT_EQ(NIC_Is_Support_PPTP(), 0);
    rig::set("PPPOE", "Support", "true");
    EXPECT_EQ(NIC_Is_Support_PPTP(), 1);
}

TEST(DialUpStatus, PppoeAnswersFromTheLinkAndTheClient) {
    rig::set("eth0", "Usage", "PPPOE");
    rig::stand_in("/sbin/ifconfig", {.status = 1});
    rig::stand_in("/sbin/pidof", {.status = 1});
    EXPECT_EQ(NIC_Get_PPPOE_Status(), 1);
    EXPECT_EQ(NIC_Get_PPTP_Status(), 11);
    EXPECT_COMMANDS("/sbin/pidof pppoe", "/sbin/ifconfig ppp0", "/sbin/ifconfig ppp0");
    rig::set("Network", "Wan DHCP", "TRUE");
    EXPECT_EQ(NIC_Get_PPPOE_Status(), 5);
    EXPECT_EQ(NIC_Get_PPTP_Status(), 15);
}

TEST(DialUpStatus, AddresslessLinkIsNotConnected) {
    rig::set("eth0", "Usage", "PPPOE");
    ppp0_with("", false);
    EXPECT_EQ(NIC_Get_PPPOE_Status(), 3);
    EXPECT_EQ(NIC_Get_PPTP_Status(), 13);
    EXPECT_EQ(NIC_Get_Status(1), 2);
}

TEST(DialUpStatus, DiallingAddressTellsWhetherTheClientRuns) {
    rig::set("eth0", "Usage", "PPPOE");
    ppp0_with("10.112.112.112", false);
    EXPECT_EQ(NIC_Get_PPPOE_Status(), 2);
    rig::stand_in("/sbin/pidof");
    EXPECT_EQ(NIC_Get_PPPOE_Status(), 3);
    EXPECT_EQ(NIC_Get_PPTP_Status(), 14);
    EXPECT_EQ(NIC_Start_PPTP(), 0);
    rig::stand_in("/etc/init.d/network.sh");
    rig::commands();
    EXPECT_EQ(NIC_Start_PPPOE(), 0);
    EXPECT_EQ(rig::commands().back(), "/etc/init.d/network.sh start wan");
}

TEST(DialUpStatus, ConnectedLinkIsNotRestarted) {
    rig::set("eth0", "Usage", "PPPOE");
    ppp0_with("100.64.0.9", false);
    rig::stand_in("/etc/init.d/network.sh");
    EXPECT_EQ(NIC_Get_PPPOE_Status(), 4);
    EXPECT_EQ(NIC_Start_PPPOE(), 0);
    EXPECT_EQ(NIC_Get_Status(1), 1);
    EXPECT_EQ(NIC_Stop_PPTP(), 0);
    EXPECT_EQ(rig::commands().back(), "/etc/init.d/network.sh stop wan");
}

TEST(DhcpStatus, NeedsADhcpInterfaceWithAnAddress) {
    rig::set("eth0", "Usage", "DHCP");
    EXPECT_EQ(NIC_Get_DHCP_Status(10), 23);
    rig::set("eth0", "Usage", "STATIC");
    EXPECT_EQ(NIC_Get_DHCP_Status(10), 22);
    ASSERT_EQ(rig::shell("ip link add eth0 type veth peer name eth1 && ip addr add 10.0.0.2/8 dev eth0 && "
                         "ip link set eth0 up && ip link set eth1 up")
                  .status,
              0);
    rig::set("eth0", "Usage", "DHCP");
    EXPECT_EQ(NIC_Get_DHCP_Status(10), 21);
}

TEST(DialUp, SmallHelpers) {
    struct Case {
        const char *ip;
        int n;
        const char *field;
    };
    char buf[16];
    for (const auto &[ip, n, field] : {Case{"192.168.5.1", 0, "192"},
                                       {"192.168.5.1", 3, "1"},
                                       {"192.168.5.1", 2, "5"},
                                       {"192.168", 2, nullptr},
                                       {"1.2.3.4", 4, nullptr},
                                       {"1.2.3.4", -1, nullptr},
                                       {"1234567890.1234567", 0, nullptr}}) {
        const char *got = nic_parser_ipaddr(buf, ip, n);
        if (field)
            EXPECT_STREQ(got, field) << ip << " " << n;
        else
            EXPECT_EQ(got, nullptr) << ip << " " << n;
    }
    EXPECT_EQ(NIC_Get_PPPOE_Latest_Error(), 0);
    rig::put("/var/pppd.error", "19\nlater\n");
    EXPECT_EQ(NIC_Get_PPPOE_Latest_Error(), 19);
}
