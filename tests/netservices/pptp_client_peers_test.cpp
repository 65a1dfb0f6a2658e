#include <ostra/netservices.h>

#include "support/text.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char chap[] = "/etc/config/ppp/chap-secrets";
constexpr char pap[] = "/etc/config/ppp/pap-secrets";

PPTP_CONFIG profile(int authentication, int encryption) {
    PPTP_CONFIG p{};
    p.Authentication = authentication;
    p.Encryption = encryption;
    strcpy(p.Server_Address, "203.0.113.5");
    strcpy(p.Name, "ann");
    strcpy(p.AccessCode, "c2VjcmV0"); // "secret"
    return p;
}

} // namespace

TEST(PptpClientPeers, OptionsAndPeersFilesLeaveOneMethod) {
    struct Case {
        int authentication;
        const char *refusals;
    };
    for (const Case c : {Case{1, "refuse-mschap-v2\nrefuse-eap\nrefuse-chap\nrefuse-mschap\n"},
                         Case{2, "refuse-pap\nrefuse-eap\nrefuse-chap\nrefuse-mschap\n"},
                         Case{3, "refuse-pap\nrefuse-mschap-v2\nrefuse-eap\nrefuse-chap\n"},
                         Case{4, "refuse-pap\nrefuse-mschap-v2\nrefuse-eap\nrefuse-mschap\n"}, Case{9, ""}}) {
        PPTP_CONFIG p = profile(c.authentication, 2);
        ASSERT_EQ(Generate_PPTP_Client_Option(2, &p), 0);
        EXPECT_EQ(rig::content("/etc/config/ppp/options.pptpclient2"),
                  std::string{"lock\nnoauth\nnobsdcomp\nnodeflate\nnoipdefault\n"} + c.refusals);
    }
    EXPECT_EQ(Delete_PPTP_Client_Option(2), 0);
    EXPECT_FALSE(rig::present("/etc/config/ppp/options.pptpclient2"));

    PPTP_CONFIG p = profile(2, 2);
    p.Allow_Connect = 1;
    ASSERT_EQ(Generate_PPTP_Client_Tunnel(2, &p), 0);
    EXPECT_EQ(
        rig::content("/etc/config/ppp/peers/pptpclient2"),
        "pty \"pptp 203.0.113.5 --nolaunchpppd --nohostroute\"\nname ann\nremotename pptpclient2\n"
        "require-mppe-128\nfile /etc/ppp/options.pptpclient2\nipparam pptpclient2\nusepeerdns\nunit 1002\n");
    p = profile(3, 1);
    ASSERT_EQ(Generate_PPTP_Client_Tunnel(2, &p), 0);
    EXPECT_LACKS(rig::content("/etc/config/ppp/peers/pptpclient2"), "mppe") << "MS-CHAP takes no MPPE line";
    EXPECT_LACKS(rig::content("/etc/config/ppp/peers/pptpclient2"), "usepeerdns");
    strcpy(p.Name, "ann debug");
    EXPECT_EQ(Generate_PPTP_Client_Tunnel(2, &p), -2101);
    p = profile(3, 1);
    strcpy(p.Server_Address, "x\" ; reboot ; \"");
    EXPECT_EQ(Generate_PPTP_Client_Tunnel(2, &p), -2101);
    EXPECT_EQ(Delete_PPTP_Client_Tunnel(2), 0);
    EXPECT_FALSE(rig::present("/etc/config/ppp/peers/pptpclient2"));
}

