#include <ostra/backup.h>

#include "tests/backup/writers_at_once.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr char jobs_file[] = "/etc/config/backup_schedule.conf";

BACKUP_SCHEDULE job(const char *name, int number = 0) {
    BACKUP_SCHEDULE conf{};
    std::strcpy(conf.name, name);
    conf.policy = BACKUP_TO_REMOTE;
    conf.usage = BACKUP_VIA_SMB;
    std::strcpy(conf.cifs.user.passwd, "secret");
    conf.bk_pid = number;
    conf.status = 1;
    return conf;
}

std::string header(uint32_t version, uint32_t size, uint32_t count) {
    const uint32_t words[] = {version, size, count, 0};
    return {reinterpret_cast<const char *>(words), sizeof words};
}

std::vector<std::string> names() {
    std::vector<std::string> found;
    BACKUP_SCHEDULE *list = Backup_Get_Schedule();
    for (const BACKUP_SCHEDULE *one = list; one; one = one->next)
        found.push_back(std::string{one->name} + "=" + std::to_string(one->bk_pid));
    Backup_Free_Schedule(list);
    return found;
}

} // namespace

TEST(BackupJobs, AddsRenamesAndDeletesInTheListFile) {
    EXPECT_EQ(Backup_Get_Schedule(), nullptr);
    BACKUP_SCHEDULE a = job("a", 3), b = job("b", 4);
    EXPECT_EQ(Backup_Add_Schedule(&a), 0);
    EXPECT_EQ(rig::mode_of(jobs_file), 0600u);
    EXPECT_EQ(Backup_Add_Schedule(&b), 0);
    const std::string two = rig::content(jobs_file);
    EXPECT_EQ(two.size(), 16u + 2 * 2880);
    EXPECT_EQ(two.substr(0, 16), header(2, 2880, 2));
    EXPECT_EQ(Backup_Add_Schedule(&a), -ECHILD);
    EXPECT_EQ(rig::content(jobs_file), two);

    // A rename onto another job's name is refused; one of a job that is not stored writes nothing.
    BACKUP_SCHEDULE c = job("b", 9);
    EXPECT_EQ(Backup_Ren_Schedule(&c, &a), -ECHILD);
    BACKUP_SCHEDULE ghost = job("ghost"), other = job("other");
    EXPECT_EQ(Backup_Ren_Schedule(&other, &ghost), 0);
    EXPECT_EQ(rig::content(jobs_file), two);
    BACKUP_SCHEDULE renamed = job("renamed", 7);
    EXPECT_EQ(Backup_Ren_Schedule(&renamed, &a), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"renamed=7", "b=4"}));

    // A status update with the status the record holds changes nothing, not even the time.
    const std::string before = rig::content(jobs_file);
    EXPECT_EQ(Backup_Update_Status(&b, 1), 1);
    EXPECT_EQ(rig::content(jobs_file), before);
    EXPECT_EQ(Backup_Update_Status(&b, 7), 1);
    BACKUP_SCHEDULE *list = Backup_Get_Schedule();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->status, 7);
    EXPECT_GT(list->next->latest_time, 0);
    EXPECT_STREQ(list->next->cifs.user.passwd, "secret");
    Backup_Free_Schedule(list);

    EXPECT_EQ(Backup_Del_Schedule("ghost"), -EAGAIN);
    EXPECT_EQ(Backup_Del_Schedule("renamed"), 0);
    EXPECT_EQ(Backup_Del_Schedule("b"), 0);
    EXPECT_EQ(rig::content(jobs_file), header(2, 2880, 0));
    EXPECT_EQ(Backup_Del_Schedule("b"), -EAGAIN);
    EXPECT_EQ(Backup_Ren_Schedule(&renamed, &b), -EAGAIN);
}

TEST(BackupJobs, NoJobIsLostAmongWritersAtOnce) {
    std::vector<std::string> expected =
        writers::add_and_rename_at_once(15, [](const std::string &added, const std::string &renamed) {
            const BACKUP_SCHEDULE first = job(added.c_str()), second = job(renamed.c_str());
            return Backup_Add_Schedule(&first) == 0 && Backup_Ren_Schedule(&second, &first) == 0;
        });
    for (std::string &name : expected)
        name += "=0";
    std::vector<std::string> found = names();
    std::ranges::sort(found);
    std::ranges::sort(expected);
    EXPECT_EQ(found, expected);
}

TEST(BackupJobs, UpgradesTheOlderFormOnce) {
    std::string older = header(1, 2720, 3);
    for (char fill : {'x', 'y', 'z'})
        older += std::string(2720, fill);
    rig::put(jobs_file, older + "trailing piece");
    EXPECT_EQ(Backup_Upgrade_Schedule(), 0);
    const std::string upgraded = rig::content(jobs_file);
    ASSERT_EQ(upgraded.size(), 16u + 3 * 2880);
    EXPECT_EQ(upgraded.substr(0, 16), header(2, 2880, 3));
    for (int i = 0; i < 3; ++i) {
        const std::string record = upgraded.substr(16 + i * 2880, 2880);
        const char fill = static_cast<char>('x' + i);
        // The link slot lies inside the older form, and is stored as zero.
        EXPECT_EQ(record.substr(0, 2712), std::string(2712, fill));
        EXPECT_EQ(record.substr(2712), std::string(2880 - 2712, '\0'));
    }
    EXPECT_EQ(Backup_Upgrade_Schedule(), 0);
    EXPECT_EQ(rig::content(jobs_file), upgraded);
}

TEST(BackupJobs, KeepsTheOldFileWhenItCannotBeWritten) {
    BACKUP_SCHEDULE a = job("a"), b = job("b");
    ASSERT_EQ(Backup_Add_Schedule(&a), 0);
    const std::string one = rig::content(jobs_file);
    {
        const rig::ReadOnly frozen;
        EXPECT_EQ(Backup_Add_Schedule(&b), -EIO);
        EXPECT_EQ(Backup_Del_Schedule("a"), -EIO);
        EXPECT_EQ(backup_write_schedule(nullptr), -1);
    }
    EXPECT_EQ(rig::content(jobs_file), one);
}

TEST(BackupJobs, DumpsEveryFieldWithThePasswordsMasked) {
    BACKUP_SCHEDULE a = job("a");
    std::strcpy(a.ftp.user.passwd, "ftp-secret");
    const std::string printed = rig::printed_by([&] { DEBUG_Schedule(&a); });
    EXPECT_EQ(printed.find("secret"), std::string::npos);
    EXPECT_TRUE(printed.starts_with("schedule->name=[a]<br>\nschedule->policy=[2]<br>\n"));
    EXPECT_TRUE(printed.ends_with("schedule->bcompress=[0]<br>\n\n"));
    EXPECT_EQ(backup_comp_schedule(&a, &a), 0);
    BACKUP_SCHEDULE renumbered = job("a", 5);
    EXPECT_EQ(backup_comp_schedule(&a, &renumbered), 0);
    EXPECT_EQ(backup_fcomp_schedule(&a, &renumbered), 1);
}
