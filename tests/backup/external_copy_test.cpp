#include <ostra/backup.h>

#include "tests/rig/test.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char job_file[] = "/etc/config/hdcopyusb.conf";
constexpr char drive[] = "/share/external/sdj1";
constexpr char progress_file[] = "/tmp/hdcopyusb_process_log";

HDCOPYUSB_CONF job(int mode, const char *shares, const char *remote = "USBDisk1", int synchronise = 0) {
    HDCOPYUSB_CONF conf{};
    conf.Mode = mode;
    conf.sharenum = 2;
    std::strcpy(conf.sharepath, shares);
    std::strcpy(conf.remotename, remote);
    conf.bdelete = synchronise;
    return conf;
}

/// Two shares, and a USB drive mounted as the share USBDisk1 with the file system `code`.
void unit_with_drive(int code = 9) {
    rig::stand_ins({"/usr/bin/crontab", "/sbin/hdparm"});
    rig::add_share("Public", {.path = "/share/Public"});
    rig::add_share("Photos", {.path = "/share/Photos"});
    rig::add_share("USBDisk1", {.path = drive});
    rig::put("/etc/config/usb_share_mapping", "USBDisk1 = sdj\n");
    rig::fact("Disks", "List Count", "2");
    rig::fact("Disks", "List 1", "sda,9,100,200,1,0");
    rig::fact("Disks", "List 2", "sdj," + std::to_string(code) + ",1000,3000,2,0");
    rig::put("/share/Public/a", "a\n", 0640);
    rig::put("/share/Public/sub/b", "b\n");
    rig::put_link("/share/Public/link", "a");
    rig::erase("/share/Public/pipe");
    ASSERT_EQ(mkfifo("/share/Public/pipe", 0600), 0);
    rig::put("/share/Photos/p.jpg", "photo\n");
}

std::string last_event() {
    std::string found;
    for (const auto &entry : rig::journal())
        if (entry.starts_with("event "))
            found = entry;
    return found;
}

} // namespace

TEST(ExternalCopy, WritesTheJobAndItsWeeklyLines) {
    rig::stand_in("/usr/bin/crontab");
    rig::put("/etc/config/crontab", "0 1 * * * /sbin/other\n5 5 * * 0 /sbin/hdusb_copy 2 2>/dev/null\n");
    HDCOPYUSB_CONF conf = job(2, "Public;Photos", "USBDisk1", 1);
    std::strcpy(conf.week, "1;3;5;9");
    conf.t_hour = 3;
    conf.t_min = 30;
    conf.last_end_time = 1700000000;
    EXPECT_EQ(hdcopyusb_write_Conf(&conf), 0);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 1 * * * /sbin/other\n"
                                                   "30 3 * * 1 /sbin/hdusb_copy 2 2>/dev/null\n"
                                                   "30 3 * * 3 /sbin/hdusb_copy 2 2>/dev/null\n"
                                                   "30 3 * * 5 /sbin/hdusb_copy 2 2>/dev/null\n");
    EXPECT_COMMANDS("/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs");
    EXPECT_EQ(rig::setting("BACKUPUSB", "Share Path", job_file), "Public;Photos");
    EXPECT_EQ(rig::setting("BACKUPUSB", "Delete Extra", job_file), "True");
    EXPECT_EQ(rig::setting("BACKUPUSB", "Handle Sparse", job_file), "False");

    HDCOPYUSB_CONF read{};
    EXPECT_EQ(hdcopyusb_Get_Conf(&read), 1700000000);
    EXPECT_EQ(std::memcmp(&read, &conf, sizeof conf), 0);

    conf.Mode = 1;
    EXPECT_EQ(hdcopyusb_write_Conf(&conf), 0);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 1 * * * /sbin/other\n");
    std::strcpy(conf.sharepath, "Public\n[other]");
    EXPECT_EQ(hdcopyusb_write_Conf(&conf), -1);
    EXPECT_EQ(ret_of_settingresult, -1);
    EXPECT_EQ(rig::setting("BACKUPUSB", "Share Path", job_file), "Public;Photos");

    // How the flags read.
    struct Case {
        const char *stored;
        int synchronise, sparse;
    };
    for (const Case &c : {Case{"True", 1, 1}, Case{"TRUE", 1, 1}, Case{"yes", 0, 1}, Case{"false", 0, 0}}) {
        rig::set("BACKUPUSB", "Delete Extra", c.stored, job_file);
        rig::set("BACKUPUSB", "Handle Sparse", c.stored, job_file);
        hdcopyusb_Get_Conf(&read);
        EXPECT_EQ(read.bdelete, c.synchronise) << c.stored;
        EXPECT_EQ(read.bSparse, c.sparse) << c.stored;
    }
}

