#include <ostra/netservices.h>

#include "netservices/render_openvpn.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char vpn_conf[] = "/etc/config/vpn.conf";

// A valid baseline that the tests alter field by field. The management port is not set here, and
// the expected text shows 7505 for it.
ostra::OpenvpnServerData server() {
    ostra::OpenvpnServerData data;
    data.port = 1194;
    data.protocol = "udp";
    data.pool_first = "10.8.0.2";
    data.pool_last = "10.8.0.254";
    data.redirect_gateway = true;
    data.dns = "10.8.0.1";
    data.encryption = 1;
    data.compress = 1;
    data.max_clients = 5;
    return data;
}

/// A zip that keeps what it was given to pack, and where it ran.
void keeping_zip(int status = 0) {
    // The files are copied by bare name, which works just when zip is started in the directory
    // that holds them. The copies are needed because the call removes its working files before it
    // returns. No archive is made, and the given status becomes the exit status.
    rig::stand_in("/usr/local/sbin/zip",
                  {.status = status,
                   .script = "mkdir -p /var/seen && cp ca.crt openvpn.ovpn readme.txt /var/seen/ ; pwd > "
                             "/var/seen/pwd"});
}

} // namespace

TEST(OpenvpnServer, TheServerConfigurationFollowsTheSettings) {
    const auto text = ostra::render_openvpn_server(server());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "port 1194\nproto udp\ndev tun\nca /etc/openvpn/keys/ca.crt\n"
              "cert /etc/openvpn/keys/myserver.crt\nkey /etc/openvpn/keys/myserver.key\n"
              "auth-user-pass-verify /usr/sbin/vpn_check_account via-env\nclient-cert-not-required\n"
              "username-as-common-name\nno-name-remapping\ndh /etc/openvpn/keys/dh1024.pem\n"
              "server 10.8.0.0 255.255.255.0 nopool\nifconfig-pool 10.8.0.2 10.8.0.254\n"
              "ifconfig-pool-persist /var/log/ipp.txt\npush \"redirect-gateway def1\"\n"
              "push \"dhcp-option DNS 10.8.0.1\"\nclient-to-client\nduplicate-cn\nkeepalive 10 60\n"
              "reneg-sec 0\ncipher AES-128-CBC\ntls-cipher "
              "TLS-SRP-SHA-RSA-WITH-3DES-EDE-CBC-SHA:TLS-DHE-RSA-WITH-AES-128-CBC-SHA:"
              "TLS-DHE-RSA-WITH-AES-256-CBC-SHA\ncomp-lzo\nmax-clients 5\n"
              "client-connect /etc/openvpn/connect.sh\nclient-disconnect /etc/openvpn/disconnect.sh\n"
              "management localhost 7505\npersist-key\npersist-tun\nstatus /var/log/openvpn-status.log\n"
              "#log /tmp/openvpn.log\nverb 3\n");
    // Numbers out of range fall back instead of failing: encryption 3 gives the cipher of 1, 31
    // clients become 5 and port 0 becomes 1194. The protocol is written in lower case.
    auto other = server();
    other.encryption = 3;
    other.max_clients = 31;
    other.port = 0;
    other.protocol = "TCP";
    other.redirect_gateway = false;
    other.compress = 0;
    other.management_port = 7600;
    const auto changed = ostra::render_openvpn_server(other);
    ASSERT_TRUE(changed);
    EXPECT_HAS(*changed, "port 1194\nproto tcp\n");
    EXPECT_HAS(*changed, "cipher AES-128-CBC\ntls-cipher ");
    EXPECT_HAS(*changed, "max-clients 5\n");
    EXPECT_HAS(*changed, "management localhost 7600\n");
    EXPECT_LACKS(*changed, "redirect-gateway");
    EXPECT_LACKS(*changed, "comp-lzo");
    other.encryption = 0;
    // Without a cipher the tls-cipher line goes as well, so max-clients follows directly;
    // compression is still off from above.
    EXPECT_HAS(*ostra::render_openvpn_server(other), "reneg-sec 0\ncipher none\nmax-clients");
    other.encryption = 2;
    EXPECT_HAS(*ostra::render_openvpn_server(other), "cipher AES-256-CBC\n");
    // Text that would change the meaning of the file is refused: a quote and newline would close
    // the push line and add an option, a blank would add an argument, and an empty value would
    // leave one out. The result is then empty, not a partly written text.
    for (auto change : std::initializer_list<void (*)(ostra::OpenvpnServerData &)>{
             [](ostra::OpenvpnServerData &d) { d.dns = "1.1.1.1\"\nscript-security 3"; },
             [](ostra::OpenvpnServerData &d) { d.pool_first = "10.0.0.1 up"; },
             [](ostra::OpenvpnServerData &d) { d.pool_last = ""; }}) {
        // A new baseline each time keeps one bad value from hiding the effect of the next.
        auto bad = server();
        change(bad);
        EXPECT_FALSE(ostra::render_openvpn_server(bad));
    }
}

