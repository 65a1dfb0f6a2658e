#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char drive[] = "/share/external/sdz1";
constexpr char lock_file[] = "/var/lock/camera_import.pid";
const std::string picture(150 << 10, 'p');

/// A unit with the multimedia share, the import switched on, and one front-port drive mounted at sdz1.
void set_up() {
    rig::stand_ins({"/usr/local/sbin/notify", "/usr/bin/mtpCtl", "/bin/umount"});
    rig::skip_sleeps();
    rig::put_folder("/share/Zmultimedia");
    rig::fact("Front USB", "Count", "1");
    rig::fact("Front USB", "1", "0,1,1,5,USBDisk1");
    rig::fact("Drive Names", "0:1", "sdz");
    rig::put_folder(drive);
    ASSERT_EQ(mount("tmpfs", drive, "tmpfs", 0, "size=4m"), 0);
    ASSERT_NE(Enable_Camera_Import(1), 0);
}

rig::Lines events() {
    rig::Lines found;
    for (const std::string &line : rig::journal())
        if (line.starts_with("event ") || line.find("MSG_OTC_") != std::string::npos)
            found.push_back(line.starts_with("event ")
                                ? line.substr(line.find("[Vedez"), line.size() - 1 - line.find("[Vedez"))
                                : line.substr(line.find("MSG_OTC_"), 11));
    return found;
}

std::string dated_folder() {
    const rig::Lines made = rig::names_in("/share/Zmultimedia/SmartImport");
    return made.empty() ? "" : made.back();
}

} // namespace

TEST(CameraDevices, ListsEachPictureFolderOfTheCameras) {
    rig::stand_in("/usr/bin/mtpCtl", {.output = "product: Cam A\n"
                                                "status : Mounted\n"
                                                "MountPath:  /mnt/a  \r\n"
                                                "dcimpath: /mnt/a/DCIM:/mnt/a/CARD2\n"
                                                "no separator here\n"
                                                "timestamp_path: /mnt/a/.ts\n"
                                                "product: Cam B\n"
                                                "status: unmounted\n"
                                                "product: Cam C\n"});
    int count = 0;
    MTP_DEVICE *list = Get_MTP_USB_Device_List(&count, 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].product, "Cam A");
    EXPECT_EQ(list[0].mounted, 1);
    EXPECT_STREQ(list[0].mountpath, "/mnt/a");
    EXPECT_STREQ(list[0].dcimpath, "/mnt/a/DCIM");
    EXPECT_STREQ(list[1].dcimpath, "/mnt/a/CARD2");
    EXPECT_STREQ(list[1].timestamp_path, "/mnt/a/.ts");
    EXPECT_EQ(Free_MTP_USB_List(list), 0);
    EXPECT_EQ(rig::commands(), rig::Lines{"/usr/bin/mtpCtl --list"});

    list = Get_MTP_USB_Device_List(&count, 1);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(list[2].product, "Cam B");
    EXPECT_EQ(list[2].mounted, 0);
    EXPECT_STREQ(list[3].product, "Cam C");
    Free_MTP_USB_List(list);

    rig::erase("/usr/bin/mtpCtl");
    EXPECT_EQ(Get_MTP_USB_Device_List(&count, 1), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Get_MTP_USB_Device_List(nullptr, 1), nullptr);
}

TEST(CameraImport, ImportsNewPicturesOnceIntoADatedFolder) {
    set_up();
    rig::put(std::string{drive} + "/DCIM/IMG_0001.JPG", picture);
    rig::put(std::string{drive} + "/DCIM/sub/IMG_0001.JPG", picture + "2");
    rig::put(std::string{drive} + "/DCIM/notes.txt", picture);
    rig::put(std::string{drive} + "/DCIM/thumb.jpg", std::string(50 << 10, 't'));
    rig::put(std::string{drive} + "/.@__thumb/IMG_9.jpg", picture);
    EXPECT_EQ(Do_Camera_Import(1), 0);
    const std::string day = dated_folder();
    const std::string target = "/share/Zmultimedia/SmartImport/" + day;
    rig::Lines copied = rig::names_in(target);
    EXPECT_EQ(copied, (rig::Lines{"IMG_0001(1).JPG", "IMG_0001.JPG"}));
    EXPECT_EQ(events(),
              (rig::Lines{"[Vedez Arudev] Backup started.", "MSG_OTC_007",
                          "[Vedez Arudev] Backup 2 files to SmartImport/" + day + ".", "MSG_OTC_008"}));
    EXPECT_EQ(Get_Usb_Copy_Finished(), 0);
    EXPECT_EQ(Get_Usb_Lock_Flag(), 0);
    EXPECT_FALSE(rig::present(lock_file));
    // The same marker on the drive and on the unit.
    const rig::Lines markers = rig::names_in("/share/Zmultimedia/.@__thumb/.import");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_TRUE(rig::present(std::string{drive} + "/" + markers[0]));

    EXPECT_EQ(Do_Camera_Import(1), 0);
    EXPECT_EQ(events(), (rig::Lines{"[Vedez Arudev] Backup started.", "MSG_OTC_007",
                                    "[Vedez Arudev] No file needs to be backed up.", "MSG_OTC_008"}));
    EXPECT_EQ(rig::names_in("/share/Zmultimedia/SmartImport"), rig::Lines{day});
    EXPECT_EQ(rig::names_in("/share/Zmultimedia/.@__thumb/.import"), markers);
}

