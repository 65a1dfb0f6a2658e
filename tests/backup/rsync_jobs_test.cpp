#include <ostra/backup.h>

#include "backup/render_rsync_jobs.h"
#include "tests/backup/writers_at_once.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char jobs_file[] = "/etc/config/rsync_schedule.conf";

BACKUP_SCHEDULE job(const char *name, int type = BACKUP_SCHEDULE_DAILY) {
    BACKUP_SCHEDULE conf{};
    std::strcpy(conf.name, name);
    std::strcpy(conf.remote.volume, "Backup");
    std::strcpy(conf.remote.path, "/unit1");
    std::strcpy(conf.local.volume, "Public");
    std::strcpy(conf.local.path, "/docs");
    std::strcpy(conf.cifs.server.location, "10.0.0.9");
    std::strcpy(conf.cifs.user.name, "rsync");
    std::strcpy(conf.cifs.user.passwd, "pa$$word");
    conf.rsync_port = 873;
    conf.t_type = type;
    conf.t_hour = 1;
    conf.t_min = 30;
    conf.week = 9;
    conf.interval_hour = 3;
    conf.flags = BACKUP_COMPRESSED | BACKUP_DELETE_EXTRA;
    return conf;
}

std::vector<std::string> names() {
    std::vector<std::string> found;
    BACKUP_SCHEDULE *list = rsync_get_Schedule();
    for (const BACKUP_SCHEDULE *one = list; one; one = one->next)
        found.push_back(std::string{one->name} + "=" + std::to_string(one->bk_pid));
    rsync_Free_Schedule(list);
    return found;
}

std::string section(const std::string &name, int id, const std::string &extra = "") {
    return "[" + name + "]\nID = " + std::to_string(id) + "\nName = job" + std::to_string(id) +
           "\nRemote Volume = Backup\nRemote Path = /r\nLocal Volume = Public\nLocal Path = /l\nRemote IP = "
           "10.0.0.9\n" +
           extra;
}

void crontab() {
    rig::stand_in("/usr/bin/crontab");
    rig::put("/etc/config/crontab", "0 1 * * * /sbin/other\n5 5 * * * /etc/init.d/rsyncRR.sh Schedule9\n");
}

const std::string runner = " /etc/init.d/rsyncRR.sh Schedule";

} // namespace

