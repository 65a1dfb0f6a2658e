// A remote-backup upload through the stock FTP client to a stock FTP server on the unit's loopback.
#include <ostra/backup.h>

#include "tests/rig/test.h"

#include <cstring>
#include <fmt/core.h>

namespace {

constexpr int port = 2122;
constexpr char server_conf[] = "/tmp/proftpd-backup.conf";

// Starts the daemon with an admin login for the given password and returns once the port answers.
// The password lands in a double-quoted Perl string inside a single-quoted shell word, so it must
// hold no quotes, $, @ or backslash. A failed ASSERT_TRUE leaves only this helper; the test body
// would go on.
void serve_ftp(const std::string &password) {
    const std::string hash =
        rig::shell(fmt::format("perl -e 'print crypt(\"{}\", \"\\$6\\$salt\\$\")'", password)).output;
    rig::put("/etc/shadow", fmt::format("admin:{}:19000:0:99999:7:::\n", hash), 0600);
    rig::put_folder("/var/run/ftp-backup");
    rig::put(server_conf,
             fmt::format("ServerType standalone\nPort {}\nDefaultAddress 127.0.0.1\nUseIPv6 off\n"
                         "AuthPAM off\nRequireValidShell off\nDelayEngine off\nRootLogin on\n"
                         "User admin\nGroup administrators\nWtmpLog off\n"
                         "PidFile /var/run/ftp-backup/pid\nScoreboardFile /var/run/ftp-backup/board\n"
                         "SystemLog /var/run/ftp-backup/log\n",
                         port));
    rig::shell(fmt::format("proftpd -c {} </dev/null >/dev/null 2>&1", server_conf));
    // Curl exits with 7 when it cannot connect, so a refused anonymous login already counts as up.
    ASSERT_TRUE(rig::eventually([] {
        return rig::shell(fmt::format("curl -s --max-time 5 ftp://127.0.0.1:{}/ -o /dev/null", port))
                   .status != 7;
    }));
}

} // namespace

TEST(RemoteBackupFtp, UploadsTheFolderWithTheLoginInAFile) {
    serve_ftp("Ftp2 Backup,pw");
    rig::add_share("Public");
    rig::put("/share/Public/docs/a.txt", "a\n");
    rig::put("/share/Public/docs/.hidden", "h\n");
    rig::put("/share/Public/docs/sub/b.txt", "b\n");
    rig::put_folder("/tmp/ftp-in");
    // With the listing program replaced, the wrong password further down is met by the upload
    // itself, which yields 7.
    rig::stand_in("/sbin/ftpls");
    char stock[256];
    // ftpput is a global path, so its value is kept here and put back at the end for later tests.
    std::strcpy(stock, ftpput);
    std::strcpy(ftpput, "/usr/bin/ncftpput");

    BACKUP_SCHEDULE job{};
    std::strcpy(job.name, "upload");
    job.usage = BACKUP_VIA_FTP;
    job.policy = BACKUP_TO_REMOTE;
    std::strcpy(job.local.volume, "Public");
    std::strcpy(job.local.path, "/docs");
    // Volume and path join to /tmp/ftp-in, the folder checked below.
    std::strcpy(job.remote.volume, "tmp");
    std::strcpy(job.remote.path, "/ftp-in");
    std::strcpy(job.ftp.server.location, "127.0.0.1");
    std::strcpy(job.ftp.user.name, "admin");
    std::strcpy(job.ftp.user.passwd, "Ftp2 Backup,pw");
    job.ftp.port = port;
    EXPECT_EQ(backup_via_ftp(&job), 0) << rig::content("/var/run/ftp-backup/log");
    EXPECT_EQ(rig::content("/tmp/ftp-in/a.txt"), "a\n");
    EXPECT_EQ(rig::content("/tmp/ftp-in/.hidden"), "h\n");
    EXPECT_EQ(rig::content("/tmp/ftp-in/sub/b.txt"), "b\n");

    // A wrong password fails the copy.
    std::strcpy(job.ftp.user.passwd, "wrong");
    // A new file is needed, since a.txt is already in the target from the first run.
    rig::put("/share/Public/docs/c.txt", "c\n");
    EXPECT_EQ(backup_via_ftp(&job), 7);
    EXPECT_FALSE(rig::present("/tmp/ftp-in/c.txt"));
    std::strcpy(ftpput, stock);
    rig::shell("kill $(cat /var/run/ftp-backup/pid)");
}