TEST(CameraImport, AFailedFileKeepsTheOldMarker) {
    set_up();
    const std::string failing = std::string{drive} + "/b.jpg";
    rig::put(std::string{drive} + "/a.jpg", picture);
    rig::put(failing, picture);
    rig::on_openat([&](const char *path) -> std::optional<int> {
        if (failing == path) {
            errno = EIO;
            return -1;
        }
        return std::nullopt;
    });
    EXPECT_EQ(Do_Camera_Import(1), 0);
    EXPECT_EQ(rig::names_in("/share/Zmultimedia/SmartImport/" + dated_folder()), rig::Lines{"a.jpg"});
    EXPECT_EQ(rig::names_in("/share/Zmultimedia/.@__thumb/.import"), rig::Lines{});
    rig::on_openat({});
    rig::journal();
    EXPECT_EQ(Do_Camera_Import(1), 0);
    EXPECT_EQ(rig::names_in("/share/Zmultimedia/SmartImport/" + dated_folder()),
              (rig::Lines{"a.jpg", "b.jpg"}));
    EXPECT_EQ(rig::names_in("/share/Zmultimedia/.@__thumb/.import").size(), 1u);
}

TEST(CameraImport, EndsEarlyWithoutATargetADeviceOrTheSwitch) {
    set_up();
    ASSERT_NE(Set_Camera_Import_Save_Path("Missing/photos"), 0);
    EXPECT_EQ(Do_Camera_Import(1), -4);
    EXPECT_EQ(events(),
              (rig::Lines{"[Vedez Arudev] Backup started.", "MSG_OTC_007",
                          "[Vedez Arudev] Backup failed (Missing/photos does not exist).", "MSG_OTC_009"}));
    EXPECT_FALSE(rig::present(lock_file));
    EXPECT_EQ(Get_Usb_Lock_Flag(), 0);

    ASSERT_NE(Set_Camera_Import_Save_Path("/Zmultimedia"), 0);
    EXPECT_EQ(Do_Camera_Import(2), -3);
    EXPECT_EQ(events().at(2), "[Vedez Arudev] Backup failed (USB device is not ready).");

    // A lock file of a process that is not an import does not block.
    rig::put(lock_file, std::to_string(getpid()));
    EXPECT_EQ(Is_Camera_Import_Lock(), 0);
    ASSERT_NE(Set_Usb_Lock_Flag(1), 0);
    EXPECT_EQ(Is_Camera_Import_Lock(), 1);
    EXPECT_EQ(Do_Camera_Import(1), -2);
    ASSERT_NE(Enable_Camera_Import(0), 0);
    EXPECT_EQ(Do_Camera_Import(1), -1);
}