TEST(OpenvpnServer, ClientConfigurationsForTheBundleAndForProfiles) {
    // The number goes into the device as 2000 plus itself, so 3 gives tun2003, and into the name
    // of the pid file. A profile runs on this system, hence the absolute paths and the stored
    // login.
    ostra::OpenvpnClientData profile{.number = 3,
                                     .protocol = "tcp",
                                     .server = "vpn.example",
                                     .port = 1195,
                                     .encryption = 0,
                                     .compress = 0,
                                     .debug = true};
    EXPECT_EQ(*ostra::render_openvpn_client(profile),
              "client\ndev tun2003\nscript-security 3\nproto tcp\nremote  vpn.example  1195\n"
              "resolv-retry infinite\nnobind\nca /etc/openvpn/ca.crt\n"
              "auth-user-pass /etc/openvpn/openvpn_client_login.txt\nreneg-sec 0\ncipher none\n"
              "writepid /var/run/openvpn.client3.pid\nup /etc/openvpn/openvpn_up\n"
              "down /etc/openvpn/openvpn_down\ndaemon openvpn-client\nlog /tmp/openvpn_client.log\nverb 3\n");
    // The bundle is meant for another machine: the certificate is named without a directory,
    // auth-user-pass has no file so that the client asks, and no pid file is written. UDP adds
    // explicit-exit-notify, and port 0 again becomes 1194.
    ostra::OpenvpnClientData download{.bundle = true,
                                      .number = 1,
                                      .protocol = "udp",
                                      .server = "1.2.3.4",
                                      .port = 0,
                                      .encryption = 2,
                                      .compress = 1,
                                      .debug = true};
    const auto text = ostra::render_openvpn_client(download);
    ASSERT_TRUE(text);
    EXPECT_HAS(*text,
               "dev tun2001\nscript-security 3\nproto udp\nexplicit-exit-notify 1\nremote 1.2.3.4 1194\n");
    EXPECT_HAS(*text, "ca ca.crt\nauth-user-pass\nreneg-sec 0\ncipher AES-256-CBC\ntls-cipher ");
    EXPECT_HAS(*text, "comp-lzo\nlog /tmp/openvpn.log\n");
    EXPECT_LACKS(*text, "writepid");
    // A blank would split the server name into two arguments of the remote line, so nothing is
    // rendered.
    download.server = "a b";
    EXPECT_FALSE(ostra::render_openvpn_client(download));
}

TEST(OpenvpnServer, SettingsAreStoredAndTheServerFileWritten) {
    rig::stand_in("/etc/init.d/vpn_openvpn.sh");
    rig::put("/etc/resolv.conf", "nameserver 192.0.2.53\n");
    OPENVPN_CONFIG settings{};
    // No vpn.conf exists yet. The result is 4, not 0, and the structure is filled with the
    // defaults all the same.
    EXPECT_EQ(Get_OPENVPN_Settings(&settings), 4);
    EXPECT_STREQ(settings.Client_IP1, "10.8.0.2");
    EXPECT_STREQ(settings.Proto_Type, "udp");
    EXPECT_EQ(settings.Port, 1194);
    EXPECT_EQ(settings.Encryption, 1);
    EXPECT_EQ(settings.Redirect_Gateway, 1);
    EXPECT_EQ(settings.Compress, 1);
    settings.Broadcast = 0;
    // The limit is applied on rendering, not on storing: Set accepts 31, and server.conf later
    // says 5.
    settings.Max_Client = 31;
    settings.Mask = 20;
    strcpy(settings.Proto_Type, "tcp");
    settings.interface_lan = 1005;
    EXPECT_EQ(Set_OPENVPN_Settings(settings), 0);
    EXPECT_EQ(rig::setting("OPENVPN", "Broadcast support", vpn_conf), "TRUE") << "always on";
    EXPECT_EQ(rig::setting("OPENVPN", "Mask", vpn_conf), "20");
    EXPECT_EQ(Init_OPENVPN_Conf(), 0);
    const std::string conf = rig::content("/etc/openvpn/server.conf");
    EXPECT_HAS(conf, "port 1194\nproto tcp\n");
    // Manual DNS is not switched on, so the pushed server is the one from resolv.conf.
    EXPECT_HAS(conf, "push \"dhcp-option DNS 192.0.2.53\"\n");
    EXPECT_HAS(conf, "max-clients 5\n");
    // The number 1005 given as interface_lan ends up as the name ppp1005.
    EXPECT_EQ(rig::setting("OPENVPN", "interface", vpn_conf), "ppp1005");

    rig::set("OPENVPN", "Enable Manual DNS", "TRUE", vpn_conf);
    // The blank makes the address invalid, so rendering fails. The comparison with the earlier
    // text shows that server.conf is not truncated or replaced on that path.
    rig::set("OPENVPN", "Use Manual DNS", "1.1.1.1 x", vpn_conf);
    EXPECT_EQ(Init_OPENVPN_Conf(), -2101);
    EXPECT_EQ(rig::content("/etc/openvpn/server.conf"), conf);

    EXPECT_EQ(Enable_OPENVPN(1), 0);
    EXPECT_EQ(Is_OPENVPN_Enable(), 1);
    EXPECT_EQ(Restart_OPENVPN(), 0);
    // Enabling also starts the service, so two commands are recorded for the two calls.
    EXPECT_COMMANDS("/etc/init.d/vpn_openvpn.sh start", "/etc/init.d/vpn_openvpn.sh restart");
    EXPECT_EQ(Is_OPENVPN_Workable(), 0);
}

