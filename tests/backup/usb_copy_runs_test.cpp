/*
 * Drives whole runs of the newer copy button, along with its cancel, stop and unmount calls, on a
 * tmpfs standing for the front drive. set_up stores the jobs and raises the copying and lock
 * flags; a run then works in its own thread, and its end is recognised by both flags being down
 * and the copy status file gone. Results are read from the copied files, the recorded commands and
 * the journal. Reading either record empties it, so the order of the checks within a test matters.
 */
#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <thread>

namespace {

constexpr char notify_tool[] = "/usr/local/sbin/notify";
constexpr char drive[] = "/share/external/sdz1";

/// A unit with the share Public and one front-port partition, sdz1 of volume 5, shared as USBDisk1 and
/// `kib` large, whose jobs of `direction` copy between /FrontUSB/photos and /Public/backup.
void set_up(int direction, int kib = 1024, int jobs = 1) {
    rig::stand_ins({notify_tool, "/sbin/pidof", "/bin/kill"});
    rig::skip_sleeps();
    rig::add_share("Public", {.path = "/share/Public"});
    rig::add_share("USBDisk1", {.path = drive});
    rig::fact("Front USB", "Count", "1");
    rig::fact("Front USB", "1", "0,1,1,5,USBDisk1");
    rig::fact("Drive Names", "0:1", "sdz");
    rig::put_folder(drive);
    ASSERT_EQ(mount("tmpfs", drive, "tmpfs", 0, ("size=" + std::to_string(kib) + "k").c_str()), 0);
    rig::put_folder("/share/Public/backup");
    rig::put_folder(std::string{drive} + "/photos");
    ASSERT_NE(Set_Usb_Total(direction, jobs), 0);
    for (int n = 0; n < jobs; ++n) {
        // Job paths are not file system paths: /FrontUSB/photos means /share/external/sdz1/photos
        // here, and /Public/backup means /share/Public/backup. Jobs are numbered from 0, and all
        // of them get the same pair of folders.
        ASSERT_NE(Set_Usb_Src_Path(direction, direction == 1 ? "/FrontUSB/photos" : "/Public/backup", n), 0);
        ASSERT_NE(Set_Usb_Dest_Path(direction, direction == 1 ? "/Public/backup" : "/FrontUSB/photos", n), 0);
    }
    // await_run_end waits for both flags to be 0. At least one must be up before a run starts, or
    // the wait could end before the run has done anything.
    ASSERT_NE(Set_Usb_Copying(1), 0);
    ASSERT_NE(Set_Usb_Lock_Flag(1), 0);
}

void *run_body(void *param) {
    Do_Usb_Copy_ButtonV2(static_cast<OTB_COPY_PARAM *>(param));
    return nullptr;
}

/// Starts a run in a thread of its own, as the daemon does; the run detaches itself.
pthread_t start_run(OTB_COPY_PARAM &param) {
    // The run gets a pointer to the caller's param, so that object has to stay alive until the run
    // has ended or been cancelled.
    pthread_t thread{};
    EXPECT_EQ(pthread_create(&thread, nullptr, run_body, &param), 0);
    return thread;
}

/// Waits until the run has cleared its flags and removed its status files, and a moment more for its end.
void await_run_end() {
    EXPECT_TRUE(rig::eventually([] {
        return Get_Usb_Copying() == 0 && Get_Usb_Lock_Flag() == 0 && !rig::present("/tmp/otb_copy_status");
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

rig::Lines messages() {
    rig::Lines found;
    for (const std::string &line : rig::commands())
        if (line.starts_with(notify_tool))
            found.push_back(line.substr(line.find(" -M ") + 4, 3));
    return found;
}

/// The copy button's notices and front-panel codes in the journal.
rig::Lines signs() {
    rig::Lines found;
    for (const std::string &line : rig::journal()) {
        // "MSG_OTC_" has eight characters and its number three, hence 11. Journal lines of any
        // other kind are dropped.
        if (const size_t at = line.find("MSG_OTC_"); at != std::string::npos)
            found.push_back(line.substr(at, 11));
        else if (line.starts_with("Pic_Send_Raw_Cmd "))
            found.push_back(line);
    }
    return found;
}

/// The children of this process that have ended without anybody waiting for them.
int ended_children() {
    int found = 0;
    for (const std::string &name : rig::names_in("/proc")) {
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        // A process may vanish between the listing and this read; the line is then empty, no ')'
        // is found and the entry is skipped.
        std::ifstream stat{"/proc/" + name + "/stat"};
        const std::string line{std::istreambuf_iterator<char>{stat}, {}};
        // The program name stands in parentheses and may itself contain spaces or ')', so the
        // fields are counted from the last one. In "57 (a b) Z 40 ..." the rest yields state Z and
        // parent 40.
        const size_t end = line.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream fields{line.substr(end + 1)};
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == getpid() && state == "Z")
            ++found;
    }
    return found;
}

void run_to_end(int direction, int mode) {
    OTB_COPY_PARAM param{direction, mode};
    (void)start_run(param);
    await_run_end();
}

} // namespace

TEST(UsbCopyRuns, CopiesEachJobAndReportsItsStartAndEnd) {
    set_up(1);
    rig::put(std::string{drive} + "/photos/a.jpg", "picture");
    rig::put(std::string{drive} + "/photos/sub/b.jpg", "another");
    run_to_end(1, 1);
    EXPECT_EQ(rig::content("/share/Public/backup/a.jpg"), "picture");
    EXPECT_EQ(rig::content("/share/Public/backup/sub/b.jpg"), "another");
    EXPECT_EQ(Get_Usb_Copy_Finished(), 0);
    EXPECT_EQ(messages(), (rig::Lines{"170", "172"}));
    EXPECT_EQ(signs(), (rig::Lines{"MSG_OTC_001", "Pic_Send_Raw_Cmd 96", "MSG_OTC_002"}));
    EXPECT_FALSE(rig::present("/tmp/otb_scan_status"));
    // The scanner that counted the job is no zombie of the daemon.
    EXPECT_TRUE(rig::eventually([] { return ended_children() == 0; }));

    // Without jobs the run completes at once.
    ASSERT_NE(Set_Usb_Total(1, 0), 0);
    // The first run cleared both flags. Raising this one is enough to hold await_run_end until the
    // second run is over.
    ASSERT_NE(Set_Usb_Copying(1), 0);
    run_to_end(1, 1);
    EXPECT_EQ(messages(), rig::Lines{});
    EXPECT_EQ(signs(), (rig::Lines{"MSG_OTC_001", "Pic_Send_Raw_Cmd 96", "MSG_OTC_002"}));
}

TEST(UsbCopyRuns, AStoredTotalAboveTheLimitRunsNineJobs) {
    set_up(1, 1024, 9);
    rig::put(std::string{drive} + "/photos/a.jpg", "picture");
    // Set_Usb_Total would cut 12 down to 9 before storing it, so the value is written straight
    // into the file. The run itself then has to apply the limit, which the nine start messages 170
    // show.
    rig::set("internal", "total", "12", "/etc/config/usb_share.conf");
    run_to_end(1, 1);
    EXPECT_EQ(rig::content("/share/Public/backup/a.jpg"), "picture");
    const rig::Lines sent = messages();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "170"), 9);
    EXPECT_EQ(Get_Usb_Copy_Finished(), 0);
}

TEST(UsbCopyRuns, ADatedRunMakesANewFolderEachTime) {
    set_up(2);
    rig::put("/share/Public/backup/a.txt", "a");
    run_to_end(2, 0);
    ASSERT_NE(Set_Usb_Copying(1), 0);
    run_to_end(2, 0);
    const rig::Lines made = rig::names_in(std::string{drive} + "/photos");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1], made[0] + "-1");
    EXPECT_EQ(rig::content(std::string{drive} + "/photos/" + made[1] + "/a.txt"), "a");
    const rig::Lines sent = rig::commands();
    // Each of the two runs sends a start and an end message, so index 2 is the second run's start.
    // It must name the drive by its share, USBDisk1, and include the new dated folder.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[2].ends_with("%V133% /Public/backup /USBDisk1/photos/" + made[1])) << sent[2];
}

