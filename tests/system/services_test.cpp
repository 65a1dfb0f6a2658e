#include <ostra/system.h>

#include "tests/rig/test.h"

namespace {

const rig::Lines scripts = {"/etc/init.d/services.sh", "/etc/init.d/avahi.sh", "/etc/init.d/enc_migrate.sh",
                            "/etc/init.d/rsyncd.sh", "/etc/init.d/check_service_noshare_run"};

} // namespace

TEST(ServiceSet, StartsEachSetAndTheRsyncDaemon) {
    rig::stand_ins(scripts);
    EXPECT_EQ(Start_noshareServices(), 0);
    EXPECT_EQ(rig::await_commands(4),
              (rig::Lines{"/etc/init.d/services.sh start noshare", "/etc/init.d/avahi.sh reload",
                          "/etc/init.d/enc_migrate.sh start", "/etc/init.d/rsyncd.sh start"}));
    EXPECT_EQ(Start_Services_Roaming(), 0);
    EXPECT_EQ(rig::await_commands(3),
              (rig::Lines{"/etc/init.d/services.sh start roaming", "/etc/init.d/avahi.sh reload",
                          "/etc/init.d/rsyncd.sh start"}));

    rig::erase("/etc/init.d/avahi.sh");
    rig::fact("Cluster", "Enable", "TRUE");
    EXPECT_EQ(Start_noshareServices_background(), 0);
    EXPECT_EQ(rig::await_commands(3), (rig::Lines{"/etc/init.d/services.sh start noshare background",
                                                  "/etc/init.d/check_service_noshare_run start noshare",
                                                  "/etc/init.d/rsyncd.sh start"}));
    EXPECT_JOURNAL(R"(LM_Service_Redirect_Output "/etc/init.d/services.sh start noshare background")");
}

TEST(ServiceSet, StopsEachSetAndTheRsyncDaemon) {
    rig::stand_ins(scripts);
    rig::stand_in("/etc/init.d/services.sh", {.status = 1});
    EXPECT_EQ(Stop_noshareServices(), 0);
    EXPECT_EQ(Stop_noshareServices_background(), 0);
    EXPECT_COMMANDS("/etc/init.d/enc_migrate.sh stop", "/etc/init.d/services.sh stop noshare",
                    "/etc/init.d/rsyncd.sh stop", "/etc/init.d/services.sh stop noshare background",
                    "/etc/init.d/check_service_noshare_run stop noshare", "/etc/init.d/rsyncd.sh stop");

    rig::fact("Service Log", "Enable", "TRUE");
    EXPECT_EQ(Stop_Services(), 0);
    EXPECT_COMMANDS("/etc/init.d/services.sh stop", "/etc/init.d/rsyncd.sh stop");
    EXPECT_JOURNAL(R"(LM_Service_Redirect_Output "/etc/init.d/services.sh stop")");
}

TEST(ServiceSet, StartReturnsBeforeTheRsyncDaemonHasStarted) {
    rig::stand_ins(scripts);
    rig::stand_in("/etc/init.d/rsyncd.sh", {.script = "sleep 1; touch /tmp/rsyncd.started"});
    EXPECT_EQ(Start_Services(), 0);
    EXPECT_FALSE(rig::present("/tmp/rsyncd.started"));
    EXPECT_EQ(rig::await_commands(3),
              (rig::Lines{"/etc/init.d/services.sh start", "/etc/init.d/avahi.sh reload",
                          "/etc/init.d/rsyncd.sh start"}));
}

TEST(Power, RestartAndPowerOffLetTheClusterTakeOver) {
    rig::stand_ins({"/sbin/lcd_tool", "/sbin/poweroff"});
    rig::stand_in("/sbin/reboot", {.status = 2});
    EXPECT_EQ(Restart_System(), 2 << 8);
    EXPECT_COMMANDS("/sbin/lcd_tool -s 4", "/sbin/reboot");
    EXPECT_JOURNAL("GPIO_Enable_Power_LED_BLINK 0 1");

    rig::fact("Cluster", "Enable", "TRUE");
    EXPECT_EQ(Shutdown_System(), 0);
    EXPECT_COMMANDS("/sbin/lcd_tool -s 3", "/sbin/poweroff");
    const rig::Lines journal = rig::journal();
    ASSERT_EQ(journal.size(), 3U);
    EXPECT_HAS(journal[0], "Machine is goint to poweroff...");
    EXPECT_EQ(journal[1], "HA_Before_Poweroff 0");
    EXPECT_EQ(journal[2], "GPIO_Enable_Power_LED_BLINK 0 1");
}

TEST(Power, SleepWaitsForAFirmwareUpdate) {
    rig::stand_in("/etc/init.d/s3_callback.sh", {.status = 4});
    rig::put("/sys/power/state", "");
    EXPECT_EQ(Sleep_System(5), 4 << 8);
    EXPECT_EQ(rig::content("/sys/power/state"), "");
    EXPECT_EQ(Sleep_System(3), 0);
    EXPECT_EQ(rig::content("/sys/power/state"), "mem\n");
    EXPECT_EQ(Sleep_System(4), 0);
    EXPECT_EQ(rig::content("/sys/power/state"), "disk\n");
    EXPECT_COMMANDS("/etc/init.d/s3_callback.sh suspend", "/etc/init.d/s3_callback.sh suspend",
                    "/etc/init.d/s3_callback.sh suspend");

    rig::fact("Firmware", "Update Locked", "2");
    EXPECT_EQ(Sleep_System(3), 2);
    EXPECT_COMMANDS();
}

TEST(Power, ShutdownRecordsAndTheForcedScript) {
    EXPECT_EQ(Get_Shutdown_Type(), -1);
    rig::put("/var/zfunc/reboot", "");
    EXPECT_EQ(Get_Shutdown_Type(), 0);
    rig::put("/var/zfunc/poweroff", "");
    EXPECT_EQ(Get_Shutdown_Type(), 1);

    EXPECT_EQ(Get_Shutdown_Time(), 0);
    rig::set("shutdown", "shutdown_time", "0x10", "/etc/system_info");
    EXPECT_EQ(Get_Shutdown_Time(), 16);
    rig::set("shutdown", "shutdown_time", "1766966400", "/etc/system_info");
    EXPECT_EQ(Get_Shutdown_Time(), 1766966400L);

    EXPECT_EQ(Force_Shutdown_System(2), -1);
    rig::stand_in("/etc/init.d/force_shutdown.sh", {.status = 7});
    EXPECT_EQ(Force_Shutdown_System(2), 7);
    EXPECT_COMMANDS("/etc/init.d/force_shutdown.sh 2");

    rig::stand_in("/etc/init.d/stunnel.sh", {.status = 1});
    EXPECT_EQ(start_stunnel(), 1 << 8);
    EXPECT_EQ(stop_stunnel(), 1 << 8);
    EXPECT_COMMANDS("/etc/init.d/stunnel.sh start", "/etc/init.d/stunnel.sh stop");
}
