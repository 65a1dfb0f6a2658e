#include <ostra/accounts.h>

#include "accounts/render_radius.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

constexpr char settings[] = "/etc/config/radius_global.conf";
constexpr char clients_conf[] = "/etc/raddb/clients.conf";
constexpr char radiusd[] = "/usr/local/sbin/radiusd";

RADIUS_CLIENT client(const char *ip, const char *name = "", int mask = 24) {
    RADIUS_CLIENT made{.mask = mask, .enable = 1};
    std::strcpy(made.name, name);
    std::strcpy(made.IP, ip);
    std::strcpy(made.secret, "s3cretkey");
    std::strcpy(made.shortname, "switch");
    return made;
}

} // namespace

TEST(Radius, NamesTheModeOfEachType) {
    const std::pair<int, const char *> modes[] = {{1, "rad"},
                                                  {2, "local"},
                                                  {3, "rad_local"},
                                                  {4, "ldap"},
                                                  {5, "rad_ldap"},
                                                  {6, "local_ldap"},
                                                  {7, "rad_local_ldap"},
                                                  {9, "rad_ad"},
                                                  {10, "local_ad"},
                                                  {11, "rad_local_ad"},
                                                  {0, "ad"},
                                                  {8, "ad"},
                                                  {12, "ad"}};
    for (const auto &[type, name] : modes)
        EXPECT_EQ(ostra::radius::mode_name(type), name) << type;
}

TEST(Radius, CombinesTheAuthenticationSources) {
    EXPECT_EQ(Get_Radius_Auth_Type(), 1);
    EXPECT_EQ(Get_Radius_Allow_Auth_Type(), 3);
    ASSERT_EQ(Enable_Radius_Allow_SystemUser(1), 0);
    EXPECT_EQ(Get_Radius_Auth_Type(), 3);
    ASSERT_EQ(Set_Radius_Auth_Type(5), 0);
    ASSERT_EQ(Enable_Radius_Allow_SystemUser(1), 0);
    EXPECT_EQ(rig::setting("Global", "Auth Type", settings), "3");
    ASSERT_EQ(Enable_Radius_Allow_SystemUser(0), 0);
    EXPECT_EQ(Get_Radius_Auth_Type(), 1);
    rig::set("LDAP", "Enable", "TRUE");
    rig::set("global", "security", "ADS", "/etc/config/smb.conf");
    EXPECT_EQ(Get_Radius_Allow_Auth_Type(), 15);
    rig::set("LDAP", "Enable", "true");
    EXPECT_EQ(Get_Radius_Allow_Auth_Type(), 11);

    rig::put_folder("/etc/raddb/zavo_radius");
    EXPECT_EQ(Get_Radius_Auth_Port(), 1812);
    ASSERT_EQ(Set_Radius_Auth_Port(1645), 0);
    EXPECT_EQ(Get_Radius_Auth_Port(), 1645);
}

TEST(Radius, TheSettingsAreRootsAloneWhicheverWriteMakesThem) {
    ASSERT_EQ(Set_Radius_Auth_Type(5), 0);
    EXPECT_EQ(rig::mode_of(settings), 0600);
}

TEST(Radius, SwitchesTheService) {
    rig::stand_in("/etc/init.d/radius.sh", {.status = 3});
    EXPECT_EQ(Enable_Radius(1), 3 << 8);
    EXPECT_EQ(Is_Radius_Enable(), 1);
    EXPECT_EQ(rig::mode_of(settings), 0600);
    EXPECT_EQ(Reload_Radius(), 3 << 8);
    rig::commands();
    EXPECT_EQ(Enable_Radius(0), 3 << 8);
    EXPECT_HAS(rig::commands().back(), "/etc/init.d/radius.sh stop");
    EXPECT_EQ(Is_Radius_Enable(), 0);
}

