#include <ostra/accounts.h>
#include <ostra/platform/encoders.h>

#include "support/text.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char encoded_secret[] = "/etc/config/nss_ldap.ensecret";
constexpr char clear_secret[] = "/etc/config/nss_ldap.secret";
constexpr char nss_conf[] = "/etc/config/nss_ldap.conf";
constexpr char cache[] = "/tmp/ldap_user_list_cache";
constexpr char smbpasswd[] = "/usr/local/samba/bin/smbpasswd";
constexpr char net[] = "/usr/local/samba/bin/net";
constexpr char ldapsearch[] = "/usr/bin/ldapsearch";

LDAP_INFO directory(int ssl = 2, const char *base = "dc=example,dc=org") {
    LDAP_INFO info{};
    std::strcpy(info.host, "ldap.example.org");
    info.ssl = ssl;
    std::strcpy(info.base, base);
    std::strcpy(info.rootbindn, "cn=admin,dc=example,dc=org");
    std::strcpy(info.password, "s3cret pass");
    std::strcpy(info.nss_base_passwd, "ou=people,dc=example,dc=org");
    std::strcpy(info.nss_base_group, "ou=groups,dc=example,dc=org");
    return info;
}

std::string decoded(const std::string &path) {
    std::string line = rig::content(path);
    if (line.ends_with('\n'))
        line.pop_back();
    char *clear = Password_Decode(line.c_str(), static_cast<int>(line.size()), 3);
    std::string text = clear ? clear : "<undecodable>";
    std::free(clear);
    return text;
}

/// The programs that switching runs, besides the library's own.
void stand_in_client() {
    rig::stand_in(smbpasswd, {.script = "cat >/tmp/smbpasswd.input"});
    rig::stand_ins({"/etc/init.d/ldap.sh", "/sbin/check_ldap", net, "/etc/init.d/atalk.sh",
                    "/etc/init.d/ftp.sh", "/etc/init.d/vsftpd.sh"});
}

std::string ran() { return ostra::join(rig::commands(), "\n"); }

} // namespace

TEST(LdapClient, IsOnForAnythingButFalse) {
    EXPECT_EQ(Is_LDAP_Enable(), 0);
    for (const auto &[stored, on] : {std::pair{"false", 0}, {"False", 0}, {"TRUE", 1}, {"yes", 1}, {"", 1}}) {
        rig::set("LDAP", "Enable", stored);
        EXPECT_EQ(Is_LDAP_Enable(), on) << stored;
    }
}

TEST(LdapClient, ReadsTheSettingsAndMigratesAClearPassword) {
    const LDAP_INFO stored = directory();
    ASSERT_EQ(Set_LDAP_Info(&stored), 0);
    rig::set("LDAP", "nss_map_uidNumber", "uidattr");
    rig::put(clear_secret, "old password\n");
    rig::stand_in(net, {.output = "SID for domain UNIT is: S-1-5-21-1\n"});

    LDAP_INFO info{};
    ASSERT_EQ(Get_LDAP_Info(&info), 0);
    EXPECT_STREQ(info.host, "ldap.example.org");
    EXPECT_EQ(info.ssl, 2);
    EXPECT_STREQ(info.nss_base_group, "ou=groups,dc=example,dc=org");
    EXPECT_STREQ(info.nss_map_uidNumber, "dominounid") << "only a Domino-type directory maps";
    EXPECT_EQ(info.hash_gidNumber, 1);
    EXPECT_STREQ(info.password, "old password");
    EXPECT_STREQ(info.local_sid, " S-1-5-21-1\n");
    EXPECT_FALSE(rig::present(clear_secret));
    EXPECT_EQ(rig::mode_of(encoded_secret), 0600);
    EXPECT_EQ(decoded(encoded_secret), "old password");
    EXPECT_LACKS(rig::content(rig::main_config), "password");

    ASSERT_EQ(Set_LDAP_Server_Type(3), 1);
    ASSERT_EQ(Get_LDAP_Info(&info), 0);
    EXPECT_STREQ(info.nss_map_uidNumber, "uidattr");
    EXPECT_EQ(info.hash_uidNumber, 0);
    char password[65];
    EXPECT_EQ(get_ldap_root_pass(password), 0);
    EXPECT_STREQ(password, "old password");
    EXPECT_EQ(Get_LDAP_Info(nullptr), -1);
}