TEST(UsbCopyRuns, AFailingJobEndsTheRunWithItsMessage) {
    struct Case {
        int direction;
        const char *nas_path;
        rig::Lines expected;
    };
    for (const Case &c : {Case{1, "/Nothing/x", {"166"}}, Case{2, "/Nothing/x", {"165"}},
                          Case{2, "/Public/missing", {"165"}}}) {
        set_up(c.direction, 1024, 2);
        // The NAS side is the destination in direction 1 and the source in direction 2. Only job 0
        // of the two is broken, so a single message proves both that the run stopped there and
        // that no start message went out first.
        ASSERT_NE((c.direction == 1 ? Set_Usb_Dest_Path : Set_Usb_Src_Path)(c.direction, c.nas_path, 0), 0);
        run_to_end(c.direction, 1);
        EXPECT_EQ(messages(), c.expected) << c.nas_path;
        EXPECT_EQ(signs(),
                  (rig::Lines{c.direction == 1 ? "MSG_OTC_001" : "MSG_OTC_004", "Pic_Send_Raw_Cmd 96",
                              c.direction == 1 ? "MSG_OTC_003" : "MSG_OTC_006"}));
        EXPECT_EQ(Get_Usb_Copy_Finished(), -1);
        // set_up mounts the drive again in the next round; without this the mounts would pile up
        // on the same folder.
        ASSERT_EQ(umount(drive), 0);
    }
}

