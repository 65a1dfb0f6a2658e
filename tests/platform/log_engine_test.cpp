#include <ostra/platform.h>

#include "tests/rig/test.h"

#include <cstring>

TEST(LogEngine, JournalsEveryArgumentOfEntriesAndNotices) {
    EXPECT_EQ(SendEVMsgidToLogEngine(2, "ann", "10.0.0.5", "", "", "Disk full."), 0);
    EXPECT_EQ(SendNoticeToLogEngine(ChangeLogTypeToNoticeSeverity(1), 0, 0, "", 12, "[Volume 1]", 12, -1, 0,
                                    "ann", "10.0.0.5", "", "MSG_VO_012", 1, "1", "User stopped examining."),
              0);
    EXPECT_EQ(SendNoticeToLogEngine(1, 0, 0, nullptr, 8, "copy", 3, -1, 0, nullptr, nullptr, nullptr, "MSG_X",
                                    0, nullptr, "Copy done."),
              0);
    EXPECT_EQ(SendEVMsgidToLogEngine(0, "", "", "", "", nullptr), -1);
    EXPECT_JOURNAL(
        "SendEVMsgidToLogEngine 2 ann 10.0.0.5 \"\" \"\" \"Disk full.\"",
        "SendNoticeToLogEngine 2 0 0 \"\" 12 \"[Volume 1]\" 12 -1 0 ann 10.0.0.5 \"\" MSG_VO_012 1 1 "
        "\"User stopped examining.\"",
        "SendNoticeToLogEngine 1 0 0 \"\" 8 copy 3 -1 0 \"\" \"\" \"\" MSG_X 0 \"\" \"Copy done.\"");
    EXPECT_EQ(ChangeLogTypeToNoticeSeverity(0), 1);
    EXPECT_EQ(ChangeLogTypeToNoticeSeverity(2), 3);
    EXPECT_EQ(ChangeLogTypeToNoticeSeverity(7), 0);
}

TEST(Storage, DescribesVolumesAndDrivesAndKeepsTheUncleanState) {
    static LOG_VOLUME_INFO volume{.volume = 2};
    char text[512];
    EXPECT_EQ(Get_Volume_Message2(&volume, text, sizeof text), 0);
    EXPECT_STREQ(text, "[Volume 2]");
    static LOG_VOLUME_INFO_EX ex{.volume = 3};
    std::memset(ex.name, 'n', sizeof ex.name); // no NUL: the name is not read beyond its field
    EXPECT_EQ(Get_Volume_Message_Ex2(&ex, text, sizeof text), 0);
    EXPECT_STREQ(text, "[Volume 3]");
    std::strcpy(ex.name, "Data");
    EXPECT_EQ(Get_Volume_Message_Ex2(&ex, text, 12), 0);
    EXPECT_STREQ(text, "[Volume 3, ");
    EXPECT_EQ(Get_Volume_Message2(nullptr, text, sizeof text), -1);

    EXPECT_EQ(PD_Get_Log_Name(0, 3, text, sizeof text), 0);
    EXPECT_STREQ(text, "Drive 3");
    EXPECT_EQ(PD_Get_Log_Name(1, 3, text, sizeof text), 0);
    EXPECT_STREQ(text, "Enclosure 1 Drive 3");

    EXPECT_EQ(LM_Is_Vol_Unclean_Skipped(), 0);
    rig::fact("Service Log", "Skip Unclean Volumes", "TRUE");
    EXPECT_EQ(LM_Is_Vol_Unclean_Skipped(), 1);
    EXPECT_EQ(NAS_Volume_Set_Unclean(2, 1), 0);
    EXPECT_JOURNAL("NAS_Volume_Set_Unclean 2 1");
}

TEST(Temperatures, ConvertAndFollowTheUnitsFact) {
    for (const auto &[celsius, fahrenheit] :
         {std::pair{55, 131}, {0, 32}, {-40, -40}, {37, 98}, {-128, -199}})
        EXPECT_EQ(CelsiusToFahrenheit(celsius), fahrenheit) << celsius;
    EXPECT_EQ(GetTemperatureType(), 1);
    rig::fact("Temperatures", "Unit", "2");
    EXPECT_EQ(GetTemperatureType(), 2);
    EXPECT_EQ(GetTempatureCelsiusHD(1 << 16 | 3), -1);
    rig::fact("Temperatures", "Drive 1:3", "41");
    EXPECT_EQ(GetTempatureCelsiusHD(1 << 16 | 3), 41);
    EXPECT_STREQ(sts_str[get_stsstr_idx(0)], "Good");
    EXPECT_STREQ(sts_str[get_stsstr_idx(99)], "Unknown");
    EXPECT_STREQ(sts_str[get_stsstr_idx(-1)], "Unknown");
}
