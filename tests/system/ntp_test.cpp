#include <ostra/system.h>

#include "tests/rig/test.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(TimeServer, SettingsGoInAndComeBack) {
    char buffer[64] = "x";
    // A missing server gives -EINTR and clears the buffer, so the "x" put there beforehand is
    // gone.
    EXPECT_EQ(NTP_Get_Server_IP(buffer, sizeof buffer), -EINTR);
    EXPECT_STREQ(buffer, "");
    int value = 5;
    // Here 0 means that nothing was found, while NTP_Get_Server_IP returns 0 for success. The
    // value is still overwritten, from 5 to 0.
    EXPECT_EQ(NTP_Get_Interval(&value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(NTP_Get_Interval_Unit(buffer, sizeof buffer), 0);
    EXPECT_EQ(NTP_Is_Server_Used(), 0);
    EXPECT_EQ(NTP_Is_Server_Enabled(), 0);

    EXPECT_EQ(NTP_Set_Server_IP("pool.ntp.example"), 1);
    EXPECT_EQ(NTP_Set_ServerN_IP("time2.example", 2), 1);
    EXPECT_EQ(NTP_Set_Interval(7), 1);
    EXPECT_EQ(NTP_Set_Interval_Unit("day"), 1);
    EXPECT_EQ(NTP_Set_Use_Server(1), 1);
    EXPECT_EQ(NTP_Set_Enable_Server(1), 1);
    EXPECT_EQ(rig::setting("NTP", "Server2 IP"), "time2.example");
    EXPECT_EQ(rig::setting("NTP", "USE NTP Server"), "TRUE");

    EXPECT_EQ(NTP_Get_Server_IP(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "pool.ntp.example");
    // The result is the length of the name, 13 for "time2.example", and 0 for a server that is not
    // set.
    EXPECT_EQ(NTP_Get_ServerN_IP(buffer, 2, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "time2.example");
    EXPECT_EQ(NTP_Get_ServerN_IP(buffer, 3, sizeof buffer), 0);
    EXPECT_EQ(NTP_Get_Interval(&value), 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(NTP_Get_Interval_String(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "7");
    EXPECT_EQ(NTP_Get_Interval_Unit(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "day");
    EXPECT_EQ(NTP_Is_Server_Used(), 1);
    EXPECT_EQ(NTP_Is_Server_Enabled(), 1);

    // The setters return 1 for success, so 0 here means refused. A line break would end the value
    // early in the settings file.
    EXPECT_EQ(NTP_Set_Server_IP("a\nb"), 0);
    EXPECT_EQ(NTP_Set_Server_IP(nullptr), 0);
    const rig::ReadOnly settings;
    EXPECT_EQ(NTP_Set_Interval(3), 0);
    EXPECT_EQ(NTP_Set_Use_Server(0), 0);
}

TEST(TimeServer, OwnServerIsStartedAndStopped) {
    rig::stand_in("/etc/init.d/ntpd.sh", {.status = 1});
    rig::set("NTP", "Enable NTP Server", "TRUE");
    EXPECT_EQ(NTP_Enable_Server(), -1);
    // The stop script fails with 1 as well, but the result depends on the setting being saved, as
    // the read-only case at the end shows.
    EXPECT_EQ(NTP_Disable_Server(), 0);
    EXPECT_EQ(rig::setting("NTP", "Enable NTP Server"), "FALSE");
    rig::stand_in("/etc/init.d/ntpd.sh");
    EXPECT_EQ(NTP_Enable_Server(), 0);
    // Enabling only starts the service and does not turn the setting back to TRUE.
    EXPECT_EQ(rig::setting("NTP", "Enable NTP Server"), "FALSE");
    EXPECT_COMMANDS("/etc/init.d/ntpd.sh start", "/etc/init.d/ntpd.sh stop", "/etc/init.d/ntpd.sh start");

    rig::set("NTP", "Enable NTP Server", "TRUE");
    const rig::ReadOnly settings;
    EXPECT_EQ(NTP_Disable_Server(), -1);
}

TEST(TimeServer, IsQueriedAndSetFromWithLiteralArguments) {
    rig::stand_ins({"/sbin/ntpdate", "/sbin/hwclock"});
    EXPECT_EQ(NTP_Test_Server("pool.ntp.example"), 0);
    EXPECT_EQ(NTP_Update_Now("pool.ntp.example"), 0);
    EXPECT_COMMANDS("/sbin/ntpdate -q pool.ntp.example", "/sbin/ntpdate pool.ntp.example",
                    "/sbin/hwclock -w");

    rig::stand_in("/sbin/ntpdate", {.status = 1});
    EXPECT_EQ(NTP_Test_Server("10.0.0.1"), -1);
    EXPECT_EQ(NTP_Update_Now("10.0.0.1"), -1);
    // After a failure each call tries again with -u, which makes ntpdate use an unprivileged port.
    // The hardware clock is written even when both attempts failed.
    EXPECT_COMMANDS("/sbin/ntpdate -q 10.0.0.1", "/sbin/ntpdate -qu 10.0.0.1", "/sbin/ntpdate 10.0.0.1",
                    "/sbin/ntpdate -u 10.0.0.1", "/sbin/hwclock -w");

    rig::stand_in("/sbin/ntpdate", {.script = R"(test "$1" = -qu || test "$1" = -u || exit 1)"});
    EXPECT_EQ(NTP_Test_Server("10.0.0.1"), 0);
    EXPECT_EQ(NTP_Update_Now("10.0.0.1"), 0);
    // Takes away the commands recorded so far, so that the empty list at the end covers only the
    // refused names.
    rig::commands();

    for (const char *refused : {"-d", "|", "&"}) {
        EXPECT_EQ(NTP_Test_Server(refused), -1);
        EXPECT_EQ(NTP_Update_Now(refused), -1);
    }
    EXPECT_EQ(NTP_Test_Server(nullptr), -1);
    EXPECT_EQ(NTP_Update_Now(nullptr), -1);
    EXPECT_COMMANDS();
}

TEST(TimeServer, WakesOnlyARealSynchroniser) {
    // The child sleeps until a signal ends it, so its survival or its exit status tells whether it
    // was signalled.
    const pid_t synchroniser = rig::in_child([] {
        pause();
        return 0;
    });
    // Passed on to kill, -1 would signal every process within reach and 0 the caller's own process
    // group, so neither may be taken for a process.
    for (const char *listed : {"-1\n", "0\n", "", "junk\n"}) {
        rig::stand_in("/bin/pidof", {.output = listed});
        EXPECT_EQ(NTP_Use_Server(), 1);
    }
    rig::erase("/bin/pidof");
    EXPECT_EQ(NTP_Use_Server(), 1);
    // Gives a wrongly sent signal time to arrive. The waitpid below returns 0 as long as the child
    // is still running.
    usleep(200'000);
    EXPECT_EQ(waitpid(synchroniser, nullptr, WNOHANG), 0);

    rig::stand_in("/bin/pidof", {.output = std::to_string(synchroniser) + " 1\n"});
    EXPECT_EQ(NTP_Use_Server(), 1);
    // The first number in the list is the process that gets the signal. SIGUSR1 ends the child,
    // which is reported as 128 plus the signal's number.
    EXPECT_EQ(rig::exit_status_of(synchroniser), 128 + SIGUSR1);
    EXPECT_EQ(rig::content("/tmp/my_ntpdated_pid"), std::to_string(synchroniser) + " 1\n");

    // Anyone may put a link or a FIFO at that name in /tmp first: the list is written in its place.
    rig::stand_in("/bin/pidof", {.output = "0\n"});
    rig::put("/tmp/kept", "precious");
    for (const bool fifo : {false, true}) {
        // The round before leaves an ordinary file at this name, which would stand in the way of
        // the next link or FIFO.
        rig::erase("/tmp/my_ntpdated_pid");
        if (fifo)
            ASSERT_EQ(mkfifo("/tmp/my_ntpdated_pid", 0666), 0);
        else
            rig::put_link("/tmp/my_ntpdated_pid", "/tmp/kept");
        // Opening a FIFO for writing waits for a reader, and there is none, so the call's
        // returning at all is part of the check.
        EXPECT_EQ(NTP_Use_Server(), 1);
        EXPECT_EQ(rig::content("/tmp/kept"), "precious");
        EXPECT_EQ(rig::content("/tmp/my_ntpdated_pid"), "0\n");
    }
}
