#include <ostra/core.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char bridge_lock[] = "/var/lock/INI_YnJpZGdl.lck";

int lock_type() {
    int type = -1;
    Ini_Conf_Get_File_Lock(getpid(), bridge_lock, &type);
    return type;
}

bool can_be_cancelled() {
    int state = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
    pthread_setcancelstate(state, nullptr);
    return state == PTHREAD_CANCEL_ENABLE;
}

} // namespace

TEST(IniLocks, NestWithoutUpgrading) {
    umask(077);
    const int fd = Ini_Conf_Read_Lock_File("bridge");
    EXPECT_EQ(rig::mode_of(bridge_lock), 0666);
    EXPECT_EQ(Ini_Conf_Write_Lock_File("bridge"), fd);
    EXPECT_EQ(TLC_Lock_File_Removable_After_Unlock(fd), 0);
    EXPECT_EQ(Ini_Conf_Unlock_File(fd), 0);
    EXPECT_EQ(lock_type(), INI_LOCK_READ);
    EXPECT_EQ(Ini_Conf_Get_Lock_Open(getpid(), bridge_lock), 1);
    EXPECT_EQ(Ini_Conf_Unlock_File(fd), 0);
    EXPECT_EQ(lock_type(), INI_LOCK_NONE);
    EXPECT_EQ(Ini_Conf_Unlock_File(fd), -1);
    EXPECT_EQ(TLC_List.next, &TLC_List);
}

TEST(IniLocks, AreNamedAfterTheRealPath) {
    rig::put_link("/share/link", "/share/.versioning/a???");
    rig::put_folder("/share/.versioning");
    const int before_it_exists = Ini_Conf_Write_Lock_File("/share/link");
    rig::put("/share/.versioning/a???", "");
    EXPECT_EQ(Ini_Conf_Write_Lock_File("/share/./.versioning/a???"), before_it_exists);
    EXPECT_EQ(rig::names_in("/share/.versioning/.lck"),
              rig::Lines{"INI_L3NoYXJlLy52ZXJzaW9uaW5nL2E_Pz8=.lck"});
    EXPECT_EQ(Ini_Conf_Remove_LCK_File("/share/link"), 0);
    EXPECT_EQ(Ini_Conf_Remove_LCK_File("/share/link"), -1);
    EXPECT_EQ(Ini_Conf_Remove_LCK_File("/etc/config/br.conf"), 0);
    EXPECT_EQ(Ini_Conf_Write_Lock_File(nullptr), -1);

    // A link in the store's place for lock files is not followed.
    rig::put_folder("/share/elsewhere");
    rig::put_folder("/share/b/.zobox_view");
    rig::put_link("/share/b/.zobox_view/.lck", "/share/elsewhere");
    const int fd = Ini_Conf_Write_Lock_File("/share/b/.zobox_view/c");
    EXPECT_TRUE(rig::present("/var/lock/INI_L3NoYXJlL2IvLnpvYm94X3ZpZXcvYw==.lck"));
    EXPECT_EQ(rig::names_in("/share/elsewhere"), rig::Lines{});
    EXPECT_EQ(Ini_Conf_Unlock_File(fd), 0);
}

TEST(IniLocks, KeepThreadsApartEvenForReading) {
    int inside = 0;
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread)
            threads.emplace_back([&] {
                for (int round = 0; round < 200; ++round) {
                    const int fd = Ini_Conf_Read_Lock_File("bridge");
                    const int seen = inside;
                    std::this_thread::yield();
                    inside = seen + 1;
                    EXPECT_EQ(Ini_Conf_Unlock_File(fd), 0);
                }
            });
    }
    EXPECT_EQ(inside, 800);

    const int fd = Ini_Conf_Read_Lock_File("bridge");
    std::jthread{[fd] {
        EXPECT_EQ(TLC_Lock_File(bridge_lock, 0, 0), TLC_BUSY);
        EXPECT_EQ(Ini_Conf_Read_Lock_File_Timeout("bridge", 0), -1);
        EXPECT_EQ(Ini_Conf_Unlock_File(fd), -1);
    }}.join();
    EXPECT_EQ(TLC_Unlock_File(bridge_lock), TLC_RELEASED);
}

TEST(IniLocks, AreSharedBetweenReadingProcessesAndTimeOut) {
    const int fd = Ini_Conf_Read_Lock_File("bridge");
    const pid_t child = rig::in_child([fd] {
        rig::skip_sleeps();
        EXPECT_EQ(Ini_Conf_Unlock_File(fd), -1);
        EXPECT_EQ(Ini_Conf_Write_Lock_File_Timeout("bridge", 2), -1);
        EXPECT_EQ(rig::seconds_slept(), 2);
        EXPECT_EQ(TLC_List.next, &TLC_List);
        EXPECT_GE(Ini_Conf_Read_Lock_File_Timeout("bridge", 0), 0);
        return testing::Test::HasFailure();
    });
    EXPECT_EQ(rig::exit_status_of(child), 0);
}

TEST(IniLocks, WorkInAChildForkedWhileTheRegistryWasBusy) {
    std::atomic<int> step = 0;
    const std::jthread other{[&] {
        TLC_List_Lock();
        ++step;
        rig::eventually([&] { return step == 2; });
        TLC_List_Unlock();
    }};
    rig::eventually([&] { return step == 1; });
    if (rig::forks_beside_threads) {
        EXPECT_EQ(rig::exit_status_of(rig::in_child([] { return Ini_Conf_Write_Lock_File("bridge") < 0; })),
                  0);
    }
    ++step;
}

TEST(IniLocks, HoldOffCancellationUntilTheLastIsGone) {
    const int first = Ini_Conf_Write_Lock_File("bridge"), second = Ini_Conf_Write_Lock_File("br_log");
    EXPECT_EQ(Ini_Conf_Unlock_File(first), 0);
    EXPECT_FALSE(can_be_cancelled());
    close(second);
    EXPECT_EQ(Ini_Conf_Unlock_File(second), -1);
    EXPECT_TRUE(can_be_cancelled());
}

TEST(IniLocks, TraceAWriteRequestUnderAReadHold) {
    rig::put("/var/log/ini_config.log.conf", "20:/tmp/trace");
    rig::put("/var/log/tlc.lockfile", bridge_lock);
    Ini_Conf_Read_Lock_File("bridge");
    rig::put("/var/log/tlc.pid", "0x63");
    Ini_Conf_Write_Lock_File("bridge");
    EXPECT_LACKS(rig::content("/tmp/trace"), "violation");
    rig::put("/var/log/tlc.pid", "2");
    Ini_Conf_Write_Lock_File("bridge");
    const std::string trace = rig::content("/tmp/trace");
    EXPECT_HAS(trace, "(pid 2)core_tests: recursive lock violation\npid 2 read lock\n");
    EXPECT_HAS(trace, "(TLC_Hold_Node+");
    EXPECT_HAS(trace, "pid = 2, tid = 2, r_count = 3, t_count = 1, ret = 1\n");
}