TEST(Radius, StoresClientsUnderFreeNamesAfterTheServersCheck) {
    rig::stand_in(radiusd, {.script = "cat /etc/raddb/clients.conf >/tmp/checked"});
    rig::put(clients_conf, "old\n");
    RADIUS_CLIENT first = client("192.168.5.0");
    ASSERT_EQ(Set_Radius_Client(&first), 0);
    EXPECT_STREQ(first.name, "Client0");
    EXPECT_EQ(rig::content(clients_conf), "old\n") << "the check leaves the file as it was";
    EXPECT_HAS(rig::content("/tmp/checked"),
               "client 192.168.5.0/24 {\n  secret = s3cretkey\n  shortname = switch\n}\n");
    EXPECT_EQ(rig::setting("Client0", "IP", settings), "192.168.5.0");
    EXPECT_EQ(rig::setting("Global", "Client Number", settings), "1");

    RADIUS_CLIENT repeated = client("192.168.5.0");
    EXPECT_EQ(Set_Radius_Client(&repeated), -2012);
    EXPECT_EQ(Test_Radius_Client_Conf(&repeated), -2012);
    RADIUS_CLIENT same = first;
    same.enable = 0;
    ASSERT_EQ(Set_Radius_Client(&same), 0) << "a client may keep its own address";

    for (const char *ip : {"10.0.0.1 {", "10.0.0.1\n", "10.0.0.1#", "$x"}) {
        RADIUS_CLIENT forged = client(ip);
        EXPECT_EQ(Set_Radius_Client(&forged), -2012) << ip;
    }
    for (const auto &[secret, shortname, name] : {std::tuple{"two words", "switch", ""},
                                                  {"s3cretkey", "sw}", ""},
                                                  {"s3cretkey", "switch", "Client5]"}}) {
        RADIUS_CLIENT forged = client("10.0.0.9", name);
        std::strcpy(forged.secret, secret);
        std::strcpy(forged.shortname, shortname);
        EXPECT_EQ(Test_Radius_Client_Conf(&forged), -2012) << secret << shortname << name;
    }
    EXPECT_EQ(rig::content(clients_conf), "old\n");
    RADIUS_CLIENT weak = client("10.0.0.0");
    std::strcpy(weak.secret, "short");
    EXPECT_EQ(Set_Radius_Client(&weak), -2011);

    int count = 0;
    RADIUS_CLIENT *list = Read_Radius_Client(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list->enable, 0);
    EXPECT_EQ(list->mask, 24);
    Free_Radius_Client(list);

    for (int i = 1; i < 10; ++i) {
        RADIUS_CLIENT more = client(("10.0.0." + std::to_string(i)).c_str());
        ASSERT_EQ(Set_Radius_Client(&more), 0);
    }
    RADIUS_CLIENT eleventh = client("10.0.1.1");
    EXPECT_EQ(Set_Radius_Client(&eleventh), -2003);

    EXPECT_EQ(Remove_Radius_Client("Global"), -2004);
    EXPECT_EQ(Remove_Radius_Client("Client7x"), -2004);
    EXPECT_EQ(Remove_Radius_Client("Client3"), 0);
    EXPECT_EQ(rig::setting("Global", "Client Number", settings), "9");
    EXPECT_EQ(Remove_Radius_Client("Client3"), -2004);

    // The check replaces the clients file and puts it back; the settings' writes come after.
    int renames = 0;
    rig::on_renameat([&] {
        errno = EIO;
        return ++renames > 2;
    });
    RADIUS_CLIENT unstored = client("10.0.2.1", "Client3");
    EXPECT_EQ(Set_Radius_Client(&unstored), -2002);
    EXPECT_EQ(rig::content(clients_conf), "old\n");
    EXPECT_EQ(rig::setting("Client3", "IP", settings), rig::missing);
}

TEST(Radius, ReportsTheChecksComplaint) {
    rig::stand_in(radiusd,
                  {.status = 1,
                   .script = "echo 'Info: start'; echo 'Error: Failed to add client 10.0.0.1/24: bad' >&2"});
    rig::put_folder("/etc/raddb");
    RADIUS_CLIENT one = client("10.0.0.1");
    EXPECT_EQ(Test_Radius_Client_Conf(&one), 1 << 8);
    char complaint[64];
    ASSERT_EQ(Get_Radius_Error_log(complaint, sizeof complaint), 0);
    EXPECT_STREQ(complaint, "Failed to add client 10.0.0.1/24: bad");
    EXPECT_FALSE(rig::present(clients_conf));
}

TEST(Radius, TheChecksLogIsItsOwnWhateverOthersPutInTmp) {
    rig::stand_in(radiusd, {.status = 1, .script = "echo 'Error: Failed to add client 10.0.0.1/24: bad'"});
    rig::put_folder("/etc/raddb");
    rig::put("/etc/shadow", "root:x:19000::::::\n", 0600);
    rig::put_link("/tmp/radius_error", "/etc/shadow");
    RADIUS_CLIENT one = client("10.0.0.1");
    EXPECT_EQ(Test_Radius_Client_Conf(&one), 1 << 8);
    EXPECT_EQ(rig::content("/etc/shadow"), "root:x:19000::::::\n") << "the link is not followed";
    char complaint[64];
    ASSERT_EQ(Get_Radius_Error_log(complaint, sizeof complaint), 0);
    EXPECT_STREQ(complaint, "Failed to add client 10.0.0.1/24: bad");

    rig::put("/tmp/radius_error", "Error: Failed to add client forged\n");
    ASSERT_EQ(chown("/tmp/radius_error", 65534, 65534), 0);
    EXPECT_EQ(Get_Radius_Error_log(complaint, sizeof complaint), -1);

    // Nor is a FIFO at the log's name waited on.
    rig::erase("/tmp/radius_error");
    ASSERT_EQ(mkfifo("/tmp/radius_error", 0666), 0);
    EXPECT_EQ(Get_Radius_Error_log(complaint, sizeof complaint), -1);
}

