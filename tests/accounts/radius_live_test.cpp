#include <ostra/accounts.h>

#include "tests/rig/test.h"
#include "tests/rig/unit.h"

// FreeRADIUS's own check on the files that the library generates, in the package's stock configuration with a
// small site of the test's own in place of the package's sites.

namespace {

constexpr char site[] = "server check {\n"
                        "\tlisten {\n\t\ttype = auth\n\t\tipaddr = 127.0.0.1\n\t\tport = 18120\n\t}\n"
                        "\tauthorize {\n\t\tfiles\n\t\tpap\n\t}\n"
                        "\tauthenticate {\n\t\tAuth-Type PAP {\n\t\t\tpap\n\t\t}\n\t}\n"
                        "}\n";

void lay_out_stock_configuration() {
    const rig::Ran copied =
        rig::shell(std::string{"cp -rL "} + rig::programs_etc +
                   "/freeradius/3.0 /etc/raddb && sed -i '/^\\s*\\(user\\|group\\) = freerad/d' "
                   "/etc/raddb/radiusd.conf && cd /etc/raddb/mods-enabled && "
                   "ln -s ../mods-available/pap pap && ln -s ../mods-available/files files");
    ASSERT_EQ(copied.status, 0) << copied.output;
    rig::put("/etc/raddb/sites-enabled/check", site);
}

} // namespace

TEST(RadiusLive, TheServerAcceptsTheGeneratedFiles) {
    lay_out_stock_configuration();
    rig::put("/etc/config/radius_global.conf",
             "[Global]\nAuth Type = 5\n[Client0]\nIP = 10.1.0.0\nIP Mask = 16\n"
             "secret = abcdefgh\nshortname = core\n[Client1]\nIP = 10.2.0.0\n");
    ASSERT_EQ(Add_One_Radius_User("ann", "password1", 1, 0, "desk"), 0);
    ASSERT_EQ(Add_One_Radius_User("bob", "password2", 1, -1, ""), 0);
    rig::set("LDAP", "host", "127.0.0.1:3890");
    rig::set("LDAP", "base", "dc=example,dc=org");
    rig::set("LDAP", "rootbindn", "cn=admin,dc=example,dc=org");
    rig::set("LDAP", "nss_base_shadow", "ou=people,dc=example,dc=org");
    rig::set("LDAP", "nss_base_group", "ou=groups,dc=example,dc=org");
    rig::put("/etc/config/nss_ldap.secret", "pass word#1'\n");
    // The package lies at the root, so the module that the library rewrites is the one that the server reads.
    rig::stand_in("/sbin/getcfg", {.output = "/\n"});
    ASSERT_EQ(Init_Radius_Conf(), 0);
    EXPECT_HAS(rig::content("/etc/raddb/mods-available/ldap"), "\tpassword = 'pass word#1\\''\n");

    const rig::Ran checked = rig::shell("/usr/sbin/freeradius -XC -d /etc/raddb 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_HAS(checked.output, "Configuration appears to be OK");
}

TEST(RadiusLive, AStoredUserLogsInAndGetsTheVlan) {
    lay_out_stock_configuration();
    // radtest names this host in its request.
    const rig::Ran named = rig::shell("echo '127.0.0.1 unit' >>/etc/hosts");
    ASSERT_EQ(named.status, 0);
    // The server takes the localhost block's "ipv6addr" over its "ipaddr", so the block admits no IPv4
    // client: the test asks as a client of the settings.
    rig::put("/etc/config/radius_global.conf", "[Global]\nAuth Type = 1\n[Client0]\nIP = 127.0.0.0\nIP Mask "
                                               "= 8\nsecret = abcdefgh\nshortname = lo\n");
    ASSERT_EQ(Add_One_Radius_User("ann", "password1", 1, 100, "desk"), 0);
    ASSERT_EQ(Add_One_Radius_User("bob", "password2", 0, -1, ""), 0);
    ASSERT_EQ(Init_Radius_Conf(), 0);

    // The server runs for a few seconds at most, on the loopback address alone.
    const rig::Ran ran = rig::shell(
        "timeout 20 /usr/sbin/freeradius -X -d /etc/raddb >/tmp/radiusd.log 2>&1 & server=$!; "
        "for i in 1 2 3 4 5; do "
        "timeout 4 /usr/bin/radtest ann password1 127.0.0.1:18120 0 abcdefgh >/tmp/ann 2>&1 && break; sleep "
        "0.5; "
        "done; timeout 4 /usr/bin/radtest bob password2 127.0.0.1:18120 0 abcdefgh >/tmp/bob 2>&1; "
        "kill $server; wait $server; tail -20 /tmp/radiusd.log");
    const std::string ann = rig::content("/tmp/ann");
    EXPECT_HAS(ann, "Received Access-Accept") << ran.output;
    EXPECT_HAS(ann, "Tunnel-Private-Group-Id:0 = \"100\"");
    EXPECT_HAS(rig::content("/tmp/bob"), "Access-Reject") << "a disabled user is not in the users file";
}