TEST(RsyncJobs, WritesTheJobsKeysAndTheirCrontabLines) {
    crontab();
    BACKUP_SCHEDULE daily = job("daily"), weekly = job("weekly", BACKUP_SCHEDULE_WEEKLY),
                    hours = job("hours", BACKUP_SCHEDULE_HOURS), held = job("held"), fifth = job("fifth", 5);
    held.bSuspended = 1;
    daily.bk_pid = 40;
    for (BACKUP_SCHEDULE *one : {&daily, &weekly, &hours, &held, &fifth})
        ASSERT_EQ(rsync_Add_Schedule(one), 0) << one->name;
    EXPECT_EQ(daily.bk_pid, 0);
    EXPECT_EQ(fifth.bk_pid, 4);
    EXPECT_EQ(rsync_Add_Schedule(&daily), -ECHILD);
    BACKUP_SCHEDULE other_mode = job("daily");
    other_mode.rsync_mode = 1;
    EXPECT_EQ(rsync_Add_Schedule(&other_mode), 0);
    EXPECT_EQ(rig::content("/etc/config/crontab"),
              "0 1 * * * /sbin/other\n30 1 * * *" + runner + "0 2>/dev/null\n" + "30 1 * * 2" + runner +
                  "1 2>/dev/null\n" + "30 1,4,7,10,13,16,19,22 * * *" + runner + "2 2>/dev/null\n30 1 * * *" +
                  runner + "5 2>/dev/null\n");

    const std::string text = rig::content(jobs_file);
    EXPECT_TRUE(
        text.starts_with("[Global]\nSchedule Number = 6\nTimeout = 600\nRetry Times = 6\nRetry "
                         "Intervals = 60\n\n[Schedule0]\nID = 0\nProfileID = \nName = daily\nRemote Volume "
                         "= Backup\nRemote Path = /unit1\nLocal Volume = Public\nLocal Path = /docs\n"
                         "Protocol = 0\nRemote IP = 10.0.0.9\nUser Name = rsync\nEnPassword = "))
        << text;
    EXPECT_NE(
        text.find("\nSchedule Type = 2\nWeek = 9\nMonth = 0\nHour = 1\nMinute = 30\nInterval Hour = 3\n"
                  "Compressed = True\nIncremental = False\nDelete Extra = True\nStop Net = False\nUse of SSH "
                  "= False\nSSH PORT = 0\nRSYNC PORT = 873\nRSYNC MODE = 0\nStatus = 0\nCreateTime = 0\n"
                  "Finished Time = \nSuspended = False\nSparse = False\nSpeed = \nSLimitRate = 0\n"
                  "RLimitRate = 0\nExattr = False\nPID = 0\nScriptPID = 0\nProgress = 0\nRemainTime = 0\n"
                  "ErrorCode = 0\nRetry = 0\nStart Time = \n\n[Schedule1]"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("pa$$word"), std::string::npos);

    BACKUP_SCHEDULE *list = rsync_Get_Schedule();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->cifs.user.passwd, "pa$$word");
    EXPECT_STREQ(list->section, "Schedule0");
    EXPECT_EQ(list->flags, BACKUP_COMPRESSED | BACKUP_DELETE_EXTRA);
    rsync_Free_Schedule(list);

    // A rename keeps the number and place; another job of the new name is refused.
    BACKUP_SCHEDULE renamed = job("renamed", BACKUP_SCHEDULE_NONE);
    EXPECT_EQ(rsync_Ren_Schedule(&renamed, &weekly), 0);
    EXPECT_EQ(rsync_Ren_Schedule(&renamed, &daily), -ECHILD);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"daily=0", "renamed=1", "hours=2", "held=3", "fifth=4", "daily=5"}));
    EXPECT_EQ(rig::content("/etc/config/crontab").find(runner + "1 "), std::string::npos);

    // An edit that keeps the name, number and status is stored too.
    BACKUP_SCHEDULE edited = hours;
    edited.t_hour = 5;
    edited.bSuspended = 1;
    EXPECT_EQ(rsync_Ren_Schedule(&edited, &hours), 0);
    EXPECT_EQ(rig::setting("Schedule2", "Hour", jobs_file), "5");
    EXPECT_EQ(rig::setting("Schedule2", "Suspended", jobs_file), "True");
    EXPECT_EQ(rig::content("/etc/config/crontab").find(runner + "2 "), std::string::npos);
}

TEST(RsyncJobs, NoJobIsLostAmongWritersAtOnce) {
    crontab();
    const std::vector<std::string> expected =
        writers::add_and_rename_at_once(8, [](const std::string &added, const std::string &renamed) {
            BACKUP_SCHEDULE first = job(added.c_str()), second = job(renamed.c_str());
            return rsync_Add_Schedule(&first) == 0 && rsync_Ren_Schedule(&second, &first) == 0;
        });
    std::vector<std::string> found;
    BACKUP_SCHEDULE *list = rsync_get_Schedule();
    for (const BACKUP_SCHEDULE *one = list; one; one = one->next)
        found.emplace_back(one->name);
    rsync_Free_Schedule(list);
    std::ranges::sort(found);
    EXPECT_EQ(found, expected);
}

