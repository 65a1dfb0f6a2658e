/*
 * Follows a DHCP record on its way to /etc/dhcpd.conf. convert_range cuts the reserved ranges out
 * of the pool, render_dhcpd turns plain data into the text or refuses it, create_dhcpd_conf puts
 * the text in place, and Reload_DHCP_Config does this from the stored settings and then restarts
 * or stops the server. The tests take these steps in that order, and the last one lets the
 * installed dhcpd judge the result.
 */
#include <ostra/netservices.h>

#include "netservices/render_dhcpd.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char dhcpd_conf[] = "/etc/dhcpd.conf";

// Calls convert_range and returns its list as "start-end" texts, so that a whole result can be
// compared at once.
std::vector<std::string> pieces(const char *start, const char *end, const char *r1s, const char *r1e,
                                const char *r2s, const char *r2e) {
    // A reserved range travels as one block of 32 bytes, its start at offset 0 and its end at
    // offset 16. Either text may have at most 15 characters.
    char r1[32] = {}, r2[32] = {};
    strcpy(r1, r1s);
    strcpy(r1 + 16, r1e);
    strcpy(r2, r2s);
    strcpy(r2 + 16, r2e);
    DHCP_RANGE *list = nullptr;
    EXPECT_EQ(convert_range(start, end, r1, r2, &list), 0);
    std::vector<std::string> result;
    // The texts are copied out first, because release_link frees the list that convert_range
    // allocated.
    for (const DHCP_RANGE *piece = list; piece; piece = piece->next)
        result.push_back(std::string{piece->start} + "-" + piece->end);
    release_link(list);
    return result;
}

DHCP_CONF record() {
    DHCP_CONF rec{};
    rec.enable = 1;
    strcpy(rec.start, "192.168.1.10");
    strcpy(rec.end, "192.168.1.200");
    strcpy(rec.reserve1_start, "192.168.1.50");
    strcpy(rec.reserve1_end, "192.168.1.60");
    strcpy(rec.reserve2_start, "0.0.0.0");
    strcpy(rec.reserve2_end, "192.168.1.90");
    rec.lease_days = 1;
    strcpy(rec.address, "192.168.1.1");
    strcpy(rec.subnet, "192.168.1.0");
    strcpy(rec.netmask, "255.255.255.0");
    strcpy(rec.router, "192.168.1.1");
    strcpy(rec.wins, "0.0.0.0");
    return rec;
}

} // namespace

TEST(DhcpdConf, ReservedRangesAreCutOutOfThePool) {
    const char *const p = "10.0.0.10", *const e = "10.0.0.200";
    EXPECT_EQ(pieces(p, e, "", "", "0.0.0.0", ""), (std::vector<std::string>{"10.0.0.10-10.0.0.200"}));
    // The edges of a reserved range stay in the pool: cutting 50 to 60 gives 10 to 50 and 60 to
    // 200. A reserved range of one address would thus leave two pieces that share it.
    EXPECT_EQ(pieces(p, e, "10.0.0.50", "10.0.0.60", "", ""),
              (std::vector<std::string>{"10.0.0.10-10.0.0.50", "10.0.0.60-10.0.0.200"}));
    EXPECT_EQ(pieces(p, e, "0.0.0.0", "10.0.0.60", "10.0.0.70", "10.0.0.80"),
              (std::vector<std::string>{"10.0.0.10-10.0.0.70", "10.0.0.80-10.0.0.200"}));
    EXPECT_EQ(
        pieces(p, e, "10.0.0.50", "10.0.0.60", "10.0.0.70", "10.0.0.80"),
        (std::vector<std::string>{"10.0.0.10-10.0.0.50", "10.0.0.60-10.0.0.70", "10.0.0.80-10.0.0.200"}));
    // Without a place for the list there is nothing to return, hence -1.
    EXPECT_EQ(convert_range(p, e, nullptr, nullptr, nullptr), -1);
}

