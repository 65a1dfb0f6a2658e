#include <ostra/apps.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

constexpr char global_file[] = "/etc/config/antivirus.global";
constexpr char jobs_file[] = "/etc/config/antivirus.jobs";

std::string job_value(int (*getter)(int, char *, int), int job) {
    char buffer[256] = "untouched";
    getter(job, buffer, sizeof buffer);
    return buffer;
}

} // namespace

TEST(Antivirus, GlobalSwitchesAndTexts) {
    char buffer[64];
    EXPECT_EQ(Is_Antivirus_Enable(), 0);
    EXPECT_EQ(Antivirus_Engine(), 0);
    EXPECT_EQ(Antivirus_Auto_Udpate_DB_Enable(), 1);
    EXPECT_EQ(Antivirus_Archive_Log_Enable(), 0);
    EXPECT_EQ(Antivirus_Auto_Udpate_DB_Check_Times(buffer), 1);
    EXPECT_STREQ(buffer, "1");
    EXPECT_EQ(Is_Mcafee_Support(), 0);

    EXPECT_NE(Set_Antivirus_Enable("2"), 0);
    EXPECT_EQ(rig::setting("Antivirus", "AntivirusEnable", global_file), "TRUE");
    EXPECT_EQ(Is_Antivirus_Enable(), 1);
    EXPECT_NE(Set_Antivirus_Enable("0"), 0);
    EXPECT_EQ(Is_Antivirus_Enable(), 0);
    rig::set("Antivirus", "AntivirusEnable", "false", global_file);
    EXPECT_EQ(Is_Antivirus_Enable(), 0);
    rig::set("Antivirus", "AntivirusEnable", "", global_file);
    EXPECT_EQ(Is_Antivirus_Enable(), 0);
    rig::set("Antivirus", "AntivirusEnable", "yes", global_file);
    EXPECT_EQ(Is_Antivirus_Enable(), 1);

    EXPECT_NE(Set_Antivirus_Engine(1), 0);
    EXPECT_EQ(rig::setting("Antivirus", "AntivirusEngine", global_file), "MCAFEE");
    EXPECT_EQ(Antivirus_Engine(), 1);
    EXPECT_NE(Set_Antivirus_Engine(2), 0);
    EXPECT_EQ(rig::setting("Antivirus", "AntivirusEngine", global_file), "LEGACY");

    EXPECT_NE(Antivirus_Set_Auto_Update_DB_Enable("0"), 0);
    EXPECT_EQ(Antivirus_Auto_Udpate_DB_Enable(), 0);
    EXPECT_NE(Antivirus_Set_Auto_Update_DB_Check_Times("12"), 0);
    EXPECT_NE(Antivirus_Set_Archive_Log_Enable("TRUE"), 0);
    EXPECT_EQ(Antivirus_Archive_Log_Enable(), 1);
    EXPECT_NE(Antivirus_Set_Archive_Log_Path("/share/Public/av"), 0);
    EXPECT_NE(Antivirus_Set_Keep_Log_Live("30"), 0);
    EXPECT_EQ(Antivirus_Auto_Udpate_DB_Check_Times(buffer), 2);
    EXPECT_STREQ(buffer, "12");
    EXPECT_EQ(Antivirus_Archive_Log_Path(buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "/share/Public/av");
    EXPECT_EQ(Antivirus_Keep_Log_Live(buffer, sizeof buffer), 2);

    rig::set("Antivirus", "LastScan", "2026/12/01 10:00", global_file);
    rig::set("Antivirus", "AntivirusStatus", "scanning", global_file);
    EXPECT_EQ(Antivirus_Last_Scan_Time(buffer, sizeof buffer), 16);
    EXPECT_EQ(Antivirus_Last_Infected_Time(buffer, sizeof buffer), 0);
    EXPECT_EQ(Antivirus_Status(buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "scanning");

    EXPECT_EQ(Set_Antivirus_Enable(nullptr), 0);
    EXPECT_EQ(Antivirus_Set_Archive_Log_Path("/a\n[Antivirus]\nAntivirusEnable = TRUE"), 0);
    EXPECT_EQ(Antivirus_Archive_Log_Path(buffer, sizeof buffer), 16);
}

TEST(Antivirus, JobKeysThroughOneTable) {
    const struct {
        int (*set)(int, const char *);
        int (*get)(int, char *, int);
        const char *key, *fallback, *value;
    } keys[] = {
        {Antivirus_Set_Job_Status, Antivirus_Job_Status, "JobStatus", "", "2"},
        {Antivirus_Set_Job_Execution_Times, Antivirus_Job_Execution_Times, "JobExecutionTimes", "0", "5"},
        {Antivirus_Set_Job_Scan_Dirs, Antivirus_Job_Scan_Dirs, "JobScanDirs", "", "Public,Multimedia"},
        {Antivirus_Set_Job_Schedule, Antivirus_Job_Schedule, "JobSchedule", "interval", "daily"},
        {Antivirus_Set_Job_Max_File_Size, Antivirus_Job_Max_File_Size, "JobMaxFileSize", "25", "40"},
        {Antivirus_Set_Job_Max_Scan_Size, Antivirus_Job_Max_Scan_Size, "JobMaxScanSize", "100", "200"},
        {Antivirus_Set_Job_Action, Antivirus_Job_Action, "JobAction", "", "1"},
        {Antivirus_Set_Job_End_Scan_Mail_Enable, Antivirus_Job_End_Scan_Mail_Enable, "JobEndScanMailEnable",
         "0", "1"},
    };
    for (const auto &[set, get, key, fallback, value] : keys) {
        EXPECT_EQ(job_value(get, 7), fallback) << key;
        EXPECT_NE(set(7, value), 0) << key;
        EXPECT_EQ(rig::setting("Job 7", key, jobs_file), value);
        char buffer[64];
        EXPECT_EQ(get(7, buffer, sizeof buffer), static_cast<int>(strlen(value))) << key;
        EXPECT_EQ(set(0, value), 0) << key;
        EXPECT_EQ(set(65, value), 0) << key;
        EXPECT_EQ(set(7, "1\nJobName = sneaked"), 0) << key;
        EXPECT_EQ(get(65, buffer, sizeof buffer), 0) << key;
        EXPECT_EQ(get(7, nullptr, 64), 0) << key;
    }
    EXPECT_EQ(job_value(Antivirus_Job_Last_Scan_Time, 7), "Never");
    EXPECT_EQ(job_value(Antivirus_Job_Last_Spend_Time, 7), "--");
    EXPECT_EQ(job_value(Antivirus_Job_Last_Infected, 7), "0");

    char buffer[64];
    EXPECT_EQ(Antivirus_Job_Name(7, buffer, sizeof buffer), 0);
    EXPECT_NE(Antivirus_Set_Job_Name(7, "Weekly scan"), 0);
    EXPECT_EQ(Antivirus_Job_Name(7, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Weekly scan");
    EXPECT_EQ(rig::setting("Job 7", "JobName", jobs_file), "Weekly scan");
}

TEST(Antivirus, SchedulesAreChecked) {
    const struct {
        int (*set)(int, const char *);
        const char *key, *text, *stored; // nullptr: refused
    } cases[] = {
        {Antivirus_Set_Job_Schedule_Interval, "JobScheduleInterval", "2,h", "2,h"},
        {Antivirus_Set_Job_Schedule_Interval, "JobScheduleInterval", "12,d", "12,d"},
        {Antivirus_Set_Job_Schedule_Interval, "JobScheduleInterval", "2,x", nullptr},
        {Antivirus_Set_Job_Schedule_Interval, "JobScheduleInterval", "2,hh", nullptr},
        {Antivirus_Set_Job_Schedule_Interval, "JobScheduleInterval", "2", nullptr},
        {Antivirus_Set_Job_Schedule_Interval, "JobScheduleInterval", "-1,m", nullptr},
        {Antivirus_Set_Job_Schedule_Interval, "JobScheduleInterval", ",m", nullptr},
        {Antivirus_Set_Job_Schedule_Daily, "JobScheduleDaily", "23,59", "23,59"},
        {Antivirus_Set_Job_Schedule_Daily, "JobScheduleDaily", "24,0", nullptr},
        {Antivirus_Set_Job_Schedule_Daily, "JobScheduleDaily", "1,60", nullptr},
        {Antivirus_Set_Job_Schedule_Daily, "JobScheduleDaily", "1,2,3", nullptr},
        {Antivirus_Set_Job_Schedule_Daily, "JobScheduleDaily", "-1,5", nullptr},
        {Antivirus_Set_Job_Schedule_Weekly, "JobScheduleWeekly", "1,30,6", "1,30,6"},
        {Antivirus_Set_Job_Schedule_Weekly, "JobScheduleWeekly", "1,30,7", nullptr},
        {Antivirus_Set_Job_Schedule_Weekly, "JobScheduleWeekly", "1,30", nullptr},
        {Antivirus_Set_Job_Schedule_Weekly, "JobScheduleWeekly", "1,-30,2", nullptr},
    };
    for (const auto &[set, key, text, stored] : cases) {
        rig::set("Job 3", key, "before", jobs_file);
        if (stored) {
            EXPECT_NE(set(3, text), 0) << text;
            EXPECT_EQ(rig::setting("Job 3", key, jobs_file), stored) << text;
        } else {
            EXPECT_EQ(set(3, text), -1) << text;
            EXPECT_EQ(rig::setting("Job 3", key, jobs_file), "before") << text;
        }
    }
    EXPECT_EQ(Antivirus_Set_Job_Schedule_Daily(3, nullptr), -1);
    EXPECT_EQ(Antivirus_Set_Job_Schedule_Daily(0, "1,2"), 0);
    EXPECT_EQ(job_value(Antivirus_Job_Schedule_Daily, 9), ",,,");
}

TEST(Antivirus, ExclusionListIsOneEntryALine) {
    char text[] = "/share/Public/tmp\n*.iso";
    EXPECT_NE(Antivirus_Set_Job_Exclude_Files_Dirs(2, text), 0);
    EXPECT_STREQ(text, "/share/Public/tmp;*.iso");
    EXPECT_EQ(rig::setting("Job 2", "JobExcludeFilesDirs", jobs_file), "/share/Public/tmp;*.iso");
    char buffer[64];
    EXPECT_EQ(Antivirus_Job_Exclude_Files_Dirs(2, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/share/Public/tmp\n*.iso");
    char *stored = Antivirus_Job_Exclude_Files_Dirs_Ex(2);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored, "/share/Public/tmp;*.iso");
    std::free(stored);

    const std::string long_list(3000, 'x');
    rig::set("Job 2", "JobExcludeFilesDirs", long_list, jobs_file);
    stored = Antivirus_Job_Exclude_Files_Dirs_Ex(2);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored, long_list);
    std::free(stored);

    EXPECT_EQ(Antivirus_Job_Exclude_Files_Dirs(4, buffer, sizeof buffer), 0);
    EXPECT_EQ(Antivirus_Job_Exclude_Files_Dirs_Ex(4), nullptr);
    EXPECT_EQ(Antivirus_Job_Exclude_Files_Dirs_Ex(0), nullptr);
    EXPECT_EQ(Antivirus_Set_Job_Exclude_Files_Dirs(2, nullptr), 0);
}

TEST(Antivirus, NewJobNumbersAndProgress) {
    EXPECT_EQ(Antivirus_Get_New_Job_ID(), -1);
    rig::put(jobs_file, "");
    EXPECT_EQ(Antivirus_Get_New_Job_ID(), 1);
    rig::put(jobs_file, "[Job 1]\nJobName = a\n[Job 2]\nJobName = b\n[Job 4]\nJobName = d\n");
    EXPECT_EQ(Antivirus_Get_New_Job_ID(), 3);
    rig::put(jobs_file, "[Job 0]\n[Job 99]\n");
    EXPECT_EQ(Antivirus_Get_New_Job_ID(), 2);
    std::string all;
    for (int job = 1; job <= 64; ++job)
        all += "[Job " + std::to_string(job) + "]\n";
    rig::put(jobs_file, all);
    EXPECT_EQ(Antivirus_Get_New_Job_ID(), 0);

    const struct {
        const char *scanning, *total; // nullptr: no file
        int percent;
    } cases[] = {
        {"50\n", "200\n", 25}, {"300\n", "200\n", 100}, {"10\n", "0\n", 100}, {"10\n", nullptr, 0},
        {"5", "200\n", 0},     {nullptr, "200\n", 0},   {"10\n", "7", 0},     {"199\n", "200", 99},
    };
    for (const auto &[scanning, total, percent] : cases) {
        rig::erase("/tmp/antivirous.job.5.scanning");
        rig::erase("/tmp/antivirous.job.5.total");
        if (scanning)
            rig::put("/tmp/antivirous.job.5.scanning", scanning);
        if (total)
            rig::put("/tmp/antivirous.job.5.total", total);
        EXPECT_EQ(Antivirus_Show_Progress(5), percent)
            << (scanning ? scanning : "-") << (total ? total : "-");
    }
    // A FIFO that another user put at either name shows as no progress, and is not waited on.
    alarm(10);
    for (const char *planted : {"/tmp/antivirous.job.5.scanning", "/tmp/antivirous.job.5.total"}) {
        for (const char *file : {"/tmp/antivirous.job.5.scanning", "/tmp/antivirous.job.5.total"}) {
            rig::erase(file);
            if (file != std::string_view{planted})
                rig::put(file, std::string_view{file}.ends_with("total") ? "200\n" : "50\n");
        }
        ASSERT_EQ(mkfifo(planted, 0666), 0);
        EXPECT_EQ(Antivirus_Show_Progress(5), 0) << planted;
    }
    alarm(0);
}

TEST(Antivirus, SignatureDates) {
    char out[256] = "untouched";
    EXPECT_EQ(Antivirus_Last_Update_Time(out), -1);
    rig::put("/usr/share/clamav/main.cld", "ClamAV-VDB:01 Jan 2016 10-00 -0500:57:1000:60:x\n");
    rig::put("/usr/share/clamav/daily.cld", "garbage\n");
    EXPECT_EQ(Antivirus_Last_Update_Time(out), -1);
    EXPECT_STREQ(out, "untouched");
    rig::put("/usr/share/clamav/daily.cvd", "ClamAV-VDB:28 Feb 2017 13-57 -0500:23162:1000:60:x:y\n");
    EXPECT_EQ(Antivirus_Last_Update_Time(out), 0);
    EXPECT_STREQ(out, "28 Feb 2017 13:57");
    rig::put("/usr/share/clamav/daily.cvd", "ClamAV-VDB:no colon after\n");
    EXPECT_EQ(Antivirus_Last_Update_Time(out), -1);
    // Only the header is read of a database, however large it is.
    rig::put("/usr/share/clamav/daily.cvd", "ClamAV-VDB:01 Mar 2017 09-05 +0000:23170:1000:60:x:y\n");
    ASSERT_EQ(truncate("/usr/share/clamav/daily.cvd", off_t{300} << 20), 0);
    EXPECT_EQ(Antivirus_Last_Update_Time(out), 0);
    EXPECT_STREQ(out, "01 Mar 2017 09:05");

    EXPECT_EQ(McAfee_Last_Update_Time(out, sizeof out), -1);
    rig::put_folder("/mcafee/dat/avvscan.dat");
    EXPECT_EQ(McAfee_Last_Update_Time(out, sizeof out), -1);
    rig::erase("/mcafee/dat/avvscan.dat");
    rig::put("/mcafee/dat/avvscan.dat", "");
    const utimbuf times{1'500'000'000, 1'500'000'000};
    ASSERT_EQ(utime("/mcafee/dat/avvscan.dat", &times), 0);
    EXPECT_EQ(McAfee_Last_Update_Time(out, sizeof out), 0);
    const time_t when = 1'500'000'000;
    struct tm local {};
    char expected[32];
    EXPECT_STREQ(out, asctime_r(localtime_r(&when, &local), expected));
}

TEST(Antivirus, JobListTakesEveryField) {
    int count = -5;
    EXPECT_EQ(Antivirus_Jobs_List(&count), nullptr);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(Antivirus_Jobs_List(nullptr), nullptr);
    rig::put(jobs_file,
             "[Job 1]\nJobName = Daily\nJobStatus = 2\nJobScanDirs = Public\nJobExcludeFilesDirs = a;b\n"
             "JobSchedule = daily\nJobScheduleDaily = 3,30\nJobMaxFileSize = 40\nJobAction = 2\n"
             "LogLastScanTime = 2026/12/01\nLogLastSpendTime = \nLogLastInfected = 4\n"
             "[Job 2]\nJobStatus = 1\n"
             "[Job 3]\nJobName = " +
                 std::string(100, 'n') + "\nJobIncludeFiles = *.exe\n");
    rig::put("/tmp/antivirous.job.3.scanning", "10\n");
    rig::put("/tmp/antivirous.job.3.total", "40\n");
    ANTIVIRUS_JOB *jobs = Antivirus_Jobs_List(&count);
    ASSERT_EQ(count, 2);
    ASSERT_NE(jobs, nullptr);
    EXPECT_EQ(jobs[0].job_id, 1);
    EXPECT_STREQ(jobs[0].name, "Daily");
    EXPECT_EQ(jobs[0].status, 2);
    EXPECT_STREQ(jobs[0].scan_dirs, "Public");
    EXPECT_EQ(jobs[0].include_files, nullptr);
    EXPECT_STREQ(jobs[0].exclude_files_dirs, "a;b");
    EXPECT_STREQ(jobs[0].schedule, "daily");
    EXPECT_STREQ(jobs[0].schedule_interval, ",,,");
    EXPECT_STREQ(jobs[0].schedule_daily, "3,30");
    EXPECT_STREQ(jobs[0].max_file_size, "40");
    EXPECT_STREQ(jobs[0].max_scan_size, "100");
    EXPECT_EQ(jobs[0].action, 2);
    EXPECT_STREQ(jobs[0].last_scan_time, "2026/12/01");
    EXPECT_STREQ(jobs[0].last_spend_time, "--");
    EXPECT_EQ(jobs[0].last_infected, 4);
    EXPECT_EQ(jobs[0].progress, 0);
    EXPECT_EQ(jobs[1].job_id, 3);
    EXPECT_EQ(std::string{jobs[1].name}, std::string(63, 'n'));
    EXPECT_STREQ(jobs[1].include_files, "*.exe");
    EXPECT_STREQ(jobs[1].last_scan_time, "Never");
    EXPECT_EQ(jobs[1].progress, 25);
    EXPECT_EQ(release_jobs_list(jobs, count), 0);
    EXPECT_EQ(release_jobs_list(nullptr, 0), 0);
}
