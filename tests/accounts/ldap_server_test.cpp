#include <ostra/accounts.h>
#include <ostra/platform/encoders.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char section[] = "LDAP Server";
constexpr char slapd_conf[] = "/etc/config/openldap/slapd.conf";
constexpr char slappasswd[] = "/usr/sbin/slappasswd";
constexpr char crontab[] = "/etc/config/crontab";
// The first line names two keywords inside a comment, so a rewrite that matched them anywhere in a
// line would spoil it and be noticed.
constexpr char stock_conf[] = "# rootpw and suffix in a comment\n"
                              "include /etc/ldap/schema/core.schema\n"
                              "database mdb\n"
                              "suffix \"dc=old\"\n"
                              "rootdn \"cn=old\"\n"
                              "rootpw {SSHA}old\n"
                              "directory /var/lib/ldap\n";

LDAP_SERVER_INFO server(const char *password = "adm1n pw") {
    LDAP_SERVER_INFO info{};
    std::strcpy(info.fqdn, "corp.example.org");
    std::strcpy(info.base, "dc=corp,dc=example,dc=org");
    std::strcpy(info.rootdn, "cn=admin,dc=corp,dc=example,dc=org");
    std::strcpy(info.rootpw, password);
    std::strcpy(info.provider, "x");
    std::strcpy(info.SSLProtocol, "1.3");
    return info;
}

/// A slappasswd that hashes the password of the file that it is given.
void hash_passwords() {
    // Only a password handed over as a file after -T gives output, so any other way of passing it
    // yields no hash. For "adm1n pw" the line is "{SSHA}adm1n pw", which lets the tests compare
    // whole files.
    rig::stand_in(slappasswd, {.script = "[ \"$1\" = -T ] && printf '{SSHA}%s\\n' \"$(cat \"$2\")\""});
}

} // namespace

TEST(LdapServer, StoresTheSettingsWithThePasswordEncoded) {
    LDAP_SERVER_INFO info{};
    ASSERT_EQ(Get_LDAP_Server_Info(&info), 0);
    EXPECT_STREQ(info.base, "dc=ostra,dc=local");
    EXPECT_STREQ(info.rootdn, "cn=admin,dc=ostra,dc=local");
    EXPECT_STREQ(info.SSLProtocol, "1.2");
    EXPECT_STREQ(info.MaxSSLProtocol, "1.2");
    EXPECT_EQ(Is_LDAP_Server_Enable(), 0);

    const LDAP_SERVER_INFO stored = server();
    ASSERT_EQ(Set_LDAP_Server_Info(&stored), 0);
    EXPECT_EQ(rig::setting(section, "provider"), "") << "a one-letter provider is none";
    EXPECT_LACKS(rig::content(rig::main_config), "adm1n");
    ASSERT_EQ(Get_LDAP_Server_Info(&info), 0);
    EXPECT_STREQ(info.rootpw, "adm1n pw");
    EXPECT_STREQ(info.fqdn, "corp.example.org");
    EXPECT_STREQ(info.SSLProtocol, "1.3");

    rig::set(section, "rootpw", "b2xkIHB3");
    ASSERT_EQ(Get_LDAP_Server_Info(&info), 0);
    EXPECT_STREQ(info.rootpw, "old pw") << "as older releases stored it";

    LDAP_SERVER_INFO forged = server();
    // Stored as it is, the line break would end the value and open a [System] section in the
    // settings file.
    std::strcpy(forged.base, "dc=x\n[System]");
    EXPECT_EQ(Set_LDAP_Server_Info(&forged), -1);
    EXPECT_EQ(Set_LDAP_Server_Info(nullptr), -1);
    EXPECT_EQ(Get_LDAP_Server_Info(nullptr), -1);
}

