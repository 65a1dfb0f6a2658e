#include <ostra/accounts.h>
#include <ostra/platform/encoders.h>

#include "support/base64.h"
#include "support/text.h"
#include "tests/rig/test.h"

#include <crypt.h>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <tuple>

using namespace std::string_literals;

namespace {

constexpr char ldapsearch[] = "/usr/bin/ldapsearch";
constexpr char bind_password[] = "unit's pw";

/// The client's settings, with the bind password stored as the client stores it.
void directory(int ssl = 1) {
    rig::stand_in("/usr/local/samba/bin/net");
    rig::set("LDAP", "host", "ldap.example.org");
    rig::set("LDAP", "ssl", std::to_string(ssl));
    rig::set("LDAP", "base", "dc=example,dc=org");
    rig::set("LDAP", "rootbindn", "cn=admin,dc=example,dc=org");
    rig::set("LDAP", "nss_base_passwd", "ou=people,dc=example,dc=org");
    char *encoded = Password_Encode(bind_password, static_cast<int>(std::strlen(bind_password)), 3);
    rig::put("/etc/config/nss_ldap.ensecret", std::string{encoded} + "\n", 0600);
    std::free(encoded);
}

std::string digest(const EVP_MD *kind, const std::string &bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, kind, nullptr);
    return {reinterpret_cast<const char *>(out), length};
}

/// A stored value as the search tool prints it: the base64 text of the attribute.
std::string printed(const std::string &value) { return ostra::base64_encode(value); }

/// A salted SHA-1 value of `password` whose digest holds a zero byte.
std::string ssha_with_zero_byte(const std::string &password) {
    for (int salt = 0;; ++salt) {
        const std::string salt_bytes = std::string{"s\0"} + std::to_string(salt);
        const std::string hash = digest(EVP_sha1(), password + salt_bytes);
        if (hash.find('\0') != std::string::npos)
            return "{SSHA}" + ostra::base64_encode(hash + salt_bytes);
    }
}

/// The search tool as a directory that knows bob: `script` answers the bind as bob.
void serve(const std::string &bind_script,
           const std::string &stored = printed("{SHA}" +
                                               ostra::base64_encode(digest(EVP_sha1(), "bob's pw")))) {
    rig::stand_in(ldapsearch,
                  {.script = "for a; do [ -f \"$a\" ] && { cat \"$a\"; echo; } >>/tmp/passwords; done\n"
                             "case \"$*\" in\n"
                             "*'uid=bob dn'*) exit 0;;\n"
                             "*'cn=bob dn'*) printf 'dn: uid=bob,ou=people,dc=exam\\n ple,dc=org\\n\\n';;\n"
                             "*userPassword*) printf 'dn: uid=bob\\nuserPassword:: " +
                             stored +
                             "\\n';;\n"
                             "*) " +
                             bind_script + ";;\nesac"});
}

/// The commands that ran, with the names of the password files left out.
rig::Lines ran() {
    rig::Lines commands = rig::commands();
    for (std::string &command : commands) {
        const size_t file = command.find("/tmp/secret_");
        if (file != std::string::npos)
            command.replace(file, std::string_view{"/tmp/secret_XXXXXX"}.size(), "FILE");
    }
    return commands;
}

/// The catalogue and entry of the last notice posted since the last look, such as "A020 14".
std::string last_notice() {
    const rig::Lines journal = rig::journal();
    for (auto line = journal.rbegin(); line != journal.rend(); ++line)
        if (line->starts_with("notice "))
            return line->substr(7, line->find(' ', 12) - 7);
    return "";
}

} // namespace

