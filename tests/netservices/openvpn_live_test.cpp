#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

// The stock OpenVPN client and zip against the bundle, and the stock server against its configuration.

TEST(OpenvpnLive, TheStockClientTakesTheBundleAndUnzipListsIt) {
    rig::put_link("/usr/local/sbin/zip", "/usr/bin/zip");
    rig::put("/etc/openvpn/keys/ca.crt", "not a certificate\n");
    rig::fact("Network", "External IP", "127.0.0.1");
    ASSERT_EQ(Generate_OPENVPN_Download_Arch(), 0);
    const rig::Ran listed = rig::shell("unzip -l /tmp/openvpn.zip 2>&1");
    EXPECT_EQ(listed.status, 0) << listed.output;
    for (const char *member : {"ca.crt", "openvpn.ovpn", "readme.txt"})
        EXPECT_HAS(listed.output, member);

    const rig::Ran unpacked =
        rig::shell("mkdir -p /var/client && cd /var/client && unzip -q /tmp/openvpn.zip");
    ASSERT_EQ(unpacked.status, 0);
    // Without a terminal the client stops where it would ask for the user name, after the options.
    const rig::Ran client =
        rig::shell("cd /var/client && timeout 10 /usr/sbin/openvpn --config openvpn.ovpn </dev/null 2>&1");
    EXPECT_LACKS(client.output, "Options error");
    EXPECT_HAS(client.output, "library versions");
}

TEST(OpenvpnLive, TheStockServerTakesItsConfiguration) {
    rig::put("/etc/resolv.conf", "nameserver 192.0.2.53\n");
    rig::stand_ins({"/etc/openvpn/connect.sh", "/etc/openvpn/disconnect.sh", "/usr/sbin/vpn_check_account"});
    for (const char *key : {"ca.crt", "myserver.crt", "myserver.key", "dh1024.pem"})
        rig::put(std::string{"/etc/openvpn/keys/"} + key, "not a key\n", 0600);
    ASSERT_EQ(Init_OPENVPN_Conf(), 0);
    // A current server no longer takes two of the options (the first has a successor), and its account
    // check through the environment needs a script security that the file does not give.
    const rig::Ran checked = rig::shell(
        "grep -v -e '^client-cert-not-required$' -e '^no-name-remapping$' /etc/openvpn/server.conf "
        ">/var/server.conf && timeout 10 /usr/sbin/openvpn --config /var/server.conf --verify-client-cert "
        "none "
        "--script-security 3 </dev/null 2>&1");
    EXPECT_LACKS(checked.output, "Options error") << checked.output;
    EXPECT_LACKS(checked.output, "Unrecognized option");
    EXPECT_HAS(checked.output, "library versions") << "it went on to load the keys";
}
