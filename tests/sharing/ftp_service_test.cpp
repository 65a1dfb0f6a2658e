#include <ostra/sharing.h>

#include "tests/rig/test.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr char tool[] = "/usr/local/sbin/zuftp_util";

// Plays a running or a stopped server. The two process numbers come back later as the arguments of
// the kill command, "-HUP 7 8".
void proftpd_runs(bool running) {
    rig::stand_in("/sbin/pidof", {.status = running ? 0 : 1, .output = running ? "7 8\n" : ""});
}

/// Leaves the process one free descriptor while it lives: enough for a lock file, not for a pipe.
class OneDescriptorLeft {
public:
    OneDescriptorLeft() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        // open() returns the lowest free number, and the limit is one above the highest number
        // that may be used. If 5 is the lowest free one, the limit becomes 6: descriptor 5 can
        // still be opened, but a pipe needs two and fails.
        const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(lowest);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(lowest) + 1;
        setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~OneDescriptorLeft() { setrlimit(RLIMIT_NOFILE, &saved_); }
    // A copy would restore the limit when it is destroyed, while the first object still counts on
    // the tight one.
    OneDescriptorLeft(const OneDescriptorLeft &) = delete;
    OneDescriptorLeft &operator=(const OneDescriptorLeft &) = delete;

private:
    rlimit saved_{};
};

} // namespace

TEST(FtpService, SwitchesThroughItsScriptOrTheCluster) {
    rig::stand_in("/etc/init.d/ftp.sh");
    proftpd_runs(true);
    EXPECT_EQ(Is_Ftp_Enabled(), 1);
    // The server already runs, so this call only asks pidof and stores the settings; no start
    // command follows.
    EXPECT_EQ(Enable_Ftp(1, 3), 0);
    EXPECT_EQ(rig::setting("FTP", "Enable"), "TRUE");
    EXPECT_EQ(rig::setting("FTP", "SSL MODE"), "3");
    // The mode passed along with a switch-off is ignored: 3 stays stored, not 9.
    EXPECT_EQ(Enable_Ftp(0, 9), 0);
    EXPECT_EQ(Is_Ftp_Enabled(), 0);
    EXPECT_EQ(rig::setting("FTP", "SSL MODE"), "3");
    proftpd_runs(false);
    EXPECT_EQ(Enable_Ftp(1, 1), 0);
    EXPECT_COMMANDS("/sbin/pidof proftpd", "/etc/init.d/ftp.sh stop", "/sbin/pidof proftpd",
                    "/etc/init.d/ftp.sh start");
    EXPECT_EQ(Reconfig_Ftp(), 0);
    EXPECT_COMMANDS("/etc/init.d/ftp.sh reconfig");

    // In a cluster, restart and stop are handed over and appear in the journal, while reconfig
    // still runs the local script.
    rig::fact("Cluster", "Enable", "TRUE");
    EXPECT_EQ(Restart_Ftp(), 0);
    EXPECT_EQ(Stop_Ftp(), 0);
    EXPECT_EQ(Reconfig_Ftp(), 0);
    EXPECT_COMMANDS("/etc/init.d/ftp.sh reconfig");
    EXPECT_JOURNAL("HA_Restart_Services_By_Pacemaker 2", "HA_Stop_Services_By_Pacemaker 2");

    // The cluster is still on, so the empty journal shows that a setting that cannot be stored
    // ends the call before the service is touched.
    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_Ftp(1, 2), -EIO);
    EXPECT_EQ(Enable_Ftp(0, 1), -EIO);
    EXPECT_JOURNAL();
}

TEST(FtpService, ResetsToTheFactorySettings) {
    // The script fails with 3, yet the reset below returns 1: its result does not depend on the
    // restart's status.
    rig::stand_in("/etc/init.d/ftp.sh", {.status = 3});
    rig::set("FTP", "Port", "2121");
    rig::set("FTP", "AllowAnonymous", "True");
    EXPECT_EQ(FTP_Reset(), 1);
    EXPECT_EQ(rig::setting("FTP", "ServerName"), "ProFTPD");
    EXPECT_EQ(rig::setting("FTP", "Port"), "21");
    EXPECT_EQ(rig::setting("FTP", "AllowAnonymous"), "False");
    EXPECT_EQ(rig::setting("FTP", "Unicode"), "0");
    EXPECT_EQ(rig::setting("FTP", "Passive Enabled"), "1");
    EXPECT_COMMANDS("/etc/init.d/ftp.sh restart");
}

