/*
 * Runs the library's rewrite of slapd.conf on a small mdb configuration and hands the result to
 * slaptest, so that both the text and its syntax, as the server's own tool reads it, are checked.
 */
#include <ostra/accounts.h>

#include "tests/rig/test.h"
#include "tests/rig/unit.h"

#include <cstring>

// The directory server's own tools on the configuration that the library rewrites.

TEST(LdapServerLive, TheServerAcceptsTheRewrittenConfiguration) {
    constexpr char slapd_conf[] = "/etc/config/openldap/slapd.conf";
    rig::put(slapd_conf, std::string{"# rootpw secret in a comment\n"
                                     "include "} +
                             rig::programs_etc +
                             "/ldap/schema/core.schema\n"
                             "modulepath /usr/lib/ldap\n"
                             "moduleload back_mdb\n"
                             "database mdb\n"
                             "suffix \"dc=old\"\n"
                             "rootdn \"cn=old,dc=old\"\n"
                             "rootpw old\n"
                             "directory /var/lib/ldap\n");
    LDAP_SERVER_INFO info{};
    std::strcpy(info.base, "dc=corp,dc=example,dc=org");
    std::strcpy(info.rootdn, "cn=admin,dc=corp,dc=example,dc=org");
    std::strcpy(info.rootpw, "adm1n pw");
    rig::put_folder("/tmp/ldapdb");
    // With a null third argument the new text has to land in slapd.conf itself, which is the file
    // read back below.
    ASSERT_EQ(Set_LDAP_Server_Conf_Temp(&info, "/tmp/ldapdb", nullptr), 0);

    const std::string written = rig::content(slapd_conf);
    EXPECT_HAS(written, "rootpw\t{SSHA}");
    EXPECT_LACKS(written, "adm1n");
    EXPECT_HAS(written, "suffix\tdc=corp,dc=example,dc=org\n");
    // The -u option makes slaptest a dry run that does not need a database to open, so the empty
    // folder is enough.
    const rig::Ran checked = rig::shell(std::string{"/usr/sbin/slaptest -u -f "} + slapd_conf);
    EXPECT_EQ(checked.status, 0) << checked.output;
}