TEST(LdapClient, TheLocalSidIsWhatFollowsTheColonOfTheFirstLine) {
    for (const auto &[printed, sid] :
         {std::pair{"SID for domain UNIT is: S-1-5-21-1\nmore: x\n", " S-1-5-21-1\n"},
          {"SID for domain UNIT is: S-1-5-21-2", " S-1-5-21-2"},
          {"no SID here\nlater: x\n", ""},
          {"", ""}}) {
        rig::stand_in(net, {.output = printed});
        LDAP_INFO info{};
        ASSERT_EQ(Get_LDAP_Info(&info), 0);
        EXPECT_STREQ(info.local_sid, sid) << printed;
    }
}

TEST(LdapClient, KeepsTheClearPasswordWhenTheEncodedOneCannotBeWritten) {
    rig::put(clear_secret, "old password\n");
    std::free(Password_Encode("x", 1, 3)); // the encoder's key is made before the files are locked
    {
        const rig::ReadOnly locked;
        char password[65];
        EXPECT_EQ(get_ldap_root_pass(password), -1);
        LDAP_INFO info{};
        EXPECT_EQ(Get_LDAP_Info(&info), 0);
        EXPECT_STREQ(info.password, "old password") << "the settings still hold it";
    }
    EXPECT_EQ(rig::content(clear_secret), "old password\n");
    EXPECT_FALSE(rig::present(encoded_secret));
    rig::erase(clear_secret);
    char password[65];
    EXPECT_EQ(get_ldap_root_pass(password), -1);
}

TEST(LdapClient, RefusesTextsThatWouldAddALine) {
    LDAP_INFO info = directory();
    std::strcpy(info.base, "dc=x\nuri ldap://evil/");
    EXPECT_EQ(Set_LDAP_Info(&info), -1);
    EXPECT_EQ(Enable_LDAP(1, &info, 1), -1);
    EXPECT_EQ(Enable_LDAP(1, nullptr, 0), -1);
    EXPECT_EQ(Enable_LDAP_Samba_Auth(1, &info), -1);
    EXPECT_EQ(rig::setting("LDAP", "Enable"), rig::missing);
    EXPECT_FALSE(rig::present(nss_conf));
    EXPECT_EQ(rig::setting("global", "passdb backend", rig::smb_config), rig::missing);
}

TEST(LdapClient, SwitchingOnWritesTheNameServiceTheSmbServerAndThePassword) {
    stand_in_client();
    rig::put(cache, "stale");
    rig::put(clear_secret, "old\n");
    LDAP_INFO info = directory(2, "");
    ASSERT_EQ(Enable_LDAP(1, &info, 1), 0);

    EXPECT_EQ(rig::setting("LDAP", "Enable"), "TRUE");
    EXPECT_FALSE(rig::present(cache));
    EXPECT_FALSE(rig::present(clear_secret));
    EXPECT_FALSE(rig::present("/etc/config/nss_ldap.conf.tmp"));
    EXPECT_EQ(decoded(encoded_secret), "s3cret pass");
    EXPECT_EQ(
        rig::content(nss_conf),
        "host ldap.example.org\n"
        "uri ldap://ldap.example.org/\n"
        "ssl start_tls\n"
        "rootbinddn cn=admin,dc=example,dc=org\n"
        "nss_base_passwd ou=people,dc=example,dc=org?one\n"
        "nss_base_group ou=groups,dc=example,dc=org?one\n"
        "tls_checkpeer yes\n"
        "bind_policy soft\n"
        "bind_timelimit 2\n"
        "tls_ciphers EECDH+CHACHA20:EECDH+CHACHA20-draft:EECDH+AES128:RSA+AES128:EECDH+AES256:RSA+AES256:"
        "!MD5\n"
        "nss_initgroups_ignoreusers admin\n");
    EXPECT_EQ(rig::setting("LDAP", "host"), "ldap.example.org");
    EXPECT_EQ(rig::setting("global", "passdb backend", rig::smb_config), "ldapsam:ldap://ldap.example.org");
    EXPECT_EQ(rig::setting("global", "ldap ssl", rig::smb_config), "start tls");
    EXPECT_EQ(rig::setting("global", "ldap user suffix", rig::smb_config), "ou=people");
    EXPECT_EQ(rig::setting("global", "ldap admin dn", rig::smb_config), "cn=admin,dc=example,dc=org");
    EXPECT_EQ(Is_LDAP_Samba_Auth_Enable(), 1);
    EXPECT_EQ(rig::content("/tmp/smbpasswd.input"), "s3cret pass\ns3cret pass\n");

    // The four that the switch waits for, and the checker that it leaves running.
    const std::string commands = ostra::join(rig::await_commands(5), "\n");
    EXPECT_HAS(commands, std::string{smbpasswd} + " -s -W");
    EXPECT_HAS(commands, "/etc/init.d/ldap.sh start");
    EXPECT_HAS(commands, "/sbin/check_ldap");
    EXPECT_LACKS(commands, "s3cret");
    const std::string journal = ostra::join(rig::journal(), "\n");
    EXPECT_HAS(journal, "A020 15");
    EXPECT_HAS(journal, "A020 7");
}