TEST(RsyncJobs, ARewriteKeepsWhatTheRunStoresMeanwhile) {
    crontab();
    BACKUP_SCHEDULE running = job("running"), edited = job("edited");
    ASSERT_EQ(rsync_Add_Schedule(&running), 0);
    ASSERT_EQ(rsync_Add_Schedule(&edited), 0);
    // The run stores its status while the other job is edited again and again: no rewrite may bring back a
    // status from before.
    const pid_t run = rig::in_child([] {
        for (int i = 1; i <= 40; ++i) {
            if (RSync_Schedule_Set_String(0, "Status", std::to_string(i).c_str()) != 0)
                return 1;
            usleep(3000);
            int stored = 0;
            if (RSync_Schedule_Get_Integer(0, "Status", &stored, nullptr) != 0 || stored != i)
                return 2;
        }
        return 0;
    });
    const auto runs = [run] {
        siginfo_t info{};
        return waitid(P_PID, run, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    for (int i = 0; runs() && i < 2000; ++i) {
        BACKUP_SCHEDULE next = edited;
        next.t_min = i % 60;
        ASSERT_EQ(rsync_Ren_Schedule(&next, &edited), 0);
        edited = next;
    }
    EXPECT_EQ(rig::exit_status_of(run), 0);
}

TEST(RsyncJobs, ARewriteEncodesOnlyThePasswordsThatChange) {
    crontab();
    BACKUP_SCHEDULE first = job("first"), second = job("second");
    ASSERT_EQ(rsync_Add_Schedule(&first), 0);
    const std::string stored = rig::setting("Schedule0", "EnPassword", jobs_file);
    ASSERT_EQ(rsync_Add_Schedule(&second), 0);
    EXPECT_EQ(rig::setting("Schedule0", "EnPassword", jobs_file), stored);
    EXPECT_NE(rig::setting("Schedule1", "EnPassword", jobs_file), stored) << "each has a nonce of its own";

    BACKUP_SCHEDULE changed = job("renamed");
    std::strcpy(changed.cifs.user.passwd, "another");
    ASSERT_EQ(rsync_Ren_Schedule(&changed, &first), 0);
    EXPECT_NE(rig::setting("Schedule0", "EnPassword", jobs_file), stored);
    BACKUP_SCHEDULE *list = rsync_Get_Schedule();
    ASSERT_TRUE(list && list->next);
    EXPECT_STREQ(list->cifs.user.passwd, "another");
    EXPECT_STREQ(list->next->cifs.user.passwd, "pa$$word");
    rsync_Free_Schedule(list);
}

TEST(RsyncJobs, ReadsEachSectionByItsOwnKeys) {
    crontab();
    // Schedule1 lacks its port and Schedule3 has one out of range: both are left out, and the numbers that
    // count are those of the jobs that remain.
    rig::put(jobs_file, "[Global]\nSchedule Number = 2\nTimeout = 30\n" +
                            section("Schedule0", 0, "RSYNC PORT = 873\n") + section("Schedule1", 1) +
                            section("Schedule2", 2, "RSYNC PORT = 873\nPaused = 1\n") +
                            section("Schedule3", 3, "RSYNC PORT = 70000\n"));
    BACKUP_SCHEDULE *jobs = nullptr;
    SECT_NODE *sections = nullptr;
    EXPECT_EQ(rsync_get_Schedule_SectionNode(&jobs, &sections), -EL2HLT);
    rsync_Free_Schedule(jobs);
    Free_Sect_Node(sections);
    BACKUP_SCHEDULE added = job("added");
    EXPECT_EQ(rsync_Add_Schedule(&added), 0);
    EXPECT_EQ(added.bk_pid, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"job0=0", "job2=2", "added=1"}));
    EXPECT_EQ(rig::setting("Global", "Timeout", jobs_file), "30");
    EXPECT_EQ(rig::setting("Global", "Schedule Number", jobs_file), "3");
    EXPECT_EQ(rig::setting("Schedule3", "ID", jobs_file), rig::missing);
    // A paused transfer stays paused.
    EXPECT_EQ(rig::setting("Schedule2", "Paused", jobs_file), "1");

    rig::put(jobs_file, section("Schedule0", 0, "RSYNC PORT = 873\nRemote IP = other\n"));
    const std::string longest(64, 'p');
    rig::put(jobs_file, section("Schedule0", 0,
                                "RSYNC PORT = 873\nPassword = " + longest +
                                    "\nFinished Time = 5000000000\nInterval Hour = 5\n"));
    BACKUP_SCHEDULE *list = rsync_get_Schedule();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cifs.user.passwd, longest);
    EXPECT_EQ(list->latest_time, 5000000000);
    EXPECT_EQ(list->interval_hour, 12);
    rsync_Free_Schedule(list);
    EXPECT_EQ(rig::setting("Schedule0", "Password", jobs_file), rig::missing);
    EXPECT_NE(rig::setting("Schedule0", "EnPassword", jobs_file), rig::missing);
    // The encoded form of the longest password is longer than the field, and still reads back.
    list = rsync_get_Schedule();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cifs.user.passwd, longest);
    rsync_Free_Schedule(list);
}

