/*
 * Generates the WebDAV and referer files through the library, starts Apache with them and checks
 * over HTTP who may read and write. A small main file loads the modules and includes both
 * generated files, so a syntax error in either stops the test at the configuration check. Logins
 * pass for every user whose password follows one pattern, which leaves the share's rights to
 * decide each answer.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

#include <cstring>
#include <fmt/core.h>

// The generated WebDAV and referer files, loaded by a real web server on the unit's loopback.

namespace {

constexpr int port = 8088;
constexpr char server_conf[] = "/usr/local/apache/test.conf";

/// What the unit's build of the server has compiled in, and the rest of its main file.
std::string stock_server_conf() {
    // The relative paths below, such as modules/ and logs/, are resolved against ServerRoot, which
    // is why stock_server creates both under it.
    std::string conf = "ServerRoot \"/usr/local/apache\"\nServerName unit\n";
    for (const char *module : {"mpm_prefork", "authz_core", "authn_core", "auth_basic", "authz_user",
                               "access_compat", "alias", "dav", "dav_fs", "dir", "autoindex", "setenvif"})
        conf += fmt::format("LoadModule {0}_module modules/mod_{0}.so\n", module);
    // The includes come last because Apache must have loaded a module before it meets that
    // module's directives.
    return conf + fmt::format("Listen 127.0.0.1:{}\nUser guest\nGroup guest\nPidFile logs/pid\n"
                              "ErrorLog logs/error\nInclude /etc/config/apache/extra/apache-dav.conf\n"
                              "Include /etc/config/apache/extra/apache-share-iframe.conf\n",
                              port);
}

void stock_server() {
    rig::put_link("/usr/local/apache/modules", "/usr/lib/apache2/modules");
    rig::put_folder("/usr/local/apache/logs");
    rig::put_folder("/etc/config/apache/extra");
    rig::shell("chmod 0777 /usr/local/apache/logs");
    // The external checker takes the name and the password on its input.
    rig::put("/usr/local/apache/bin/pwauth",
             "#!/bin/sh\nread user\nread password\n[ \"$password\" = \"pw-$user\" ]\n", 0755);
    rig::put(server_conf, stock_server_conf());
}

/// The HTTP status of a request.
std::string http(const std::string &user, const std::string &options, const std::string &path) {
    // curl prints only the status code, and 000 when there is no connection, so a server that is
    // still starting shows up as a mismatch and not as an error. The doubled braces give curl its
    // literal %{http_code}.
    return rig::shell(
               fmt::format("curl -s -o /dev/null -w '%{{http_code}}' --max-time 10 --user {0}:pw-{0} {1} "
                           "http://127.0.0.1:{2}/{3}",
                           user, options, port, path))
        .output;
}

} // namespace

TEST(WebLive, TheServerLoadsTheFilesAndKeepsToTheRights) {
    SKIP_UNLESS_MANY_IDS();
    stock_server();
    rig::add_user("alice", 1001);
    rig::add_user("bob", 1002);
    rig::add_share("Data", {.path = "/share/DATA1/Data"});
    // The server works as guest, so the folder must be open to that account or alice's upload
    // would fail on file permissions instead of testing her rights.
    rig::shell("chmod 0777 /share/DATA1/Data");
    rig::put("/share/DATA1/Data/readme", "hello\n", 0644);
    rig::put("/tmp/upload", "data\n");
    ASSERT_EQ(Dav_Create_Conf(), 0);
    SMB_SHARE_INFO *shares = SMB_Get_Share_Info();
    const char *entries[] = {"alice(W)", "bob(R)"};
    EXPECT_EQ(Set_Share_Privilege_Dav(&shares, "Data", const_cast<char **>(entries), 2), 0);
    SMB_Free_Share_Info(shares);
    // The quote inside the second address checks that the escaping holds up in Apache's own
    // parser.
    WEB_IFRAME_SETTING iframe{1, WEB_IFRAME_APPLY, const_cast<char *>("a.example,b\"c.example")};
    rig::stand_in("/etc/init.d/Zthttpd.sh");
    EXPECT_EQ(Set_Web_Iframe(&iframe, 1), 0);

    // A parse without starting; on failure the message shows the generated WebDAV file beside
    // Apache's complaint.
    const auto checked = rig::shell(fmt::format("apache2 -f {} -t", server_conf));
    ASSERT_EQ(checked.status, 0) << checked.output
                                 << rig::content("/etc/config/apache/extra/apache-dav.conf");
    rig::shell(fmt::format("apache2 -f {} -k start", server_conf));
    // The start command returns before the server is sure to answer, so the first request is
    // repeated until bob can read.
    ASSERT_TRUE(rig::eventually([] { return http("bob", "", "Data/readme") == "200"; }))
        << rig::content("/usr/local/apache/logs/error");
    EXPECT_EQ(http("alice", "-T /tmp/upload", "Data/by-alice"), "201");
    EXPECT_EQ(rig::content("/share/DATA1/Data/by-alice"), "data\n");
    // Bob's password is right, so the 401 comes from his read-only entry.
    EXPECT_EQ(http("bob", "-T /tmp/upload", "Data/by-bob"), "401");
    // Mallory also passes the password check but has no entry for the share, so even reading is
    // refused.
    EXPECT_EQ(http("mallory", "", "Data/readme"), "401");
    EXPECT_FALSE(rig::present("/share/DATA1/Data/by-bob"));
    rig::shell(fmt::format("apache2 -f {} -k stop", server_conf));
}