TEST(FtpService, RefreshRelinksTheRootWithoutTheTool) {
    // A homes share is listed, so no default one has to be created and the journal stays empty.
    rig::add_share("homes", {.path = "/share/DATA1/homes"});
    rig::add_share("Public", {.path = "/share/DATA1/Public"});
    rig::add_share("Own");
    rig::put("/share/Own/file", "kept");
    rig::put_link("/share/Public", "DATA1/elsewhere");
    rig::put_link("/share/homes", "DATA1/homes");
    const ino_t homes = rig::inode_of("/share/homes");
    rig::put_link("/share/gone", "DATA1/gone");
    EXPECT_EQ(FTP_Create_Conf(), 0);
    EXPECT_EQ(rig::shell("readlink /share/Public").output, "DATA1/Public\n");
    EXPECT_EQ(rig::inode_of("/share/homes"), homes);
    EXPECT_EQ(rig::content("/share/Own/file"), "kept");
    EXPECT_TRUE(rig::present("/share/gone"));
    EXPECT_FALSE(rig::present("/etc/config/proftpd.conf"));
    EXPECT_JOURNAL();
}

TEST(FtpService, RefreshRunsTheToolUnderItsLock) {
    rig::stand_ins({"/bin/kill"});
    proftpd_runs(true);
    // An answer of 1 means the server needs no signal; after 0 or no answer at all, its processes
    // are looked up and sent a HUP.
    for (const auto &[printed, signalled] : {std::pair{"1\n", false}, {"0\n", true}, {"", true}}) {
        rig::stand_in(tool, {.output = printed, .script = "test -e /var/lock/proftpd.lock || exit 9"});
        EXPECT_EQ(FTP_Create_Conf(), 0);
        rig::Lines expected{std::string{tool} + " -C"};
        if (signalled)
            expected.insert(expected.end(), {"/sbin/pidof proftpd", "/bin/kill -HUP 7 8"});
        EXPECT_EQ(rig::commands(), expected);
        EXPECT_FALSE(rig::present(ftp_conf_lock));
    }
    // A failing tool and a service that is switched off: the refresh still returns 0, and neither
    // pidof nor kill runs.
    rig::stand_in(tool, {.status = 4});
    rig::set("FTP", "Enable", "FALSE");
    EXPECT_EQ(FTP_Create_Conf(), 0);
    EXPECT_COMMANDS(std::string{tool} + " -C");

    rig::set("FTP", "Enable", "TRUE");
    // Declared outside the block so that the checks run only after the descriptor limit is
    // restored.
    int refreshed = 0;
    {
        const OneDescriptorLeft tight;
        refreshed = FTP_Create_Conf();
    }
    // The lock could be taken but the tool could not be started. That gives -1, and the lock must
    // be gone again.
    EXPECT_EQ(refreshed, -1);
    EXPECT_COMMANDS();
    EXPECT_FALSE(rig::present(ftp_conf_lock));

    // The lock is held by someone else, so the refresh returns 0 without running the tool and
    // leaves the foreign lock file in place.
    rig::put(ftp_conf_lock, "");
    EXPECT_EQ(Lock_FTP_Conf(), -1);
    EXPECT_EQ(FTP_Create_Conf(), 0);
    EXPECT_COMMANDS();
    EXPECT_TRUE(rig::present(ftp_conf_lock));
    EXPECT_EQ(Unlock_FTP_Conf(), 0);
    EXPECT_EQ(Lock_FTP_Conf(), 0);
}