TEST(UsbCopyRuns, AFullDriveFailsTheRunNamingTheDestination) {
    set_up(2, 64);
    // 256 << 10 is 262144 bytes, four times what the 64 KiB drive can hold, so the copy must run
    // out of space partway.
    rig::put("/share/Public/backup/big", std::string(256 << 10, 'x'));
    run_to_end(2, 1);
    EXPECT_EQ(messages(), (rig::Lines{"171", "162", "169"}));
    EXPECT_EQ(signs(), (rig::Lines{"MSG_OTC_004", "Pic_Send_Raw_Cmd 96", "MSG_OTC_006"}));
    EXPECT_EQ(Get_Usb_Copy_Finished(), -1);
}

TEST(UsbCopyRuns, AnUnrecordedPartitionFailsAtTheDeviceCheck) {
    set_up(1);
    ASSERT_NE(Set_Usb_MultiDisk(1), 0);
    // This path asks for partition 3 while set_up recorded only one, so the run has no device to
    // match it with.
    ASSERT_NE(Set_Usb_Src_Path(1, "/FrontUSB3/photos", 0), 0);
    run_to_end(1, 1);
    // The scanner's own check may add one more.
    const rig::Lines sent = messages();
    EXPECT_GE(sent.size(), 2u);
    EXPECT_LE(sent.size(), 3u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "164"), static_cast<long>(sent.size()));
    EXPECT_EQ(signs(), (rig::Lines{"MSG_OTC_001", "Pic_Send_Raw_Cmd 96", "MSG_OTC_003"}));
}

TEST(UsbCopyRuns, ACancelStopsTheRunWithoutACompletionMessage) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's own stack bookkeeping misreads the unwinding of a cancelled thread.
    GTEST_SKIP() << "thread cancellation under the address sanitizer";
#endif
    set_up(1);
    rig::put(std::string{drive} + "/photos/a.jpg", "picture");
    // The start message hangs, so that the cancel finds the run waiting for it.
    rig::stand_in(notify_tool, {.script = "[ \"${11}\" = 170 ] && sleep 30"});
    OTB_COPY_PARAM param{1, 1};
    pthread_t run = start_run(param);
    // This read also takes the start message out of the record. The empty messages() at the end of
    // this part therefore means that nothing was sent after the cancel.
    ASSERT_TRUE(rig::eventually([] { return !rig::commands().empty(); }));
    pthread_t cancel{};
    ASSERT_EQ(pthread_create(
                  &cancel, nullptr,
                  [](void *thread) -> void * {
                      Do_Usb_Cancel(static_cast<pthread_t *>(thread));
                      return nullptr;
                  },
                  &run),
              0);
    // The flags are checked right after the join without any waiting, so the cancel must have
    // cleared them before it returns.
    ASSERT_EQ(pthread_join(cancel, nullptr), 0);
    EXPECT_EQ(Get_Usb_Copying(), 0);
    EXPECT_EQ(Get_Usb_Lock_Flag(), 0);
    EXPECT_EQ(Get_Usb_Copy_Finished(), -1);
    EXPECT_FALSE(rig::present("/share/Public/backup/a.jpg"));
    EXPECT_EQ(signs(), (rig::Lines{"MSG_OTC_001", "Pic_Send_Raw_Cmd 96"}));
    EXPECT_EQ(messages(), rig::Lines{});

    // With nothing copying, a cancel only clears the lock flag.
    ASSERT_NE(Set_Usb_Lock_Flag(1), 0);
    ASSERT_EQ(pthread_create(
                  &cancel, nullptr,
                  [](void *) -> void * {
                      // No thread handle is needed here because the copying flag is already 0 from
                      // the first cancel.
                      Do_Usb_Cancel(nullptr);
                      return nullptr;
                  },
                  nullptr),
              0);
    ASSERT_EQ(pthread_join(cancel, nullptr), 0);
    EXPECT_EQ(Get_Usb_Lock_Flag(), 0);
    EXPECT_EQ(signs(), rig::Lines{});
}

