#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr char tool[] = "/usr/local/medialibrary/bin/mytranscodecmd";
constexpr char transcoder[] = "/usr/local/medialibrary/bin/myvatranscode";
constexpr char conf[] = "/etc/config/medialibrary.conf";

std::string ran(const std::string &arguments) { return std::string{tool} + " " + arguments; }
std::string transcoded(const std::string &arguments) { return std::string{transcoder} + " " + arguments; }

} // namespace

TEST(Transcode, SettingsAndServer) {
    EXPECT_EQ(Is_Transcode_Subtitle(), 0);
    EXPECT_EQ(Is_Transcode_RealTime_Scan(), 0);
    EXPECT_EQ(Is_Transcode_Schedule_Enabled(), 0);
    EXPECT_EQ(Is_Transcode_Priority(), 1);
    EXPECT_EQ(Enable_Transcode_Priority(0), 0);
    EXPECT_EQ(rig::setting("TRANSCODESVR", "PRIORITY", conf), "0");
    EXPECT_EQ(Is_Transcode_Priority(), 0);
    rig::set("TRANSCODESVR", "SUBTITLE", "1", conf);
    EXPECT_EQ(Is_Transcode_Subtitle(), 1);
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_Transcode_Priority(1), -EIO);
    }

    rig::stand_in("/sbin/setcfg", {.status = 3});
    rig::stand_in(tool, {.script = R"(case "$1" in
        svrstatus) echo "$STATE" ;;
        getstatus) echo "busy 150 x" ;;
        getCpuLimit) echo "$LIMIT" ;;
        setCpuLimit) exit 4 ;;
    esac)"});
    EXPECT_EQ(Enable_Transcode_Subtitle(0), 3 << 8);
    EXPECT_EQ(Enable_Transcode_RealTime_Scan(1), 0);
    EXPECT_COMMANDS("/sbin/setcfg -f /etc/config/medialibrary.conf TRANSCODESVR SUBTITLE 0",
                    ran("inotifyStart"));

    struct Case {
        const char *state;
        int result, value;
    };
    for (const Case &c : {Case{"1:1", 1, 1}, Case{"1:7", 1, 0}, Case{"2:-1", 2, 0}, Case{"2:40", 2, 40},
                          Case{"3:9", 1, -5}, Case{"0:9", 0, -5}, Case{"x", 1, -5}}) {
        ::setenv("STATE", c.state, 1);
        int value = -5;
        EXPECT_EQ(Get_Transcode_Svr_Status(&value), c.result) << c.state;
        EXPECT_EQ(value, c.value) << c.state;
    }
    ::setenv("STATE", "10:3", 1);
    EXPECT_EQ(Is_MediaLib_Transcode_Paused(), 0);
    ::setenv("STATE", "1:3", 1);
    EXPECT_EQ(Is_MediaLib_Transcode_Paused(), 1);
    EXPECT_EQ(MediaLib_Transcode_Status(), 150);

    int percent = -1;
    ::setenv("LIMIT", "80", 1);
    EXPECT_EQ(Get_Media_Transcode_CPU_Limit(&percent), 0);
    EXPECT_EQ(percent, 80);
    ::setenv("LIMIT", "nothing", 1);
    EXPECT_EQ(Get_Media_Transcode_CPU_Limit(&percent), 0);
    EXPECT_EQ(percent, 0);
    ::setenv("LIMIT", "101", 1);
    EXPECT_EQ(Get_Media_Transcode_CPU_Limit(&percent), -1);
    rig::commands();
    EXPECT_EQ(Set_Media_Transcode_CPU_Limit(0), -1);
    EXPECT_EQ(Set_Media_Transcode_CPU_Limit(101), -1);
    EXPECT_COMMANDS();
    EXPECT_EQ(Set_Media_Transcode_CPU_Limit(50), -1);
    EXPECT_COMMANDS(ran("setCpuLimit 50"));

    rig::skip_sleeps();
    EXPECT_EQ(Transcode_Cmd(1, 0), 0);
    EXPECT_EQ(Transcode_Cmd(1, 30), 0);
    EXPECT_EQ(Transcode_Cmd(0, 30), 0);
    EXPECT_EQ(Transcode_Cmd(1, -1), -1);
    EXPECT_EQ(Transcode_Cmd(2, 0), -1);
    EXPECT_EQ(Transcode_Rebuild(), 0);
    EXPECT_NEAR(rig::seconds_slept(), 1.0, 0.01);
    EXPECT_COMMANDS(ran("pause -1"), ran("pause 30"), ran("pause 0"), ran("rmalldb"), ran("buildall"));

    // A resume that the server does not take restarts it.
    rig::stand_in("/etc/init.d/StartMediaService.sh", {.status = 6});
    EXPECT_EQ(MediaLib_Transcode_Pause(1), 0);
    EXPECT_EQ(MediaLib_Transcode_Pause(0), 6 << 8);
    EXPECT_COMMANDS(ran("stop"), ran("start"), ran("svrstatus"),
                    "/etc/init.d/StartMediaService.sh stopTranscodeSvr",
                    "/etc/init.d/StartMediaService.sh startTranscodeSvr");

    rig::erase(tool);
    int value = -5;
    EXPECT_EQ(Get_Transcode_Svr_Status(&value), 1);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(Is_MediaLib_Transcode_Paused(), 1);
    EXPECT_EQ(MediaLib_Transcode_Status(), 0);
    EXPECT_EQ(Get_Media_Transcode_CPU_Limit(&percent), -1);
}

