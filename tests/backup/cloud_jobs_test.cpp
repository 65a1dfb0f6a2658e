#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <unistd.h>

namespace {

constexpr char jobs_file[] = "/etc/config/amazonS3_schedule.conf";
constexpr char run_line[] =
    "/usr/local/apache/bin/php -c /etc/config/php.ini /usr/local/amazons3/amazonS3RR.php";
constexpr char reload[] = "/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs";

AMAZONS3_SCHEDULE job(const char *name, int schedule, int day = 0) {
    AMAZONS3_SCHEDULE conf{};
    std::strcpy(conf.Name, name);
    conf.Type = AMAZONS3_UPLOAD;
    std::strcpy(conf.S3_Bucket, "bucket");
    std::strcpy(conf.Access_Key, "AKIDEXAMPLE");
    std::strcpy(conf.Private_Key, "secret/with+signs");
    conf.Schedule_Type = schedule;
    conf.Week = day;
    conf.Month = day;
    conf.Hour = 2;
    conf.Minute = 30;
    conf.PID = -1;
    return conf;
}

std::string cron(const std::string &when, int number) {
    return when + " " + run_line + " Schedule" + std::to_string(number) + " 2>/dev/null";
}

std::vector<std::string> names() {
    std::vector<std::string> found;
    AMAZONS3_SCHEDULE *list = Amazons3_Get_Schedule();
    for (const AMAZONS3_SCHEDULE *job = list; job; job = job->next)
        found.push_back(std::string{job->Name} + "=" + std::to_string(job->Job_Number));
    Amazons3_Free_Schedule(list);
    return found;
}

void stand_ins() {
    rig::stand_in("/usr/bin/crontab");
    // The transfer script reports a status of 7 for the job it runs.
    rig::stand_in("/usr/local/apache/bin/php",
                  {.script = "sed -i \"/^\\[$4\\]/a Status = 7\" /etc/config/amazonS3_schedule.conf"});
    rig::put("/etc/config/crontab", "0 1 * * * /sbin/other\n");
}

} // namespace

TEST(CloudJobs, KeepsTheJobsNumberedWithTheirCrontabLines) {
    stand_ins();
    EXPECT_EQ(Amazons3_Get_Schedule(), nullptr);
    AMAZONS3_SCHEDULE weekly = job("weekly", AMAZONS3_WEEKLY, 9);
    weekly.Job_Number = 5;
    EXPECT_EQ(Amazons3_Add_Schedule(&weekly), 0);
    EXPECT_EQ(weekly.Job_Number, 0);
    AMAZONS3_SCHEDULE daily = job("daily", AMAZONS3_DAILY);
    std::memset(daily.S3_Object, 'o', 1024);
    std::memset(daily.Private_Key, 'k', 255);
    EXPECT_EQ(Amazons3_Add_Schedule(&daily), 0);
    AMAZONS3_SCHEDULE monthly = job("monthly", AMAZONS3_MONTHLY, 15);
    EXPECT_EQ(Amazons3_Add_Schedule(&monthly), 0);
    AMAZONS3_SCHEDULE never = job("never", 5);
    EXPECT_EQ(Amazons3_Add_Schedule(&never), 0);
    EXPECT_EQ(Amazons3_Add_Schedule(&weekly), -ECHILD);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 1 * * * /sbin/other\n" + cron("30 2 * * 2", 0) + "\n" +
                                                       cron("30 2 * * *", 1) + "\n" + cron("30 2 15 * *", 2) +
                                                       "\n");
    EXPECT_EQ(rig::setting("Global", "Version", jobs_file), "2");
    EXPECT_EQ(rig::setting("Schedule0", "Type", jobs_file), "upload");
    EXPECT_EQ(rig::content(jobs_file).find("secret/with+signs"), std::string::npos);
    EXPECT_EQ(rig::mode_of(jobs_file), 0600u);

    AMAZONS3_SCHEDULE *list = Amazons3_Get_Schedule();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->Private_Key, "secret/with+signs");
    EXPECT_EQ(std::strlen(list->next->S3_Object), 1024u);
    EXPECT_EQ(std::strlen(list->next->Private_Key), 255u);
    EXPECT_EQ(list->PID, -1);
    Amazons3_Free_Schedule(list);

    // A delete renumbers what follows and drops the last section.
    AMAZONS3_SCHEDULE gone = job("weekly", AMAZONS3_WEEKLY);
    EXPECT_EQ(Amazons3_Del_Schedule(&gone), 0);
    EXPECT_EQ(gone.Job_Number, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"daily=0", "monthly=1", "never=2"}));
    EXPECT_EQ(rig::setting("Schedule3", "Name", jobs_file), rig::missing);
    EXPECT_EQ(rig::content("/etc/config/crontab"),
              "0 1 * * * /sbin/other\n" + cron("30 2 * * *", 0) + "\n" + cron("30 2 15 * *", 1) + "\n");
    EXPECT_EQ(Amazons3_Del_Schedule(&gone), -EAGAIN);
    // A name that fills its field without an end is refused before any job is compared with it.
    std::memset(gone.Name, 'n', sizeof gone.Name);
    EXPECT_EQ(Amazons3_Del_Schedule(&gone), -EINVAL);
    EXPECT_EQ(names().size(), 3u);
    EXPECT_EQ(amazons3_comp_schedule(&daily, &monthly), 1);
    EXPECT_EQ(amazons3_comp_schedule(&daily, &daily), 0);
}

