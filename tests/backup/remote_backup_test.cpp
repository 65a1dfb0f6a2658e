#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fills the server fields of all three protocols, so usage alone picks the one that is used.
// Fields not set here are zero, among them bcompress and flags.
BACKUP_SCHEDULE job(int usage, int policy) {
    BACKUP_SCHEDULE conf{};
    std::strcpy(conf.name, "nightly");
    conf.usage = usage;
    conf.policy = policy;
    // The number names the work files: 4 gives /tmp/4.rr and 4.tar.gz.
    conf.bk_pid = 4;
    conf.status = 1;
    std::strcpy(conf.local.volume, "Public");
    std::strcpy(conf.local.path, "/docs");
    std::strcpy(conf.remote.volume, "backups");
    std::strcpy(conf.remote.path, "unit1");
    std::strcpy(conf.cifs.server.location, "filer");
    std::strcpy(conf.cifs.user.name, "ann");
    // The comma would split a mount option list, so this password has to travel outside the
    // options.
    std::strcpy(conf.cifs.user.passwd, "s3cret,pw");
    std::strcpy(conf.nfs.server.location, "filer");
    std::strcpy(conf.ftp.server.location, "ftp.example");
    std::strcpy(conf.ftp.user.name, "bob");
    std::strcpy(conf.ftp.user.passwd, "ftp-pw");
    conf.ftp.port = 21;
    return conf;
}

std::vector<std::string> events() {
    std::vector<std::string> found;
    for (const auto &entry : rig::journal())
        if (entry.starts_with("event "))
            found.push_back(entry);
    return found;
}

std::string event(int level, const std::string &text) {
    return "event " + std::to_string(level) + " \"\" \"\" \"\" \"" + text + "\"";
}

// Looks at the first stored job only and gives -1 when there is no list. The status is read before
// the list is freed.
int stored_status() {
    BACKUP_SCHEDULE *list = Backup_Get_Schedule();
    const int status = list ? list->status : -1;
    Backup_Free_Schedule(list);
    return status;
}

void programs() {
    rig::add_share("Public");
    rig::put("/share/Public/docs/a.txt", "a\n");
    rig::put("/share/Public/docs/.hidden", "h\n");
    rig::stand_ins({"/usr/bin/smbmount", "/bin/mount", "/bin/umount", "/sbin/backupcopy", "/sbin/ftpls",
                    "/sbin/ncftpput", "/sbin/ftpcopy", "/etc/init.d/services.sh"});
    rig::journal();
}

// The mount folder carries the process id, for example /mnt/812, so tests can name it in advance
// as long as the job runs in this process.
const std::string mount_point = "/mnt/" + std::to_string(getpid());

} // namespace

TEST(RemoteBackup, StoresTheOutcomeAndLogsTheStartAndTheEnd) {
    programs();
    // Usage 4 runs no program, as the empty command list below shows, which leaves only the
    // bookkeeping to check.
    BACKUP_SCHEDULE other = job(4, BACKUP_TO_REMOTE);
    ASSERT_EQ(Backup_Add_Schedule(&other), 0);
    rig::commands();
    // A null job returns 0 and adds no event: the list below holds just the pair from the second
    // call.
    EXPECT_EQ(Backup_Now(nullptr), 0);
    EXPECT_EQ(Backup_Now(&other), 0);
    EXPECT_EQ(other.status, 2);
    EXPECT_GT(other.latest_time, 0);
    EXPECT_EQ(stored_status(), 2);
    EXPECT_TRUE(rig::commands().empty());
    EXPECT_EQ(events(),
              (std::vector<std::string>{event(0, "Remote backup schedule nightly starting"),
                                        event(0, "Remote backup schedule nightly finished successfully")}));

    // A local share that is missing, or that lies outside /share, names the job's local folder.
    BACKUP_SCHEDULE lost = job(BACKUP_VIA_NFS, BACKUP_TO_REMOTE);
    std::strcpy(lost.local.volume, "Nowhere");
    // This record was never added, yet its 10 shows up in the stored job, which has the same name
    // and bk_pid. A failure stores its result code, while success stores 2.
    EXPECT_EQ(Backup_Now(&lost), 10);
    EXPECT_EQ(stored_status(), 10);
    EXPECT_EQ(events().back(),
              event(2, "[Remote Replication] Remote backup schedule nightly failed because local "
                       "directory /docs does not exist."));
    rig::add_share("Outside", {.path = "/tmp/outside"});
    char path[1024];
    EXPECT_EQ(BACKUP_Get_Volume_Path(path, sizeof path, "Outside"), 0);
    EXPECT_EQ(BACKUP_Get_Volume_Path(path, sizeof path, "Public"), 1);
    EXPECT_STREQ(path, "/share/Public");
}

