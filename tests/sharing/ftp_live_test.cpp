/*
 * Generates the FTP configuration from users, shares and settings, adapts it for a stock ProFTPD
 * and starts that server on the loopback address. Real curl transfers then show what each user may
 * read or write. The order matters: accounts, shares, settings and certificate must exist before
 * the configuration is generated, and the server must answer before the first check.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

#include <fmt/core.h>
#include <sstream>

// The generated configuration, served by a real server on the unit's loopback.

namespace {

constexpr char server_conf[] = "/tmp/proftpd-test.conf";
constexpr int port = 2121;

/// The directives that only the unit's own build of the server knows, and the TLS option NoCertRequest,
/// which newer stock builds no longer take.
bool is_unknown_to_stock_server(const std::string &line) {
    return line.starts_with("EnableUserWanIp") || line.starts_with("WanIp") || line.starts_with("TLSOptions");
}

std::string stock_server_conf(const std::string &generated) {
    // The modules are loaded first because the directives they define, such as the TLS ones, are
    // only known to the server afterwards.
    std::string conf = "ModulePath /usr/lib/proftpd\nLoadModule mod_ident.c\nLoadModule mod_tls.c\n";
    std::istringstream lines{generated};
    for (std::string line; std::getline(lines, line);)
        if (!is_unknown_to_stock_server(line))
            conf += line + '\n';
    // These lines tie the server to the loopback address, let it check passwords without PAM, and
    // keep its pid, scoreboard and log in one test folder.
    return conf +
           "DefaultAddress 127.0.0.1\nUseIPv6 off\nAuthPAM off\nRequireValidShell off\nDelayEngine off\n"
           "PidFile /var/run/ftp-test/pid\nScoreboardFile /var/run/ftp-test/scoreboard\n"
           "SystemLog /var/run/ftp-test/log\n";
}

void add_ftp_user(const std::string &name, uid_t id) {
    rig::add_user(name, id, 100, "/share");
    // The dollar signs are escaped for Perl, which would otherwise read $6 and $salt as variables
    // inside its double quotes.
    const std::string hash =
        rig::shell(fmt::format("perl -e 'print crypt(\"pw-{}\", \"\\$6\\$salt\\$\")'", name)).output;
    rig::put("/etc/shadow",
             (rig::present("/etc/shadow") ? rig::content("/etc/shadow") : "") +
                 fmt::format("{}:{}:19000:0:99999:7:::\n", name, hash),
             0600);
}

// Returns curl's exit status, so 0 means the transfer worked. The password follows from the name:
// "ann" logs in with "pw-ann".
int ftp(const std::string &user, const std::string &action) {
    return rig::shell(fmt::format("curl -s --max-time 10 --user {0}:pw-{0} {1}", user, action)).status;
}

std::string url(const std::string &path) { return fmt::format("ftp://127.0.0.1:{}/{}", port, path); }

} // namespace

TEST(FtpLive, TheServerKeepsToTheShareLists) {
    SKIP_UNLESS_MANY_IDS();
    rig::add_group("staff", 1100, "ivy");
    add_ftp_user("ann", 1001);
    add_ftp_user("rob", 1002);
    add_ftp_user("ivy", 1003);
    add_ftp_user("eve", 1004);
    rig::add_share("homes", {.path = "/share/DATA1/homes"});
    // Each user stands for one case: ann may write by name, rob may only read, ivy is in the
    // writing group but also banned, and eve is in no list.
    rig::add_share("Data", {.path = "/share/DATA1/Data",
                            .read_list = R"("rob")",
                            .write_list = R"("ann",@"staff")",
                            .invalid_users = R"("ivy")",
                            .valid_users = R"("ann","rob","ivy")"});
    // Open file modes make sure that a refusal comes from the server's rules and not from the file
    // system.
    rig::shell("chmod 0777 /share/DATA1/Data");
    rig::put("/share/DATA1/Data/readme", "hello\n", 0666);
    rig::put("/tmp/upload", "data\n");
    rig::put_folder("/var/run/ftp-test");
    rig::set("FTP", "Port", std::to_string(port));
    // Both flags are set because ann uploads once in plain text and once over TLS.
    rig::set("FTP", "SSL MODE", std::to_string(FTP_SSL_PLAIN_LOGIN | FTP_SSL_ENGINE));
    rig::put_folder("/etc/config/stunnel");
    rig::put("/tmp/openssl.cnf", "[req]\ndistinguished_name = name\n[name]\n");
    rig::shell("openssl req -config /tmp/openssl.cnf -x509 -newkey rsa:2048 -nodes -subj /CN=unit -days 2 "
               "-keyout /etc/config/stunnel/backup.key -out /etc/config/stunnel/backup.cert 2>/dev/null");
    ASSERT_EQ(FTP_First_Create_Conf(), 0);
    rig::put(server_conf, stock_server_conf(rig::content("/etc/config/proftpd.conf")));

    ASSERT_EQ(rig::shell(fmt::format("proftpd -t -c {}", server_conf)).status, 0)
        << rig::shell(fmt::format("proftpd -t -c {}", server_conf)).output;
    rig::shell(fmt::format("proftpd -c {} </dev/null >/dev/null 2>&1", server_conf));
    // The server starts in the background, so a login is retried until it succeeds; the checks
    // below need a listening server.
    ASSERT_TRUE(rig::eventually([] { return ftp("ann", url("")) == 0; }))
        << rig::content("/var/run/ftp-test/log");

    EXPECT_EQ(ftp("ann", "-T /tmp/upload " + url("Data/by-ann")), 0);
    EXPECT_EQ(rig::content("/share/DATA1/Data/by-ann"), "data\n");
    // With --ssl-reqd curl fails instead of falling back to plain text; -k accepts the self-signed
    // certificate.
    EXPECT_EQ(ftp("ann", "--ssl-reqd -k -T /tmp/upload " + url("Data/by-ann-over-tls")), 0);
    EXPECT_EQ(rig::content("/share/DATA1/Data/by-ann-over-tls"), "data\n");
    EXPECT_EQ(ftp("rob", url("Data/readme")), 0);
    EXPECT_NE(ftp("rob", "-T /tmp/upload " + url("Data/by-rob")), 0);
    EXPECT_NE(ftp("ivy", "-T /tmp/upload " + url("Data/by-ivy")), 0);
    EXPECT_NE(ftp("ivy", url("Data/readme")), 0);
    // Someone in no list gets nothing, neither through the link nor through the volume's folder.
    EXPECT_NE(ftp("eve", "-T /tmp/upload " + url("Data/by-eve")), 0);
    EXPECT_NE(ftp("eve", url("Data/readme")), 0);
    // Even ann, who may write through the share's link, is refused on the path through the volume.
    EXPECT_NE(ftp("ann", url("DATA1/Data/readme")), 0);
    // A failed curl run alone does not prove that nothing was stored, so the folder is checked
    // too.
    EXPECT_FALSE(rig::present("/share/DATA1/Data/by-eve"));
    EXPECT_FALSE(rig::present("/share/DATA1/Data/by-rob"));
    EXPECT_FALSE(rig::present("/share/DATA1/Data/by-ivy"));
    rig::shell("kill $(cat /var/run/ftp-test/pid)");
}
