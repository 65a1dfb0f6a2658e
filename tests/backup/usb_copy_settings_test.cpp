/*
 * Pins down how the copy button's settings, flags, job lists and progress figures are stored and
 * read back, including values out of range, missing or malformed. Lasting settings, jobs and
 * passing flags live in separate files, so the checks name the file where it matters. Several
 * getters and setters have return values that callers could easily misread, and those are fixed
 * here too.
 */
#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char jobs_file[] = "/etc/config/usb_share.conf";
constexpr char flags_file[] = "/var/otb.status";

} // namespace

TEST(UsbCopySettings, KeepsTheSettingsWithinTheirRanges) {
    EXPECT_EQ(Get_Usb_Copy_Func(), 3);
    EXPECT_EQ(Get_Usb_Copy_Avail(), 0);
    // Unlike the other setters here, this one returns 0 although the value is stored, as the next
    // read shows.
    EXPECT_EQ(Set_Usb_Copy_Avail(1), 0);
    EXPECT_EQ(Get_Usb_Copy_Avail(), 1);
    struct Clamp {
        int (*set)(int);
        const char *key;
        int value;
        const char *stored;
    };
    // Values out of range are moved to the nearest limit and not refused: 200 becomes 119 (0x77),
    // -5 becomes 0, and a switch set to 7 becomes 1.
    for (const Clamp &c :
         {Clamp{Set_Usb_Alert, "alert", 200, "119"}, Clamp{Set_Usb_Alert, "alert", -5, "0"},
          Clamp{Set_Usb_Beep, "beep", 7, "1"}, Clamp{Set_Usb_Unmount_Usb_5s, "unmount_usb_5s", 7, "1"},
          Clamp{Set_Usb_Copy_Type, "copy type", 2, "2"},
          Clamp{Set_Old_Usb_Copy_Func, "copy func old", 1, "1"}}) {
        EXPECT_NE(c.set(c.value), 0) << c.key;
        EXPECT_EQ(rig::setting("usb copy", c.key), c.stored) << c.key << " " << c.value;
    }
    rig::set("usb copy", "multidisk", "12abc");
    EXPECT_EQ(Get_Usb_MultiDisk(), 12);
    rig::set("usb copy", "handle sparse", "yes");
    EXPECT_EQ(Get_Usb_Handle_Sparse(), 0);
    // The three levels share one number, each owning one bit in both hex digits: 0x44, 0x22 and
    // 0x11 together make 0x77. With every bit set, each getter must return just its own pair.
    EXPECT_EQ(Set_Usb_Alert(0x77), 1);
    EXPECT_EQ(get_otb_email_level(), 0x44);
    EXPECT_EQ(get_otb_sms_level(), 0x22);
    EXPECT_EQ(get_otb_IM_level(), 0x11);

    char share[512];
    EXPECT_EQ(Get_Usb_Internal(share), 6);
    EXPECT_STREQ(share, "Public");
    EXPECT_NE(Set_Usb_External("Photos"), 0);
    EXPECT_EQ(Get_Usb_External(share), 6);
    EXPECT_STREQ(share, "Photos");
    // A line break in a value would put "[b]" on a line of its own, where it would read as a new
    // section, so the setter refuses it.
    EXPECT_EQ(Set_Usb_External("a\n[b]"), 0);
}

TEST(UsbCopySettings, FlagsMakeTheirFileAndIsUsbCopyingReadsAsWritten) {
    EXPECT_EQ(Get_Usb_Copying(), 0);
    EXPECT_EQ(Is_Usb_Copying(), 1);
    EXPECT_FALSE(rig::present(flags_file));
    EXPECT_NE(Set_Usb_Copying(0), 0);
    EXPECT_TRUE(rig::present(flags_file));
    EXPECT_EQ(Get_Usb_Copying(), 0);
    // Not interchangeable with Get_Usb_Copying: a missing value and a stored 0 both read as 1
    // here, and the text "false" is what gives 0.
    EXPECT_EQ(Is_Usb_Copying(), 1);
    rig::set("usb copy", "usb copying", "false", flags_file);
    EXPECT_EQ(Is_Usb_Copying(), 0);
    EXPECT_NE(Set_Usb_Copy_Finished(-1), 0);
    EXPECT_EQ(Get_Usb_Copy_Finished(), -1);
    EXPECT_NE(Set_Usb_Lock_Flag(1), 0);
    EXPECT_EQ(Get_Usb_Lock_Flag(), 1);
    EXPECT_NE(Set_Usb_Unmount(1), 0);
    EXPECT_EQ(Get_Usb_Unmount(), 1);
    // The copy button's lock flag is not the external-drive copy's.
    EXPECT_EQ(rig::setting("usb copy", "lock flag"), rig::missing);
}

