#include <ostra/backup.h>

#include "tests/rig/test.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

/// The rows that count on a unit without PPPoE, NAT and tape, but for the SMB configuration.
const char *const counting_files[] = {
    "/etc/passwd",
    "/etc/group",
    "/etc/raidtab",
    "/etc/nfs.conf",
    "/etc/config/smbpasswd",
    "/etc/config/smbusers",
    "/etc/config/clock",
    "/etc/snmp/snmpd.conf",
    "/etc/nwserv.conf",
    "/etc/config/nwpwd",
    "/etc/config/printcap",
    "/etc/atalk/etc/papd.conf",
    "/etc/config/usr_quota.conf",
    "/etc/config/grp_quota.conf",
};

void two_disks() {
    rig::set("Storage", "Disk Drive Number", "2");
    rig::fact("Mounts", "sda1", "/mnt/d1");
    rig::fact("Mounts", "sdb1", "/mnt/d2/");
    rig::put_folder("/mnt/d1");
    rig::put_folder("/mnt/d2");
    for (const char *path : counting_files)
        rig::put(path, std::string{path} + "\n");
    rig::erase("/etc/config/smb.conf");
    rig::put_link("/etc/localtime", "/usr/share/zoneinfo/UTC");
    rig::put("/etc/config/tape/drive/one", "tape\n");
}

} // namespace