// Anyone may put a link or a FIFO at the lock file's name: it is neither written through nor waited on.
TEST(CameraImport, TheLockFileIsTheImportersOwn) {
    set_up();
    rig::put("/tmp/kept", "precious");
    rig::put_link(lock_file, "/tmp/kept");
    EXPECT_EQ(Do_Camera_Import_Lock(), 0);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    EXPECT_EQ(rig::content(lock_file), std::to_string(getpid()));
    EXPECT_EQ(Do_Camera_Import_unLock(), 0);

    alarm(10);
    ASSERT_EQ(mkfifo(lock_file, 0666), 0);
    EXPECT_EQ(Is_Camera_Import_Lock(), 0);
    EXPECT_EQ(Do_Camera_Import_Lock(), 0);
    alarm(0);
    struct stat info {};
    ASSERT_EQ(lstat(lock_file, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(Do_Camera_Import_unLock(), 0);
}

TEST(CameraImport, StopKillsOnlyARecordedImporter) {
    rig::put(lock_file, "0");
    EXPECT_EQ(Stop_Camera_Import(), 0);
    EXPECT_TRUE(rig::present(lock_file));
    // The file outlives an import that died: a process that now has its number is left alone.
    const pid_t other = rig::in_child([] {
        pause();
        return 0;
    });
    rig::put(lock_file, std::to_string(other));
    ASSERT_NE(Set_Usb_Lock_Flag(1), 0);
    EXPECT_EQ(Stop_Camera_Import(), 0);
    EXPECT_EQ(kill(other, 0), 0);
    EXPECT_EQ(Get_Usb_Lock_Flag(), 1);
    ASSERT_EQ(kill(other, SIGTERM), 0);
    EXPECT_EQ(rig::exit_status_of(other), 128 + SIGTERM);

    const pid_t child = rig::in_child([] {
        (void)prctl(PR_SET_NAME, "camera_import");
        pause();
        return 0;
    });
    rig::put(lock_file, std::to_string(child));
    ASSERT_TRUE(rig::eventually([&] {
        std::ifstream comm{"/proc/" + std::to_string(child) + "/comm"};
        std::string name;
        return std::getline(comm, name) && name == "camera_import";
    }));
    EXPECT_EQ(Stop_Camera_Import(), 0);
    EXPECT_EQ(rig::exit_status_of(child), 128 + SIGKILL);
    EXPECT_FALSE(rig::present(lock_file));
    EXPECT_EQ(Get_Usb_Lock_Flag(), 0);
}

TEST(CameraImport, ChoosesFreeNamesAndImportableFiles) {
    rig::put_folder("/share/Public/in");
    char out[256];
    EXPECT_EQ(_check_new_filename("a.jpg", "/share/Public/in", out, sizeof out), 0);
    EXPECT_STREQ(out, "/share/Public/in/a.jpg");
    rig::put("/share/Public/in/a.jpg", "");
    for (int n = 1; n <= 999; ++n)
        rig::put("/share/Public/in/a(" + std::to_string(n) + ").jpg", "");
    EXPECT_EQ(_check_new_filename("a.jpg", "/share/Public/in", out, sizeof out), 0);
    EXPECT_STREQ(out, "/share/Public/in/a(1000).jpg");
    rig::put("/share/Public/in/noext", "");
    EXPECT_EQ(_check_new_filename("noext", "/share/Public/in", out, sizeof out), 0);
    EXPECT_STREQ(out, "/share/Public/in/noext");
    EXPECT_EQ(_check_new_filename("a.jpg", "/share/Public/in", out, 8), -1);

    struct Case {
        const char *name;
        int kind;
    };
    for (const Case &c : {Case{"x.JPG", 1}, Case{"x.tar.Nef", 2}, Case{"x.dvr-ms", 3}, Case{"x.txt", 0},
                          Case{"jpg", 0}, Case{"x.", 0}})
        EXPECT_EQ(is_camera_copy_file(c.name), c.kind) << c.name;
}

TEST(CameraImport, AFrontPortUnmountTriesEveryPartitionAndReportsTheFirstFailure) {
    rig::stand_in("/usr/local/sbin/notify");
    rig::fact("Front USB", "Count", "3");
    rig::fact("Front USB", "1", "0,1,1,5,USBDisk1");
    rig::fact("Front USB", "2", "0,1,2,6,");
    rig::fact("Front USB", "3", "0,1,3,7,USBDisk3");
    rig::fact("Drive Names", "0:1", "sdz");
    ASSERT_NE(Set_Usb_Unmount(1), 0);
    rig::fact("Removal Fails", "Volumes", "5");
    rig::journal();
    EXPECT_EQ(Do_Front_USB_Unmount(), -1);
    const rig::Lines sent = rig::journal();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "NAS_External_Disk_Remove 5"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "NAS_External_Disk_Remove 6"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "NAS_External_Disk_Remove 7"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Pic_Send_Raw_Cmd 96"), 1);
    const rig::Lines ran = rig::commands();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_NE(ran[0].find(" -M 175"), std::string::npos) << ran[0];
    EXPECT_EQ(Get_Usb_Unmount(), 0);

    rig::fact("Removal Fails", "Volumes", "");
    EXPECT_EQ(Do_Front_USB_Unmount(), 0);
    EXPECT_EQ(rig::commands(), rig::Lines{});
}
