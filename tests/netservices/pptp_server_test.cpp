#include <ostra/netservices.h>

#include "netservices/render_pptp_server.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char vpn_conf[] = "/etc/config/vpn.conf";
constexpr char users[] = "/etc/config/vpn_user_ex.conf";
constexpr char chap[] = "/etc/config/ppp/chap-secrets";
constexpr char pap[] = "/etc/config/ppp/pap-secrets";

ostra::PptpServerData server(int authentication, int encryption) {
    ostra::PptpServerData data;
    data.pool_first = ostra::address_numbers("10.0.0.2");
    data.pool_last = ostra::address_numbers("10.0.0.254")[3];
    data.device = "eth0";
    data.broadcast = true;
    data.max_clients = 5;
    data.authentication = authentication;
    data.encryption = encryption;
    data.dns = "10.0.0.53";
    return data;
}

std::string vpn_setting(const std::string &section, const std::string &key) {
    return rig::setting(section, key, vpn_conf);
}

} // namespace

TEST(PptpServer, TheRendererChoosesAuthenticationAndEncryption) {
    const auto files = ostra::render_pptp_server(server(2, 1));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->pptpd_conf, "ppp /usr/sbin/pppd\noption /etc/ppp/options.pptpd\nlocalip 10.0.0.1\n"
                                 "remoteip 10.0.0.2-254\nbcrelay eth0\nconnections 5\n");
    EXPECT_EQ(files->options,
              "lock\nproxyarp\nname pptpd\nrefuse-pap\nrequire-mschap-v2\nrefuse-chap\n"
              "refuse-mschap\nrequire-mppe\nms-dns 10.0.0.53\ndump\nnobsdcomp\nnovj\nnovjccomp\n"
              "nologfd\nmtu 1400\nmru 1400\nlcp-echo-failure 3\nlcp-echo-interval 60\n");
    struct Case {
        int authentication, encryption;
        const char *has, *lacks;
    };
    for (const Case c : {Case{1, 2, "require-pap\nrefuse-mschap-v2\n", "mppe"},
                         Case{2, 0, "require-mppe-128\n", "require-mppe\n"},
                         Case{0, 2, "require-mschap-v2\n", "require-pap"}}) {
        const auto text = ostra::render_pptp_server(server(c.authentication, c.encryption));
        ASSERT_TRUE(text);
        EXPECT_HAS(text->options, c.has);
        EXPECT_LACKS(text->options, c.lacks);
    }
    auto debug = server(2, 2);
    debug.debug = true;
    debug.broadcast = false;
    EXPECT_HAS(ostra::render_pptp_server(debug)->pptpd_conf, "connections 5\ndebug\n");
    EXPECT_LACKS(ostra::render_pptp_server(debug)->pptpd_conf, "bcrelay");
    EXPECT_HAS(ostra::render_pptp_server(debug)->options, "debug\nlogfile /var/log/pptp.log\n");
    for (const char *dns : {"", "1.1.1.1 debug", "1.1.1.1\nplugin x.so", "#"}) {
        auto bad = server(2, 2);
        bad.dns = dns;
        EXPECT_FALSE(ostra::render_pptp_server(bad)) << dns;
    }
    EXPECT_EQ(ostra::address_numbers("192.168"), (std::array<int, 4>{192, 168, 0, 0}));
}

TEST(PptpServer, AFreshUnitGetsTheAdministratorOrTheOlderUsers) {
    rig::erase(users);
    rig::erase(vpn_conf);
    EXPECT_EQ(Is_PPTP_Enable(), 0);
    EXPECT_EQ(rig::content(users), "admin:1:1:1\n");
    EXPECT_EQ(rig::content(vpn_conf), "");

    rig::erase(users);
    rig::put("/etc/config/vpn_user.conf", "admin:1:0\nann:0:1\nbad\nann:1:1\n");
    EXPECT_EQ(Is_PPTP_Enable(), 0);
    EXPECT_EQ(rig::content(users), "admin:1:0:1\nann:0:1:0\n");
    EXPECT_TRUE(rig::present("/etc/config/vpn_user.conf"));
}

TEST(PptpServer, SettingsAreStoredAndTheServiceSwitched) {
    rig::stand_in("/etc/init.d/vpn_pptp.sh", {.status = 2});
    PPTP_CONFIG settings{};
    EXPECT_EQ(Get_PPTP_Settings(&settings), 4);
    EXPECT_STREQ(settings.Client_IP1, "10.0.0.2");
    EXPECT_STREQ(settings.Client_IP2, "10.0.0.254");
    EXPECT_EQ(settings.Max_Client, 5);
    EXPECT_EQ(settings.Authentication, 2);
    EXPECT_EQ(settings.Broadcast, 1);
    EXPECT_STREQ(settings.Manual_DNS, "0.0.0.0");
    EXPECT_EQ(settings.Mask, 0) << "the server does not read the mask";

    strcpy(settings.Client_IP1, "10.1.0.2");
    settings.Max_Client = 9;
    settings.Mask = 16;
    settings.Enable_Manual_DNS = 1;
    EXPECT_EQ(Set_PPTP_Settings(settings), 0);
    EXPECT_EQ(vpn_setting("PPTP", "Client IP 1"), "10.1.0.2");
    EXPECT_EQ(vpn_setting("PPTP", "Mask"), "16");
    EXPECT_EQ(vpn_setting("PPTP", "Enable Mabual DNS"), "TRUE");
    PPTP_CONFIG read{};
    EXPECT_EQ(Get_PPTP_Settings(&read), 4);
    EXPECT_EQ(read.Max_Client, 9);
    strcpy(settings.Manual_DNS, "1.1.1.1\n[x]");
    EXPECT_EQ(Set_PPTP_Settings(settings), -2102);
    EXPECT_EQ(Get_PPTP_Settings(nullptr), -1);

    EXPECT_EQ(Enable_PPTP(1), 2 << 8);
    EXPECT_EQ(Is_PPTP_Enable(), 1);
    EXPECT_EQ(Restart_PPTP(), 2 << 8);
    EXPECT_EQ(Reload_PPTP(), 2 << 8);
    EXPECT_COMMANDS("/etc/init.d/vpn_pptp.sh start", "/etc/init.d/vpn_pptp.sh restart",
                    "/etc/init.d/vpn_pptp.sh reload");
    {
        const rig::ReadOnly locked;
        EXPECT_EQ(Enable_PPTP(0), -2102);
    }
    EXPECT_COMMANDS();
    EXPECT_EQ(Is_PPTP_Workable(), 0);
}

