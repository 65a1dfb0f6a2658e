/*
 * Checks the package job queue, which is read from a settings file into a linked list, together
 * with the lock file that guards removals from it. Jobs are built by hand or loaded from the file,
 * and lists are released through the library's own free functions. The lock tests write a record
 * of a chosen age and replace sleeping and opening with hooks, which lets another process's
 * actions fall at an exact moment. The last test covers the update policy and the release of
 * nested catalogue records.
 */
#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char job_conf[] = "/etc/config/zpkg_job.conf";
constexpr char lock[] = "/var/lock/zpkgd.lck";

std::vector<std::string> names_of(const ZPKG_JOB *list) {
    std::vector<std::string> names;
    for (; list; list = list->next)
        names.emplace_back(list->name);
    return names;
}

// Builds one zeroed node on the heap, since the library's own function frees the list. Nesting the
// calls through `next` writes a list in its final order. The name is copied unchecked and must fit
// its field.
ZPKG_JOB *job(const char *name, int opcode, ZPKG_JOB *next = nullptr) {
    auto *made = static_cast<ZPKG_JOB *>(std::calloc(1, sizeof(ZPKG_JOB)));
    std::strcpy(made->name, name);
    made->opcode = opcode;
    made->next = next;
    return made;
}

/// Leaves a lock file as a holder took it `age` seconds ago.
void leave_lock(time_t age, bool whole_record = true) {
    const time_t then = std::time(nullptr) - age;
    const ZPKGD_LOCK_RECORD record{.pid = 1, .tag = 1, .padding = {}, .time = static_cast<int32_t>(then)};
    // Cut to 5 bytes, the record is too short to hold its time, and the lock's age then has to
    // come from the file.
    rig::put(lock, std::string(reinterpret_cast<const char *>(&record), whole_record ? sizeof record : 5));
    // The file's timestamps are set to the same moment, so both ways of judging the age agree.
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, lock, times, 0), 0);
}

} // namespace

TEST(PackageJobs, TheQueueComesOutInReverseFileOrder) {
    ZPKG_JOB *list = nullptr;
    // Without a job file the list cannot be read, which is -1 and not an empty list.
    EXPECT_EQ(Get_ZPKG_Job_List_Ex(&list, 0), -1);
    rig::stand_in("/sbin/zpkg_cli");
    rig::put(job_conf, "[A]\nopcode = 1\nstcode = 2\ndisplay_name = The A\nclass = tools\n"
                       "download_percentage = 40%\n[B]\ninternal_name =\n[C]\npriority = 3\n");
    EXPECT_EQ(Get_ZPKG_Job_List(&list), 3);
    EXPECT_COMMANDS("/sbin/zpkg_cli -l");
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"C", "B", "A"}));
    // The list runs C, B, A, so the first section of the file is two steps from the head.
    const ZPKG_JOB *a = list->next->next;
    EXPECT_STREQ(a->display_name, "The A");
    // An absent internal name falls back to the section's name, whereas one stored empty, as in B,
    // stays empty.
    EXPECT_STREQ(a->internal_name, "A");
    EXPECT_STREQ(a->class_name, "tools");
    EXPECT_STREQ(a->download_percentage, "40%");
    EXPECT_EQ(a->opcode, 1);
    EXPECT_EQ(a->install_status, 0);
    EXPECT_EQ(list->priority, 3);
    // Missing numbers do not share one default: stcode becomes -1, while install_status above is
    // 0.
    EXPECT_EQ(list->stcode, -1);
    EXPECT_STREQ(list->display_name, "C");
    EXPECT_STREQ(list->next->internal_name, ""); // stored empty
    EXPECT_EQ(Free_ZPKG_Job_List(list), 0);
    EXPECT_EQ(Get_ZPKG_Job_List_Ex(nullptr, 0), -1);

    const auto entry = std::make_unique<ZPKG_JOB>();
    EXPECT_EQ(Init_ZPKG_Job(entry.get()), 0);
    EXPECT_EQ(entry->opcode, -1);
    EXPECT_EQ(entry->download_status, -1);
    // The name selects the section to load, so it must be set after Init and before the load.
    std::strcpy(entry->name, "C");
    EXPECT_EQ(Load_ZPKG_Job_Entry(entry.get()), 0);
    EXPECT_EQ(entry->priority, 3);
    EXPECT_EQ(entry->policy, -1);
    EXPECT_EQ(entry->sub_option, 0);
    // A single load leaves a missing display name empty, while the list reader filled in the
    // section's name.
    EXPECT_STREQ(entry->display_name, "");
    EXPECT_EQ(Load_ZPKG_Job_Entry(nullptr), -1);
    EXPECT_EQ(Init_ZPKG_Job(nullptr), 0);
}