TEST(RemoteBackup, MountsTheShareWithoutThePasswordOnTheCommandLine) {
    programs();
    rig::stand_in("/usr/bin/smbmount", {.status = 1, .script = "cat \"${4##*credentials=}\" > /tmp/seen"});
    BACKUP_SCHEDULE smb = job(BACKUP_VIA_SMB, BACKUP_FROM_REMOTE);
    EXPECT_EQ(Backup_Now(&smb), 5);
    const auto ran = rig::commands();
    // A failed mount ends the job: no copier and no unmount follow.
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_TRUE(ran[0].starts_with("/usr/bin/smbmount //filer/backups " + mount_point +
                                   " -o sync,lfs,fmask=664,dmask=755,username=ann,credentials=/tmp/"));
    EXPECT_EQ(ran[0].find("s3cret"), std::string::npos);
    EXPECT_EQ(rig::content("/tmp/seen"), "password=s3cret,pw\n");
    EXPECT_FALSE(rig::present(mount_point));
    EXPECT_EQ(events().back(), event(2, "[Remote Replication] Remote backup schedule nightly failed due to "
                                        "authentication failure."));

    // Names that a program would take for options, or a user name that would add mount options, run nothing.
    for (const char *user : {"-oremount", "ann,uid=0"}) {
        BACKUP_SCHEDULE unsafe = job(BACKUP_VIA_SMB, BACKUP_FROM_REMOTE);
        std::strcpy(unsafe.cifs.user.name, user);
        EXPECT_EQ(backup_via_cifs(&unsafe), 5) << user;
    }
    BACKUP_SCHEDULE server = job(BACKUP_VIA_FTP, BACKUP_FROM_REMOTE);
    std::strcpy(server.ftp.server.location, "--upload=x");
    EXPECT_EQ(backup_via_ftp(&server), 5);
    BACKUP_SCHEDULE nfs = job(BACKUP_VIA_NFS, BACKUP_FROM_REMOTE);
    std::strcpy(nfs.nfs.server.location, "-o");
    EXPECT_EQ(backup_via_nfs(&nfs), 5);
    EXPECT_TRUE(rig::commands().empty());
}

TEST(RemoteBackup, CopiesFromTheShareByEntryAndMapsTheCopierStatus) {
    programs();
    rig::put(mount_point + "/unit1/b.txt", "b\n");
    rig::put(mount_point + "/unit1/.dot", "d\n");
    BACKUP_SCHEDULE nfs = job(BACKUP_VIA_NFS, BACKUP_FROM_REMOTE);
    // The stand-in mount leaves the folder as the test filled it.
    EXPECT_EQ(Backup_Now(&nfs), 0);
    EXPECT_EQ(rig::commands(), (rig::Lines{"/bin/mount filer:/backups " + mount_point,
                                           "/sbin/backupcopy -dpRuf " + mount_point + "/unit1/.dot " +
                                               mount_point + "/unit1/b.txt " + "/share/Public/docs",
                                           "/bin/umount -f " + mount_point}));

    struct Case {
        int status;
        int result;
    };
    // Result 10 is also what a missing local folder gave above, so the code alone does not tell
    // the two causes apart.
    for (const Case c : {Case{255, 10}, Case{254, 11}, Case{1, 7}, Case{0, 0}}) {
        rig::stand_in("/sbin/backup_copy", {.status = c.status});
        BACKUP_SCHEDULE to = job(BACKUP_VIA_NFS, BACKUP_TO_REMOTE);
        EXPECT_EQ(backup_via_nfs(&to), c.result) << c.status;
    }
    EXPECT_FALSE(rig::present("/tmp/4.rr"));
}