TEST(Transcode, FoldersAndSchedule) {
    rig::stand_in(tool, {.script = R"(case "$1" in
        getsvrconf) echo "/share/Video/a:b/:17"; echo "/share/Video/:3"; echo "/share/Never/" ;;
    esac)"});
    EXPECT_EQ(Transcode_Folder(3, "/share/Video", -1, 0), 0);
    EXPECT_EQ(Transcode_Folder(4, "|", 0x1, 9), 0);
    EXPECT_EQ(Transcode_Folder(5, "-rf", 0, 0), 0);
    EXPECT_EQ(Transcode_Folder(6, "/share/Video", 0, 0), 1);
    EXPECT_EQ(Transcode_Folder(3, "", 0, 0), -1);
    EXPECT_EQ(Transcode_Folder(3, nullptr, 0, 0), -1);
    EXPECT_COMMANDS(ran("addfolder /share/Video 18696009482497"), ran("updatefolder | 1 9"),
                    ran("delfolder -rf"));

    TRANSCODE_FOLDER *folders = nullptr;
    ASSERT_EQ(Transcode_Folder_List_All(&folders), 2);
    EXPECT_STREQ(folders[0].path, "/share/Video/a:b/");
    EXPECT_EQ(folders[0].number, 17);
    EXPECT_STREQ(folders[1].path, "/share/Video/");
    std::free(folders);
    TRANSCODE_FOLDER one;
    char path[] = "/share/Video";
    EXPECT_EQ(Transcode_Folder_List_One(path, &one), 1);
    EXPECT_STREQ(path, "/share/Video"); // the caller's text is left alone
    EXPECT_EQ(one.number, 3);
    EXPECT_EQ(Transcode_Folder_List_One("/share/Never", &one), 0);
    EXPECT_STREQ(one.path, "");

    char days[16] = "";
    int hour = 9, minute = 9, end_hour = 9, end_minute = 9;
    rig::set("TRANSCODESVR", "DAILYBUILD_HH", "4", conf);
    EXPECT_EQ(Transcode_Schedule(2, days, sizeof days, &hour, &minute, &end_hour, &end_minute), 0);
    EXPECT_STREQ(days, "0-6");
    EXPECT_EQ(hour, 4);
    EXPECT_EQ(minute, 0);
    EXPECT_EQ(end_hour, -1);
    EXPECT_EQ(end_minute, -1);
    rig::commands();
    hour = -3, minute = 30;
    EXPECT_EQ(Transcode_Schedule(4, days, sizeof days, &hour, &minute, &end_hour, &end_minute), 0);
    char empty[4] = "", weekend[] = "0,6";
    end_hour = 23, end_minute = 12345;
    EXPECT_EQ(Transcode_Schedule(4, empty, 4, &hour, &minute, &end_hour, &end_minute), 0);
    hour = 2;
    EXPECT_EQ(Transcode_Schedule(4, weekend, 4, &hour, &minute, &end_hour, &end_minute), 0);
    EXPECT_EQ(Transcode_Schedule(5, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Transcode_Schedule(4, days, 16, nullptr, &minute, &end_hour, &end_minute), -1);
    EXPECT_EQ(Transcode_Schedule(3, days, 16, &hour, &minute, &end_hour, &end_minute), -1);
    EXPECT_COMMANDS(ran("SchedulBuild 0-6 30 0"), ran("SchedulBuild 0-6 30 0 123 23"),
                    ran("SchedulBuild 0,6 30 2 123 23"), ran("DelSchedulBuild"));
}

TEST(Transcode, QueueAndMarkers) {
    rig::stand_ins({tool, "/usr/local/medialibrary/bin/mymediadbcmd"});
    rig::put("/share/Video/a b/film.mp4", "");
    const std::string marker = "/share/Video/a b/.@__thumb/transcode/film.mp4.transcoding";

    EXPECT_EQ(MediaLib_Transcode_Queue(6, 1, 1 + 16 + 64, "/share/Video/a b/film.mp4"), 0);
    EXPECT_TRUE(rig::present(marker));
    EXPECT_EQ(rig::mode_of("/share/Video/a b/.@__thumb") & 07777, 0777u);
    EXPECT_EQ(rig::mode_of("/share/Video/a b/.@__thumb/transcode") & 07777, 0777u);
    EXPECT_EQ(MediaLib_Rotate_Transcode_Queue(6, 7, 64, 2, "/share/Video/a b/film.mp4"), 0);
    EXPECT_EQ(MediaLib_Rotate_Transcode_Queue(3, 0, 0, 9, "|"), 0);
    EXPECT_EQ(MediaLib_Transcode_Queue(3, 0, 0, "&"), 0);
    EXPECT_COMMANDS(ran("addfile '/share/Video/a b/film.mp4' 1 -p 0x00100100000001"),
                    ran("addfile '/share/Video/a b/film.mp4' 0 -r 2 -p 0x00100000000000"),
                    ran("addfile | 2 -r 0"), ran("addfile & 2"));
    EXPECT_EQ(MediaLib_Transcode_Queue(6, 0, 0, "/share/Video/a b/film.mp4"), -1);
    EXPECT_EQ(MediaLib_Transcode_Queue(4, 0, 1, "/share/Video/a b/film.mp4"), -1);
    EXPECT_EQ(MediaLib_Transcode_Queue(5, 2, 0, nullptr), -1);
    EXPECT_COMMANDS();

    EXPECT_EQ(MediaLib_Transcoding_CheckFile(2, "/share/Video/a b/film.mp4"), 1);
    EXPECT_EQ(MediaLib_Transcode_Queue(5, 0, 0, "/share/Video/a b/film.mp4"), 0);
    EXPECT_FALSE(rig::present(marker));
    EXPECT_EQ(MediaLib_Transcoding_CheckFile(2, "/share/Video/a b/film.mp4"), 0);
    EXPECT_EQ(MediaLib_Transcode_Queue(5, 1, 0, ""), 0);
    EXPECT_EQ(MediaLib_Transcode_Queue(5, 5, -1, nullptr), 0);
    EXPECT_EQ(MediaLib_Transcode_Queue(5, 1, 42, nullptr), 0);
    EXPECT_EQ(MediaLib_Transcode_Queue_Swap(3, 4), 0);
    EXPECT_EQ(MediaLib_Transcode_Queue_Swap(0, 4), -1);
    EXPECT_COMMANDS(ran("rmfile '/share/Video/a b/film.mp4'"),
                    "/usr/local/medialibrary/bin/mymediadbcmd TranscodeStatus '/share/Video/a b/film.mp4' 0",
                    ran("clearfinishlog"), ran("rmpath '' 0 2"), ran("rmfilebyid 42"),
                    ran("swapwaitingjob 3 4"));

    // Whatever stands where a marker folder belongs gives way; a link is not followed.
    rig::put("/share/Video/b/.@__thumb", "a file");
    rig::put_folder("/share/Elsewhere");
    rig::put_link("/share/Video/c/.@__thumb", "/share/Elsewhere");
    EXPECT_EQ(MediaLib_Transcoding_CheckFile(3, "/share/Video/b/x.mkv"), 1);
    EXPECT_EQ(MediaLib_Transcoding_CheckFile(6, "/share/Video/c/x.mkv"), 1);
    EXPECT_TRUE(rig::present("/share/Video/b/.@__thumb/transcode/x.mkv.transcoding"));
    EXPECT_TRUE(rig::present("/share/Video/c/.@__thumb/transcode/x.mkv.transcoding"));
    EXPECT_EQ(rig::names_in("/share/Elsewhere"), rig::Lines{});
    EXPECT_EQ(MediaLib_Transcoding_CheckFile(4, "/share/Video/c/x.mkv"), 0);
    EXPECT_EQ(MediaLib_Transcoding_CheckFile(3, nullptr), 0);
    EXPECT_EQ(MediaLib_Transcoding_CheckFile(3, ""), 0);
    EXPECT_EQ(MediaLib_Transcoding_CheckFile(3, "/share/Missing/x.mkv"), 0); // nor is the video's folder made
    rig::put_folder("/share/Video/d");
    {
        rig::ReadOnly share{"/share/Video/d"};
        EXPECT_EQ(MediaLib_Transcoding_CheckFile(3, "/share/Video/d/x.mkv"), 0);
    }
}

TEST(Transcode, QueueLists) {
    rig::stand_in(tool, {.script = R"(case "$2" in
        waiting) echo "1:/share/V/a.mp4:wait:4:5:6:0x10001:8:9:ten:11"
                 echo "2:/share/V/b:c.mp4:t:4:5:6:1:8:9:10:11"
                 echo "3:/share/V/d.mp4:t:4:5:6:ff"
                 echo "4:/share/V/e.mp4:t:4:5:6"
                 echo "5:/share/V/f.mp4:t:4:5:6:1:8"
                 echo "6:/share/V/g.mp4:t:4:5:6:1:8:9:10:11" ;;
        finish) echo "1:/a:t:4:5" ;;
        all) echo "1:/share/V/a:b.mp4:t:4:5:6:1:8:9:10:11:120"; echo "2:/share/V/c.mp4:t:4:5:6:1:8:9:10:11:120"
             echo "3:/x" ;;
        ongoing) i=0; while [ $i -lt 1005 ]; do echo "$i:/p:t:4:5:6"; i=$((i+1)); done ;;
    esac)"});
    TRANSCODE_QUEUE_ENTRY *list = nullptr;
    ASSERT_EQ(MediaLib_Transcode_Queue_List(0, &list), 4);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_STREQ(list[0].path, "/share/V/a.mp4");
    EXPECT_STREQ(list[0].text, "wait");
    EXPECT_EQ(list[0].fourth, 4);
    EXPECT_EQ(list[0].sixth, 6);
    EXPECT_EQ(list[0].mask, 0x10001u);
    EXPECT_EQ(list[0].eighth, 8);
    EXPECT_EQ(list[0].ninth, 9u);
    EXPECT_STREQ(list[0].tenth, "ten");
    EXPECT_EQ(list[0].eleventh, 11u);
    EXPECT_STREQ(list[1].path, "/share/V/b:c.mp4");
    EXPECT_EQ(list[1].eleventh, 11u);
    EXPECT_EQ(list[2].mask, 0xffu);
    EXPECT_STREQ(list[2].tenth, "0");
    EXPECT_EQ(list[2].eleventh, 0u);
    EXPECT_EQ(list[3].mask, 0u);
    EXPECT_STREQ(list[3].tenth, "0");
    EXPECT_EQ(MediaLib_Free_Transcode_Queue_List(4, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(MediaLib_Free_Transcode_Queue_List(4, &list), -1);
    EXPECT_EQ(MediaLib_Transcode_Queue_List(1, &list), 0);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(MediaLib_Transcode_Queue_List(3, &list), 1000);
    EXPECT_EQ(list[999].id, 999);
    EXPECT_EQ(MediaLib_Free_Transcode_Queue_List(1000, &list), 0);
    EXPECT_COMMANDS(ran("listqueue waiting"), ran("listqueue finish"), ran("listqueue ongoing"));

    int total = 0;
    ASSERT_EQ(MediaLib_Transcode_Queue_List_by_Paging(7, &list, 3, 20, &total, 1), 2);
    EXPECT_EQ(total, 120);
    EXPECT_STREQ(list[0].path, "/share/V/a:b.mp4");
    EXPECT_EQ(list[0].eleventh, 11u);
    EXPECT_STREQ(list[1].path, "/share/V/c.mp4");
    EXPECT_EQ(MediaLib_Free_Transcode_Queue_List(2, &list), 0);
    EXPECT_COMMANDS(ran("listqueue all -s 2 -n 20 -ordertype 1"));

    rig::erase(tool);
    list = reinterpret_cast<TRANSCODE_QUEUE_ENTRY *>(&total);
    EXPECT_EQ(MediaLib_Transcode_Queue_List(0, &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(Transcode, TasksAndRunningConversions) {
    rig::stand_in(transcoder, {.script = R"(case "$1" in
        -e) echo "7:two:::five:6:7:/share/V/a:b.mp4:nine:ten"
            echo "8:two:three:file velk:five:6:7:/share/V/c.mp4:nine:ten"
            echo "7:two:three:mytranscodesvr:five:6:7:/p:9:10"
            echo "short:line"
            exit 3 ;;
        -d) [ "$2" = good ] && echo "1:2:3:4:5" || echo "1:2:3" ;;
        -kill) exit 5 ;;
    esac)"});
    int count = -1;
    TRANSCODE_TASK *tasks = nullptr;
    EXPECT_EQ(MediaLib_Transcode_Estimation(4, "/share/V/a.mp4", &count, &tasks), 3);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(tasks[0].id, 7);
    EXPECT_STREQ(tasks[0].second, "two");
    EXPECT_STREQ(tasks[0].third, "");
    EXPECT_STREQ(tasks[0].app, "");
    EXPECT_STREQ(tasks[0].fifth, "five");
    EXPECT_EQ(tasks[0].sixth, 6);
    EXPECT_EQ(tasks[0].seventh, 7);
    EXPECT_STREQ(tasks[0].path, "/share/V/a:b.mp4");
    EXPECT_STREQ(tasks[0].ninth, "nine");
    EXPECT_STREQ(tasks[0].tenth, "ten");
    EXPECT_STREQ(tasks[1].app, "file velk/ Zfilo");
    EXPECT_EQ(MediaLib_Free_Transcode_Task(count, &tasks), 0);
    EXPECT_EQ(tasks, nullptr);
    EXPECT_EQ(MediaLib_Free_Transcode_Task(count, &tasks), -1);
    EXPECT_EQ(MediaLib_Transcode_Estimation(8, "x", &count, &tasks), 3);
    EXPECT_EQ(MediaLib_Free_Transcode_Task(count, &tasks), 0);
    EXPECT_EQ(MediaLib_Transcode_Estimation(3, "&&", &count, &tasks), 3);
    EXPECT_EQ(MediaLib_Free_Transcode_Task(count, &tasks), 0);
    EXPECT_COMMANDS(transcoded("-e -s 720p -i /share/V/a.mp4 -"), transcoded("-e -s 480p"),
                    transcoded("-e -i && -"));

    EXPECT_EQ(MediaLib_Transcode_Kill_Task(0), 0);
    EXPECT_EQ(MediaLib_Transcode_Kill_Task(9), 3);
    EXPECT_EQ(MediaLib_Transcode_Kill_Task(7), 5 << 8);
    EXPECT_COMMANDS(transcoded("-e"), transcoded("-e"), transcoded("-kill 7"));

    int result[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(MediaLib_Transcode_Dry_Run(0, "good", result), 0);
    EXPECT_EQ(std::vector<int>(result, result + 5), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(MediaLib_Transcode_Dry_Run(0, "bad", result), -1);
    EXPECT_EQ(std::vector<int>(result, result + 5), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(MediaLib_Transcode_Dry_Run(0, nullptr, result), -1);

    rig::stand_in(tool, {.script = R"([ "$1 $2" = "getstatus -json" ] || exit 1
        ls -a /tmp > /tmp/seen
        cat /tmp/answer)"});
    rig::put("/tmp/answer",
             R"([{"id": 12, "progress": 40, "resId": "r\u00e9s-1234567890123", "resType": "720p"},
        {"id": 13, "progress": 2, "resType": "a \"quoted\" type that is long", "other": [1, {"x": null}]}])");
    TRANSCODE_ONGOING_INFO *running = nullptr;
    ASSERT_EQ(Get_Transcode_Ongoing_Info(&running, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(running[0].id, 12);
    EXPECT_EQ(running[0].progress, 40);
    EXPECT_STREQ(running[0].resId, "r\u00e9s-1234567890");
    EXPECT_STREQ(running[0].resType, "720p");
    EXPECT_EQ(running[1].id, 13);
    EXPECT_STREQ(running[1].resId, "");
    EXPECT_STREQ(running[1].resType, "a \"quoted\" type tha");
    Free_Transcode_Ongoing_Info(running);
    EXPECT_HAS(rig::content("/tmp/seen"), ".bg_ts_status_");
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"answer", "seen"})); // the answer's file is gone

    for (const char *bad : {"", "{}", "[1, 2", "[{\"id\": 1}] x", "[\"\\q\"]"}) {
        rig::put("/tmp/answer", bad);
        running = nullptr;
        EXPECT_EQ(Get_Transcode_Ongoing_Info(&running, &count), -1) << bad;
        EXPECT_EQ(running, nullptr);
    }
    rig::put("/tmp/answer", "[]");
    EXPECT_EQ(Get_Transcode_Ongoing_Info(&running, &count), 0);
    EXPECT_EQ(count, 0);
    rig::erase(transcoder);
    EXPECT_EQ(MediaLib_Transcode_Estimation(1, nullptr, &count, &tasks), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tasks, nullptr);
}

TEST(Transcode, RunningConversionsAsTheRealJsonToolPrintsThem) {
    // The tool's answer as jq prints it, plain and with every character outside ASCII escaped.
    rig::put(
        "/tmp/conversions.jq",
        R"([{id: 12, progress: 40, resId: "r\u00e9s \"1\"", resType: "720p", extra: {a: [1, null, true]}},
        {id: 13, progress: 100, resId: "\ud83c\udfac", resType: "1080p\tHQ"}])");
    for (const char *options : {"", "-a", "-c"}) {
        ::setenv("JQ_OPTIONS", options, 1);
        rig::stand_in(tool, {.script = R"(jq -n $JQ_OPTIONS -f /tmp/conversions.jq)"});
        TRANSCODE_ONGOING_INFO *running = nullptr;
        int count = 0;
        ASSERT_EQ(Get_Transcode_Ongoing_Info(&running, &count), 0) << options;
        ASSERT_EQ(count, 2);
        for (int n = 0; n < count; ++n) {
            const auto field = [n](const char *name) {
                return rig::shell("jq -n -f /tmp/conversions.jq | jq -j '.[" + std::to_string(n) + "]." +
                                  name + "'")
                    .output;
            };
            EXPECT_EQ(std::to_string(running[n].id), field("id")) << options;
            EXPECT_EQ(std::to_string(running[n].progress), field("progress"));
            EXPECT_EQ(running[n].resId, field("resId"));
            EXPECT_EQ(running[n].resType, field("resType"));
        }
        Free_Transcode_Ongoing_Info(running);
    }
}
