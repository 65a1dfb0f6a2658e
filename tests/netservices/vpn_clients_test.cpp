#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char vpn_conf[] = "/etc/config/vpn.conf";
constexpr char route_header[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string vpn_setting(const std::string &section, const std::string &key) {
    return rig::setting(section, key, vpn_conf);
}

void routes(const std::string &rows) {
    rig::put("/var/route", route_header + rows);
    rig::show_file_at("/proc/net/route", "/var/route");
}

void default_route() { routes("eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"); }

PPTP_CONFIG pptp_profile(int index, int authentication, int encryption) {
    PPTP_CONFIG p{};
    p.Index = index;
    p.Authentication = authentication;
    p.Encryption = encryption;
    strcpy(p.Server_Address, "vpn.example");
    return p;
}

OPENVPN_CONFIG openvpn_profile(int index) {
    OPENVPN_CONFIG p{};
    p.Index = index;
    strcpy(p.Server_Address, "10.9.9.9");
    strcpy(p.Proto_Type, "TCP");
    p.Port = 1195;
    p.Encryption = 0;
    p.Compress = 1;
    strcpy(p.Name, "ann");
    strcpy(p.AccessCode, "c2VjcmV0"); // "secret"
    p.Auth_User_Pass = 1;
    return p;
}

} // namespace

TEST(VpnClients, ProfilesAreNumberedStoredAndListed) {
    rig::skip_sleeps();
    PPTP_CONFIG profile = pptp_profile(0, 2, 1);
    strcpy(profile.Name, "ann");
    strcpy(profile.AccessCode, "c2VjcmV0");
    strcpy(profile.Vendor, "acme");
    profile.Enable = 1;
    EXPECT_EQ(Set_PPTP_ClientSettings(99, &profile), 1);
    EXPECT_EQ(vpn_setting("PPTP_CLIENT1", "Index"), "1");
    EXPECT_EQ(vpn_setting("PPTP_CLIENT1", "Enable"), "TRUE");
    EXPECT_EQ(vpn_setting("PPTP_CLIENT1", "AccessCode"), "c2VjcmV0");
    EXPECT_EQ(rig::mode_of(vpn_conf), 0600u) << "the file holds a password now";
    EXPECT_EQ(Set_PPTP_ClientSettings(3, &profile), 3);
    EXPECT_EQ(Get_New_Client_Section_Index("pptp"), 2);
    EXPECT_EQ(Is_PPTP_Client_Enable(3), 1);
    EXPECT_EQ(Is_PPTP_Client_Enable(2), 0);

    rig::set("PPTP_CLIENT3", "Status", "1", vpn_conf);
    rig::set("PPTP_CLIENT3", "Time Stamp", "1700000000", vpn_conf);
    rig::set("PPTP_CLIENT3", "Country Code", "DEX", vpn_conf);
    rig::set("PPTP_CLIENT1", "Time Stamp", "5", vpn_conf);
    PPTP_CONFIG list[3] = {};
    EXPECT_EQ(Get_PPTP_ClientSettings(2, list), 4);
    EXPECT_EQ(list[0].Index, 1);
    EXPECT_EQ(list[0].Time_Stamp, 0) << "read only while connected";
    EXPECT_EQ(list[1].Index, 0) << "profile 3 lies beyond a count of 2";
    EXPECT_EQ(Get_PPTP_ClientSettings(3, list), 4);
    EXPECT_EQ(list[1].Index, 3);
    EXPECT_EQ(list[1].Time_Stamp, 1700000000);
    EXPECT_EQ(std::string(list[1].Country_Code, 2), "DE");
    EXPECT_EQ(Get_PPTP_ClientSettings(0, list), 0);
    EXPECT_EQ(Get_PPTP_ClientSettings(3, nullptr), -1);

    PPTP_CONFIG one{};
    EXPECT_EQ(Get_PPTP_One_ClientSettings(3, &one), 4);
    EXPECT_STREQ(one.Name, "ann");
    PPTP_CONFIG fresh{};
    EXPECT_EQ(Get_PPTP_One_ClientSettings(5, &fresh), 0);
    EXPECT_STREQ(fresh.Profile_File, "pptp");
    EXPECT_STREQ(fresh.Server_Address, "127.0.0.1");
    EXPECT_STREQ(fresh.VPN_GW, "");
    EXPECT_EQ(one.Time_Stamp, 0);
    int count = -1;
    EXPECT_EQ(Count_VPN_ClientSettings(&count, "pptp"), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Count_VPN_ClientSettings(&count, nullptr), -1);
    EXPECT_EQ(Delete_VPN_ClientSettings(1, "pptp"), 0);
    EXPECT_EQ(Count_VPN_ClientSettings(&count, "pptp"), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Get_New_Client_Section_Index("pptp"), 1);

    OPENVPN_CONFIG ovpn = openvpn_profile(0);
    EXPECT_EQ(Set_OPENVPN_ClientSettings(99, &ovpn), 1);
    OPENVPN_CONFIG read{};
    EXPECT_EQ(Get_OPENVPN_One_ClientSettings(5, &read), 0);
    EXPECT_EQ(read.Index, 5) << "the OpenVPN reader sets the number itself";
    EXPECT_STREQ(read.Profile_File, "client.conf");
    EXPECT_EQ(read.Auth_User_Pass, 1);
    EXPECT_EQ(Get_OPENVPN_One_ClientSettings(1, &read), 0);
    EXPECT_STREQ(read.Proto_Type, "TCP");
    EXPECT_EQ(read.Port, 1195);
    EXPECT_EQ(read.Compress, 1);
    EXPECT_EQ(Count_VPN_ClientSettings(&count, "openvpn"), 0);
    EXPECT_EQ(count, 1);
}