TEST(DhcpdConf, TheRendererWritesEachOptionOnlyWhenSet) {
    ostra::DhcpdData data;
    data.lease_seconds = 90000;
    data.next_server = "192.168.1.1";
    data.subnet = "192.168.1.0";
    data.netmask = "255.255.255.0";
    data.pool = {{"192.168.1.10", "192.168.1.200"}};
    data.router = "0.0.0.0";
    data.wins = "0.0.0.0";
    data.name_servers = {"192.168.1.53"};
    data.wan_mac = "00:11:22:33:44:55";
    // No boot file is set, so the class falls back to pxelinux.0. The lease appears twice, as
    // maximum and as default.
    EXPECT_EQ(ostra::render_dhcpd(data),
              "max-lease-time 90000;\ndefault-lease-time 90000;\nddns-update-style interim;\nallow booting;\n"
              "allow bootp;\nclass \"pxeclients\" {\n"
              "\tmatch if substring(option vendor-class-identifier,0,9)=\"PXEClient\";\n"
              "\tnext-server 192.168.1.1;\n\tfilename \"pxelinux.0\";\n}\n"
              "subnet 192.168.1.0 netmask 255.255.255.0 {\n\trange 192.168.1.10 192.168.1.200;\n"
              "\toption netbios-name-servers 0.0.0.0;\n\toption domain-name-servers 192.168.1.53;\n}\n"
              "host myclient {\n\thardware ethernet 00:11:22:33:44:55;\n\tdeny booting;\n}\n");
    data.domain = "lan.example";
    data.router = "192.168.1.1";
    data.boot_file = "boot/x.0";
    data.name_servers = {"10.0.0.1", "10.0.0.2"};
    data.wins = "";
    // Without this address the block that denies booting to one host is left out entirely.
    data.wan_mac.reset();
    const auto text = ostra::render_dhcpd(data);
    ASSERT_TRUE(text);
    EXPECT_HAS(*text, "\tfilename \"boot/x.0\";\n");
    EXPECT_HAS(*text, "\toption routers 192.168.1.1;\n\toption domain-name  \"lan.example\";\n"
                      "\toption domain-name-servers 10.0.0.1, 10.0.0.2;\n}\n");
    EXPECT_LACKS(*text, "netbios");
    EXPECT_LACKS(*text, "host myclient");

    // Each change puts in a character that would end a quoted text or a statement in dhcpd's
    // syntax, or start a comment or a new line. The renderer has to give no text at all rather
    // than write it.
    for (auto change : std::initializer_list<void (*)(ostra::DhcpdData &)>{
             [](ostra::DhcpdData &d) { d.domain = "x\"; option y"; },
             [](ostra::DhcpdData &d) { d.boot_file = "a\\b"; },
             [](ostra::DhcpdData &d) { d.next_server = "1.1.1.1; }"; },
             [](ostra::DhcpdData &d) { d.wins = "1.1.1.1 #"; }, [](ostra::DhcpdData &d) { d.router = "x{"; },
             [](ostra::DhcpdData &d) {
                 d.pool = {{"1.1.1.1", "2.2.2.2;\n"}};
             },
             [](ostra::DhcpdData &d) { d.domain = "a\nb"; }}) {
        // A fresh copy for each case keeps one bad field from hiding the next.
        ostra::DhcpdData bad = data;
        change(bad);
        EXPECT_FALSE(ostra::render_dhcpd(bad));
    }
}

TEST(DhcpdConf, TheFileIsReplacedWholeAndTheReloadSwitchesTheServer) {
    // The record names no DNS server, so the servers come from this file.
    rig::put("/etc/resolv.conf", "nameserver 0.0.0.0\nnameserver 10.0.0.2\n");
    DHCP_CONF rec = record();
    {
        const rig::Replacements replaced{dhcpd_conf};
        EXPECT_EQ(create_dhcpd_conf(rec), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    const std::string text = rig::content(dhcpd_conf);
    EXPECT_HAS(text, "max-lease-time 86400;\ndefault-lease-time 86400;\n");
    EXPECT_HAS(text, "\trange 192.168.1.10 192.168.1.50;\n\trange 192.168.1.60 192.168.1.200;\n");
    EXPECT_HAS(text, "\toption domain-name-servers 10.0.0.2;\n") << "the unset first entry is not handed out";
    EXPECT_HAS(text, "\tnext-server 192.168.1.1;\n");

    // The refused text gives 2, and the file from the first call stays byte for byte.
    strcpy(rec.domain, "evil\";\n}");
    EXPECT_EQ(create_dhcpd_conf(rec), 2);
    EXPECT_EQ(rig::content(dhcpd_conf), text);

    rig::stand_in("/etc/init.d/dhcpd.sh");
    rig::set("DHCP Server", "Enable", "TRUE");
    // The return value repeats the switch: 1 after a restart, 0 after a stop.
    EXPECT_EQ(Reload_DHCP_Config(), 1);
    EXPECT_COMMANDS("/etc/init.d/dhcpd.sh restart");
    rig::set("DHCP Server", "Enable", "FALSE");
    EXPECT_EQ(Reload_DHCP_Config(), 0);
    EXPECT_COMMANDS("/etc/init.d/dhcpd.sh stop");
    // New content for the file, so that a replacement that went through in spite of the error
    // would show in the comparison below.
    rig::set("DHCP Server", "Start Range", "192.168.1.11");
    // Makes the rename that puts the new file in place fail with EIO. The reload then returns -1,
    // the old file stays whole, and the server's script still runs with the stored switch.
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    const std::string before = rig::content(dhcpd_conf);
    EXPECT_EQ(Reload_DHCP_Config(), -1);
    EXPECT_COMMANDS("/etc/init.d/dhcpd.sh stop");
    EXPECT_EQ(rig::content(dhcpd_conf), before);
}

TEST(DhcpdConf, TheStockServerTakesTheFile) {
    rig::put("/etc/resolv.conf", "nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    DHCP_CONF rec = record();
    strcpy(rec.domain, "lan.example");
    strcpy(rec.tftp_server, "192.168.1.5");
    strcpy(rec.boot_file, "pxelinux.0");
    ASSERT_EQ(create_dhcpd_conf(rec), 0);
    // With -t the server just checks the file and exits. Its messages go to stderr, so they are
    // joined to the output for the failure text.
    const rig::Ran checked = rig::shell("/usr/sbin/dhcpd -t -cf /etc/dhcpd.conf 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;

    // A pool outside the subnet is refused, as a one-address reserved range would be for its overlap.
    strcpy(rec.end, "192.168.2.200");
    ASSERT_EQ(create_dhcpd_conf(rec), 0);
    EXPECT_NE(rig::shell("/usr/sbin/dhcpd -t -cf /etc/dhcpd.conf 2>&1").status, 0);
}