TEST(LdapServer, RewritesTheServersConfigurationWithAHashedPassword) {
    rig::put(slapd_conf, stock_conf, 0640);
    hash_passwords();
    const LDAP_SERVER_INFO info = server();
    ASSERT_EQ(Set_LDAP_Server_Conf(&info), 0);
    // The three rewritten lines get a tab and lose their quotes; the comment, the order and the
    // directory stay as they were.
    EXPECT_EQ(rig::content(slapd_conf), "# rootpw and suffix in a comment\n"
                                        "include /etc/ldap/schema/core.schema\n"
                                        "database mdb\n"
                                        "suffix\tdc=corp,dc=example,dc=org\n"
                                        "rootdn\tcn=admin,dc=corp,dc=example,dc=org\n"
                                        "rootpw\t{SSHA}adm1n pw\n"
                                        "directory /var/lib/ldap\n");
    EXPECT_EQ(rig::mode_of(slapd_conf), 0640);
    const rig::Lines ran = rig::commands();
    ASSERT_EQ(ran.size(), 1u);
    // Other processes can see command lines, so the password must not be an argument.
    EXPECT_LACKS(ran[0], "adm1n");

    // Starts as null so that a set pointer proves the call filled it; the caller owns the string
    // and releases it with free.
    char *path = nullptr;
    ASSERT_EQ(Set_LDAP_Server_Conf_Temp(&info, "/share/ldap", &path), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_HAS(rig::content(path), "directory    /share/ldap\n");
    EXPECT_HAS(rig::content(slapd_conf), "directory /var/lib/ldap\n") << "left unchanged";
    std::free(path);
}

TEST(LdapServer, LeavesTheConfigurationWhenNoHashIsMade) {
    rig::put(slapd_conf, stock_conf);
    const LDAP_SERVER_INFO info = server();
    // A tool that fails and one that succeeds with a blank line both count as no hash; accepting
    // the second would write an empty rootpw.
    for (const rig::Behaviour &tool : {rig::Behaviour{.status = 1}, rig::Behaviour{.output = "\n"}}) {
        rig::stand_in(slappasswd, tool);
        char *path = nullptr;
        EXPECT_EQ(Set_LDAP_Server_Conf_Temp(&info, nullptr, &path), -1);
        EXPECT_EQ(path, nullptr);
        EXPECT_EQ(Set_LDAP_Server_Conf(&info), -1);
    }
    EXPECT_EQ(rig::content(slapd_conf), stock_conf);
    EXPECT_EQ(rig::names_in("/etc/config/openldap"), (rig::Lines{"slapd.conf"}));
    // With hashing working again, a refusal can come only from the root DN, whose line break would
    // add a second rootpw line in plain text.
    hash_passwords();
    LDAP_SERVER_INFO forged = server();
    std::strcpy(forged.rootdn, "cn=x\nrootpw plain");
    EXPECT_EQ(Set_LDAP_Server_Conf(&forged), -1);
    EXPECT_EQ(rig::content(slapd_conf), stock_conf);
}

TEST(LdapServer, DerivesTheBaseFromTheDomain) {
    // The size is the room the function is told of, terminator included. Empty labels are skipped,
    // so "a..b." gives two parts. The full base of the last row has 25 characters; 17 bytes leave
    // room for 16, which cuts it after "dc=examp" and still returns 0.
    const struct {
        const char *fqdn;
        int size;
        const char *base;
    } cases[] = {
        {"corp.example.org", 64, "dc=corp,dc=example,dc=org"},
        {"unit", 64, "dc=unit"},
        {"a..b.", 64, "dc=a,dc=b"},
        {"corp.example.org", 17, "dc=corp,dc=examp"},
    };
    for (const auto &one : cases) {
        char fqdn[64];
        std::strcpy(fqdn, one.fqdn);
        char out[64];
        ASSERT_EQ(Parse_Base_DN_From_Fqdn(fqdn, out, one.size), 0) << one.fqdn;
        EXPECT_STREQ(out, one.base);
    }
    char fqdn[] = "corp.example.org";
    char out[8];
    EXPECT_EQ(Parse_Base_DN_From_Fqdn(fqdn, out, 8), -1);
    EXPECT_EQ(Parse_Base_DN_From_Fqdn(fqdn, nullptr, 8), -1);
}

TEST(LdapServer, SchedulesTheExport) {
    rig::stand_in("/usr/bin/crontab");
    rig::put(crontab, "0 4 * * * /sbin/clean_tmp\n0 1 * * 5 /etc/init.d/ldap_backup_db.sh\n");
    rig::set("Public", "path", "/share/MD0_DATA/Public", "/etc/config/smb.conf");
    LDAP_EXPORT_DB_INFO info{};
    // Nothing is stored yet, so these are defaults: frequency is 7 although the cron line says day
    // 5, and the destination comes from the Public share.
    ASSERT_EQ(Get_Export_LDAP_DB_Info(&info), 0);
    EXPECT_EQ(info.frequency, 7);
    EXPECT_STREQ(info.destination, "/share/MD0_DATA/Public");
    EXPECT_EQ(info.overwrite, 1);
    EXPECT_EQ(info.create_new_file, 0);

    info.start = 3;
    // Frequency 7 means daily and becomes "*" in the weekday field, while 2 is written as the day
    // and gives "0 3 * * 2" below. The old export line is replaced, not joined by a second.
    ASSERT_EQ(Set_Export_LDAP_DB_Info(&info), 0);
    EXPECT_EQ(rig::content(crontab), "0 4 * * * /sbin/clean_tmp\n0 3 * * * /etc/init.d/ldap_backup_db.sh\n");
    info.frequency = 2;
    std::strcpy(info.destination, "/share/backup");
    ASSERT_EQ(Set_Export_LDAP_DB_Info(&info), 0);
    EXPECT_EQ(rig::content(crontab), "0 4 * * * /sbin/clean_tmp\n0 3 * * 2 /etc/init.d/ldap_backup_db.sh\n");
    ASSERT_EQ(Get_Export_LDAP_DB_Info(&info), 0);
    EXPECT_STREQ(info.destination, "/share/backup");
    const std::string scheduled = rig::content(crontab);
    // A line that cron cannot read would keep the whole table from being installed.
    for (const auto &[frequency, start] : {std::pair{8, 3}, {-1, 3}, {2, 24}, {2, -1}}) {
        // Each pair breaks one limit: frequency runs from 0 to 7 and start from 0 to 23.
        info.frequency = static_cast<int16_t>(frequency);
        info.start = static_cast<int16_t>(start);
        EXPECT_EQ(Set_Export_LDAP_DB_Info(&info), -1) << frequency << " " << start;
    }
    EXPECT_EQ(rig::content(crontab), scheduled);

    const std::string before = rig::content(crontab);
    EXPECT_EQ(Enable_Export_LDAP_DB(0), 0);
    EXPECT_EQ(rig::content(crontab), before) << "already off";
    // Nonzero goes with a changed switch here, unlike Set_Export_LDAP_DB_Info, where 0 is success.
    EXPECT_NE(Enable_Export_LDAP_DB(1), 0);
    EXPECT_EQ(Is_Export_LDAP_DB_Enable(), 1);
    EXPECT_EQ(rig::content(crontab), before) << "switching on writes no line";
    EXPECT_NE(Enable_Export_LDAP_DB(0), 0);
    EXPECT_EQ(rig::content(crontab), "0 4 * * * /sbin/clean_tmp\n");
}

TEST(LdapServer, AFailedSettingsWriteIsReported) {
    rig::put(crontab, "0 4 * * * /sbin/clean_tmp\n");
    // Settings are stored by renaming a new file over the old one, so a rename that fails with EIO
    // must leave nothing stored.
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    const LDAP_SERVER_INFO info = server();
    EXPECT_EQ(Set_LDAP_Server_Info(&info), -1);
    EXPECT_EQ(rig::setting(section, "fqdn"), rig::missing);
    LDAP_EXPORT_DB_INFO exported{};
    exported.frequency = 2;
    std::strcpy(exported.destination, "/share/backup");
    EXPECT_EQ(Set_Export_LDAP_DB_Info(&exported), -1);
    EXPECT_EQ(rig::content(crontab), "0 4 * * * /sbin/clean_tmp\n") << "no line for settings not stored";
}

TEST(LdapServerLive, CronAcceptsTheExportLine) {
    rig::put_folder("/var/spool/cron/crontabs");
    rig::put(crontab, "0 4 * * * /sbin/clean_tmp\n");
    LDAP_EXPORT_DB_INFO info{};
    std::strcpy(info.destination, "/share/backup");
    for (const int frequency : {0, 6, 7}) {
        info.frequency = static_cast<int16_t>(frequency);
        info.start = 23;
        ASSERT_EQ(Set_Export_LDAP_DB_Info(&info), 0);
        const rig::Ran checked = rig::shell("/usr/bin/crontab -n /etc/config/crontab 2>&1");
        EXPECT_EQ(checked.status, 0) << frequency << ": " << checked.output;
    }
}