TEST(VpnClients, NumbersRunOutAndTheLockIsAlwaysReleased) {
    rig::skip_sleeps();
    std::string text;
    for (int n = 1; n <= 20; ++n)
        text += "[PPTP_CLIENT" + std::to_string(n) + "]\nIndex = " + std::to_string(n) + "\n";
    rig::put(vpn_conf, text);
    EXPECT_EQ(Get_New_Client_Section_Index("pptp"), 0) << "numbers 2 to 20 are not free";
    PPTP_CONFIG profile = pptp_profile(0, 2, 2);
    EXPECT_EQ(Set_PPTP_ClientSettings(99, &profile), -2101);
    EXPECT_FALSE(rig::present("/tmp/vpn_config.lock"));
    rig::put("/tmp/vpn_config.lock", "");
    EXPECT_EQ(Set_PPTP_ClientSettings(4, &profile), -2109);
    EXPECT_NEAR(rig::seconds_slept(), 2.0, 0.01);
    rig::erase("/tmp/vpn_config.lock");
    strcpy(profile.Name, "a\nb");
    EXPECT_EQ(Set_PPTP_ClientSettings(4, &profile), -2102);
    EXPECT_FALSE(rig::present("/tmp/vpn_config.lock"));
}

TEST(VpnClients, PeersAndOpenvpnFilesFollowTheProfile) {
    PPTP_CONFIG pptp = pptp_profile(7, 2, 2);
    ASSERT_EQ(Generate_PPTP_Config(&pptp, "/etc/peer"), 0);
    EXPECT_EQ(rig::content("/etc/peer"),
              "pty \"pptp vpn.example --nolaunchpppd --nohostroute\"\nunit 1007\nipparam pptpclient7\n"
              "usepeerdns\nrequire-mppe-128\nlock\nnoauth\nnobsdcomp\nnodeflate\nnoipdefault\nrefuse-pap\n"
              "refuse-eap\nrefuse-chap\nrefuse-mschap\nplugin /usr/lib/ppp_ext.so\nprofile 7\n");
    EXPECT_EQ(rig::mode_of("/etc/peer"), 0600u);
    pptp = pptp_profile(1, 0, 5);
    ASSERT_EQ(Generate_PPTP_Config(&pptp, "/etc/peer"), 0);
    const std::string chap = rig::content("/etc/peer");
    EXPECT_LACKS(chap, "refuse-chap");
    EXPECT_LACKS(chap, "require-mppe");
    for (const char *server : {"-oProxyCommand", "a b", "x;reboot", "$(id)", ""}) {
        strcpy(pptp.Server_Address, server);
        EXPECT_EQ(Generate_PPTP_Config(&pptp, "/etc/peer"), -2101) << server;
    }
    EXPECT_EQ(rig::content("/etc/peer"), chap);

    OPENVPN_CONFIG ovpn = openvpn_profile(7);
    ASSERT_EQ(Generate_OPENVPN_Config(&ovpn, "/etc/ovpn"), 0);
    EXPECT_EQ(rig::content("/etc/ovpn"),
              "dev tun2007\nproto tcp\nremote 10.9.9.9 1195\nclient\nnobind\ncipher none\ncomp-lzo\n"
              "writepid /var/run/openvpn.client7.pid\nreneg-sec 0\ntls-exit\nremap-usr1 SIGTERM\n"
              "connect-retry-max 1\nauth-retry nointeract\nresolv-retry infinite\nroute-noexec\n"
              "auth-user-pass /etc/config/openvpn/clients/client7.auth\nscript-security 3\n"
              "up /etc/openvpn/openvpn_up\ndown /etc/openvpn/openvpn_down\ndaemon openvpn-client\n"
              "plugin /usr/lib/vpn_ext.so 7\n");
    rig::put("/etc/config/vpn_client/ca_07.crt",
             "-----BEGIN CERTIFICATE-----\nabc\n-----END CERTIFICATE-----\n");
    ovpn.Encryption = 2;
    ovpn.Compress = 0;
    strcpy(ovpn.Proto_Type, "udp");
    ASSERT_EQ(Generate_OPENVPN_Config(&ovpn, "/etc/ovpn"), 0);
    const std::string text = rig::content("/etc/ovpn");
    EXPECT_HAS(text, "proto udp\n");
    EXPECT_HAS(text, "cipher AES-256-CBC\n");
    EXPECT_HAS(text, "tls-cipher TLS-SRP-SHA-RSA-WITH-3DES-EDE-CBC-SHA:");
    EXPECT_LACKS(text, "comp-lzo");
    EXPECT_HAS(text, "plugin /usr/lib/vpn_ext.so 7\n<ca>\n-----BEGIN CERTIFICATE-----\nabc\n"
                     "-----END CERTIFICATE-----\n</ca>\n");

    EXPECT_EQ(Generate_OPENVPN_Client_Login(&ovpn), 0);
    EXPECT_EQ(rig::content("/etc/openvpn/openvpn_client_login.txt"), "ann\nsecret");
    EXPECT_EQ(rig::mode_of("/etc/openvpn/openvpn_client_login.txt"), 0600u);
    strcpy(ovpn.AccessCode, "YQpi"); // "a\nb"
    EXPECT_EQ(Generate_OPENVPN_Client_Login(&ovpn), -2101);
    ovpn.Name[0] = '\0';
    EXPECT_EQ(Generate_OPENVPN_Client_Login(&ovpn), 0);
}