TEST(PptpServer, TheVpnInterfaceFollowsTheLanNumber) {
    char device[32] = "";
    EXPECT_EQ(Get_VPN_Interface_By_Lan(2007, device, sizeof device), 2007);
    EXPECT_STREQ(device, "tun2007");
    EXPECT_EQ(Get_VPN_Interface_By_Lan(1003, device, sizeof device), 1003);
    EXPECT_STREQ(device, "ppp1003");
    EXPECT_EQ(Set_VPN_Interface("", 1), -2104);
    EXPECT_EQ(Set_VPN_Interface(nullptr, 1), -2104);
    EXPECT_EQ(Set_VPN_Interface("eth1", 3), 0);
    EXPECT_EQ(vpn_setting("VPN", "interface"), "eth1");
    EXPECT_EQ(vpn_setting("VPN", "interface lan"), "3");
    {
        const rig::ReadOnly locked;
        EXPECT_EQ(Set_VPN_Interface("eth0", 0), -2102);
    }
    rig::set("Network", "Interface Number", "2");
    strcpy(device, "left");
    EXPECT_EQ(Get_VPN_Interface(device, sizeof device), 0) << "a number beyond the interfaces is 0";
    EXPECT_STREQ(device, "eth0");
}

TEST(PptpServer, TheSecretsListTheUsersThatMayConnect) {
    rig::stand_in("/etc/init.d/vpn_pptp.sh");
    rig::put("/etc/resolv.conf", "nameserver 192.0.2.53\n");
    rig::put(users, "admin:1:1:1\nann:1:0:0\nbob:1:0:0\ncarl:1:0:0\ndora:0:1:0\n\"q\\:1:0:0\n");
    rig::fact("Disabled Accounts", "bob", "TRUE");
    rig::fact("Expired Accounts", "carl", "TRUE");
    rig::put(chap, "\"wan\" * \"secret\" *\n\"old\"    pptpd    &/etc/config/smbpasswd    *\n", 0600);
    rig::put(pap, "\"old\"    pptpd    @login    *\n\"wan\" * \"secret\" *\n", 0600);
    rig::put(vpn_conf, "[PPTP]\ninterface lan = 1002\n");

    EXPECT_EQ(Init_PPTP_Conf(1), 0);
    EXPECT_EQ(rig::content(chap), "\"wan\" * \"secret\" *\n"
                                  "\"admin\"    pptpd    &/etc/config/smbpasswd    *\n"
                                  "\"ann\"    pptpd    &/etc/config/smbpasswd    *\n"
                                  "\"\\\"q\\\\\"    pptpd    &/etc/config/smbpasswd    *\n");
    EXPECT_EQ(rig::content(pap), "\"wan\" * \"secret\" *\n\"admin\"    pptpd    @login    *\n"
                                 "\"ann\"    pptpd    @login    *\n\"\\\"q\\\\\"    pptpd    @login    *\n");
    EXPECT_EQ(rig::mode_of(chap), 0600u);
    const std::string options = rig::content("/etc/config/ppp/options.pptpd");
    EXPECT_HAS(options, "ms-dns 192.0.2.53\n");
    EXPECT_HAS(options, "logfile /var/log/pptp.log\n");
    EXPECT_EQ(rig::content("/etc/config/ppp/options"), "lock\n");
    EXPECT_HAS(rig::content("/etc/config/ppp/pptpd.conf"),
               "localip 10.0.0.1\nremoteip 10.0.0.2-254\nbcrelay ppp1002\n");
    EXPECT_EQ(vpn_setting("PPTP", "interface"), "ppp1002");

    rig::erase(users);
    rig::erase("/etc/config/vpn_user.conf");
    EXPECT_EQ(Init_PPTP_User_Conf(), -2101) << "the list's error";
    EXPECT_EQ(rig::content(chap), "\"wan\" * \"secret\" *\n");
}

TEST(PptpServer, StockPppdTakesTheOptions) {
    rig::put("/etc/resolv.conf", "nameserver 192.0.2.53\n");
    rig::put(vpn_conf, "[PPTP]\nBroadcast = FALSE\n");
    ASSERT_EQ(Init_PPTP_Conf(0), 0);
    const rig::Ran parsed = rig::shell("/usr/sbin/pppd dryrun file /etc/config/ppp/options.pptpd 2>&1");
    EXPECT_LACKS(parsed.output, "unrecognized option");
    EXPECT_LACKS(parsed.output, "In file");
    EXPECT_HAS(parsed.output, "no device specified") << "every option was taken";
}
