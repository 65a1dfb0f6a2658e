#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr char tool[] = "/usr/local/medialibrary/bin/mymediadbcmd";
constexpr char conf[] = "/etc/config/medialibrary.conf";

// Builds a command line as the rig records it, with the tool's full path, one blank and the
// arguments, so expectations compare the whole line.
std::string ran(const std::string &arguments) { return std::string{tool} + " " + arguments; }

} // namespace

TEST(MediaLibrary, SwitchesAndSettings) {
    // This test has stored nothing yet, so the answers up to the first switch are defaults. The
    // schedule is the one below that is off by default.
    EXPECT_EQ(Is_MediaLib_Enabled(), 1);
    EXPECT_EQ(Enable_MediaLib(0), 0);
    EXPECT_EQ(rig::setting("OPTIONS", "ENABLE", conf), "0");
    EXPECT_EQ(Is_MediaLib_Enabled(), 0);
    EXPECT_EQ(Is_MediaLib_RealTime_Scan(), 1);
    EXPECT_EQ(Is_MediaLib_Transcode_RTMonitor(), 1);
    EXPECT_EQ(Is_MediaLib_Schedule_Enabled(), 0);
    EXPECT_EQ(Is_MediaLib_PriorHigh(), 1);
    EXPECT_EQ(Enable_MediaLib_PriorHigh(0), 0);
    // The stored value runs opposite to the argument: switching high priority off writes 1.
    EXPECT_EQ(rig::setting("OPTIONS", "MAXNICE", conf), "1");
    EXPECT_EQ(Is_MediaLib_PriorHigh(), 0);
    EXPECT_EQ(MediaLib_Codepage(2, 0), 99);
    {
        // Settings cannot be written while this object lives, and the switch reports that as a
        // negative errno. The inner scope ends it before the following calls, which need to write
        // again.
        rig::ReadOnly config;
        EXPECT_EQ(Enable_MediaLib_Transcode_Server(0), -EIO);
    }

    rig::stand_in(tool);
    rig::stand_in("/usr/local/medialibrary/bin/mytranscodecmd", {.status = 2});
    EXPECT_EQ(Enable_MediaLib_RealTime_Scan(1), 0);
    EXPECT_EQ(Enable_MediaLib_Transcode_RTMonitor(0), 2 << 8);
    // A negative code page is raised to 0 before it reaches the tool. Action 3 is refused with -1
    // and adds no command.
    EXPECT_EQ(MediaLib_Codepage(4, -3), 0);
    EXPECT_EQ(MediaLib_Codepage(3, 1), -1);
    EXPECT_COMMANDS(ran("inotifyStart"), "/usr/local/medialibrary/bin/mytranscodecmd autojob 0",
                    ran("codepage 0"));

    rig::set("OPTIONS", "DAILYBUILD_HH", "2", conf);
    // All four start at 9, so a value that the call failed to write would show. With just the hour
    // stored, the minute reads as 0 and the missing end time as -1 for both parts.
    int hour = 9, minute = 9, end_hour = 9, end_minute = 9;
    EXPECT_EQ(MediaLib_Schedule(2, &hour, &minute, &end_hour, &end_minute), 0);
    EXPECT_EQ(hour, 2);
    EXPECT_EQ(minute, 0);
    EXPECT_EQ(end_hour, -1);
    EXPECT_EQ(end_minute, -1);
    // The tool takes the minute before the hour. An hour of -1 is sent as 0, giving "15 0", and an
    // end of -1 and -1 is left out. With the end set to 6:45, the second call appends "45 6".
    hour = -1, minute = 15;
    EXPECT_EQ(MediaLib_Schedule(4, &hour, &minute, &end_hour, &end_minute), 0);
    end_hour = 6, end_minute = 45;
    EXPECT_EQ(MediaLib_Schedule(4, &hour, &minute, &end_hour, &end_minute), 0);
    // Deleting the schedule needs no times, so null pointers are accepted here, while setting one
    // with a null hour fails.
    EXPECT_EQ(MediaLib_Schedule(5, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(MediaLib_Schedule(4, nullptr, &minute, &end_hour, &end_minute), -1);
    EXPECT_EQ(MediaLib_Schedule(6, &hour, &minute, &end_hour, &end_minute), -1);
    EXPECT_COMMANDS(ran("SchedulBuild 15 0"), ran("SchedulBuild 15 0 45 6"), ran("DelSchedulBuild"));
}

TEST(MediaLibrary, ServiceCommands) {
    rig::stand_ins({tool, "/etc/init.d/StartMediaService.sh"});
    // Sleeps are added up instead of waited for, which keeps the test quick and lets the total be
    // checked below.
    rig::skip_sleeps();
    // A pause of 0 seconds is sent as -1, and 30 seconds with a third argument of 2 adds "-t 2".
    // When the first argument is 0 the 30 is ignored and 0 is sent. The three refused calls add no
    // command.
    EXPECT_EQ(MediaLib_Cmd(1, 0, 1), 0);
    EXPECT_EQ(MediaLib_Cmd(1, 30, 2), 0);
    EXPECT_EQ(MediaLib_Cmd(0, 30, 1), 0);
    EXPECT_EQ(MediaLib_Cmd(1, -5, 1), -1);
    EXPECT_EQ(MediaLib_Cmd(2, 0, 1), -1);
    EXPECT_EQ(MediaLib_Cmd(0, 0, 3), -1);
    EXPECT_COMMANDS(ran("pauseServer -1"), ran("pauseServer 30 -t 2"), ran("pauseServer 0"));

    EXPECT_EQ(Restart_MediaLib(), 0);
    EXPECT_EQ(Restart_MediaLib_Transcode_Server(), 0);
    EXPECT_EQ(MediaLib_Stop_Scan(), 0);
    EXPECT_EQ(MediaLib_Rebuild(), 0);
    EXPECT_EQ(MediaLib_Folder_Reset(), 0);
    EXPECT_EQ(MediaLib_ACL_Update(""), 0);
    // The bar must reach the tool as a plain argument. A shell would take it for a pipe, and it
    // would be missing from the recorded command.
    EXPECT_EQ(MediaLib_ACL_Update("|"), 0);
    EXPECT_NEAR(rig::seconds_slept(), 2.0, 0.01);
    // The order counts: the transcode server is stopped before it is started, and a rebuild
    // empties the database before it builds.
    EXPECT_COMMANDS("/etc/init.d/StartMediaService.sh restart",
                    "/etc/init.d/StartMediaService.sh stopTranscodeSvr",
                    "/etc/init.d/StartMediaService.sh startTranscodeSvr", ran("stopbuildall"), ran("rmalldb"),
                    ran("buildall"), ran("resetfolder"), ran("RevisionACL"), ran("RevisionACL |"));

    EXPECT_EQ(MediaLib_Disk(5, "sdb"), 0);
    EXPECT_EQ(MediaLib_Disk(3, "sdb"), -1); // no default volume
    // The default volume is found in two steps: "Default" names the key "1", whose value is the
    // path passed to adddisk. Removing a disk worked above without it.
    rig::fact("Volumes", "1", "/share/DATA1");
    rig::fact("Volumes", "Default", "1");
    EXPECT_EQ(MediaLib_Disk(3, "sdb"), 0);
    // Action 4 answers 1 and runs nothing, as the two expected commands show.
    EXPECT_EQ(MediaLib_Disk(4, "sdb"), 1);
    EXPECT_EQ(MediaLib_Disk(3, nullptr), -1);
    EXPECT_COMMANDS(ran("deldisk sdb"), ran("adddisk sdb /share/DATA1 s01"));
}

TEST(MediaLibrary, FoldersAndTheirFlags) {
    // The call is given no buffer lengths, so the caller must supply arrays large enough for both
    // parts.
    char share[64], rest[2048];
    // A path splits only if it lies under /share and goes on below the share's own folder. A bare
    // share name fails whether or not such a share exists.
    EXPECT_EQ(Get_MountPath_by_FullPath("/share/Music", share, rest), -1);
    EXPECT_EQ(Get_MountPath_by_FullPath("/share/Multimedia", share, rest), -1);
    EXPECT_EQ(Get_MountPath_by_FullPath("/other/Music/Jazz", share, rest), -1);
    EXPECT_EQ(Get_MountPath_by_FullPath("/share/Music/Jazz", share, rest), 0);
    EXPECT_STREQ(share, "/share/Music");
    EXPECT_STREQ(rest, "/Jazz");

    // Unlike the transcode switch, the folder call returns the decoded exit code, so 4 comes back
    // as 4 and not as 4 << 8.
    rig::stand_in(tool, {.status = 4});
    // The -1 is not passed on as it stands; a fixed number takes its place in the command, while
    // the 1 given to the next action goes through unchanged.
    EXPECT_EQ(MediaLib_Folder(3, "/share/Music/Jazz", 1, 2, -1), 4);
    EXPECT_EQ(MediaLib_Folder(4, "/share/Music/Jazz", 1, 2, 0x1), 4);
    EXPECT_EQ(MediaLib_Folder(5, "/share/Music/Jazz", 1, 2, 0), 4);
    EXPECT_EQ(MediaLib_Folder(7, "/share/Music/Jazz", 1, 2, 0), 4);
    // Action 6 returns 1 without running the tool, which is why four commands are expected from
    // the five calls with a valid path.
    EXPECT_EQ(MediaLib_Folder(6, "/share/Music/Jazz", 1, 2, 0), 1);
    EXPECT_EQ(MediaLib_Folder(3, "/share/Music", 1, 2, 0), -1);
    EXPECT_EQ(MediaLib_Folder(3, nullptr, 1, 2, 0), -1);
    EXPECT_COMMANDS(
        ran("/share/Music /Jazz 1 0 2 18696009482497").insert(std::strlen(tool) + 1, "addfolder "),
        ran("updatefolder /share/Music /Jazz 1 0 2 1"), ran("delfolder /share/Music /Jazz"),
        ran("addfolder /share/Music /Jazz 7"));
}

TEST(MediaLibrary, ListsFromTheTool) {
    // One script answers all the queries by looking at its first argument. Good lines are mixed
    // with malformed ones to show how each reader treats them.
    rig::stand_in(tool, {.script = R"(case "$1" in
        getsvrconf) echo "/share/Music/Jazz/:1:2:3:4:x:text:8"
                    echo "/share/Music/a:b/:5:6:7:8:x:t:9"
                    echo "short:1:2"
                    echo "/share/Never/:1:2:3:4:x:t:8" ;;
        getDiskUsage) echo "/share/DATA1:1000:7"; echo "no colon"; echo "/share/a:b:2000:8" ;;
        getServerStatus) echo "pause -1"; echo "sl 5"; echo "slowdown 2"; echo "faceP 30"; echo "x 1" ;;
        buildDBStatus) echo "S: 0 10 20 30"; echo "Q 4 5 6"; echo "other"; echo "open FD: 7 8 9" ;;
        getSysVar) echo "$2" | grep -q Thumb && echo 2 || echo none ;;
        getFileTypeUmask) echo 12345678901 ;;
    esac)"});
    MEDIALIB_FOLDER *folders = nullptr;
    // The line with too few fields ends the list, so the well-formed entry after it is not
    // counted.
    ASSERT_EQ(MediaLib_Folder_List_All(0, &folders), 2);
    EXPECT_STREQ(folders[0].path, "/share/Music/Jazz/");
    EXPECT_STREQ(folders[0].share_path, "/share/Music");
    EXPECT_STREQ(folders[0].sub_path, "/Jazz/");
    EXPECT_EQ(folders[0].second, 1);
    EXPECT_EQ(folders[0].third, 2);
    EXPECT_EQ(folders[0].fourth, 3);
    EXPECT_EQ(folders[0].fifth, 4);
    EXPECT_STREQ(folders[0].text, "text");
    EXPECT_EQ(folders[0].eighth, 8);
    // Fields are split off from the right, so a colon inside the path stays in the path and 5 is
    // still the second field.
    EXPECT_STREQ(folders[1].path, "/share/Music/a:b/");
    EXPECT_EQ(folders[1].second, 5);
    // The entries lie in one allocated block that the caller releases with a single free.
    std::free(folders);
    EXPECT_EQ(rig::commands().front(), ran("getsvrconf 7"));

    MEDIALIB_FOLDER one;
    // The path matches although the tool prints it with a trailing slash. The result is 1 for a
    // match and 0 for none, and a miss leaves an empty path in the record.
    EXPECT_EQ(MediaLib_Folder_List_One(3, "/share/Music/Jazz", &one), 1);
    EXPECT_STREQ(one.sub_path, "/Jazz/");
    EXPECT_EQ(MediaLib_Folder_List_One(3, "/share/Never", &one), 0); // past the end of the list
    EXPECT_STREQ(one.path, "");
    EXPECT_EQ(MediaLib_Folder_List_One(3, "", &one), 0);

    MEDIA_DISK_USAGE *disks = nullptr;
    int count = 0;
    ASSERT_EQ(Get_Media_Disk_Usage(&disks, &count), 0);
    // Here a malformed line is skipped and reading goes on, unlike in the folder list, so the
    // entry after "no colon" is counted.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(disks[0].path, "/share/DATA1");
    EXPECT_EQ(disks[0].used, 1000);
    EXPECT_EQ(disks[0].count, 7);
    EXPECT_STREQ(disks[1].path, "/share/a:b");
    EXPECT_EQ(disks[1].used, 2000);
    std::free(disks);

    int status[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(Get_Media_Svr_Status(status), 0);
    // "sl" is also the start of "slowdown", so names must be compared whole for 5 and 2 to land in
    // their own slots. The unknown "x" leaves no trace.
    EXPECT_EQ(std::vector<int>(status, status + 6), (std::vector<int>{1, 0, 5, 2, 1, 30}));

    time_t last = 0;
    // Without a lastbuild file, the current time is given as the last build.
    EXPECT_EQ(MediaLib_Status(&last), 0);
    EXPECT_LE(std::time(nullptr) - last, 1);
    rig::put("/tmp/medialibrary.lastbuild", "");
    // The file is empty, so the 1000 read back below can come only from its timestamp.
    const timespec times[2] = {{1000, 0}, {1000, 0}};
    utimensat(AT_FDCWD, "/tmp/medialibrary.lastbuild", times, 0);
    MEDIALIB_STATE state;
    EXPECT_EQ(MediaLib_Status_Ex(&last, &state), 0);
    EXPECT_EQ(last, 1000);
    // The first number after "S:" is the state, and first_line holds those that follow, which puts
    // 30 at index 2. The line "other" is passed over.
    EXPECT_EQ(state.state, 0);
    EXPECT_EQ(state.first_line[2], 30);
    EXPECT_EQ(state.second_line[0], 4);
    EXPECT_EQ(state.descriptors[1], 8);
    EXPECT_EQ(state.descriptor_flag, 9);

    int quality = 0, width = 0;
    EXPECT_EQ(Get_Media_Thumb_Quality(&quality), 0);
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(Get_Media_Min_Photo_Width(&width), 0);
    // The tool answers "none" here, and the call still succeeds with its default.
    EXPECT_EQ(width, 400); // unreadable
    long long mask = 0;
    EXPECT_EQ(Get_Media_File_Type_Umask(1, &mask), 0);
    // The value does not fit in 32 bits, so it must be read and stored as a long long.
    EXPECT_EQ(mask, 12345678901LL);
    EXPECT_EQ(Get_Media_File_Type_Umask(3, &mask), -1);
    EXPECT_EQ(Set_Media_Thumb_Quality(4), -1);
    EXPECT_EQ(Set_Media_Min_Photo_Height(-1), -1);
    // Draws off the commands of the queries above, so that the next check sees just the three
    // setters.
    rig::commands();
    EXPECT_EQ(Set_Media_Thumb_Quality(3), 0);
    EXPECT_EQ(Set_Media_File_Type_Umask(2, 77), 0);
    EXPECT_EQ(Set_Media_Min_Photo_Height(300), 0);
    EXPECT_COMMANDS(ran("setSysVar ThumbQuality 3"), ran("setFileTypeUmask -t 2 77"),
                    ran("setSysVar MinPhotoHeight 300"));

    // Without the tool, failure looks different from call to call: the folder list is 0 entries
    // with a null pointer, the status is 1, and the others give -1.
    rig::erase(tool);
    EXPECT_EQ(MediaLib_Folder_List_All(1, &folders), 0);
    EXPECT_EQ(folders, nullptr);
    EXPECT_EQ(Get_Media_Svr_Status(status), -1);
    EXPECT_EQ(Get_Media_Thumb_Quality(&quality), -1);
    EXPECT_EQ(MediaLib_Status(&last), 1);
    EXPECT_EQ(MediaLib_Status_Ex(&last, &state), -1);
}