TEST(LdapAuth, StoredValuesOfEveryKind) {
    const std::string password = "bob's pw";
    const std::string salt = "NaCl\0\1"s;
    crypt_data scratch{};
    const std::string md5_crypt = crypt_rn(password.c_str(), "$1$saltsalt$", &scratch, sizeof scratch);
    const std::string sha_crypt = crypt_rn(password.c_str(), "$5$saltsalt$", &scratch, sizeof scratch);
    struct Case {
        std::string stored;
        int result;
    };
    const Case cases[] = {
        {password, 0},
        {"other", 1},
        {"{MD5}" + ostra::base64_encode(digest(EVP_md5(), password)), 0},
        {"{SHA}" + ostra::base64_encode(digest(EVP_sha1(), password)), 0},
        {"{SHA}" + ostra::base64_encode(digest(EVP_sha1(), "bob's pW")), 1},
        {"{SMD5}" + ostra::base64_encode(digest(EVP_md5(), password + salt) + salt), 0},
        {"{SSHA}" + ostra::base64_encode(digest(EVP_sha1(), password + salt) + salt), 0},
        {ssha_with_zero_byte(password), 0},
        {"{SSHA}" + ostra::base64_encode(digest(EVP_sha1(), "x" + salt) + salt), 1},
        {"{CRYPT}" + md5_crypt, 0},
        {"{CRYPT}" + std::string{crypt_rn("other", "$1$saltsalt$", &scratch, sizeof scratch)}, 1},
        {"{CRYPT}" + sha_crypt, -1},
        {"{CRYPT}ab01FAX.bQRSU", -1},
        {"{SHA256}abc", -1},
    };
    for (const auto &[stored, result] : cases)
        EXPECT_EQ(LDAP_User_Auth2("bob", password.c_str(), printed(stored).c_str()), result) << stored;
    EXPECT_EQ(LDAP_User_Auth2("bob", password.c_str(), "not base64!"), -1);
    EXPECT_EQ(LDAP_User_Auth2("bob", nullptr, "eA=="), -1);
}

TEST(LdapAuth, FindsTheUserByCnAndBindsWithoutThePasswordOnTheCommandLine) {
    directory(1);
    serve("exit 0");
    char dn[280];
    EXPECT_EQ(get_dn_from_ldap("bob", dn, sizeof dn), 0);
    EXPECT_STREQ(dn, "uid=bob,ou=people,dc=example,dc=org") << "the folded line is joined";
    char cut[8];
    EXPECT_EQ(get_dn_from_ldap("bob", cut, sizeof cut), 0);
    EXPECT_STREQ(cut, "uid=bob");
    (void)ran();
    rig::erase("/tmp/passwords");

    EXPECT_EQ(LDAP_User_Auth("bob", "bob's pw"), 0);
    const std::string search = std::string{ldapsearch} + " -H ldaps://ldap.example.org ";
    EXPECT_EQ(ran(),
              (rig::Lines{
                  "/usr/local/samba/bin/net getlocalsid -s /etc/default_config/smb.conf",
                  search + "-D cn=admin,dc=example,dc=org -y FILE -b ou=people,dc=example,dc=org uid=bob dn",
                  search + "-D cn=admin,dc=example,dc=org -y FILE -b ou=people,dc=example,dc=org cn=bob dn",
                  search + "-D uid=bob,ou=people,dc=example,dc=org -b uid=bob,ou=people,dc=example,dc=org "
                           "-y FILE",
              }));
    EXPECT_EQ(rig::content("/tmp/passwords"), "unit's pw\nunit's pw\nbob's pw\n");
    EXPECT_EQ(rig::names_in("/tmp"), rig::Lines{"passwords"}) << "the password files are removed";
    EXPECT_EQ(rig::journal(), rig::Lines{});

    directory(0);
    EXPECT_EQ(LDAP_User_Auth("bob", "bob's pw"), 0);
    EXPECT_HAS(ran().back(), " -h ldap.example.org -p 389 -D uid=bob");
    directory(2);
    EXPECT_EQ(LDAP_User_Auth("bob", "bob's pw"), 0);
    EXPECT_HAS(ran().back(), " -ZH ldap://ldap.example.org -D uid=bob");
}