TEST(ExternalCopy, CopiesTheSharesAndPassesOverWhatIsUnchanged) {
    unit_with_drive();
    HDCOPYUSB_CONF conf = job(1, "Public;Photos");
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    rig::commands();
    rig::journal();
    EXPECT_EQ(do_hdcopyus_fun(2), HDCOPYUSB_OTHER_MODE);
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_COMPLETED);
    EXPECT_EQ(rig::shell(std::string{"diff -r /share/Photos "} + drive + "/Photos").status, 0);
    EXPECT_EQ(rig::content(std::string{drive} + "/Public/sub/b"), "b\n");
    EXPECT_EQ(rig::mode_of(std::string{drive} + "/Public/a"), 0640u);
    EXPECT_EQ(rig::shell(std::string{"readlink "} + drive + "/Public/link").output, "a\n");
    EXPECT_FALSE(rig::present(std::string{drive} + "/Public/pipe"));
    EXPECT_EQ(
        rig::shell(std::string{"stat -c %Y /share/Public/sub/b "} + drive + "/Public/sub/b | uniq | wc -l")
            .output,
        "1\n");
    EXPECT_EQ(rig::content(progress_file), "Success");
    EXPECT_EQ(rig::setting("usb copy", "lock flag"), "0");
    EXPECT_EQ(rig::setting("BACKUPUSB", "Last Status", job_file), "1");
    EXPECT_EQ(hdusb_total_file_count, 4);
    EXPECT_EQ(hdusb_total_dir_count, 1);
    const auto journal = rig::journal();
    EXPECT_EQ(journal.front(),
              "event 0 --- --- --- \"[External Drive] Copy out: Copy to [USBDisk1] from share "
              "(Public;Photos).\"");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Pic_Send_Raw_Cmd 96"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Pic_Send_Raw_Cmd 97"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(),
                        "event 0 --- --- --- \"[External Drive] Copy out: Copying to [USBDisk1] from share "
                        "(Public;Photos) completed.\""),
              journal.end());
    EXPECT_COMMANDS("/sbin/hdparm /dev/sdi");

    // A file of the same size and time is not copied again.
    rig::put("/share/Public/sub/b", "B\n");
    ASSERT_EQ(rig::shell(std::string{"touch -r "} + drive + "/Public/sub/b /share/Public/sub/b").status, 0);
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_COMPLETED);
    EXPECT_EQ(rig::content(std::string{drive} + "/Public/sub/b"), "b\n");
    // A folder on the drive where the share now holds a link keeps what was copied into it.
    ASSERT_EQ(rename("/share/Public/link", "/share/Public/moved"), 0);
    rig::put("/share/Public/link/old", "old\n");
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_COMPLETED);
    rig::erase("/share/Public/link");
    ASSERT_EQ(rename("/share/Public/moved", "/share/Public/link"), 0);
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_COMPLETED);
    EXPECT_EQ(rig::content(std::string{drive} + "/Public/link/old"), "old\n");
    // Nor is one whose copy kept its time in whole seconds only, as the file systems of drives do.
    ASSERT_EQ(rig::shell("touch -d @1700000000.5 /share/Public/sub/b").status, 0);
    ASSERT_EQ(rig::shell(std::string{"touch -d @1700000000 "} + drive + "/Public/sub/b").status, 0);
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_COMPLETED);
    EXPECT_EQ(rig::content(std::string{drive} + "/Public/sub/b"), "b\n");

    rig::set("usb copy", "lock flag", "1");
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_RUNNING);
    conf.Mode = 0;
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    EXPECT_EQ(do_hdcopyus_fun(0), HDCOPYUSB_OFF);
}

