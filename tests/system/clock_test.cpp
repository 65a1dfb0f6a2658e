#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2024-03-05 13:07:09 UTC
constexpr time_t march_fifth = 1709644029;
// 2024-01-15 12:00:00 UTC, in winter
constexpr time_t winter_noon = 1705320000;

void in_zone(const char *zone) {
    setenv("TZ", zone, 1);
    tzset();
}

/// The text of a fixed-width output, after checking that NULs fill the rest of it.
template <size_t width>
std::string fixed_width_text(const char (&out)[width]) {
    const size_t length = strnlen(out, width);
    for (size_t i = length; i < width; ++i)
        if (out[i] != '\0')
            return "<not filled at " + std::to_string(i) + ">";
    return {out, length};
}

} // namespace

TEST(DateTimeTexts, FollowTheStyles) {
    in_zone("UTC");
    for (const auto &[index, expected] : {std::pair{1, "2024/03/05"},
                                          {2, "2024.03.05"},
                                          {3, "2024-03-05"},
                                          {4, "03/05/2024"},
                                          {5, "03.05.2024"},
                                          {6, "03-05-2024"},
                                          {7, "05/03/2024"},
                                          {8, "05.03.2024"},
                                          {9, "05-03-2024"},
                                          {0, "2024/03/05"},
                                          {10, "2024/03/05"}}) {
        char out[64];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(Change_Date_To_String_By_Format(march_fifth, out, index), 0);
        EXPECT_EQ(fixed_width_text(out), expected) << index;
    }
    for (const auto &[short_form, hours, expected] : {std::tuple{1, 24, "13:07"},
                                                      {0, 24, "13:07:09"},
                                                      {1, 12, "01:07 pm"},
                                                      {2, 12, "01:07:09 pm"},
                                                      {1, 0, "01:07 pm"}}) {
        char out[64];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(Change_Time_To_String_By_Format(march_fifth, out, short_form, hours), 0);
        EXPECT_EQ(fixed_width_text(out), expected) << short_form << " " << hours;
    }
    EXPECT_EQ(Change_Date_To_String_By_Format(march_fifth, nullptr, 1), -1);
}

TEST(DateTimeTexts, UseTheConfiguredStylesAndZone) {
    in_zone("Europe/Paris");
    EXPECT_EQ(Get_Date_Format_Index(), 1);
    EXPECT_EQ(Get_Time_Format(), 24);
    char date[64], time_of_day[64], both[128];
    Change_Date_Time_To_String(march_fifth, both);
    EXPECT_EQ(fixed_width_text(both), "2024/03/05 14:07:09");

    EXPECT_EQ(Set_Date_Format_Index(8), 1);
    EXPECT_EQ(Set_Time_Format(12), 1);
    EXPECT_EQ(rig::setting("System", "Date Format Index"), "8");
    Change_Date_To_String(march_fifth, date);
    Change_Time_To_String(march_fifth, time_of_day, 1);
    memset(both, 'x', sizeof both);
    Change_Date_Time_To_String(march_fifth, both);
    EXPECT_EQ(fixed_width_text(date), "05.03.2024");
    EXPECT_EQ(fixed_width_text(time_of_day), "02:07 pm");
    EXPECT_EQ(fixed_width_text(both), "05.03.2024 02:07:09 pm");

    rig::stop_clock(march_fifth);
    Get_Current_Date_Time_Ex(both);
    EXPECT_EQ(fixed_width_text(both), "05.03.2024 02:07:09 pm");

    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Time_Format(24), 0);
}

TEST(Clock, TheTimeToolsFileIsOnlyEverTheLibrarysOwn) {
    // Another user's file of that name, whose owner could change it between the tool's write and the read.
    in_zone("UTC");
    rig::stop_clock(march_fifth);
    rig::stand_in("/sbin/get_time", {.output = "12312023235958\n"});
    rig::put("/tmp/nastime", "01012030000000\n", 0666);
    ASSERT_EQ(chown("/tmp/nastime", 1234, 1234), 0);
    char out[15];
    EXPECT_EQ(Get_Current_Date_Time(out), 0);
    EXPECT_STREQ(out, "12312023235958");
    struct stat info {};
    ASSERT_EQ(stat("/tmp/nastime", &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(rig::content("/tmp/nastime"), "12312023235958\n");
}

TEST(Clock, IsReadFromTheTimeToolOrElseTheSystemClock) {
    in_zone("UTC");
    rig::stop_clock(march_fifth);
    char out[15];
    rig::stand_in("/sbin/get_time", {.output = "12312023235958 and more\n"});
    EXPECT_EQ(Get_Current_Date_Time(out), 0);
    EXPECT_STREQ(out, "12312023235958");
    EXPECT_EQ(rig::content("/tmp/nastime"), "12312023235958 and more\n");

    for (const rig::Behaviour &tool : {rig::Behaviour{.status = 1, .output = "12312023235958\n"},
                                       rig::Behaviour{.output = "1231202323\n"}, rig::Behaviour{}}) {
        rig::stand_in("/sbin/get_time", tool);
        memset(out, 'x', sizeof out);
        EXPECT_EQ(Get_Current_Date_Time(out), 0);
        EXPECT_STREQ(out, "03052024130709");
    }
    rig::erase("/sbin/get_time");
    EXPECT_EQ(Get_Current_Date_Time(out), 0);
    EXPECT_STREQ(out, "03052024130709");

    rig::stop_clock(253402300800); // 10000-01-01: the text is cut to the caller's 15 bytes
    EXPECT_EQ(Get_Current_Date_Time(out), 0);
    EXPECT_STREQ(out, "01011000000000");
}

TEST(Clock, IsSetAsLocalTimeOnTheDayThatIsSet) {
    in_zone("Europe/Paris");
    rig::stop_clock(winter_noon);
    rig::stand_ins({"/sbin/hwclock", "/etc/init.d/crond.sh", "/sbin/pidof", "/bin/kill"});

    EXPECT_EQ(Set_Current_Date_Time("07012024120000"), 0);
    EXPECT_EQ(time(nullptr), 1719828000); // 10:00 UTC, summer time
    // The front panel is redrawn between the clocks and cron.
    const rig::Lines ran = rig::commands();
    ASSERT_GE(ran.size(), 3u);
    EXPECT_EQ(ran.front(), "/sbin/hwclock --systohc");
    EXPECT_EQ(ran[1], "/sbin/pidof sysmond");
    EXPECT_EQ(ran.back(), "/etc/init.d/crond.sh restart");

    EXPECT_EQ(Set_Current_Date_Time("13012024120000"), 0);
    EXPECT_EQ(time(nullptr), 1735729200); // January 2025, winter time
    rig::commands();

    constexpr const char *bad_texts[] = {"0701202412000", "07012024 20000", "0701202412000x", "", nullptr};
    for (const char *bad : bad_texts)
        EXPECT_EQ(Set_Current_Date_Time(bad), -1) << (bad ? bad : "NULL");
    EXPECT_EQ(time(nullptr), 1735729200);
    EXPECT_COMMANDS();

    rig::stand_in("/sbin/hwclock", {.status = 1});
    EXPECT_EQ(Set_Current_Date_Time("07012024120000"), -1);
    EXPECT_EQ(time(nullptr), 1719828000);
    EXPECT_COMMANDS("/sbin/hwclock --systohc");
}
