#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>

namespace {

/// Each option as "kind name=value", or "kind name" without a value.
std::vector<std::string> options(const VPN_OPTION *list) {
    std::vector<std::string> result;
    for (; list; list = list->next)
        result.push_back(std::to_string(list->kind) + " " + (list->name ? list->name : "(none)") +
                         (list->value ? std::string{"="} + list->value : ""));
    return result;
}

void release(VPN_OPTION *list) { del_vpn_option(list, nullptr, nullptr); }

} // namespace

TEST(VpnOptions, TheReaderKeepsOrderRepeatsAndBlocks) {
    VPN_OPTION *list = read_vpn_content("# a comment with\ttab and caf\xc3\xa9 remote evil\n"
                                        "remote a.example 1194\r\n"
                                        "  route 10.0.0.0 255.0.0.0\n"
                                        "remote b.example 1195\n"
                                        "; another\n"
                                        "verb 3\nverb 4\nnobind\n"
                                        "<ca>\n-----BEGIN-----\r\nabc\n-----END-----\n</ca>\n"
                                        "cipher   AES-128-CBC  \r\n");
    ASSERT_TRUE(list);
    EXPECT_EQ(options(list),
              (std::vector<std::string>{"0 remote=a.example 1194", "0 remote=b.example 1195",
                                        "0 route=10.0.0.0 255.0.0.0", "0 verb=4", "0 nobind",
                                        "1 ca=-----BEGIN-----\nabc\n-----END-----", "0 cipher=AES-128-CBC"}));
    rig::put("/etc/vpn.ovpn", "old\n", 0644);
    EXPECT_EQ(write_vpn_config(list, "/etc/vpn.ovpn"), 1);
    EXPECT_EQ(rig::content("/etc/vpn.ovpn"), "remote a.example 1194\nremote b.example 1195\n"
                                             "route 10.0.0.0 255.0.0.0\nverb 4\nnobind\ncipher AES-128-CBC\n"
                                             "<ca>\n-----BEGIN-----\nabc\n-----END-----\n</ca>\n");
    EXPECT_EQ(rig::mode_of("/etc/vpn.ovpn"), 0600u);
    release(list);

    for (const char *bad : {"<ca>\nx\n</key>\n", "<ca>\nx\n", "!option\n", "<ca x>y</ca>"})
        EXPECT_EQ(read_vpn_content(bad), nullptr) << bad;
    EXPECT_EQ(read_vpn_content("# only a comment\n\n"), nullptr);
    EXPECT_EQ(read_vpn_content(nullptr), nullptr);

    rig::put("/etc/empty.ovpn", "");
    EXPECT_EQ(read_vpn_config("/etc/empty.ovpn"), nullptr);
    EXPECT_EQ(read_vpn_config("/etc"), nullptr);
    EXPECT_EQ(read_vpn_config("/etc/missing.ovpn"), nullptr);
    list = read_vpn_config("/etc/vpn.ovpn");
    EXPECT_EQ(options(list).size(), 7u);
    release(list);
}

TEST(VpnOptions, AWrittenFileReadsBackWithEveryOption) {
    struct Case {
        const char *text;
        std::vector<std::string> read, read_back;
    };
    const Case cases[] = {
        // A name that repeats keeps every option in any letter case, so the block is not taken for a
        // setting of the plain option written before it.
        {"<Remote>\ny\n</Remote>\nremote a\n", {"1 Remote=y", "0 remote=a"}, {"0 remote=a", "1 Remote=y"}},
        {"Route a\nROUTE b\n", {"0 Route=a", "0 ROUTE=b"}, {"0 Route=a", "0 ROUTE=b"}},
        // Blocks come after the plain options of their name, and after the names with plain options.
        {"<ca>x</ca>\n<remote>y</remote>\nremote z\n<key></key>\n",
         {"1 ca=x", "1 remote=y", "0 remote=z", "1 key"},
         {"0 remote=z", "1 remote=y", "1 ca=x"}},
    };
    for (const Case &c : cases) {
        VPN_OPTION *list = read_vpn_content(c.text);
        EXPECT_EQ(options(list), c.read) << c.text;
        EXPECT_EQ(write_vpn_config(list, "/etc/vpn.ovpn"), 1);
        release(list);
        list = read_vpn_config("/etc/vpn.ovpn");
        EXPECT_EQ(options(list), c.read_back) << c.text;
        release(list);
    }
}