TEST(FtpPermissionTool, AsksAndSetsRights) {
    rig::stand_in(tool, {.output = "6\n"});
    int permission = 0;
    // The first two arguments choose the list file: 1, 0 leads to the local group list, and 0, 1
    // below to the domain user list. The backslash in a domain name is doubled on its way to the
    // tool.
    EXPECT_EQ(zuftp_get_share_permission(1, 0, 3, "Public", &permission), 0);
    EXPECT_EQ(permission, 6);
    EXPECT_EQ(zuftp_set_share_permission(0, 1, 2, "DOM\\ann", "Public", 5), 0);
    EXPECT_EQ(zuftp_get_remote_ftp_total(&permission), 0);
    EXPECT_EQ(zuftp_check_ftp_remote_name("|"), 0);
    EXPECT_COMMANDS(std::string{tool} + " -G /etc/config/ftp_local_group_list.json -i 3 -f WO -c Public",
                    std::string{tool} +
                        " -S /etc/config/ftp_domain_user_list.json -i 2 -n DOM\\\\ann -c Public -f WO -v 5",
                    std::string{tool} + " -G /etc/config/ftp_remote_conn.json -t",
                    std::string{tool} + " -k |");

    rig::stand_in(tool, {.output = ""});
    // A value that no failed call would produce, to show that the caller's variable is left
    // untouched.
    permission = 42;
    EXPECT_EQ(zuftp_get_share_permission(0, 0, 0, "Public", &permission), -1);
    EXPECT_EQ(zuftp_get_remote_ftp_total(&permission), -1);
    EXPECT_EQ(permission, 42);
    // The output is a valid number, but the exit status of 1 outweighs it.
    rig::stand_in(tool, {.status = 1, .output = "6\n"});
    EXPECT_EQ(zuftp_get_share_permission(0, 0, 0, "Public", &permission), -1);
    EXPECT_EQ(zuftp_set_share_permission(0, 0, 0, "ann", "Public", 1), -1);
    EXPECT_EQ(zuftp_get_share_permission(0, 0, 0, nullptr, &permission), -1);
    EXPECT_EQ(zuftp_get_remote_ftp_total(nullptr), -1);
    EXPECT_EQ(zuftp_check_ftp_remote_name(nullptr), -1);
}

TEST(FtpPermissionTool, PreviewsRemoteAccounts) {
    // The tool prints account, detail and right in that order, and only the first line is used.
    rig::stand_in(tool, {.output = "ann,the detail,rwx\nnext line\n"});
    ZUFTP_PREVIEW preview{};
    EXPECT_EQ(zuftp_get_remote_ftp_group_preview(1, 0, "g", 4, reinterpret_cast<char *>(&preview)), 0);
    EXPECT_STREQ(preview.account, "ann");
    EXPECT_STREQ(preview.right, "rwx");
    EXPECT_STREQ(preview.detail, "the detail");
    // The second argument is translated, not passed through: 0 became "-y 2" above, and 5 becomes
    // "-y 3".
    EXPECT_EQ(zuftp_get_remote_ftp_group_preview(1, 5, "g", 4, reinterpret_cast<char *>(&preview)), 0);
    // The group names lie in rows of 257 bytes, and the callee gets only the first row's address
    // and the count of 2. It joins them with a comma and doubles the backslash.
    char groups[2][257] = {"a\\b", "c"};
    EXPECT_EQ(
        zuftp_get_remote_ftp_user_preview(0, 2, groups[0], 7, "u", 1, reinterpret_cast<char *>(&preview)), 0);
    EXPECT_COMMANDS(std::string{tool} + " -G /etc/config/ftp_remote_conn.json -b 1 -y 2 -n g -i 4 -p",
                    std::string{tool} + " -G /etc/config/ftp_remote_conn.json -b 1 -y 3 -n g -i 4 -p",
                    std::string{tool} +
                        " -G /etc/config/ftp_remote_conn.json -b 0 -g 2 -l a\\\\b,c -y 7 -n u -i 1 -p");

    // Refused answers: none at all, one with a field too few, an account with an apostrophe and an
    // empty account.
    for (const char *output : {"", "ann,detail\n", "ann'x,detail,rw\n", ",detail,rw\n"}) {
        rig::stand_in(tool, {.output = output});
        EXPECT_EQ(zuftp_get_remote_ftp_group_preview(1, 0, "g", 4, reinterpret_cast<char *>(&preview)), -1)
            << output;
    }
    EXPECT_EQ(zuftp_get_remote_ftp_group_preview(1, 0, nullptr, 4, reinterpret_cast<char *>(&preview)), -1);
}
