/*
 * Exercises the older copy button run and the direct folder copy against small tmpfs drives,
 * judging them by the files left behind, the messages sent and the commands started. set_up raises
 * the lock flag; run then starts the copy in a thread, waits for that flag to fall and raises it
 * again for the next run. Reading the recorded commands empties the record, so a check sees only
 * what happened since the previous read.
 */
#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <chrono>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char notify_tool[] = "/usr/local/sbin/notify";

/// `count` front-port partitions sdz1, sdz2, ... of volumes 5, 6, ..., each a small mounted tmpfs shared as
/// USBDisk1, USBDisk2, ..., and the share Public.
void set_up(int count) {
    rig::stand_in(notify_tool);
    rig::add_share("Public", {.path = "/share/Public"});
    rig::fact("Front USB", "Count", std::to_string(count));
    rig::fact("Drive Names", "0:1", "sdz");
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // For i = 1 this gives "0,1,1,5,USBDisk1": the first two numbers match the drive name key
        // 0:1, so with partition 1 the folder has to be sdz1.
        rig::fact("Front USB", n, "0,1," + n + "," + std::to_string(4 + i) + ",USBDisk" + n);
        const std::string folder = "/share/external/sdz" + n;
        rig::put_folder(folder);
        ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m"), 0);
    }
    // run waits for this flag to become 0; if it were still down, that wait would succeed before
    // the copy had begun.
    ASSERT_NE(Set_Usb_Lock_Flag(1), 0);
}

void run(const char *to_nas, const char *to_usb, int mode, int direction_to_usb) {
    // The copy thread reads param through a pointer into this stack frame and is not joined, so
    // run must not return before the lock flag has fallen.
    OTB_COPY_PARAM_V1 param{};
    std::strcpy(param.usb_to_nas_share, to_nas);
    std::strcpy(param.nas_to_usb_share, to_usb);
    param.mode = mode;
    param.to_usb = direction_to_usb;
    pthread_t thread{};
    ASSERT_EQ(pthread_create(
                  &thread, nullptr,
                  [](void *p) -> void * {
                      Do_Usb_Copy_Button(static_cast<OTB_COPY_PARAM_V1 *>(p));
                      return nullptr;
                  },
                  &param),
              0);
    ASSERT_TRUE(rig::eventually([] { return Get_Usb_Lock_Flag() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(Set_Usb_Lock_Flag(1), 0);
}

rig::Lines messages() {
    rig::Lines found;
    // Takes the three characters behind " -M ", which is itself four characters long, hence the +
    // 4. The read clears the record.
    for (const std::string &line : rig::commands())
        if (line.starts_with(notify_tool))
            found.push_back(line.substr(line.find(" -M ") + 4, 3));
    return found;
}

} // namespace

TEST(UsbCopyOlderRun, CopiesEveryPartitionIntoItsOwnFolderAndOpensItUp) {
    set_up(2);
    rig::put("/share/external/sdz1/photos/a.jpg", "a", 0600);
    rig::put("/share/external/sdz2/music/b.mp3", "b", 0600);
    rig::put_folder("/share/external/sdz2/lost+found");
    run("Public", "", 1, 0);
    EXPECT_EQ(rig::content("/share/Public/Partition00/photos/a.jpg"), "a");
    EXPECT_EQ(rig::content("/share/Public/Partition01/music/b.mp3"), "b");
    // The source files were created with 0600, so 0777 can only come from the run opening up its
    // copies. lost+found has to be left out of that.
    EXPECT_EQ(rig::mode_of("/share/Public/Partition00/photos/a.jpg"), 0777u);
    EXPECT_EQ(rig::mode_of("/share/Public/Partition01/music"), 0777u);
    EXPECT_NE(rig::mode_of("/share/Public/Partition01/lost+found"), 0777u);
    EXPECT_EQ(messages(), (rig::Lines{"170", "172", "172"}));
    EXPECT_EQ(Get_Usb_Copying(), 0);
    EXPECT_EQ(rig::journal(), (rig::Lines{"Pic_Send_Raw_Cmd 97", "Pic_Send_Raw_Cmd 98"}));
}

TEST(UsbCopyOlderRun, CopiesToTheDriveIntoANewDatedFolder) {
    set_up(1);
    rig::put("/share/Public/doc.txt", "d");
    run("", "Public", 0, 1);
    // The second run finds the first one's folder already there and must add "-1" instead of
    // copying into it. This relies on both runs arriving at the same date text.
    run("", "Public", 0, 1);
    rig::Lines made = rig::names_in("/share/external/sdz1");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1], made[0] + "-1");
    EXPECT_EQ(rig::content("/share/external/sdz1/" + made[1] + "/doc.txt"), "d");
    EXPECT_EQ(messages(), (rig::Lines{"171", "173", "171", "173"}));
}

