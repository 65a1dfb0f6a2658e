#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <string>
#include <utility>

TEST(AdminSwitches, ReadAndWriteTheirWords) {
    struct Case {
        int (*get)();
        int (*set)(int);
        const char *section, *key, *on_word, *off_word;
        int missing;
    };
    const Case cases[] = {
        {Get_Admin_Configured_Status, Set_Admin_Configured_Status, "Misc", "Configured", "TRUE", "FALSE", 0},
        {Get_Admin_Password_Changed, Set_Admin_Password_Changed, "Misc", "Password Changed", "TRUE", "FALSE",
         0},
        {Is_Reset_Password_Switch_Enabled, Enable_Reset_Password_Switch, "Misc", "Reset Password Switch",
         "TRUE", "FALSE", 1},
        {is_netstop_enabled, set_netstop_enable, "MISC", "Stop Network Services", "TRUE", "FALSE", 1},
        {Is_Enable_Write_Cache, Enable_Write_Cache, "MISC", "Enable Write Cache", "1", "0", 0},
        {Is_Setting_After_Boot, Set_Setting_After_Boot, "MISC", "Setting After Boot", "1", "0", 0},
        {Is_Autorun_Enabled, Enable_Autorun, "MISC", "Autorun", "TRUE", "FALSE", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.get(), c.missing);
        EXPECT_EQ(c.set(1), 1);
        EXPECT_EQ(rig::setting(c.section, c.key), c.on_word);
        EXPECT_EQ(c.get(), 1);
        EXPECT_EQ(c.set(0), 1);
        EXPECT_EQ(rig::setting(c.section, c.key), c.off_word);
        EXPECT_EQ(c.get(), 0);
    }
    EXPECT_EQ(Enable_Write_Cache(2), 1);
    EXPECT_EQ(rig::setting("MISC", "Enable Write Cache"), "0");

    rig::set("MISC", "Disk StandBy Timeout Enable", "false");
    rig::set("MISC", "Disk StandBy Timeout", "15");
    rig::set("Misc", "Configured", "true");
    EXPECT_EQ(IsStandbyEnable(), 0);
    EXPECT_EQ(GetStandbyTimeout(), 15);
    EXPECT_EQ(Get_Admin_Configured_Status(), 1);

    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Admin_Configured_Status(0), 0);
}

TEST(AdminSwitches, PrivateHomeRoot) {
    char root[32] = "untouched";
    EXPECT_EQ(Get_Private_Home_Root_Path(root, sizeof root), 0);
    EXPECT_STREQ(root, "untouched");

    {
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(Set_Private_Home_Root_Path("/share/homes"), 1);
        EXPECT_EQ(counted.count(), 1);
    }
    rig::set("Security", "Create Private Home", "true");
    EXPECT_EQ(Get_Private_Home_Root_Path(root, sizeof root), 1);
    EXPECT_STREQ(root, "/share/homes");

    rig::set("Security", "Create Private Home", "FALSE");
    EXPECT_EQ(Set_Private_Home_Root_Path("/a\n[b]"), 0);
    EXPECT_EQ(rig::setting("Security", "Create Private Home"), "FALSE") << "nothing is written";
    EXPECT_EQ(Set_Private_Home_Root_Path(""), 1);
    EXPECT_EQ(rig::setting("Security", "Create Private Home"), "FALSE");
    EXPECT_EQ(rig::setting("Security", "Private Home Root"), "/share/homes");
    EXPECT_EQ(Get_Private_Home_Root_Path(root, sizeof root), 0);
}

TEST(DiskStandby, CountsInTheUnitsOfHdparm) {
    rig::stand_in("/sbin/hdparm");
    rig::Lines expected;
    for (const auto &[minutes, value] :
         {std::pair{0, "0"}, {1, "12"}, {20, "240"}, {21, "240"}, {60, "242"}}) {
        EXPECT_EQ(SetStandbyTimeout("/dev/sda", minutes), 0);
        expected.push_back(std::string{"/sbin/hdparm -S "} + value + " /dev/sda");
    }
    EXPECT_EQ(rig::commands(), expected);

    for (const char *device : {"-y", "|", "&", static_cast<const char *>(nullptr)})
        EXPECT_EQ(SetStandbyTimeout(device, 5), -1);
    EXPECT_EQ(SetStandbyTimeout("/dev/sda", -1), -1);
    EXPECT_COMMANDS();
    rig::stand_in("/sbin/hdparm", {.status = 2});
    EXPECT_EQ(SetStandbyTimeout("/dev/sdb", 5), 2);
}

TEST(DiskSizeCheck, IsRestartedThroughTheHardwareDaemon) {
    rig::skip_sleeps();
    EXPECT_EQ(Enable_Check_HD_Size(-1, 10), 0);
    EXPECT_JOURNAL();
    EXPECT_EQ(Enable_Check_HD_Size(3600, 10), 0);
    EXPECT_EQ(rig::seconds_slept(), 1);
    EXPECT_EQ(Disable_Check_HD_Size(), 0);
    EXPECT_JOURNAL("Util_Send_Message 4 0 0 0", "Util_Send_Message 3 0 0 0", "Util_Send_Message 4 0 0 0");
}