TEST(MediaLibrary, VolumeMigration) {
    EXPECT_EQ(MediaLib_Volume_Path_Migrate("/share/A", "B"), -1); // no settings
    rig::put(conf, "[OPTIONS]\nENABLE = 1\n");
    // A bare name and its /share path mean the same volume, so this would be a move onto itself
    // and is refused.
    EXPECT_EQ(MediaLib_Volume_Path_Migrate("/share/A", "A"), -1);
    EXPECT_EQ(MediaLib_Volume_Path_Migrate("A", nullptr), -1);
    EXPECT_EQ(MediaLib_Volume_Path_Migrate("/share/A", "B"), 0);
    // The tool is not there yet, so the move is written to the settings. Once the tool is present,
    // the same call runs it directly.
    EXPECT_EQ(rig::setting("COMMAND", "fsmigrate", conf), "/share/A/,/share/B/:");
    // Comma and colon separate the entries of the stored setting, so a name that holds either is
    // refused.
    EXPECT_EQ(MediaLib_Volume_Path_Migrate("A,x", "B"), -1);
    EXPECT_EQ(MediaLib_Volume_Path_Migrate("A", "B:y"), -1);
    rig::stand_in(tool);
    EXPECT_EQ(MediaLib_Volume_Path_Migrate("A", "/share/C"), 0);
    EXPECT_COMMANDS(ran("fsmigrate /share/A/ /share/C/"));

    EXPECT_EQ(Migrate_MediaLib("/share/C"), 0);
    // The migration runs in the background, so the rig waits for one command to arrive.
    EXPECT_EQ(rig::await_commands(1), rig::Lines{ran("migratedb /share/C")});
    EXPECT_EQ(Migrate_MediaLib(nullptr), -1);
    int percent = 5;
    EXPECT_EQ(Get_Migrate_MediaLib_Progress(&percent), -1);
    rig::put("/tmp/mymediadbcmd.migratedb.log", "40\n");
    EXPECT_EQ(Get_Migrate_MediaLib_Progress(&percent), 0);
    EXPECT_EQ(percent, 40);
    // The log stays while the work is under way and is removed once 100 has been read, so a
    // further query would find none.
    EXPECT_TRUE(rig::present("/tmp/mymediadbcmd.migratedb.log"));
    rig::put("/tmp/mymediadbcmd.migratedb.log", "100\n");
    EXPECT_EQ(Get_Migrate_MediaLib_Progress(&percent), 0);
    EXPECT_FALSE(rig::present("/tmp/mymediadbcmd.migratedb.log"));
    // What anyone may put in its place in /tmp is not read: a link, or a FIFO that would be waited on.
    rig::put("/etc/victim", "60\n");
    rig::put_link("/tmp/mymediadbcmd.migratedb.log", "/etc/victim");
    EXPECT_EQ(Get_Migrate_MediaLib_Progress(&percent), -1);
    // The link has to go first, as mkfifo fails when the name already exists.
    rig::erase("/tmp/mymediadbcmd.migratedb.log");
    ASSERT_EQ(::mkfifo("/tmp/mymediadbcmd.migratedb.log", 0666), 0);
    EXPECT_EQ(Get_Migrate_MediaLib_Progress(&percent), -1);
    // The failed queries left the last good value in place.
    EXPECT_EQ(percent, 100);
}