TEST(UsbCopySettings, KeepsTheJobsOfEachDirection) {
    EXPECT_NE(Set_Usb_Total(1, 12), 0);
    EXPECT_EQ(rig::setting("internal", "total", jobs_file), "9");
    EXPECT_NE(Set_Usb_Total(2, -1), 0);
    EXPECT_EQ(rig::setting("external", "total", jobs_file), "0");
    // An unknown direction is treated like 2, so the 3 lands in the external total and the
    // internal one keeps its 9.
    EXPECT_NE(Set_Usb_Total(7, 3), 0);
    EXPECT_EQ(Get_Usb_Total(2), 3);
    EXPECT_EQ(Get_Usb_Total(1), 9);

    EXPECT_NE(Set_Usb_Src_Path(1, "/FrontUSB/DCIM", 0), 0);
    EXPECT_NE(Set_Usb_Dest_Path(1, std::string(600, 'd').c_str(), 0), 0);
    char path[512];
    std::memset(path, 'x', sizeof path);
    EXPECT_EQ(Get_Usb_Src_Path(1, path, 0), 14);
    // The getter writes the 14 characters and no terminator, so the 'x' behind them survives.
    // Callers must end the string themselves at the returned length, which is at most 511 as the
    // 600-character path shows.
    EXPECT_EQ(std::string(path, 15), "/FrontUSB/DCIMx");
    EXPECT_EQ(Get_Usb_Dest_Path(1, path, 0), 511);
    EXPECT_EQ(Get_Usb_Src_Path(2, path, 0), 0);
    EXPECT_EQ(Set_Usb_Src_Path(2, "/Public\n[internal]", 1), 0);
    EXPECT_EQ(rig::setting("external", "src1", jobs_file), rig::missing);
}

TEST(UsbCopySettings, PathHelpers) {
    struct Index {
        const char *path;
        int index;
    };
    // No number means partition 1, and text in the number's place gives 0. A path without the
    // exact prefix, its leading slash included, gives -1, as does a null pointer.
    for (const Index &c : {Index{"/FrontUSB", 1}, Index{"/FrontUSB/Photos", 1}, Index{"/FrontUSB2", 2},
                           Index{"/FrontUSB12/a", 12}, Index{"/USB1", -1}, Index{"/FrontUS", -1},
                           Index{"FrontUSB1", -1}, Index{"/FrontUSBx/a", 0}, Index{nullptr, -1}})
        EXPECT_EQ(parse_front_usb_index(c.path), c.index) << (c.path ? c.path : "NULL");

    struct Home {
        const char *path, *home;
        int result;
    };
    for (const Home &c :
         {Home{"/Public/photos/2024", "Public", 1}, Home{"/Public", "Public", 1}, Home{"Public/x", "", 0}}) {
        char home[64] = {};
        EXPECT_EQ(get_home_path_name(home, c.path), c.result) << c.path;
        EXPECT_STREQ(home, c.home) << c.path;
    }

    rig::put("/tmp/mounts", "/dev/sdz1 /share/external/sdz1 vfat rw 0 0\nproc /proc proc rw 0 0\n");
    rig::show_file_at("/proc/mounts", "/tmp/mounts");
    EXPECT_EQ(is_mounted("/share/external/sdz1"), 1);
    // Only a whole mount point counts, not a parent folder of one.
    EXPECT_EQ(is_mounted("/share/external"), 0);
    EXPECT_EQ(is_mounted(nullptr), 0);

    rig::fact("Volumes", "3", "/share/DATA3");
    rig::fact("Volume File Systems", "3", "7");
    EXPECT_EQ(get_volume_fs_type(3), 7);
    EXPECT_EQ(get_volume_fs_type(4), -1);
}