TEST(LdapAuth, TheAccountsDatesDecide) {
    directory();
    const long today = time(nullptr) / 86400;
    struct Case {
        std::string attributes;
        int result;
        std::string notice;
    };
    const Case cases[] = {
        {fmt::format("shadowExpire: 0\nshadowLastChange: {}", today - 10), 0, ""},
        {fmt::format("shadowExpire: {}\nshadowLastChange: {}", today - 1, today - 10), -127, "A020 14"},
        {fmt::format("shadowExpire: {}\nshadowLastChange: {}", today + 5, today + 9), -127, "A020 14"},
        {fmt::format("shadowExpire: {}\nshadowLastChange: {}", today + 5, today - 3), 0, ""},
        {"shadowLastChange: 0", -126, "A020 16"},
        {"shadowLastChange: 17000\nsambaPwdLastSet: 0", -126, "A020 16"},
        {"shadowLastChange: 0\nsambaPwdLastSet: 1500000000", 0, ""},
        {"", 0, ""},
    };
    for (const auto &[attributes, result, notice] : cases) {
        serve("printf 'dn: uid=bob\\n" + ostra::replace_all(attributes, "\n", "\\n") + "\\n'");
        EXPECT_EQ(LDAP_User_Auth("bob", "bob's pw"), result) << attributes;
        EXPECT_EQ(last_notice(), notice) << attributes;
    }
    for (const auto &[code, result, notice] : {std::tuple{"0", 0, ""},
                                               {"-127", -127, "A020 14"},
                                               {"-126", -126, "A020 16"},
                                               {"50", 50, "A020 17"}}) {
        serve(fmt::format("echo 'ldap_bind: Some text ({})' >&2", code), printed("wrong"));
        EXPECT_EQ(LDAP_User_Auth("bob", "bob's pw"), result) << code;
        EXPECT_EQ(last_notice(), notice) << code;
    }
}

TEST(LdapAuth, AFailedBindFallsBackToTheStoredValue) {
    directory();
    serve("exit 49");
    EXPECT_EQ(LDAP_User_Auth("bob", "bob's pw"), 0) << "the stored {SHA} value matches";
    EXPECT_EQ(rig::journal(), rig::Lines{});
    EXPECT_EQ(LDAP_User_Auth("bob", "guess"), -1);
    EXPECT_HAS(ostra::join(rig::journal(), "\n"), "A020 17");
    (void)ran();

    // An empty password never reaches a bind, which the directory could take for an anonymous one.
    serve("exit 0", printed(""));
    EXPECT_EQ(LDAP_User_Auth("bob", ""), -1);
    const rig::Lines commands = ran();
    ASSERT_EQ(commands.size(), 2U);
    EXPECT_HAS(commands[1], " -x ");
    EXPECT_HAS(commands[1], " -b dc=example,dc=org uid=bob userPassword");

    serve("exit 49", printed("pw"));
    char stored[512];
    EXPECT_EQ(get_pass_from_ldap("bob", stored), 0);
    EXPECT_STREQ(stored, "cHc=\n");
    EXPECT_EQ(LDAP_User_Auth2("bob", "pw", nullptr), 0);
    EXPECT_EQ(LDAP_User_Auth2("bob", "pw", ""), 0);
    rig::stand_in(ldapsearch, {.status = 32});
    EXPECT_EQ(get_pass_from_ldap("bob", stored), -1);
    EXPECT_EQ(LDAP_User_Auth2("bob", "pw", ""), -1);
    EXPECT_EQ(LDAP_User_Auth(nullptr, "pw"), -1);
}

TEST(LdapAuth, ANameIsOneLiteralValueInTheFilter) {
    directory();
    rig::stand_in(ldapsearch);
    char dn[64];
    EXPECT_EQ(get_dn_from_ldap("*)(uid=\\", dn, sizeof dn), -1);
    const rig::Lines commands = ran();
    ASSERT_EQ(commands.size(), 3U);
    EXPECT_HAS(commands[1], " uid=\\2a\\29\\28uid=\\5c dn");
    EXPECT_HAS(commands[2], " cn=\\2a\\29\\28uid=\\5c dn");
}