TEST(ConfigMirror, MirrorsOntoEveryUsableDiskAndCountsWhatMatters) {
    EXPECT_EQ(Backup_System_Config(), 0);
    EXPECT_EQ(Recover_System_Config(), 0);

    two_disks();
    struct stat before {};
    ASSERT_EQ(stat("/etc/config/clock", &before), 0);
    EXPECT_EQ(Backup_System_Config(), 2);
    for (const char *disk : {"/mnt/d1/backup", "/mnt/d2/backup"}) {
        EXPECT_EQ(rig::mode_of(disk), 0777u);
        EXPECT_EQ(rig::content(std::string{disk} + "/papd.conf"), "/etc/atalk/etc/papd.conf\n");
        EXPECT_EQ(rig::content(std::string{disk} + "/Ostra.conf"), rig::content(rig::main_config));
        EXPECT_FALSE(rig::present(std::string{disk} + "/localtime"));
        EXPECT_EQ(rig::content(std::string{disk} + "/tape/drive/one"), "tape\n");
    }
    struct stat copy {};
    ASSERT_EQ(stat("/mnt/d1/backup/clock", &copy), 0);
    EXPECT_EQ(copy.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(copy.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // With PPPoE, its four required files count too.
    rig::set("PPPOE", "Support", "TRUE");
    EXPECT_EQ(Backup_System_Config(), 10);

    // A disk whose hidden configuration file does not check out is passed over.
    rig::fact("Disks", "Drive 2 Verified", "FALSE");
    rig::erase("/mnt/d1/backup");
    EXPECT_EQ(Backup_System_Config(), 5);
}

TEST(ConfigMirror, RecoversFromTheFirstDiskWithAMirror) {
    two_disks();
    rig::set("Storage", "Disk Drive Number", "3");
    rig::fact("Mounts", "sdc1", "/mnt/d3");
    rig::put("/mnt/d2/backup/passwd", "from disk 2\n");
    rig::put("/mnt/d2/backup/group", "from disk 2\n");
    rig::put("/mnt/d3/backup/passwd", "from disk 3, newer\n");
    EXPECT_EQ(Recover_System_Config(), -15);
    EXPECT_EQ(rig::content("/etc/passwd"), "from disk 2\n");
    EXPECT_EQ(rig::content("/etc/group"), "from disk 2\n");

    char mount_points[2][MOUNT_POINT_SIZE];
    EXPECT_EQ(get_usable_root_partitions(mount_points, 2), -EBADF);
    EXPECT_EQ(get_usable_root_partitions(mount_points, 0), -EBADF);
    rig::set("Storage", "Disk Drive Number", "2");
    EXPECT_EQ(get_usable_root_partitions(mount_points, 2), 2);
    EXPECT_STREQ(mount_points[1], "/mnt/d2/");
    EXPECT_EQ(config_backup_dir_exists("/mnt/d2/"), 1);
    EXPECT_EQ(config_backup_dir_exists("/mnt/d1"), 0);
}

TEST(ConfigMirror, PathHelpers) {
    char path[16];
    struct Join {
        const char *folder, *name, *joined;
        int result;
    };
    for (const Join &c :
         {Join{"/mnt/d1/", "backup", "/mnt/d1/backup", 0}, Join{"/mnt/d1", "backup", "/mnt/d1/backup", 0},
          Join{"/mnt/disk1", "backup", nullptr, -1}}) {
        EXPECT_EQ(make_pathname(path, sizeof path, c.folder, c.name), c.result) << c.folder;
        if (c.joined) {
            EXPECT_STREQ(path, c.joined);
        }
    }
    EXPECT_EQ(get_base_name("/etc/config/ppp/options", path), 7);
    EXPECT_STREQ(path, "options");
    EXPECT_EQ(get_base_name("tape", path), 4);
    EXPECT_EQ(get_base_name(nullptr, path), -1);

    rig::put_link("/tmp/dangling", "/no/such/file");
    rig::put_folder("/tmp/folder");
    rig::put_link("/tmp/to_folder", "/tmp/folder");
    EXPECT_EQ(does_file_exist("/tmp/dangling"), 1);
    EXPECT_EQ(does_file_exist("/no/such/file"), 0);
    EXPECT_EQ(does_dir_exist("/tmp/folder"), 1);
    EXPECT_EQ(does_dir_exist("/tmp/to_folder"), 0);
    EXPECT_EQ(remove_dir("/tmp/to_folder"), -1);
    EXPECT_TRUE(rig::present("/tmp/folder"));

    ASSERT_EQ(mkdir("/tmp/narrow", 0700), 0);
    EXPECT_EQ(create_share_dir("/tmp/narrow"), 0);
    EXPECT_EQ(rig::mode_of("/tmp/narrow"), 0777u);
    EXPECT_EQ(create_share_dir("/no/such/parent/x"), -1);
}

TEST(ConfigMirror, CopiesFilesAndFolders) {
    rig::put("/tmp/source/a", "a\n", 0640);
    rig::put("/tmp/source/sub/b", "b\n");
    rig::put_link("/tmp/source/link", "/etc/passwd");
    EXPECT_EQ(my_copy_file("/tmp/source/a", "/tmp/copy_a", 0), 0);
    EXPECT_EQ(rig::mode_of("/tmp/copy_a"), 0640u);
    EXPECT_EQ(my_copy_file("/tmp/source/a", "/tmp/copy_a", 0), -1);
    rig::put("/tmp/copy_a", "older and longer\n");
    EXPECT_EQ(my_copy_file("/tmp/source/a", "/tmp/copy_a", 1), 0);
    EXPECT_EQ(rig::content("/tmp/copy_a"), "a\n");
    EXPECT_EQ(my_copy_file("/tmp/source/link", "/tmp/copy_link", 1), 0);
    EXPECT_FALSE(rig::present("/tmp/copy_link"));
    EXPECT_EQ(my_copy_file("/no/such/file", "/tmp/x", 1), -1);
    EXPECT_EQ(my_copy_file("/tmp/source/a", "/no/such/folder/x", 1), -1);

    EXPECT_EQ(my_copy_dir("/tmp/source", "/tmp/flat", 0), 0);
    EXPECT_EQ(rig::names_in("/tmp/flat"), (rig::Lines{"a"}));
    EXPECT_EQ(my_copy_dir("/tmp/source", "/tmp/deep", 1), 0);
    EXPECT_EQ(rig::content("/tmp/deep/sub/b"), "b\n");
    EXPECT_EQ(my_copy_dir("/tmp/source/a", "/tmp/deep", 1), -1);
    EXPECT_NE(my_copy_dir("/tmp/source", "/no/such/folder/x", 1), 0);
}

TEST(ConfigMirror, ACopyThatFailsLeavesTheCopyBeforeIt) {
    // A write that fails part of the way, as on a full disk, here past a limit on the size of files.
    rig::put("/tmp/source/big", std::string(100000, 'n'));
    rig::put("/tmp/mirror/big", "the good copy\n");
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const struct rlimit limited = {.rlim_cur = 65536, .rlim_max = before.rlim_max};
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int copied = my_copy_file("/tmp/source/big", "/tmp/mirror/big", 1);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(copied, -1);
    EXPECT_TRUE(rig::content("/tmp/mirror/big") == "the good copy\n");

    // A whole copy takes the source's times.
    ASSERT_EQ(rig::shell("touch -d '2020-01-02 03:04:05' /tmp/source/big").status, 0);
    EXPECT_EQ(my_copy_file("/tmp/source/big", "/tmp/mirror/big", 1), 0);
    EXPECT_EQ(rig::shell("stat -c '%X %Y' /tmp/source/big /tmp/mirror/big").output,
              "1577934245 1577934245\n1577934245 1577934245\n");
    EXPECT_TRUE(rig::content("/tmp/mirror/big") == std::string(100000, 'n'));
}

TEST(ConfigMirror, DestroyWipesOnlyTheDisksThatHaveTheirPartition) {
    rig::stand_in("/bin/dd");
    rig::set("Storage", "Disk Drive Number", "2", "/etc/default_config/Ostra.conf");
    rig::set("Storage", "Drive 1", "sdq");
    rig::put("/sys/block/sdq/sdq4/size", "8\n");
    EXPECT_EQ(Destroy_Configured_HDD(), 0);
    EXPECT_COMMANDS("/bin/dd if=/dev/zero of=/dev/sdq4 seek=384M bs=1 count=4",
                    "/bin/dd if=/dev/zero of=/dev/sdq bs=512 count=1");
    EXPECT_EQ(rig::content("/var/zfunc/.zdestroy"), "Destroy = 1\n");

    rig::stand_in("/sbin/hal_app");
    rig::stand_in("/etc/init.d/killnas.sh", {.output = "disks reset\n"});
    // Anyone may put a link at the log's name in /tmp: the reset's output is not written through it.
    rig::put("/tmp/kept", "precious");
    rig::put_link("/tmp/reset_all_nas_disk_and_reboot.log", "/tmp/kept");
    EXPECT_EQ(Destroy_Configured_HDD(), 0);
    EXPECT_COMMANDS(
        "/etc/init.d/killnas.sh reset_all_nas_disk_and_reboot --yes-i-know-what-i-am-doing do_not_reboot");
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    struct stat info {};
    ASSERT_EQ(lstat("/tmp/reset_all_nas_disk_and_reboot.log", &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(rig::content("/tmp/reset_all_nas_disk_and_reboot.log"), "disks reset\n");
}

TEST(ConfigMirror, DestroyWipesNothingThatIsNotADiskName) {
    rig::stand_in("/bin/dd");
    rig::set("Storage", "Disk Drive Number", "2", "/etc/default_config/Ostra.conf");
    // Each name has its partition file where the check looks, so only the name itself stops dd.
    rig::set("Storage", "Drive 1", "../../share/x");
    rig::put_folder("/share/x");
    rig::put("/share/x4", "kept\n");
    rig::set("Storage", "Drive 2", "-sdq");
    rig::put("/sys/block/-sdq/-sdq4/size", "8\n");
    EXPECT_EQ(Destroy_Configured_HDD(), 0);
    EXPECT_COMMANDS();
    EXPECT_EQ(rig::content("/share/x4"), "kept\n");
}