TEST(Radius, GeneratesTheServersFiles) {
    rig::put(settings, "[Global]\nAuth Type = 5\n[Client0]\nIP = 10.1.0.0\nIP Mask = 16\nsecret = abcdefgh\n"
                       "shortname = core\n[Client1]\nIP = 10.2.0.0\nEnable = 0\n");
    rig::put_folder("/etc/raddb/mods-config/files");
    ASSERT_EQ(Add_One_Radius_User("ann", "password1", 1, 0, ""), 0);
    ASSERT_EQ(Add_One_Radius_User("bob", "password2", 1, -1, ""), 0);
    ASSERT_EQ(Add_One_Radius_User("cid", "password3", 0, 5, ""), 0);
    rig::stand_in("/sbin/getcfg", {.output = "/share/apps/ZRadius\n"});
    rig::put("/share/apps/ZRadius/etc/raddb/mods-enabled/ldap", "");
    rig::set("LDAP", "host", "ldap.example.org");
    rig::set("LDAP", "nss_base_shadow", "ou=people,dc=example");

    ASSERT_EQ(Init_Radius_Conf(), 0);
    EXPECT_EQ(rig::content(clients_conf),
              "client localhost {\n  ipaddr = 127.0.0.1\n  ipv6addr = ::\n  netmask = 32\n"
              "  secret = velmora482\n  require_message_authenticator = no\n"
              "  shortname\t= localhost\n  nastype     = other\n}\n\n"
              "client 10.1.0.0/16 {\n  secret = abcdefgh\n  shortname = core\n}\n\n");
    EXPECT_EQ(rig::mode_of(clients_conf), 0600);
    const std::string users = rig::content("/etc/raddb/mods-config/files/authorize");
    EXPECT_HAS(users,
               "\"ann\"  Cleartext-Password := \"password1\"\n\tTunnel-Private-Group-ID := 0\n\"bob\"");
    EXPECT_HAS(users, "\"bob\"  Cleartext-Password := \"password2\"\n\"guest\"");
    EXPECT_LACKS(users, "cid");
    EXPECT_EQ(rig::mode_of("/etc/raddb/mods-config/files/authorize"), 0600);
    EXPECT_EQ(rig::content("/etc/raddb/zavo_radius/site_inn"),
              "$INCLUDE /etc/raddb/zavo_radius/site_inn_rad_ldap");
    const std::string module = rig::content("/share/apps/ZRadius/etc/raddb/mods-enabled/ldap");
    EXPECT_HAS(module, "\tserver = 'ldap.example.org'\n");
    EXPECT_HAS(module, "\t\tbase_dn = \"ou=people,dc=example\"\n");
    EXPECT_TRUE(module.ends_with("}")) << "and no newline";
    EXPECT_EQ(rig::mode_of("/share/apps/ZRadius/etc/raddb/mods-enabled/ldap"), 0600);

    rig::set("Global", "Auth Type", "1", settings);
    ASSERT_EQ(Init_Radius_Conf(), 0);
    EXPECT_FALSE(rig::present("/etc/raddb/mods-enabled/ldap"));
    rig::erase("/etc/config/radius_users");
    EXPECT_EQ(Init_Radius_Conf(), -2001);
}

TEST(Radius, QuotesTheBindPasswordUnlessItIsPlain) {
    LDAP_INFO info{};
    std::strcpy(info.password, "abc123");
    EXPECT_HAS(ostra::radius::render_ldap_module(info), "\tpassword = abc123\n");
    std::strcpy(info.password, "a b#'$\\{");
    EXPECT_HAS(ostra::radius::render_ldap_module(info), "\tpassword = 'a b#\\'$\\\\{'\n");
    std::strcpy(info.host, "x' }");
    EXPECT_HAS(ostra::radius::render_ldap_module(info), "\tserver = 'x\\' }'\n");
}