TEST(ExternalCopy, SynchronisesWithRsyncAndRemovesWhatIsNotAShare) {
    for (const int code : {9, 7}) {
        unit_with_drive(code);
        rig::stand_in("/usr/bin/rsync", {.status = 23});
        rig::put(std::string{drive} + "/old/x", "x\n");
        rig::put(std::string{drive} + "/lost+found/y", "y\n");
        rig::put(std::string{drive} + "/Photos/kept", "k\n");
        HDCOPYUSB_CONF conf = job(1, "Public;Photos", "USBDisk1", 1);
        conf.bSparse = 1;
        ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
        rig::commands();
        EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_COMPLETED);
        EXPECT_FALSE(rig::present(std::string{drive} + "/old"));
        EXPECT_EQ(rig::present(std::string{drive} + "/lost+found"), code == 7);
        EXPECT_TRUE(rig::present(std::string{drive} + "/Photos/kept"));
        const std::string options = code == 7 ? "-aP" : "-rptDP";
        const std::string tail = " --zavo-mode=3 --delete --exclude=:2eDS_Store --exclude=.AppleDB/ "
                                 "--exclude=.AppleDesktop/ --exclude=.AppleDouble/ --sparse ";
        EXPECT_COMMANDS("/usr/bin/rsync " + options + tail + "/share/Public/ " + drive + "/Public",
                        "/usr/bin/rsync " + options + tail + "/share/Photos/ " + drive + "/Photos",
                        "/sbin/hdparm /dev/sdi");
        EXPECT_EQ(rig::setting("BACKUPUSB", "Rsync Count", job_file), "1");
        EXPECT_EQ(rig::setting("BACKUPUSB", "Rsync Sum", job_file), "2");
    }
    rig::stand_in("/usr/bin/rsync", {.status = 12});
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_FAILED);
    EXPECT_EQ(rig::content(progress_file), "fail");
    EXPECT_EQ(rig::setting("BACKUPUSB", "Last Status", job_file), "2");
    EXPECT_EQ(last_event(),
              "event 2 --- --- --- \"[External Drive] Copy out: Copying to [USBDisk1] from share "
              "(Public;Photos) failed.\"");

    // Nothing left to copy once the drive's own share is taken out: the drive is not emptied.
    rig::put(std::string{drive} + "/old/x", "x\n");
    HDCOPYUSB_CONF conf = job(1, "USBDisk1", "USBDisk1", 1);
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_FAILED);
    EXPECT_TRUE(rig::present(std::string{drive} + "/old/x"));
    EXPECT_EQ(last_event(), "event 0 --- --- --- \"[External Drive] Copy out: No directory to back up\"");
}

TEST(ExternalCopy, FindsTheDriveByItsNameOrRefusesIt) {
    unit_with_drive();
    rig::add_share("USBDisk2", {.path = "/share/external/sdk1"});
    rig::put("/etc/config/usb_share_mapping", "USBDisk1 = sdj\nUSBDisk2 = sdk\n");
    HDCOPYUSB_CONF conf = job(1, "Photos", "USB_Disk2");
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_COMPLETED);
    EXPECT_EQ(rig::content("/share/external/sdk1/Photos/p.jpg"), "photo\n");
    EXPECT_EQ(last_event(),
              "event 0 --- --- --- \"[External Drive] Copy out: Copying to [USBDisk2] from share "
              "(Photos) completed.\"");

    // A stop left from an earlier run does not end this one early.
    rig::put(progress_file, "UserStop");
    std::string long_list = std::string(850, 'a') + ";" + std::string(99, 'b') + ";" + std::string(49, 'c');
    conf = job(1, long_list.c_str(), "Other1");
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    rig::journal();
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_NO_TARGET);
    EXPECT_EQ(rig::setting("BACKUPUSB", "Last Status", job_file), "5");
    EXPECT_EQ(rig::setting("usb copy", "lock flag"), "0");
    const auto journal = rig::journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(),
              "event 0 --- --- --- \"[External Drive] Copy out: Copy to [Other1] from share (" +
                  std::string(850, 'a') + "...).\"");

    rig::fact("ZRAID1", "Running", "TRUE");
    rig::fact("ZRAID1", "Device", "sdj");
    conf = job(1, "Photos");
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_UNUSABLE_TARGET);
    conf.sharenum = 0;
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    EXPECT_EQ(do_hdcopyus_fun(1), HDCOPYUSB_FAILED);
    EXPECT_EQ(rig::content(progress_file), "fail");
}