TEST(RsyncJobs, AFileThatCannotBeReadIsNotWrittenOver) {
    crontab();
    // A first section without keys makes the whole file unreadable: its jobs must not vanish on a rewrite.
    const std::string text = "[Global]\n" + section("Schedule0", 0, "RSYNC PORT = 873\n");
    rig::put(jobs_file, text);
    BACKUP_SCHEDULE added = job("added");
    EXPECT_EQ(rsync_Add_Schedule(&added), -EIO);
    EXPECT_EQ(rsync_refresh_crontab(), 1);
    EXPECT_EQ(rig::content(jobs_file), text);
}

TEST(RsyncJobs, DeletesAJobWithItsLogs) {
    crontab();
    BACKUP_SCHEDULE jobs[] = {job("a"), job("b"), job("c"), job("d"), job("e")};
    for (BACKUP_SCHEDULE &one : jobs)
        ASSERT_EQ(rsync_Add_Schedule(&one), 0);
    for (const char *log :
         {"rsync-err-Schedule4", "rsync-out-Schedule4", "rsync-err-Schedule41", "keep-Schedule4"})
        rig::put(std::string{"/etc/logs/rsync/"} + log, "x\n");
    BACKUP_SCHEDULE gone = job("e");
    EXPECT_EQ(rsync_Del_Schedule(&gone), 0);
    EXPECT_EQ(gone.bk_pid, 4);
    EXPECT_EQ(rig::names_in("/etc/logs/rsync"), (rig::Lines{"keep-Schedule4", "rsync-err-Schedule41"}));
    EXPECT_EQ(rsync_Del_Schedule(&gone), -EAGAIN);
    EXPECT_EQ(rig::content("/etc/config/crontab").find(runner + "4"), std::string::npos);

    // A file that cannot be written leaves the crontab alone.
    const std::string before = rig::content("/etc/config/crontab");
    {
        const rig::ReadOnly frozen;
        BACKUP_SCHEDULE more = job("more");
        EXPECT_EQ(rsync_Add_Schedule(&more), -EIO);
        BACKUP_SCHEDULE first = job("a");
        EXPECT_EQ(rsync_Del_Schedule(&first), -EIO);
    }
    EXPECT_EQ(rig::content("/etc/config/crontab"), before);
    BACKUP_SCHEDULE broken = job("two\nlines");
    EXPECT_EQ(rsync_Add_Schedule(&broken), -EINVAL);
    EXPECT_EQ(names().size(), 4u);
}