TEST(UsbCopyRuns, StopsTheOlderRunsCopyProgram) {
    rig::stand_in("/sbin/pidof", {.output = "41 42\n"});
    rig::stand_in("/bin/kill");
    EXPECT_EQ(Stop_Usb_Copying(), 0);
    EXPECT_EQ(rig::commands(), (rig::Lines{"/sbin/pidof cp", "/bin/kill 41 42"}));
    // Type 2 looks for its process through the pid file rather than by program name. With no such
    // file yet, the stop reports that and fails.
    ASSERT_NE(Set_Usb_Copy_Type(2), 0);
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(Stop_Usb_Copying(), -1); }),
              "open file file fail [/var/run/rsync-usbcopy.pid]\n");
    // A stored 0 would signal the caller's own process group.
    rig::put("/var/run/rsync-usbcopy.pid", "0\n");
    EXPECT_EQ(Stop_Usb_Copying(), -1);
    // The pid file outlives its rsync: a number that another process has taken since is not signalled.
    for (const std::string name : {"other", "rsync"}) {
        const pid_t child = rig::in_child([name] {
            (void)prctl(PR_SET_NAME, name.c_str());
            pause();
            return 0;
        });
        // The child sets its name at its own pace, and the stop compares that name, so the test
        // must not go on before /proc shows it.
        ASSERT_TRUE(rig::eventually(
            [&] { return rig::content("/proc/" + std::to_string(child) + "/comm") == name + "\n"; }));
        rig::put("/var/run/rsync-usbcopy.pid", std::to_string(child) + "\n");
        EXPECT_EQ(Stop_Usb_Copying(), name == "rsync" ? 0 : -1) << name;
        if (name != "rsync") {
            ASSERT_EQ(kill(child, SIGINT), 0);
        }
        // 128 plus the signal tells who ended the child: 143 (SIGTERM) is the stop, 130 (SIGINT)
        // is the test's own kill. Had the stop signalled "other" as well, its status would be 143
        // instead of 130.
        EXPECT_EQ(rig::exit_status_of(child), 128 + (name == "rsync" ? SIGTERM : SIGINT)) << name;
    }
    ASSERT_NE(Set_Usb_Copy_Type(3), 0);
    EXPECT_EQ(Stop_Usb_Copying(), -1);
    EXPECT_EQ(rig::commands(), rig::Lines{});
}

TEST(UsbCopyRuns, AnUnmountCountsEveryPartition) {
    rig::stand_in(notify_tool);
    rig::fact("Front USB", "Count", "2");
    rig::fact("Front USB", "1", "0,1,1,5,USBDisk1");
    rig::fact("Front USB", "2", "0,1,2,6,USBDisk2");
    rig::fact("Drive Names", "0:1", "sdz");
    const auto unmount = [] {
        pthread_t thread{};
        ASSERT_EQ(pthread_create(
                      &thread, nullptr,
                      [](void *) -> void * {
                          Do_OTB_Unmount();
                          return nullptr;
                      },
                      nullptr),
                  0);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
    };
    ASSERT_NE(Set_Usb_Unmount(1), 0);
    // Only the removal of volume 5 fails. Volume 6 must still be removed afterwards, and the whole
    // unmount sends one message: 175 after a failure, 174 when everything went well.
    rig::fact("Removal Fails", "Volumes", "5");
    unmount();
    EXPECT_EQ(messages(), rig::Lines{"175"});
    EXPECT_EQ(rig::journal(), (rig::Lines{"NAS_External_Disk_Remove 5", "NAS_External_Disk_Remove 6",
                                          "Pic_Send_Raw_Cmd 96"}));
    EXPECT_EQ(Get_Usb_Unmount(), 0);

    rig::fact("Removal Fails", "Volumes", "");
    ASSERT_NE(Set_Usb_Lock_Flag(1), 0);
    unmount();
    EXPECT_EQ(messages(), rig::Lines{"174"});
    EXPECT_EQ(Get_Usb_Lock_Flag(), 0);
    EXPECT_EQ(Get_Usb_Copy_Avail(), 0);
}