TEST(PptpClientPeers, PasswordLinesAreReplacedWhole) {
    rig::put(chap, "\"wan\" * \"x\" *\n\"bob\"\tpptpclient12\t\"old12\"\t*\n", 0644);
    PPTP_CONFIG p = profile(2, 2);
    EXPECT_EQ(Generate_PPTP_Client_Password(1, &p), 0);
    EXPECT_EQ(_find_passwd_pptpclient(1), 1);
    EXPECT_EQ(rig::mode_of(chap), 0600u) << "the file holds a password now";
    strcpy(p.Name, "carl");
    strcpy(p.AccessCode, "bmV3\"IA=="); // not base64
    EXPECT_EQ(Generate_PPTP_Client_Password(1, &p), -1);
    strcpy(p.AccessCode, "bmV3XCI="); // new\"
    EXPECT_EQ(Generate_PPTP_Client_Password(1, &p), 0);
    EXPECT_EQ(rig::content(chap), "\"wan\" * \"x\" *\n\"bob\"\tpptpclient12\t\"old12\"\t*\n"
                                  "\"carl\"\tpptpclient1\t\"new\\\\\\\"\"\t*\n");

    EXPECT_EQ(_update_passwd_pptpclient(12, "p12"), 1);
    EXPECT_EQ(_update_passwd_pptpclient(5, "p5"), 0);
    EXPECT_EQ(_update_passwd_pptpclient(12, "a\nb"), -2101);
    EXPECT_HAS(rig::content(chap), "\"carl\"\tpptpclient1\t\"new\\\\\\\"\"\t*\n") << "profile 1 is untouched";
    EXPECT_HAS(rig::content(chap), "\"bob\"\tpptpclient12\t\"p12\"\t*\n");

    PPTP_CONFIG papped = profile(1, 0);
    EXPECT_EQ(Generate_PPTP_Client_Password(3, &papped), 0);
    EXPECT_EQ(Generate_PPTP_Client_Password(3, &papped), 0);
    EXPECT_EQ(rig::content(pap), "\"ann\"\tpptpclient3\t\"secret\"\t*\n") << "one line, not one a call";
    strcpy(papped.AccessCode, "");
    EXPECT_EQ(Generate_PPTP_Client_Password(3, &papped), -1);
    EXPECT_EQ(Generate_PPTP_Client_Password(0, &p), -1);

    rig::put(chap, "\"a\"\tpptpclient1\t\"x\"\t*\n\n\"b\"\tpptpclient12\t\"y\"\t*\n\"w\" * \"z\" *\n", 0600);
    EXPECT_EQ(Delete_PPTP_Client_Password(1, 2), 0);
    EXPECT_EQ(rig::content(chap), "\"b\"\tpptpclient12\t\"y\"\t*\n\"w\" * \"z\" *\n");
    EXPECT_EQ(Delete_PPTP_Client_Password(12, 2), 0);
    EXPECT_EQ(rig::content(chap), "\"w\" * \"z\" *\n");
    EXPECT_EQ(Delete_PPTP_Client_Password(3, 1), 0);
    EXPECT_EQ(rig::content(pap), "");
    rig::put("/tmp/vpn_config.lock", "");
    rig::skip_sleeps();
    EXPECT_EQ(Delete_PPTP_Client_Password(3, 1), -2109);
    rig::erase("/tmp/vpn_config.lock");
    rig::erase(pap);
    EXPECT_EQ(Delete_PPTP_Client_Password(3, 1), -2101);
    EXPECT_FALSE(rig::present("/tmp/vpn_config.lock"));
}

TEST(PptpClientPeers, StockPppdTakesThePeersFiles) {
    // A stock pppd opens the device node before it prints what it parsed; a plain file will do for that.
    rig::put("/dev/ppp", "");
    PPTP_CONFIG p = profile(2, 2);
    ASSERT_EQ(Generate_PPTP_Client_Option(2, &p), 0);
    ASSERT_EQ(Generate_PPTP_Client_Tunnel(2, &p), 0);
    // The peers file names the options where the unit keeps them.
    rig::put("/etc/ppp/options.pptpclient2", rig::content("/etc/config/ppp/options.pptpclient2"));
    const auto in_effect = [](const std::string &peers) {
        const rig::Ran parsed = rig::shell("/usr/sbin/pppd dryrun file " + peers + " 2>&1");
        EXPECT_HAS(parsed.output, "pppd options in effect:");
        EXPECT_LACKS(parsed.output, "unrecognized option");
        EXPECT_LACKS(parsed.output, "In file");
        return parsed.output;
    };
    std::string parsed = in_effect("/etc/config/ppp/peers/pptpclient2");
    // pppd takes the quoted command whole and unquotes it.
    EXPECT_HAS(parsed, "pty pptp 203.0.113.5 --nolaunchpppd --nohostroute\t");
    EXPECT_HAS(parsed, "name ann\t");
    EXPECT_HAS(parsed, "require-mppe-128\t");
    EXPECT_HAS(parsed, "refuse-mschap\t");

    // A client profile's file less the unit's own plugin and its option, which a stock pppd lacks.
    PPTP_CONFIG client{};
    client.Index = 7;
    client.Authentication = 2;
    client.Encryption = 2;
    strcpy(client.Server_Address, "vpn.example");
    ASSERT_EQ(Generate_PPTP_Config(&client, "/etc/peer"), 0);
    std::string stock;
    const std::string generated = rig::content("/etc/peer");
    for (const std::string_view line : ostra::split_lines(generated))
        if (!line.starts_with("plugin ") && !line.starts_with("profile "))
            stock.append(line).append("\n");
    rig::put("/etc/peer.stock", stock);
    parsed = in_effect("/etc/peer.stock");
    EXPECT_HAS(parsed, "pty pptp vpn.example --nolaunchpppd --nohostroute\t");
    EXPECT_HAS(parsed, "unit 1007\t");
}