TEST(RsyncJobs, ConvertsToTheRemoteBackupListAndBackWithoutMergingJobs) {
    crontab();
    BACKUP_SCHEDULE a = job("a"), b = job("b");
    ASSERT_EQ(rsync_Add_Schedule(&a), 0);
    ASSERT_EQ(rsync_Add_Schedule(&b), 0);
    EXPECT_EQ(convert_conf_rsync_to_backup(), 0);
    BACKUP_SCHEDULE *list = Backup_Get_Schedule();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->usage, BACKUP_VIA_SMB);
    EXPECT_EQ(list->policy, BACKUP_TO_REMOTE);
    EXPECT_EQ(list->bcompress, BACKUP_COMPRESSED);
    EXPECT_EQ(list->bk_pid, 0);
    EXPECT_EQ(list->status, 2);
    Backup_Free_Schedule(list);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 1 * * * /sbin/other\n");

    EXPECT_EQ(convert_conf_backup_to_rsync(), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"a=0", "b=1"}));
    EXPECT_EQ(rsync_refresh_crontab(), 1);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 1 * * * /sbin/other\n30 1 * * *" + runner +
                                                       "0 2>/dev/null\n30 1 * * *" + runner +
                                                       "1 2>/dev/null\n");

    // The three steps, with a draft that nobody else can have prepared.
    rig::put("/tmp/planted", "");
    char path[64];
    ASSERT_EQ(rsync_cleanup_tmp_crontab(path), 0);
    EXPECT_EQ(rig::mode_of(path), 0600u);
    EXPECT_EQ(rsync_write_tmp_crontab(&a, path), 0);
    EXPECT_EQ(rsync_update_crontab(path), 0);
    EXPECT_FALSE(rig::present(path));
    EXPECT_EQ(rig::content("/etc/config/crontab"),
              "0 1 * * * /sbin/other\n30 1 * * *" + runner + "0 2>/dev/null\n");

    const std::string dump = rig::printed_by([&] { DEBUG_rsync_Schedule(&a); });
    EXPECT_TRUE(
        dump.starts_with("#######################<br>\nschedule->name=[a]<br>\nschedule->bk_pid=[0]<br>\n"));
    EXPECT_TRUE(dump.ends_with("schedule->bSuspended=[False]<br>\n"));
    EXPECT_EQ(dump.find("pa$$word"), std::string::npos);
}

TEST(RsyncJobs, ListsTheHoursOfAJobThatRunsEveryFewHours) {
    struct Case {
        int hour, interval;
        const char *list;
    };
    for (const Case c : {Case{8, 6, "2,8,14,20"}, Case{3, 12, "3,15"}, Case{1, 3, "1,4,7,10,13,16,19,22"},
                         Case{5, 1, "*"}, Case{5, 0, "*"}, Case{13, 5, "1,13"}})
        EXPECT_EQ(ostra::backup::rsync_hour_list(c.hour, c.interval), c.list) << c.hour << " " << c.interval;
    EXPECT_EQ(ostra::backup::rsync_crontab_line({.schedule_type = 4,
                                                 .minute = 0,
                                                 .hour = 2,
                                                 .week = 0,
                                                 .month = 15,
                                                 .interval_hours = 0,
                                                 .suspended = false},
                                                3),
              "0 2 15 * *" + runner + "3 2>/dev/null");
}

TEST(RsyncJobs, CronAcceptsEveryScheduleKind) {
    // Debian's crontab refuses the reload's "-c", which changes nothing here; its "-n" checks a file.
    rig::put_folder("/var/spool/cron/crontabs");
    rig::put("/etc/config/crontab", "");
    BACKUP_SCHEDULE jobs[] = {job("daily"), job("weekly", BACKUP_SCHEDULE_WEEKLY),
                              job("monthly", BACKUP_SCHEDULE_MONTHLY), job("hours", BACKUP_SCHEDULE_HOURS)};
    jobs[2].month = 31;
    jobs[3].interval_hour = 6;
    jobs[3].t_hour = 20;
    for (BACKUP_SCHEDULE &one : jobs)
        ASSERT_EQ(rsync_Add_Schedule(&one), 0) << one.name;
    const std::string lines = rig::content("/etc/config/crontab");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
    const rig::Ran checked = rig::shell("/usr/bin/crontab -n /etc/config/crontab");
    EXPECT_EQ(checked.status, 0) << checked.output;
}