TEST(LdapClient, OtherModesOnlyMarkTheClientOnAndModeZeroSwitchesItOff) {
    stand_in_client();
    rig::put(cache, "stale");
    LDAP_INFO info = directory(1);
    ASSERT_EQ(Enable_LDAP(2, &info, 1), 0);
    EXPECT_EQ(rig::setting("LDAP", "Enable"), "TRUE");
    EXPECT_FALSE(rig::present(cache));
    EXPECT_FALSE(rig::present(nss_conf));
    EXPECT_LACKS(ran(), "ldap.sh");

    ASSERT_EQ(Enable_LDAP_Samba_Auth(1, &info), 0);
    EXPECT_EQ(rig::setting("global", "passdb backend", rig::smb_config), "ldapsam:ldaps://ldap.example.org");
    EXPECT_EQ(rig::setting("global", "ldap ssl", rig::smb_config), "off");
    ASSERT_EQ(Enable_LDAP(0, nullptr, 0), 0);
    EXPECT_EQ(rig::setting("LDAP", "Enable"), "FALSE");
    EXPECT_EQ(rig::setting("global", "passdb backend", rig::smb_config), "smbpasswd");
    EXPECT_EQ(rig::setting("global", "ldap ssl", rig::smb_config), rig::missing);
    EXPECT_EQ(Is_LDAP_Samba_Auth_Enable(), 0);
    EXPECT_HAS(ran(), "/etc/init.d/ldap.sh stop");
    const std::string journal = ostra::join(rig::journal(), "\n");
    EXPECT_HAS(journal, "A020 21");
    EXPECT_HAS(journal, "A020 6");

    rig::set("LDAP", "Enable", "TRUE");
    const rig::ReadOnly locked;
    EXPECT_EQ(Enable_LDAP(0, nullptr, 0), -EIO);
}