TEST(UsbCopySettings, ListsTheMountedFrontPartitions) {
    rig::fact("Front USB", "Count", "2");
    rig::fact("Front USB", "1", "0,3,1,21,USBDisk1");
    rig::fact("Front USB", "2", "0,3,2,22,USBDisk1_2");
    rig::fact("Card Slot", "Count", "1");
    rig::fact("Card Slot", "1", "0,5,1,23,CardDisk1");
    rig::fact("Drive Names", "0:3", "sdz");
    rig::fact("Drive Names", "0:5", "sdy");
    // Drive 0:3 is sdz, so this drops the first front record. The list then starts with sdz2 at
    // index 0, and the card slot's sdy1 follows the front partitions.
    rig::fact("Unmountable", "sdz1", "TRUE");
    USB_MOUNT_SHARE shares;
    EXPECT_EQ(Get_USB_Mount_Share(&shares), 0);
    ASSERT_EQ(shares.count, 2);
    EXPECT_STREQ(shares.mount_name[0], "sdz2");
    EXPECT_STREQ(shares.share_name[0], "USBDisk1_2");
    EXPECT_EQ(shares.volume[0], 22);
    EXPECT_STREQ(shares.mount_name[1], "sdy1");
    EXPECT_STREQ(shares.share_name[1], "CardDisk1");
    EXPECT_EQ(shares.volume[1], 23);
}

TEST(UsbCopySettings, ReportsTheProgress) {
    unsigned percent = 99;
    EXPECT_EQ(Get_USB_Copy_Progress(&percent), 0);
    EXPECT_EQ(percent, 0u);
    // A link or a FIFO that another user put at a status file's name in /tmp gives way to an empty file.
    rig::put("/tmp/kept", "precious");
    rig::put_link("/tmp/otb_scan_status", "/tmp/kept");
    ASSERT_EQ(mkfifo("/tmp/otb_copy_status", 0666), 0);
    alarm(10);
    ASSERT_EQ(create_otb_status_tmp(), 0);
    alarm(0);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    for (const char *status : {"/tmp/otb_scan_status", "/tmp/otb_copy_status"}) {
        // lstat does not follow links, so a link left in place would show up as a link and fail
        // the regular file check.
        struct stat info {};
        ASSERT_EQ(lstat(status, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << status;
        EXPECT_EQ(info.st_size, 0) << status;
    }
    struct Case {
        const char *total, *copied;
        unsigned percent;
    };
    // 150 of 100 is capped at 100 and 1 of 3 is cut down to 33. A total of 0 gives 0 percent even
    // with 5 copied, which avoids a division by zero. The last pair does not fit in 32 bits, or
    // would overflow them when multiplied by 100.
    for (const Case &c : {Case{"0", "0", 0}, Case{"100", "150", 100}, Case{"3", "1", 33}, Case{"0", "5", 0},
                          Case{"8000000000", "4000000000", 50}}) {
        rig::put("/tmp/otb_scan_status", std::string{"total_size = "} + c.total + "\n");
        rig::put("/tmp/otb_copy_status", std::string{"copyed_size = "} + c.copied + "\n");
        EXPECT_EQ(Get_USB_Copy_Progress(&percent), 0);
        EXPECT_EQ(percent, c.percent) << c.copied << " of " << c.total;
    }
    EXPECT_EQ(Get_USB_Copy_Progress(nullptr), -1);
    EXPECT_EQ(remove_otb_status_tmp(), 0);
    EXPECT_FALSE(rig::present("/tmp/otb_scan_status"));
    EXPECT_FALSE(rig::present("/tmp/otb_copy_status"));
}