TEST(PackageJobs, CancelRequestsFoldIntoTheirJobs) {
    // "J_cancel" is matched to "J" by its suffix. J takes over opcode 6 and keeps its former 3 in
    // saved_opcode. Both cancel entries leave the list, including "short", which has no job to
    // fold into, and K is untouched.
    ZPKG_JOB *list = job("J_cancel", 6, job("K", 2, job("J", 3, job("short", 6))));
    EXPECT_EQ(ZPKG_Migrate_Canceling_Job(&list), 2);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"K", "J"}));
    EXPECT_EQ(list->next->opcode, 6);
    EXPECT_EQ(list->next->saved_opcode, 3);
    EXPECT_EQ(list->opcode, 2);
    Free_ZPKG_Job_List(list);

    ZPKG_JOB *empty = nullptr;
    EXPECT_EQ(ZPKG_Migrate_Canceling_Job(&empty), 0);
    EXPECT_EQ(ZPKG_Migrate_Canceling_Job(nullptr), 0);
}

TEST(PackageJobs, RunningJobsAreKeptUnlessForced) {
    // The two jobs differ only in stcode: the one at 2 counts as running and is kept unless
    // forced, the one at 5 can go.
    rig::put(job_conf, "[live]\nopcode = 1\nstcode = 2\n[done]\nopcode = 1\nstcode = 5\n");
    EXPECT_EQ(Remove_ZPKG_Job_Conf("live", 0), 0);
    EXPECT_EQ(Remove_ZPKG_Job_Conf("done", 0), 1);
    EXPECT_EQ(rig::content(job_conf).find("[done]"), std::string::npos);
    EXPECT_EQ(Remove_ZPKG_Job_Conf("live", 1), 1);
    EXPECT_EQ(rig::content(job_conf).find("[live]"), std::string::npos);
    // The lock must be released after a refusal as well as after a removal.
    EXPECT_FALSE(rig::present(lock));
    EXPECT_EQ(Remove_ZPKG_Job_Conf(nullptr, 1), 0);

    // A removal that cannot be written is no success.
    rig::put(job_conf, "[done]\nopcode = 1\nstcode = 5\n");
    {
        rig::ReadOnly config;
        EXPECT_EQ(Remove_ZPKG_Job_Conf("done", 0), 0);
    }
    EXPECT_NE(rig::content(job_conf).find("[done]"), std::string::npos);
    EXPECT_FALSE(rig::present(lock));
}

TEST(PackageJobs, AJobStartedWhileTheRemovalAwaitsTheLockIsKept) {
    // The daemon holds the lock while it starts the job; the removal judges the job as the daemon left it.
    rig::put(job_conf, "[next]\nopcode = 1\nstcode = 1\n");
    // At 5 seconds the lock is too fresh to break, so the removal has to sleep, and that runs the
    // hook below.
    leave_lock(5);
    // Plays the daemon during the wait: it marks the job as started, then gives up the lock. A
    // removal that had read the file before taking the lock would still judge the old stcode of 1.
    rig::skip_sleeps([] {
        rig::put(job_conf, "[next]\nopcode = 1\nstcode = 2\n");
        rig::erase(lock);
    });
    EXPECT_EQ(Remove_ZPKG_Job_Conf("next", 0), 0);
    EXPECT_NE(rig::content(job_conf).find("[next]"), std::string::npos);
    EXPECT_FALSE(rig::present(lock));
}