TEST(CloudJobs, AWriteOfTheListEncodesOnlyTheKeysThatChange) {
    stand_ins();
    AMAZONS3_SCHEDULE first = job("first", AMAZONS3_WEEKLY), second = job("second", AMAZONS3_DAILY),
                      third = job("third", AMAZONS3_DAILY);
    std::strcpy(third.Access_Key, "AKIDOTHER");
    ASSERT_EQ(Amazons3_Add_Schedule(&first), 0);
    ASSERT_EQ(Amazons3_Add_Schedule(&second), 0);
    const auto stored = [](int number, const char *key) {
        return rig::setting("Schedule" + std::to_string(number), key, jobs_file);
    };
    const std::string access = stored(0, "Access Key"), secret = stored(0, "Private Key");
    EXPECT_NE(access, stored(1, "Access Key")) << "each is encoded with a nonce of its own";
    ASSERT_EQ(Amazons3_Add_Schedule(&third), 0);
    EXPECT_EQ(stored(0, "Access Key"), access);
    EXPECT_EQ(stored(0, "Private Key"), secret);

    // The removal moves each job up a section, which keeps what seals the same key there.
    const std::string second_access = stored(1, "Access Key"), second_secret = stored(1, "Private Key");
    ASSERT_EQ(Amazons3_Del_Schedule(&first), 0);
    EXPECT_EQ(stored(0, "Access Key"), access);
    EXPECT_EQ(stored(1, "Private Key"), second_secret);
    EXPECT_NE(stored(1, "Access Key"), second_access);
    AMAZONS3_SCHEDULE changed = second;
    std::strcpy(changed.Private_Key, "another secret");
    ASSERT_EQ(Amazons3_Ren_Schedule(&changed, &second), 0);
    EXPECT_NE(stored(0, "Private Key"), secret);

    AMAZONS3_SCHEDULE *list = Amazons3_Get_Schedule();
    ASSERT_TRUE(list && list->next && !list->next->next);
    EXPECT_STREQ(list->Access_Key, "AKIDEXAMPLE");
    EXPECT_STREQ(list->Private_Key, "another secret");
    EXPECT_STREQ(list->next->Access_Key, "AKIDOTHER");
    EXPECT_STREQ(list->next->Private_Key, "secret/with+signs");
    Amazons3_Free_Schedule(list);
}

TEST(CloudJobs, RenamesInPlaceAndRunsOnDemandJobsAtOnce) {
    stand_ins();
    AMAZONS3_SCHEDULE first = job("first", AMAZONS3_DAILY), second = job("second", AMAZONS3_DAILY);
    EXPECT_EQ(Amazons3_Ren_Schedule(&first, &second), -EAGAIN);
    ASSERT_EQ(Amazons3_Add_Schedule(&first), 0);
    ASSERT_EQ(Amazons3_Add_Schedule(&second), 0);
    rig::commands();

    AMAZONS3_SCHEDULE renamed = job("renamed", AMAZONS3_NOW);
    renamed.Job_Number = 0;
    EXPECT_EQ(Amazons3_Ren_Schedule(&renamed, &second), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"first=0", "renamed=1"}));
    const auto ran = rig::await_commands(2);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1], std::string{run_line} + " Schedule1");
    EXPECT_TRUE(rig::eventually([] { return rig::setting("Schedule1", "Status", jobs_file) == "7"; }));

    EXPECT_EQ(Amazons3_Ren_Schedule(&renamed, &first), -ECHILD);
    // A job that is not there is not run under the caller's number.
    AMAZONS3_SCHEDULE missing = job("missing", AMAZONS3_NOW);
    EXPECT_EQ(Amazons3_Ren_Schedule(&renamed, &missing), 0);
    usleep(200000);
    EXPECT_COMMANDS();
}