TEST(LdapClient, ProbesTheServerWithThePasswordInAFile) {
    EXPECT_EQ(Get_LDAP_Status("ldap.example.org", "dc=example"), -1);
    rig::set("LDAP", "Enable", "TRUE");
    rig::stand_in(net);
    LDAP_INFO info = directory(1);
    ASSERT_EQ(Set_LDAP_Info(&info), 0);
    ASSERT_EQ(Enable_LDAP_Samba_Auth(0, nullptr), 0);
    char clear[] = "bind pw";
    char *encoded = Password_Encode(clear, 7, 3);
    rig::put(encoded_secret, std::string{encoded} + "\n", 0600);
    std::free(encoded);

    rig::stand_in(
        ldapsearch,
        {.status = 255, .script = "echo \"ldap_sasl_bind(SIMPLE): Can't contact LDAP server (-1)\" >&2"});
    EXPECT_EQ(Get_LDAP_Status("ldap.example.org", "dc=example"), 1);
    EXPECT_COMMANDS(std::string{net} + " getlocalsid -s /etc/default_config/smb.conf",
                    std::string{ldapsearch} +
                        " -x -H ldaps://ldap.example.org -b dc=example -o nettimeout=2");

    rig::stand_in(ldapsearch,
                  {.status = 49,
                   .script = "for a; do [ -f \"$a\" ] && cat \"$a\" >/tmp/pw; done;"
                             " [ -f /tmp/pw ] && echo 'ldap_bind: Invalid credentials (49)' >&2"});
    EXPECT_EQ(Get_LDAP_Status("ldap.example.org", "dc=example"), 2);
    EXPECT_EQ(rig::content("/tmp/pw"), "bind pw");
    const rig::Lines commands = rig::commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_HAS(commands[2], " -D cn=admin,dc=example,dc=org -y /tmp/");
    EXPECT_LACKS(commands[2], "bind pw");
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"pw"})) << "the password file is removed";

    rig::stand_in(ldapsearch);
    EXPECT_EQ(Get_LDAP_Status("ldap.example.org", "dc=example"), 0);
}

TEST(LdapClientLive, TheSmbServerTakesTheDirectoryKeys) {
    stand_in_client();
    LDAP_INFO info = directory(2);
    ASSERT_EQ(Enable_LDAP_Samba_Auth(1, &info), 0);
    for (const char *folder : {"/run/samba", "/var/lib/samba", "/var/cache/samba"})
        rig::put_folder(folder);
    const rig::Ran checked = rig::shell("/usr/bin/testparm -s /etc/smb.conf 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
    for (const char *line :
         {"passdb backend = ldapsam:ldap://ldap.example.org", "ldap admin dn = cn=admin,dc=example,dc=org",
          "ldap suffix = dc=example,dc=org", "ldap user suffix = ou=people", "ldap group suffix = ou=groups"})
        EXPECT_HAS(checked.output, line);
    EXPECT_LACKS(checked.output, "Unknown parameter");
    const rig::Ran ssl =
        rig::shell("/usr/bin/testparm -s --parameter-name='ldap ssl' /etc/smb.conf 2>/dev/null");
    EXPECT_EQ(ssl.output, "start tls\n");
}

TEST(LdapClient, AFailedSettingsWriteIsReported) {
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    const LDAP_INFO info = directory();
    EXPECT_EQ(Set_LDAP_Info(&info), -1);
    EXPECT_EQ(rig::setting("LDAP", "host"), rig::missing);
}

TEST(LdapClientLive, TheSmbToolTakesThePasswordFromItsInput) {
    stand_in_client();
    for (const char *folder : {"/run/samba", "/var/lib/samba/private", "/var/cache/samba"})
        rig::put_folder(folder);
    // The stock tool reads its configuration from elsewhere than the unit's.
    rig::stand_in(smbpasswd,
                  {.script = "exec /usr/bin/smbpasswd -c /etc/smb.conf \"$@\" >/tmp/smbpasswd.out 2>&1"});
    LDAP_INFO info = directory(2);
    ASSERT_EQ(Enable_LDAP_Samba_Auth(1, &info), 0);
    EXPECT_HAS(rig::content("/tmp/smbpasswd.out"),
               "Setting stored password for \"cn=admin,dc=example,dc=org\" in secrets.tdb");
    EXPECT_HAS(rig::content("/var/lib/samba/private/secrets.tdb"), "s3cret pass");
}

TEST(LdapClient, KeepsAPasswordThatFillsItsField) {
    stand_in_client();
    LDAP_INFO info = directory();
    std::memset(info.password, 'p', sizeof info.password); // no NUL: the field ends it
    ASSERT_EQ(Enable_LDAP(1, &info, 0), 0);
    EXPECT_EQ(decoded(encoded_secret), std::string(64, 'p'));
    LDAP_INFO read{};
    ASSERT_EQ(Get_LDAP_Info(&read), 0);
    EXPECT_EQ(std::string_view{read.password}, std::string(64, 'p'));
}
