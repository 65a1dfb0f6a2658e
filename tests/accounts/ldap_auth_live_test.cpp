#include <ostra/accounts.h>
#include <ostra/platform/encoders.h>

#include "support/text.h"
#include "tests/rig/test.h"
#include "tests/rig/unit.h"

#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

// Directory users logging in against a private directory server in the unit.

namespace {

constexpr char bind_password[] = "unit's pw";
constexpr char slapd_conf[] = "/tmp/slapd/slapd.conf";

/// The password of the user of a kind; the clear one is long enough for the search tool to fold it.
std::string password_of(std::string_view kind) {
    return fmt::format("pw-{}{}", kind, kind == "clear" ? std::string(70, 'x') : "");
}

std::string run(const std::string &line) {
    const rig::Ran ran = rig::shell(line);
    EXPECT_EQ(ran.status, 0) << line << "\n" << ran.output;
    return std::string{ostra::trim_right(ran.output, "\n")};
}

/// A hash of `password` as the server's own tool makes it.
std::string hashed(const std::string &tag, const std::string &password) {
    rig::put("/tmp/slapd/clear", password, 0600);
    const std::string salt_format = tag == "{CRYPT}" ? " -c '$1$%.8s'" : "";
    return run("/usr/sbin/slappasswd -h '" + tag + "'" + salt_format + " -T /tmp/slapd/clear");
}

/// The server on the loopback device, with a user for each kind of stored password.
void start_server() {
    const std::string schemas = std::string{rig::programs_etc} + "/ldap/schema/";
    rig::put_folder("/tmp/slapd/db");
    rig::put(slapd_conf, fmt::format("include {0}core.schema\ninclude {0}cosine.schema\n"
                                     "include {0}nis.schema\ninclude {0}inetorgperson.schema\n"
                                     "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
                                     "pidfile /tmp/slapd/pid\ndatabase mdb\nsuffix dc=example,dc=org\n"
                                     "rootdn cn=admin,dc=example,dc=org\nrootpw {1}\n"
                                     "directory /tmp/slapd/db\n",
                                     schemas, hashed("{SSHA}", bind_password)));
    std::string entries = "dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\n"
                          "o: Example\ndc: example\n\n"
                          "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n\n";
    for (const char *tag : {"SSHA", "SMD5", "SHA", "MD5", "CRYPT", "CLEAR"}) {
        const std::string lower = ostra::to_lower(tag);
        const std::string password = password_of(lower);
        const std::string stored =
            std::string_view{tag} == "CLEAR" ? password : hashed(fmt::format("{{{}}}", tag), password);
        entries += fmt::format("dn: uid={0},ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\n"
                               "objectClass: shadowAccount\nuid: {0}\ncn: {0} user with a long name that the "
                               "search tool folds\nsn: {0}\nuserPassword: {1}\n\n",
                               lower, stored);
    }
    rig::put("/tmp/slapd/entries.ldif", entries);
    run(std::string{"/usr/sbin/slapadd -f "} + slapd_conf + " -l /tmp/slapd/entries.ldif 2>&1");
    run(std::string{"/usr/sbin/slapd -f "} + slapd_conf + " -h ldap://127.0.0.1:389/ 2>&1");
    // The search tool of this release knows only URIs: the plain mode's host and port become one.
    run("mv /usr/bin/ldapsearch /usr/bin/ldapsearch.tool");
    rig::put("/usr/bin/ldapsearch",
             "#!/bin/bash\nargs=(); host=; port=389\n"
             "while [ $# -gt 0 ]; do case \"$1\" in -h) host=$2; shift 2;; -p) port=$2; shift 2;;"
             " *) args+=(\"$1\"); shift;; esac; done\n"
             "[ -n \"$host\" ] && args=(-H \"ldap://$host:$port\" \"${args[@]}\")\n"
             "exec /usr/bin/ldapsearch.tool \"${args[@]}\"\n",
             0755);
    ASSERT_TRUE(rig::eventually([] {
        return rig::shell("/usr/bin/ldapsearch -x -h 127.0.0.1 -b dc=example,dc=org -s base >/dev/null 2>&1")
                   .status == 0;
    }));
}

void use_server(int ssl) {
    rig::stand_in("/usr/local/samba/bin/net");
    rig::set("LDAP", "Enable", "TRUE");
    rig::set("LDAP", "host", "127.0.0.1");
    rig::set("LDAP", "ssl", std::to_string(ssl));
    rig::set("LDAP", "base", "dc=example,dc=org");
    rig::set("LDAP", "rootbindn", "cn=admin,dc=example,dc=org");
    rig::set("LDAP", "nss_base_passwd", "ou=people,dc=example,dc=org");
    char *encoded = Password_Encode(bind_password, static_cast<int>(std::strlen(bind_password)), 3);
    rig::put("/etc/config/nss_ldap.ensecret", std::string{encoded} + "\n", 0600);
    std::free(encoded);
}

} // namespace

TEST(LdapAuthLive, EveryKindOfStoredPasswordLogsIn) {
    start_server();
    use_server(0);
    EXPECT_EQ(Get_LDAP_Status("127.0.0.1", "dc=example,dc=org"), 0);
    for (const char *kind : {"ssha", "smd5", "sha", "md5", "crypt", "clear"}) {
        const std::string password = password_of(kind);
        EXPECT_EQ(LDAP_User_Auth(kind, password.c_str()), 0) << kind;
        EXPECT_EQ(LDAP_User_Auth(kind, "wrong"), -1) << kind;
        EXPECT_EQ(LDAP_User_Auth(kind, ""), -1) << kind;
    }
    char stored[512];
    ASSERT_EQ(get_pass_from_ldap("clear", stored), 0);
    EXPECT_EQ(std::strlen(stored), 105U) << "the folded value is whole";
    EXPECT_EQ(LDAP_User_Auth2("clear", password_of("clear").c_str(), stored), 0);
    EXPECT_EQ(LDAP_User_Auth("nobody", "pw-ssha"), -1);

    rig::put("/etc/config/nss_ldap.ensecret", "");
    rig::erase("/etc/config/nss_ldap.ensecret");
    rig::put("/etc/config/nss_ldap.secret", "not the password");
    EXPECT_EQ(Get_LDAP_Status("127.0.0.1", "dc=example,dc=org"), 2);
}