TEST(CloudJobs, RunsNowAndStoresTheStatus) {
    stand_ins();
    AMAZONS3_SCHEDULE first = job("first", AMAZONS3_DAILY);
    ASSERT_EQ(Amazons3_Add_Schedule(&first), 0);
    rig::stop_clock(1700000000);
    EXPECT_EQ(Amazons3_Now(&first), 7);
    EXPECT_EQ(first.Finished_Time, 1700000000u);
    EXPECT_EQ(Amazons3_Update_Status(&first, 3), 1);
    EXPECT_EQ(first.Status, 3);
    EXPECT_EQ(rig::setting("Schedule0", "Status", jobs_file), "3");
}

TEST(CloudJobs, AFailedWriteLeavesTheCrontabAlone) {
    stand_ins();
    AMAZONS3_SCHEDULE first = job("first", AMAZONS3_DAILY);
    const rig::ReadOnly config{};
    EXPECT_EQ(Amazons3_Add_Schedule(&first), -EIO);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 1 * * * /sbin/other\n");
    EXPECT_COMMANDS();
}

TEST(CloudJobs, ReadsOlderFilesAndConvertsThem) {
    stand_ins();
    rig::put(jobs_file, "[Global]\nSchedule Number = 1\n[Schedule0]\nName = old\nType = Upload\n"
                        "Access Key = clear-id\nPrivate Key = clear-secret\nSchedule Type = 2\n");
    AMAZONS3_SCHEDULE *list = Amazons3_Get_Schedule();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->Private_Key, "clear-secret");
    EXPECT_EQ(list->Type, AMAZONS3_UPLOAD);
    EXPECT_STREQ(list->Local_Volume, "none");
    Amazons3_Free_Schedule(list);
    EXPECT_EQ(convert_conf_backup_to_amazons3(), 0);
    EXPECT_EQ(rig::setting("Global", "Version", jobs_file), "2");
    EXPECT_EQ(rig::content(jobs_file).find("clear-secret"), std::string::npos);
    list = Amazons3_Get_Schedule();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->Private_Key, "clear-secret");
    Amazons3_Free_Schedule(list);
    EXPECT_NE(rig::content("/etc/config/crontab").find(cron("0 0 * * *", 0)), std::string::npos);

    rig::commands();
    rig::stop_clock(1700000000);
    EXPECT_EQ(convert_conf_amazons3_to_backup(), 0);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 1 * * * /sbin/other\n");
    EXPECT_EQ(rig::setting("Schedule0", "Status", jobs_file), "2");
    EXPECT_EQ(rig::setting("Schedule0", "Finished Time", jobs_file), "1700000000");
    EXPECT_COMMANDS();
}

TEST(CloudJobs, BuildsTheCrontabInSteps) {
    rig::stand_in("/usr/bin/crontab");
    rig::put("/etc/config/crontab", "0 1 * * * /sbin/other\n1 1 * * * php amazonS3RR.php Schedule4\n");
    rig::stop_clock(1700000000);
    const std::string expected = "/tmp/" + std::to_string(getpid()) + ".1700000000";
    rig::put_link(expected, "/etc/shadow");
    char path[64];
    ASSERT_EQ(amazons3_cleanup_tmp_crontab(path), 0);
    EXPECT_EQ(path, expected);
    EXPECT_EQ(rig::mode_of(path), 0600u);
    EXPECT_EQ(rig::content(path), "0 1 * * * /sbin/other\n");
    const AMAZONS3_SCHEDULE daily = job("daily", AMAZONS3_DAILY);
    EXPECT_EQ(amazons3_write_tmp_crontab(&daily, path), 0);
    EXPECT_EQ(amazons3_update_crontab(path), 0);
    EXPECT_FALSE(rig::present(path));
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 1 * * * /sbin/other\n" + cron("30 2 * * *", 0) + "\n");
    EXPECT_COMMANDS(reload);
    EXPECT_EQ(Is_Apache_Php_Exist(), 0);
    rig::stand_in("/usr/local/apache/bin/php");
    EXPECT_EQ(Is_Apache_Php_Exist(), 1);
    EXPECT_EQ(Is_AmazonS3_Php_Exist(), 0);
}
