#include <ostra/system.h>

#include "tests/rig/test.h"

TEST(SystemSwitches, WordsAndTheirDefaults) {
    EXPECT_EQ(is_buzzerwar_enabled(), 1);
    EXPECT_EQ(is_buzzerwar_ram_enabled(), 1);
    EXPECT_EQ(is_redundant_power_enabled(), 0);
    rig::set("MISC", "Buzzer Warning Enable", "false");
    EXPECT_EQ(is_buzzerwar_enabled(), 0);
    EXPECT_EQ(set_buzzerwar_ram_enable(0), 0);
    EXPECT_EQ(rig::setting("MISC", "Buzzer Warning Enable", "/root/.buzzer_warnning.conf"), "FALSE");
    EXPECT_EQ(is_buzzerwar_ram_enabled(), 0);
    EXPECT_EQ(enable_redundant_power(1), 0);
    EXPECT_EQ(rig::setting("System", "Redundant Power Enable"), "TRUE");
    rig::set("System", "Redundant Power Enable", "maybe");
    EXPECT_EQ(is_redundant_power_enabled(), 1);

    EXPECT_EQ(IsAppLogEnabled(), 0);
    EXPECT_NE(EnableAppLog(), 0);
    EXPECT_EQ(IsAppLogEnabled(), 1);
    EXPECT_NE(DisableAppLog(), 0);
    EXPECT_EQ(IsAppLogEnabled(), 0);

    const rig::ReadOnly settings;
    EXPECT_EQ(set_buzzerwar_enable(1), -EIO);
    EXPECT_EQ(enable_redundant_power(0), -EIO);
    EXPECT_EQ(EnableAppLog(), 0);
}

TEST(SystemSwitches, DesktopFlagsMatchWholeNames) {
    constexpr char script[] = "/home/httpd/cgi-bin/js/zox-core-env.js";
    EXPECT_EQ(Set_ZOX_Core_Env_Js("photo", 1), 0);
    EXPECT_FALSE(rig::present(script));
    rig::put(script, "var env = {photo:false,myphoto:false,\nmusic:true, photo_v2:false, photo:false,};\n");
    EXPECT_EQ(Set_ZOX_Core_Env_Js("photo", 1), 0);
    EXPECT_EQ(rig::content(script),
              "var env = {photo:true,myphoto:false,\nmusic:true, photo_v2:false, photo:true,};\n");
    EXPECT_EQ(Set_ZOX_Core_Env_Js("music", 0), 0);
    EXPECT_EQ(Set_ZOX_Core_Env_Js("photo", 0), 0);
    EXPECT_EQ(rig::content(script),
              "var env = {photo:false,myphoto:false,\nmusic:false, photo_v2:false, photo:false,};\n");
    EXPECT_EQ(Set_ZOX_Core_Env_Js(nullptr, 1), -1);
}

TEST(SystemSwitches, StartupScriptIsRemovedFromTheFlash) {
    rig::stand_in("/etc/init.d/init_disk.sh", {.status = 3});
    rig::put("/tmp/nasconfig_tmp/autorun.sh", "#!/bin/sh\n");
    EXPECT_EQ(Clean_AutoRun_Sh(), 3);
    EXPECT_FALSE(rig::present("/tmp/nasconfig_tmp/autorun.sh"));
    EXPECT_COMMANDS("/etc/init.d/init_disk.sh mount_flash_config",
                    "/etc/init.d/init_disk.sh umount_flash_config");
}