TEST(OpenvpnServer, TheBundlePacksFreshFilesAndLeavesNoneBehind) {
    keeping_zip();
    rig::put("/etc/openvpn/keys/ca.crt", "CERTIFICATE\n");
    rig::put("/var/planted", "mine\n");
    // The link has the name of a file the bundle is about to create; a plain open for writing
    // would go through it and overwrite the target.
    rig::put_link("/tmp/readme.txt", "/var/planted");
    // zip adds to an archive that already exists, so an old one has to be removed before packing.
    rig::put("/tmp/openvpn.zip", "old archive");
    EXPECT_EQ(Generate_OPENVPN_Download_Arch(), 0);
    // Bare names, together with /tmp as working directory, keep directories out of the archive.
    EXPECT_COMMANDS("/usr/local/sbin/zip /tmp/openvpn.zip ca.crt openvpn.ovpn readme.txt");
    EXPECT_EQ(rig::content("/var/seen/pwd"), "/tmp\n");
    // No external address is known yet, so a placeholder is written for the user to replace; the
    // readme explains that.
    EXPECT_HAS(rig::content("/var/seen/openvpn.ovpn"), "remote  OPENVPN_SERVER_IP  1194\n");
    EXPECT_HAS(rig::content("/var/seen/readme.txt"), "replace OPENVPN_SERVER_IP(OPENVPN_SERVER_IP) with");
    // The readme has carriage returns before its newlines and a ruler of 93 equals signs.
    EXPECT_HAS(rig::content("/var/seen/readme.txt"), "\r\n" + std::string(93, '=') + "\r\n");
    EXPECT_EQ(rig::content("/var/seen/ca.crt"), "CERTIFICATE\n");
    EXPECT_EQ(rig::content("/var/planted"), "mine\n") << "a planted link is not followed";
    EXPECT_FALSE(rig::present("/tmp/openvpn.zip")) << "the stand-in made none; the old one is gone";
    for (const char *left : {"/tmp/readme.txt", "/tmp/openvpn.ovpn", "/tmp/ca.crt"})
        EXPECT_FALSE(rig::present(left)) << left;

    rig::fact("Network", "External IP", "203.0.113.9");
    EXPECT_EQ(Generate_OPENVPN_Download_Arch(), 0);
    EXPECT_HAS(rig::content("/var/seen/openvpn.ovpn"), "remote  203.0.113.9  1194\n");
    rig::put("/etc/config/zavoddns.conf", "[ZAVO DDNS Service]\nEnable = 1\nHost Name = box\n"
                                          "Domain Name Server = relay.example\n");
    EXPECT_EQ(Generate_OPENVPN_Download_Arch(), 0);
    // The dynamic name is the host name and the domain joined by a dot, box and relay.example
    // here.
    EXPECT_HAS(rig::content("/var/seen/readme.txt"), "OPENVPN_SERVER_IP(box.relay.example)");

    keeping_zip(12);
    EXPECT_EQ(Generate_OPENVPN_Download_Arch(), -2101);
    // Puts back a zip that succeeds, so that the next failure can come from the certificate alone.
    keeping_zip();
    rig::erase("/etc/openvpn/keys/ca.crt");
    // Drops the commands recorded so far; the empty check below then means that zip was not
    // started at all without the certificate.
    rig::commands();
    EXPECT_EQ(Generate_OPENVPN_Download_Arch(), -2101);
    EXPECT_COMMANDS();
}
