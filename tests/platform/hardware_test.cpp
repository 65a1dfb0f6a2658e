/*
 * Checks the platform calls for board facts, power state, hardware actions, version comparison and
 * file tests. Facts answer as for a plain unit until a test sets them, and then change the
 * following answers. Power settings are read back and also leave a journal line, as the hardware
 * actions do, so the tests can compare what would have reached the hardware.
 */
#include <ostra/platform.h>

#include "tests/rig/test.h"

TEST(Board, FactsAreThoseOfAPlainUnitUntilSet) {
    EXPECT_EQ(HAL_MB_Is_EUP_Support(), 0);
    EXPECT_EQ(HAL_MB_Get_PR_Support(), 0);
    EXPECT_EQ(HAL_MB_Is_HDMI_Support(), 0);
    EXPECT_EQ(HAL_MB_Get_USB_Count(), 3);
    char model[16] = "ZS-453";
    // The buffer goes in holding the model and comes out holding its display name. Without a name
    // on record it stays as it is.
    EXPECT_EQ(HAL_MB_Get_Display_Name(model, sizeof model), 0);
    EXPECT_STREQ(model, "ZS-453");

    rig::fact("Hardware", "EuP Support", "TRUE");
    rig::fact("Hardware", "HDMI", "TRUE");
    rig::fact("Hardware", "USB Ports", "5");
    rig::fact("Display Names", "ZS-453", "ZS-453 Pro with a long name");
    EXPECT_EQ(HAL_MB_Is_EUP_Support(), 1);
    EXPECT_EQ(HAL_MB_Is_HDMI_Support(), 1);
    EXPECT_EQ(HAL_MB_Get_USB_Count(), 5);
    EXPECT_EQ(HAL_MB_Get_Display_Name(model, sizeof model), 0);
    // 16 bytes hold 15 characters and the terminating null, so the longer name is cut.
    EXPECT_STREQ(model, "ZS-453 Pro with");
    EXPECT_EQ(HAL_MB_Get_Display_Name(nullptr, 8), -1);
    EXPECT_EQ(Is_File_Exist("/etc/platform.conf"), 1);
    EXPECT_EQ(Is_File_Exist("/etc/none"), 0);
    EXPECT_EQ(Is_File_Exist(nullptr), 0);
}

TEST(Board, PowerStateIsRememberedAndJournalled) {
    int mode = -1, state = -1;
    EXPECT_EQ(HM_Get_Power_Recovery_Mode(0, &mode), 0);
    EXPECT_EQ(HM_Get_EUP_State(0, &state), 0);
    // The getters succeed even though nothing was set, so the value and not the result tells
    // whether there is a state.
    EXPECT_EQ(std::pair(mode, state), std::pair(-1, -1)) << "never set";

    EXPECT_EQ(HM_Set_Power_Recovery_Mode(0, 3), 0);
    EXPECT_EQ(HM_Set_EUP_State(0, 5), 0);
    // Mode 1 and, in the next line, a first argument of 1 are refused. Neither changes the stored
    // mode 3 nor adds to the journal.
    EXPECT_EQ(HM_Set_Power_Recovery_Mode(0, 1), -1);
    EXPECT_EQ(HM_Set_Power_Recovery_Mode(1, 2), -1);
    EXPECT_EQ(HM_Get_Power_Recovery_Mode(0, &mode), 0);
    EXPECT_EQ(HM_Get_EUP_State(0, &state), 0);
    // The state that was set as 5 reads as 1, since a value other than 0 is stored as a plain
    // switch.
    EXPECT_EQ(std::pair(mode, state), std::pair(3, 1));
    EXPECT_EQ(HM_Get_EUP_State(0, nullptr), -1);
    EXPECT_JOURNAL("HM_Set_Power_Recovery_Mode 0 3", "HM_Set_EUP_State 0 1");
}

TEST(Board, HardwareActionsAreJournalled) {
    EXPECT_EQ(GPIO_Enable_Power_LED_BLINK(0, 2), 0);
    EXPECT_EQ(Set_Status_Led(128, 1), 0);
    EXPECT_EQ(Pic_Send_Raw_Cmd(0x61), 0);
    EXPECT_EQ(Pic_Send_Message(8, 0), 0);
    EXPECT_EQ(SE_Sync_Hostname("nas one"), 0);
    EXPECT_EQ(SE_Sync_Hostname(nullptr), -1);
    EXPECT_EQ(Util_Send_Message(4, 0, 0, 0), 0);
    // The blink argument 2 is journalled as 1, and 0x61 appears in decimal as 97. The refused null
    // host name leaves no line.
    EXPECT_JOURNAL("GPIO_Enable_Power_LED_BLINK 0 1", "Set_Status_Led 128 1", "Pic_Send_Raw_Cmd 97",
                   "Pic_Send_Message 8 0", "SE_Sync_Hostname \"nas one\"", "Util_Send_Message 4 0 0 0");
}

TEST(Util, VersionsCompareByTheirNumbers) {
    struct Case {
        const char *a, *b;
        int result;
    };
    // Parts compare as numbers, so 10 is greater than 4. A missing part counts as 0, which makes
    // "3.2" equal to "3.2.0", and letters after a number are ignored.
    for (const Case &c : {Case{"3.2.4", "3.2.4", 0}, Case{"3.2.10", "3.2.4", 1}, Case{"3.2.3", "3.2.4", -1},
                          Case{"3.2", "3.2.0", 0}, Case{"4", "3.9.9", 1}, Case{"3.2.4b", "3.2.4", 0},
                          Case{"", "0.1", -1}, Case{nullptr, nullptr, 0}})
        EXPECT_EQ(ZAVO_Version_Compare(c.a, c.b), c.result)
            << (c.a ? c.a : "NULL") << " " << (c.b ? c.b : "NULL");
    EXPECT_EQ(Is_Existing_Directory("/etc"), 1);
    EXPECT_EQ(Is_Existing_Directory("/etc/passwd"), 0);
    EXPECT_EQ(Is_Existing_Directory(nullptr), 0);
}