TEST(PackageJobs, AStaleLockThatAnotherTakerBrokeAndTookStaysHis) {
    rig::skip_sleeps();
    // A complete record 15 seconds old counts as stale.
    leave_lock(15);
    // Just after this taker has opened the stale lock, another one breaks it and takes the lock himself.
    int opened = 0;
    rig::on_openat([&](const char *path) -> std::optional<int> {
        // The path is compared first, so other files do not advance the counter. Opens of the lock
        // other than the second go through as usual, including those made from within this hook.
        if (std::string_view{path} != lock || ++opened != 2)
            return std::nullopt;
        // Opened before the unlink, this descriptor still refers to the old file after its name is
        // gone. The taker therefore holds the stale record while the path already leads to the new
        // one.
        const int stale = ::open(lock, O_RDONLY | O_CLOEXEC);
        ::unlink(lock);
        const ZPKGD_LOCK_RECORD other{
            .pid = 2, .tag = 1, .padding = {}, .time = static_cast<int32_t>(std::time(nullptr))};
        rig::put(lock, std::string(reinterpret_cast<const char *>(&other), sizeof other));
        return stale;
    });
    EXPECT_EQ(zpkgd_File_Lock(lock, 1), 0);
    // Removes the hook before the lock is read back, and before the counter it refers to goes out
    // of scope.
    rig::on_openat({});
    ZPKGD_LOCK_RECORD record{};
    const std::string content = rig::content(lock);
    ASSERT_EQ(content.size(), sizeof record);
    std::memcpy(&record, content.data(), sizeof record);
    // The other taker's record must survive, as deleting by path alone would have removed his
    // fresh lock.
    EXPECT_EQ(record.pid, 2);
}

TEST(PackageJobs, TheLockWaitsForAFreshHolderAndBreaksAStaleOne) {
    rig::skip_sleeps();
    leave_lock(5);
    EXPECT_EQ(zpkgd_File_Lock(lock, 1), 0);
    // A holder 5 seconds old is waited on for 3 seconds in total, then the attempt fails.
    EXPECT_NEAR(rig::seconds_slept(), 3.0, 0.01);
    EXPECT_EQ(Remove_ZPKG_Job_Conf("any", 1), 0); // nothing is removed without the lock

    leave_lock(15);
    EXPECT_EQ(zpkgd_File_Lock(lock, 0x1ff), 1);
    // The total was 3 seconds, the removal added 3 more, and breaking the stale lock added none.
    EXPECT_NEAR(rig::seconds_slept(), 6.0, 0.01); // at once, after the removal's wait
    const std::string content = rig::content(lock);
    ASSERT_EQ(content.size(), sizeof(ZPKGD_LOCK_RECORD));
    ZPKGD_LOCK_RECORD record;
    std::memcpy(&record, content.data(), sizeof record);
    EXPECT_EQ(record.pid, getpid());
    // The tag keeps the low eight bits, so 0x1ff is stored as 0xff.
    EXPECT_EQ(record.tag, 0xff);
    EXPECT_LE(std::time(nullptr) - record.time, 1);
    EXPECT_EQ(zpkgd_File_Unlock(lock), 1);
    EXPECT_FALSE(rig::present(lock));

    // A short record is judged by the file's age; once all tries are spent, one older than 20 seconds goes.
    leave_lock(25, false);
    EXPECT_EQ(zpkgd_File_Lock(lock, 1), 1);
    EXPECT_EQ(zpkgd_File_Lock(nullptr, 1), 0);
}

TEST(PackageJobs, TheUpdatePolicyAndFreeingCatalogues) {
    EXPECT_EQ(Get_ZPKG_Update_Policy(), 0);
    // Success is non-zero here, and an unset policy reads as 0.
    EXPECT_NE(Set_ZPKG_Update_Policy(2), 0);
    EXPECT_EQ(rig::setting("ZPKG Management", "policy"), "2");
    EXPECT_EQ(Get_ZPKG_Update_Policy(), 2);

    // Zeroed memory leaves the unused pointers null, which the free functions rely on to find the
    // end. The item owns its platform and the next item, and the platform owns its children and
    // dependencies, so one call must release all five blocks.
    auto *platform = static_cast<ZPKG_PLATFORM *>(std::calloc(1, sizeof(ZPKG_PLATFORM)));
    platform->children[1] = static_cast<ZPKG_PLATFORM *>(std::calloc(1, sizeof(ZPKG_PLATFORM)));
    platform->dependencies = static_cast<ZPKG_DEPENDENCY *>(std::calloc(1, sizeof(ZPKG_DEPENDENCY)));
    auto *item = static_cast<ZPKG_ITEM *>(std::calloc(1, sizeof(ZPKG_ITEM)));
    item->platform = platform;
    item->next = static_cast<ZPKG_ITEM *>(std::calloc(1, sizeof(ZPKG_ITEM)));
    EXPECT_EQ(Free_ZPKG_Item(item), 0); // the sanitizers' build finds what is left or freed twice
    EXPECT_EQ(Free_ZPKG_Item(nullptr), 0);
    EXPECT_EQ(Free_ZPKG_Platform(nullptr), 0);
    EXPECT_EQ(Free_ZPKG_Dependency(nullptr), 0);
}