TEST(RemoteBackup, RetriesAPlainCopyWhenTheRemoteSideTakesNoCompressedOne) {
    programs();
    // This text must not turn up in /tmp/control, so the job has to replace the file, not append
    // to it.
    rig::put("/tmp/4.rr", "left by someone\n");
    // Each call records the control file and its mode, then tests bit 2 of the second argument: 10
    // & 2 is 2, so the first call exits with 253, and 8 & 2 is 0, so the second succeeds.
    rig::stand_in("/sbin/backup_copy",
                  {.script = "cat \"$1\" >> /tmp/control; stat -c %a \"$1\" >> /tmp/control; "
                             "[ $(( $2 & 2 )) -ne 0 ] && exit 253; exit 0"});
    BACKUP_SCHEDULE smb = job(BACKUP_VIA_SMB, BACKUP_TO_REMOTE);
    smb.bcompress = 1;
    smb.flags = BACKUP_COMPRESSED | BACKUP_STOP_NET;
    EXPECT_EQ(Backup_Now(&smb), 0);
    // The retry drops compression for the copier alone; the caller's record keeps its settings.
    EXPECT_EQ(smb.bcompress, 1);
    EXPECT_EQ(smb.flags, BACKUP_COMPRESSED | BACKUP_STOP_NET);
    const auto ran = rig::commands();
    std::vector<std::string> copier;
    for (const auto &line : ran)
        if (line.starts_with("/sbin/backup_copy"))
            copier.push_back(line);
    EXPECT_EQ(copier, (std::vector<std::string>{"/sbin/backup_copy /tmp/4.rr 10 4",
                                                "/sbin/backup_copy /tmp/4.rr 8 4"}));
    const std::string control = "/share/Public/docs\n" + mount_point + "unit1\nnightly\n600\n";
    EXPECT_EQ(rig::content("/tmp/control"), control + control);
    EXPECT_FALSE(rig::present("/tmp/4.rr"));
}

TEST(RemoteBackup, FetchesOverFtpAndFailsWhenTheArchiveDoesNotUnpack) {
    programs();
    rig::put("/share/Public/docs/4.tar.gz", "not an archive");
    rig::stand_in("/sbin/ftpls", {.script = "cat \"${2#--pass-file=}\" > /tmp/pass"});
    BACKUP_SCHEDULE ftp = job(BACKUP_VIA_FTP, BACKUP_FROM_REMOTE);
    ftp.bcompress = 1;
    EXPECT_EQ(Backup_Now(&ftp), 7);
    EXPECT_EQ(rig::content("/tmp/pass"), "ftp-pw");
    EXPECT_FALSE(rig::present("/share/Public/docs/4.tar.gz"));
    const auto ran = rig::commands();
    ASSERT_GE(ran.size(), 2u);
    EXPECT_TRUE(ran[0].starts_with("/sbin/ftpls --user=bob --pass-file=/tmp/"));
    EXPECT_TRUE(ran[0].ends_with(" ftp.example:21 /"));
    EXPECT_TRUE(ran[1].ends_with(" ftp.example:21 /backupsunit1/4.tar.gz /share/Public/docs"));
    for (const auto &line : ran)
        EXPECT_EQ(line.find("ftp-pw"), std::string::npos);

    rig::stand_in("/sbin/ftpls", {.status = 1});
    EXPECT_EQ(backup_via_ftp(&ftp), 5);

    // The upload names the server in its login file and hands over the folder's entries.
    rig::stand_in("/sbin/ftpls");
    // After -u bob -f, the login file is the fourth argument.
    rig::stand_in("/sbin/ncftpput", {.script = "cat \"$4\" > /tmp/login"});
    BACKUP_SCHEDULE up = job(BACKUP_VIA_FTP, BACKUP_TO_REMOTE);
    // Drops the commands of the earlier fetches, so that the 2 below counts the listing and the
    // upload.
    rig::commands();
    EXPECT_EQ(backup_via_ftp(&up), 0);
    EXPECT_EQ(rig::content("/tmp/login"), "host ftp.example\nuser bob\npass ftp-pw\n");
    const auto uploaded = rig::commands();
    ASSERT_EQ(uploaded.size(), 2u);
    EXPECT_TRUE(uploaded[1].starts_with("/sbin/ncftpput -u bob -f /tmp/"));
    EXPECT_TRUE(
        uploaded[1].ends_with(" -R -P 21 /backupsunit1 /share/Public/docs/.hidden /share/Public/docs/a.txt"));
}

TEST(RemoteBackup, MakesItsFolderForEveryone) {
    // Under mask 077 a plain mkdir with 0777 would give 0700, so create_dir has to make up for the
    // mask. The mask belongs to the whole process and is put back at the end.
    const mode_t old = umask(077);
    EXPECT_EQ(create_dir("/tmp/made"), 0);
    EXPECT_EQ(rig::mode_of("/tmp/made"), 0777u);
    EXPECT_EQ(create_dir("/tmp/made"), 0);
    rig::put("/tmp/file", "x");
    EXPECT_EQ(create_dir("/tmp/file"), -1);
    umask(old);
}
