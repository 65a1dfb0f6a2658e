#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <string>

namespace {

constexpr char schedules[] = "/etc/config/snapshot.conf";
constexpr char jobs[] = "/etc/config/zsnapsync/zsnapsyncJob.conf";

} // namespace

TEST(SnapshotSchedules, ListsNameEachScheduleByItsVolume) {
    EXPECT_EQ(Snapshot_Get_Schedules(), nullptr);
    EXPECT_EQ(Snapsync_Get_Schedules(), nullptr);
    Snapshot_Free_Schedule(nullptr);

    rig::fact("Logical Volume Names", "1", "vol1");
    rig::fact("Logical Volume Numbers", "1", "3,0");
    rig::fact("Logical Volume Names", "2", "vol2");
    rig::fact("Logical Volume Numbers", "2", "4,9");
    rig::set("Schedule7", "source_lv_id", "0", schedules);
    rig::set("Schedule2", "source_lv_id", "1", schedules);
    rig::set("Schedule2", "status", "1", schedules);
    rig::set("Schedule2", "ScheduleTime", "1767225600", schedules);
    rig::set("Schedule5", "source_lv_id", "2", schedules);
    rig::set("Schedule6", "source_lv_id", "8", schedules);

    SNAPSHOT_SCHEDULE *list = Snapshot_Get_Schedules();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "vol1/3/");
    EXPECT_EQ(list->status, 1);
    EXPECT_EQ(list->next_run, 1767225600);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->name, "vol2//4");
    EXPECT_EQ(list->next->status, 3);
    EXPECT_EQ(list->next->next_run, 0);
    EXPECT_EQ(list->next->next, nullptr);
    Snapshot_Free_Schedule(list);

    rig::set("Job4", "status", "2", jobs);
    rig::set("Job1", "ScheduleTime", "99", jobs);
    list = Snapsync_Get_Schedules();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "Job4");
    EXPECT_EQ(list->status, 2);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->name, "Job1");
    EXPECT_EQ(list->next->status, 3);
    EXPECT_EQ(list->next->next_run, 99);
    EXPECT_EQ(list->next->next, nullptr);
    Snapshot_Free_Schedule(list);
}