TEST(ExternalCopy, StopsOnlyARunningCopy) {
    rig::stand_in("/sbin/hdparm");
    HDCOPYUSB_CONF conf = job(1, "Photos");
    rig::stand_in("/usr/bin/crontab");
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    const pid_t copier = rig::in_child([] {
        pause();
        return 0;
    });
    rig::put("/var/run/hdcopyusb.pid", std::to_string(copier) + "\n");
    EXPECT_EQ(stop_hdcopyus_runing(), 0);

    rig::set("usb copy", "lock flag", "1");
    rig::put("/var/run/hdcopyusb.pid", "0\n");
    EXPECT_EQ(stop_hdcopyus_runing(), 0);
    rig::put("/var/run/hdcopyusb.pid", std::to_string(copier) + "\n");
    // Anyone may put a link at the progress file's name in /tmp: it is not written through.
    rig::put("/tmp/kept", "precious");
    rig::put_link(progress_file, "/tmp/kept");
    rig::journal();
    EXPECT_EQ(stop_hdcopyus_runing(), HDCOPYUSB_STOPPED);
    EXPECT_EQ(rig::exit_status_of(copier), 128 + SIGTERM);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    struct stat info {};
    ASSERT_EQ(lstat(progress_file, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(rig::content(progress_file), "UserStop");
    EXPECT_EQ(rig::setting("usb copy", "lock flag"), "0");
    EXPECT_EQ(rig::setting("BACKUPUSB", "Last Status", job_file), "4");
    EXPECT_EQ(last_event(),
              "event 1 --- --- --- \"[External Drive] Copy out: Copying to [USBDisk1] from share "
              "(Photos) cancelled.\"");
}

TEST(ExternalCopy, AStopOfASynchronisationSignalsOnlyRsync) {
    rig::stand_ins({"/sbin/hdparm", "/usr/bin/crontab"});
    HDCOPYUSB_CONF conf = job(1, "Photos", "USBDisk1", 1);
    ASSERT_EQ(hdcopyusb_write_Conf(&conf), 0);
    rig::set("usb copy", "lock flag", "1");
    const auto waiting = [](const char *name) {
        return rig::in_child([name] {
            (void)prctl(PR_SET_NAME, name);
            pause();
            return 0;
        });
    };
    // The pid file of an rsync that has ended, whose number another process has taken since.
    const pid_t other = waiting("other");
    rig::put("/var/run/rsync-hdcopyusb.pid", std::to_string(other) + "\n");
    ASSERT_TRUE(rig::eventually(
        [other] { return rig::content("/proc/" + std::to_string(other) + "/comm") == "other\n"; }));
    EXPECT_EQ(stop_hdcopyus_runing(), 0);
    EXPECT_EQ(rig::setting("usb copy", "lock flag"), "1");
    const pid_t rsync = waiting("rsync");
    rig::put("/var/run/rsync-hdcopyusb.pid", std::to_string(rsync) + "\n");
    ASSERT_TRUE(rig::eventually(
        [rsync] { return rig::content("/proc/" + std::to_string(rsync) + "/comm") == "rsync\n"; }));
    EXPECT_EQ(stop_hdcopyus_runing(), HDCOPYUSB_STOPPED);
    EXPECT_EQ(rig::exit_status_of(rsync), 128 + SIGTERM);
    EXPECT_EQ(rig::setting("usb copy", "lock flag"), "0");
    ASSERT_EQ(kill(other, SIGTERM), 0);
    EXPECT_EQ(rig::exit_status_of(other), 128 + SIGTERM);
}

TEST(ExternalCopy, ReportsProgress) {
    char text[257];
    EXPECT_EQ(get_now_copy_status(text), -1);
    // A FIFO that another user put at its name shows as no progress, and is not waited on.
    alarm(10);
    ASSERT_EQ(mkfifo(progress_file, 0666), 0);
    EXPECT_EQ(get_now_copy_status(text), -1);
    alarm(0);
    rig::erase(progress_file);
    rig::put(progress_file, "Initialize");
    EXPECT_EQ(get_now_copy_status(text), 1);
    EXPECT_STREQ(text, "Initialize");
    rig::put(progress_file, "50.0%");
    rig::set("BACKUPUSB", "Delete Extra", "True", job_file);
    rig::set("BACKUPUSB", "Rsync Count", "1", job_file);
    rig::set("BACKUPUSB", "Rsync Sum", "4", job_file);
    EXPECT_EQ(get_now_copy_status(text), 1);
    EXPECT_STREQ(text, "37.5%");
    rig::set("BACKUPUSB", "Rsync Sum", "0", job_file);
    EXPECT_EQ(get_now_copy_status(text), 1);
    EXPECT_STREQ(text, "150.0%");

    HDCOPYUSB_CONF conf;
    EXPECT_EQ(DEBUG_hdcopyusb_conf_reset(&conf), 0);
    DEBUG_hdcopyusb_conf(&conf);
    EXPECT_EQ(rig::content("/debug").substr(0, 84),
              "conf->Mode=[0]\nconf->sharenum=[2]\nconf->sharepath=[Public;Zusb]\n"
              "conf->remotename=[US");
}

TEST(ExternalCopy, DescribesTheExternalDisks) {
    rig::put("/etc/config/usb_share_mapping", "USBDisk1 = sdj\nUSBDisk2 = none\n");
    rig::fact("Disks", "List Count", "3");
    rig::fact("Disks", "List 1", "sda,9,100,200,1,0");
    rig::fact("Disks", "List 2", "sdj1,9,1000,3000,2,0");
    rig::fact("Disks", "List 3", "sdb,9,100,200,1,0");
    char text[64];
    EXPECT_EQ(Get_External_Disk_Size(text, "USBDisk1"), 1);
    EXPECT_STREQ(text, "2.93 GB / 1000 MB");
    EXPECT_EQ(Get_External_Disk_Size(text, "USBDisk2"), 0);
    EXPECT_STREQ(text, "--");
    EXPECT_EQ(Get_External_Disk_Size(text, "Floppy1"), 0);

    // The maker's disk that is being built as the mirror.
    rig::fact("Zavo Disks", "sdj1", "TRUE");
    rig::fact("ZRAID1", "Device", "SDJ1");
    rig::fact("ZRAID1", "Status", "1");
    EXPECT_EQ(Get_External_Disk_Size(text, "USBDisk1"), 2);
    EXPECT_STREQ(text, "--");
    rig::fact("ZRAID1", "Format", "TRUE");
    rig::fact("ZRAID1", "Status", "7");
    DISK_INFO *list = Get_Disk_Info_From_Config();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Get_USB_ESATA_Status(list->next), -EAGAIN);
    EXPECT_EQ(Count_Disk_By_Type(list, DISK_KIND_INTERNAL), 1);
    EXPECT_EQ(Count_Disk_By_Type(list, DISK_KIND_EXTERNAL), 1);
    EXPECT_STREQ(Get_Selected_Disk(list, 1, DISK_KIND_INTERNAL)->name, "sdb");
    EXPECT_EQ(Get_Selected_Disk(list, 0, DISK_KIND_EXTERNAL), nullptr);
    EXPECT_EQ(Get_Selected_Disk(list, 2, DISK_KIND_EXTERNAL), nullptr);
    Free_Disk_Info_List(list);

    char device[257];
    EXPECT_EQ(Get_ZRaid1_Disk(device), 0);
    rig::set("ZRAID1", "device name", "sdj");
    EXPECT_EQ(Get_ZRaid1_Disk(device), 1);
    EXPECT_STREQ(device, "sdj");
}