TEST(VpnClients, TheGatewayIsTheFirstRouteOffTheVpn) {
    routes("ppp0\t00000000\t01020304\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
           "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    char *gateway = get_real_default_gateway();
    ASSERT_TRUE(gateway);
    EXPECT_STREQ(gateway, "0101A8C0");
    free(gateway);
    routes("eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
           "eth1\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    EXPECT_EQ(get_real_default_gateway(), nullptr) << "only the first route counts";
    routes("eth0\t00000000\t0101A8C0\t0001\t0\t0\t0\t00000000\t0\t0\t0\n");
    EXPECT_EQ(get_real_default_gateway(), nullptr);
}

TEST(VpnClients, StartingAPptpConnection) {
    rig::skip_sleeps();
    rig::stand_in("/etc/init.d/vpn_pptp_client.sh");
    rig::stand_in("/usr/sbin/pppdclient",
                  {.script = "echo \"$ROUTE_RULE|$LD_PRELOAD|$(umask)|$(pwd)\" >/var/seen"});
    routes("ppp0\t00000000\t01020304\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    rig::journal();
    PPTP_CONFIG profile = pptp_profile(7, 2, 2);
    EXPECT_EQ(Start_PPTP_Client(7, &profile), 2);
    EXPECT_COMMANDS("/etc/init.d/vpn_pptp_client.sh stop 7");
    const rig::Lines logged = rig::journal();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_HAS(logged[0], "The VPN client connection failed, please check the network settings.");

    default_route();
    rig::put("/etc/ppp/peers", "not a folder");
    EXPECT_EQ(Start_PPTP_Client(7, &profile), 0);
    EXPECT_COMMANDS("/etc/init.d/vpn_pptp_client.sh stop 7",
                    "/usr/sbin/pppdclient file /etc/ppp/peers/pptpclient7");
    EXPECT_EQ(rig::content("/var/seen"), "0,0,3,0101A8C0|/usr/lib/libapproute.so|0000|/\n");
    EXPECT_HAS(rig::content("/etc/ppp/peers/pptpclient7"), "unit 1007\n");
    EXPECT_EQ(vpn_setting("PPTP_CLIENT7", "Status"), "2");
    EXPECT_EQ(vpn_setting("PPTP_CLIENT7", "Enable"), "TRUE");
    EXPECT_EQ(vpn_setting("PPTP_CLIENT7", "Last Error"), "0");
    EXPECT_EQ(rig::seconds_slept(), 8.0);

    rig::stand_in("/usr/sbin/pppdclient", {.status = 3});
    rig::put("/etc/ppp/peers/pptpclient7", "own peers file\n");
    strcpy(profile.External_Config, "imported");
    EXPECT_EQ(Start_PPTP_Client(7, &profile), 1);
    EXPECT_EQ(vpn_setting("PPTP_CLIENT7", "Status"), "0");
    EXPECT_EQ(vpn_setting("PPTP_CLIENT7", "Enable"), "FALSE");
    EXPECT_EQ(rig::content("/etc/ppp/peers/pptpclient7"), "own peers file\n") << "an imported file is kept";
    rig::stand_in("/usr/sbin/pppdclient", {.script = "kill -TERM $$"});
    EXPECT_EQ(Start_PPTP_Client(7, &profile), 1) << "a starter ended by a signal has failed";
}

TEST(VpnClients, StartingAnOpenvpnConnection) {
    rig::skip_sleeps();
    default_route();
    rig::stand_in("/etc/init.d/vpn_openvpn_client.sh");
    rig::stand_in("/usr/sbin/openvpnclient",
                  {.script = "cat /etc/config/openvpn/clients/client3.auth >/var/auth; stat -c %a "
                             "/etc/config/openvpn/clients/client3.auth >>/var/auth"});
    OPENVPN_CONFIG profile = openvpn_profile(3);
    EXPECT_EQ(Start_OPENVPN_Client(3, &profile), -2101) << "no configuration to read";
    rig::put("/etc/config/vpn_client/ca_03.crt", "CA\n");
    rig::commands();
    EXPECT_EQ(Start_OPENVPN_Client(3, &profile), 0);
    EXPECT_COMMANDS("/etc/init.d/vpn_openvpn_client.sh stop 3",
                    "/usr/sbin/openvpnclient --config /etc/config/openvpn/clients/client3 --cd "
                    "/etc/config/openvpn/clients");
    EXPECT_EQ(rig::content("/var/auth"), "ann\nsecret600\n");
    EXPECT_FALSE(rig::present("/etc/config/openvpn/clients/client3.auth"));
    const std::string conf = rig::content("/etc/config/openvpn/clients/client3");
    EXPECT_HAS(conf, "dev tun2003\n");
    EXPECT_HAS(conf, "plugin /usr/lib/vpn_ext.so 3\n");
    EXPECT_HAS(conf, "<ca>\nCA\n</ca>\n");
    EXPECT_EQ(vpn_setting("OPENVPN_CLIENT3", "Status"), "2");

    rig::put("/etc/imported.ovpn", "remote far.example 1194\nverb 9\nplugin /usr/lib/custom.so\nclient\n");
    strcpy(profile.External_Config, "/etc/imported.ovpn");
    rig::stand_in("/usr/sbin/openvpnclient", {.status = 1});
    rig::commands();
    EXPECT_EQ(Start_OPENVPN_Client(3, &profile), 1);
    EXPECT_COMMANDS("/etc/init.d/vpn_openvpn_client.sh stop 3",
                    "/usr/sbin/openvpnclient --config /etc/imported.ovpn --cd /etc/config/openvpn/clients");
    const std::string imported = rig::content("/etc/imported.ovpn");
    EXPECT_HAS(imported, "plugin /usr/lib/custom.so\nplugin /usr/lib/vpn_ext.so 3\n");
    EXPECT_LACKS(imported, "verb");
    EXPECT_FALSE(rig::present("/etc/config/openvpn/clients/client3.auth"));
    EXPECT_EQ(vpn_setting("OPENVPN_CLIENT3", "Enable"), "FALSE");

    rig::put("/etc/imported.ovpn", "<ca>\nx\n</key>\n");
    EXPECT_EQ(Start_OPENVPN_Client(3, &profile), -2101);
}