TEST(VpnOptions, AddingAndDeletingKeepNamesTogether) {
    VPN_OPTION *list = add_vpn_option(nullptr, "plugin", "/usr/lib/a.so", 0, 1);
    list = add_vpn_option(list, "verb", "3", 0, 0);
    list = add_vpn_option(list, "plugin", "/usr/lib/vpn_ext.so 1", 0, 1);
    list = add_vpn_option(list, "VERB", "4", 0, 0);
    list = add_vpn_option(list, "nobind", nullptr, 0, 0);
    EXPECT_EQ(options(list),
              (std::vector<std::string>{"0 plugin=/usr/lib/a.so", "0 plugin=/usr/lib/vpn_ext.so 1",
                                        "0 VERB=4", "0 nobind"}));
    EXPECT_EQ(get_vpn_option(list, "verb")->value, std::string{"4"});
    EXPECT_EQ(get_vpn_option(list, "cipher"), nullptr);
    list = del_vpn_option(list, "plugin", "/usr/lib/vpn_ext.so");
    EXPECT_EQ(options(list), (std::vector<std::string>{"0 plugin=/usr/lib/a.so", "0 VERB=4", "0 nobind"}));
    list = del_vpn_option(list, nullptr, "/usr");
    EXPECT_EQ(options(list), (std::vector<std::string>{"0 VERB=4"})) << "no value matches any prefix";
    list = del_vpn_option(list, "verb", nullptr);
    EXPECT_EQ(list, nullptr);
    list = add_vpn_option(list, "dev", "tun", 0, 0);
    EXPECT_EQ(options(list), (std::vector<std::string>{"0 dev=tun"}));
    EXPECT_EQ(add_vpn_option(list, nullptr, "x", 0, 0), nullptr);

    EXPECT_EQ(rig::printed_by([&] { dump_option(list); }), "[0] - [dev] [tun]\n");
    release(list);

    char *trimmed = ntrim("  a\r b \r\n", 9);
    EXPECT_STREQ(trimmed, "a b");
    free(trimmed);
    EXPECT_EQ(ntrim(" \r\n", 3), nullptr);
    EXPECT_EQ(ntrim("abc", 0), nullptr);
    trimmed = ntrim("abcdef", 3);
    EXPECT_STREQ(trimmed, "abc");
    free(trimmed);
}

TEST(VpnOptions, ClientOverridesAndUnwritableOptions) {
    VPN_OPTION *list =
        read_vpn_content("client\nverb 5\nbind\ndev-type tun\nredirect-gateway def1\n"
                         "plugin /usr/lib/vpn_ext.so 9\nplugin /usr/lib/other.so\nup /bin/x\n");
    list = Override_OPENVPN_Option(list, 4);
    EXPECT_EQ(options(list),
              (std::vector<std::string>{
                  "0 client", "0 plugin=/usr/lib/other.so", "0 plugin=/usr/lib/vpn_ext.so 4",
                  "0 up=/etc/openvpn/openvpn_up", "0 down=/etc/openvpn/openvpn_down", "0 nobind",
                  "0 daemon=openvpn-client", "0 auth-retry=nointeract", "0 route-noexec",
                  "0 script-security=3", "0 tls-exit", "0 remap-usr1=SIGTERM", "0 connect-retry-max=1"}));
    rig::put("/etc/kept.ovpn", "kept\n");
    VPN_OPTION *bad = add_vpn_option(list, "remote", "x\nscript-security 3", 0, 1);
    EXPECT_EQ(write_vpn_config(bad, "/etc/kept.ovpn"), 0);
    EXPECT_EQ(rig::content("/etc/kept.ovpn"), "kept\n");
    release(list);
    EXPECT_EQ(write_vpn_config(nullptr, "/etc/kept.ovpn"), 1);
    EXPECT_EQ(rig::content("/etc/kept.ovpn"), "");
}