TEST(UsbCopyOlderRun, AShareWithoutAFolderCopiesNothing) {
    set_up(1);
    rig::stand_in("/bin/cp");
    run("Nothing", "", 1, 0);
    run("", "Nothing", 1, 1);
    EXPECT_EQ(messages(), (rig::Lines{"170", "166", "171", "165"}));
    EXPECT_EQ(do_usb_copy(1, "", "/share/external/sdz1", 1, 5), -1);
    // messages() has just emptied the record, so this shows that the direct call with an empty
    // source started no program.
    EXPECT_EQ(rig::commands(), rig::Lines{});
}

TEST(UsbCopyOlderRun, CountsOnlyErrorsOtherThanExistingFiles) {
    struct Case {
        const char *log;
        int have_error;
    };
    // The last log proves that a "File exists" line does not hide a real error in a later line. An
    // empty log counts as no error.
    for (const Case &c : {Case{"cp: cannot create directory 'x': File exists\n", 0},
                          Case{"cp: error writing 'x': No space left on device\nok\n", 1}, Case{"", 0},
                          Case{"x: File exists\ncp: failed\n", 1}}) {
        rig::put("/tmp/log", c.log);
        EXPECT_EQ(_have_error_code("/tmp/log"), c.have_error) << c.log;
    }
    EXPECT_EQ(_have_error_code("/tmp/none"), 0);

    rig::put_folder("/share/Public/a");
    rig::put_folder("/share/external/sdz1");
    // cp exits with 1 in all three cases, so the log decides: only "File exists" is forgiven, and
    // a failure that printed just an empty line still counts as an error.
    for (const Case &c : {Case{"cp: cannot create directory 'x': File exists", 0},
                          Case{"cp: error writing 'x': No space left on device", 1}, Case{"", 1}}) {
        rig::stand_in("/bin/cp", {.status = 1, .script = std::string{"echo \""} + c.log + "\" >&2"});
        EXPECT_EQ(do_usb_copy(1, "/share/Public/a", "/share/external/sdz1", 1, 5), c.have_error) << c.log;
        EXPECT_EQ(rig::content("/tmp/do_usb_copy.log"), std::string{c.log} + "\n");
    }
    // A FIFO or a link that another user put at the log's name in /tmp is neither waited on nor written
    // through: the log is the copy's own.
    rig::put("/tmp/kept", "precious");
    rig::stand_in("/bin/cp", {.status = 1, .script = "echo 'cp: cannot create directory: File exists' >&2"});
    // Opening a FIFO that has no peer can block forever; SIGALRM then ends the test program after
    // ten seconds instead of letting it hang.
    alarm(10);
    for (const bool fifo : {true, false}) {
        rig::erase("/tmp/do_usb_copy.log");
        if (fifo)
            ASSERT_EQ(mkfifo("/tmp/do_usb_copy.log", 0666), 0);
        else
            rig::put_link("/tmp/do_usb_copy.log", "/tmp/kept");
        EXPECT_EQ(do_usb_copy(1, "/share/Public/a", "/share/external/sdz1", 1, 5), 0) << fifo;
        EXPECT_EQ(rig::content("/tmp/do_usb_copy.log"), "cp: cannot create directory: File exists\n");
    }
    alarm(0);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    EXPECT_EQ(rig::commands().back(),
              "/bin/cp -rf --preserve=timestamps /share/Public/a/. /share/external/sdz1/");
    // The mask can only be read by setting it, so this checks that the copies left the
    // process-wide value at 022.
    EXPECT_EQ(umask(022), 022u);
}

TEST(UsbCopyOlderRun, SynchronisesWithRsync) {
    rig::stand_in("/usr/bin/rsync");
    rig::put_folder("/share/Public/a");
    rig::put_folder("/share/external/sdz1");
    rig::fact("Volumes", "5", "/share/external/sdz1");
    rig::fact("Volume File Systems", "5", "3");
    rig::set("usb copy", "handle sparse", "1");
    // Mode 2 selects rsync where mode 1 used cp. The folder arguments stay in the same order for
    // both directions; the fourth argument decides which becomes the source, as the swapped paths
    // below show.
    EXPECT_EQ(do_usb_copy(2, "/share/Public/a", "/share/external/sdz1", 1, 5), 0);
    rig::set("usb copy", "handle sparse", "0");
    EXPECT_EQ(do_usb_copy(2, "/share/Public/a", "/share/external/sdz1", 0, 5), 0);
    const std::string excludes = " --zavo-mode=2 --delete --exclude=:2eDS_Store --exclude=.AppleDB/ "
                                 "--exclude=.AppleDesktop/ --exclude=.AppleDouble/";
    EXPECT_EQ(
        rig::commands(),
        (rig::Lines{"/usr/bin/rsync -rltD" + excludes + " --sparse /share/Public/a/ /share/external/sdz1",
                    "/usr/bin/rsync -rlptD" + excludes + " /share/external/sdz1/ /share/Public/a"}));
}
