#include <ostra/system.h>

#include "tests/rig/test.h"
#include "tests/system/zone_sources.h"

#include <cstring>

namespace {

constexpr char paris_name[] = "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris";
constexpr char configured_zone[] = "/etc/config/localtime";

std::string list_entry(const std::string &name, const std::string &path, const std::string &tz, int offset,
                       int value) {
    return "listName=" + name + "\ntzPath=" + path + "\ntzName=" + tz + "\noffset=" + std::to_string(offset) +
           "\nlistValue=" + std::to_string(value) + "\n";
}

const std::string two_zones = list_entry("Paris", "Europe/Paris", "CET-1CEST-2", 100, 7) +
                              list_entry("Kabul", "Asia/Kabul", "AFT-4:30", 450, 9);

struct List {
    List() { count = Init_Time_Zone_List(&zones); }
    ~List() { Free_Time_Zone_List(zones, count); }
    List(const List &) = delete;
    List &operator=(const List &) = delete;

    TIME_ZONE_INFO *zones = nullptr;
    int count;
};

void settings(const char *daylight_saving, const char *customised) {
    rig::set("System", "Enable Daylight Saving Time", daylight_saving);
    rig::set("System", "Enable Customized DST", customised);
}

} // namespace

TEST(ZoneList, ComesFromTheListFileOrTheBuiltInTable) {
    for (const auto &[text, count] : std::initializer_list<std::pair<std::string, int>>{
             {"count=2\n" + two_zones, 2},
             {"count=10\n" + two_zones + "listName=Rest\n", 64},
             {"count=10\n" + two_zones, 2},
             {"count=1\n" + two_zones, 1},
             {"count=2\n" + two_zones.substr(0, two_zones.size() - 1), 2},
             {"count=2\n" + two_zones.substr(0, two_zones.find("tzName=AFT")), 64},
             {"count=0\n" + two_zones, 64},
             {"total=2\n" + two_zones, 64},
             {"count=2\nlistName=Paris\ntzName=CET\n", 64},
             {"count=2\nsomething else\n", 0},
             {"count=2\nlistName=" + std::string(1100, 'x') + "\ntzPath=a\ntzName=b\noffset=1\nlistValue=2\n",
              64},
         }) {
        rig::put("/etc/tzlist", text);
        const List list;
        EXPECT_EQ(list.count, count) << text;
    }

    rig::put("/etc/tzlist", "count=2\n" + two_zones);
    const List list;
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.zones[1].name, "Kabul");
    EXPECT_STREQ(list.zones[1].path, "Asia/Kabul");
    EXPECT_STREQ(list.zones[1].tz, "AFT-4:30");
    EXPECT_EQ(list.zones[1].offset, 450);
    EXPECT_EQ(list.zones[1].value, 9);
}

TEST(ZoneList, IsMadeByTheSystemToolWhenMissing) {
    rig::stand_in("/sbin/user_cmd", {.status = 1});
    {
        const List list;
        ASSERT_EQ(list.count, 64);
        for (int row : {0, 14, 63}) {
            EXPECT_STREQ(list.zones[row].name, zStaticTimezone[row].name);
            EXPECT_NE(list.zones[row].name, zStaticTimezone[row].name);
            EXPECT_EQ(list.zones[row].value, row);
        }
        EXPECT_EQ(list.zones[14].offset, -400);
        EXPECT_STREQ(list.zones[16].tz, "NST3:30NDT2:30");
        EXPECT_EQ(zStaticTimezone[14].value, 0);
    }
    rig::stand_in("/sbin/user_cmd",
                  {.script = "printf 'count=1\\nlistName=Paris\\ntzPath=Europe/Paris\\n"
                             "tzName=CET-1CEST-2\\noffset=100\\nlistValue=3\\n' >/etc/tzlist"});
    const List list;
    EXPECT_EQ(list.count, 1);
    EXPECT_COMMANDS("/sbin/user_cmd --apps_tz_list", "/sbin/user_cmd --apps_tz_list");
    EXPECT_EQ(ZoneDiff[16], -210);
}

TEST(ZoneList, AnswersForTheConfiguredZone) {
    char name[80];
    EXPECT_EQ(Get_System_Time_Zone(name, sizeof name), 0);
    EXPECT_STREQ(name, "(GMT-05:00) Eastern Time(US & Canada)");
    EXPECT_EQ(Get_System_Time_Zone(name, 6), 0);
    EXPECT_STREQ(name, "(GMT-");

    int hours = 99;
    for (const auto &[path, expected] :
         {std::pair{"Asia/Calcutta", 5}, {"America/St_Johns", -3}, {"Asia/Tokyo", 9}}) {
        rig::set("System", "Time Zone", path);
        EXPECT_EQ(Get_System_Time_Zone_Offset(&hours), 0);
        EXPECT_EQ(hours, expected) << path;
    }
    EXPECT_EQ(Get_Timezone_Position("America/St_Johns"), -350);
    EXPECT_EQ(Get_Timezone_Position("Mars/Olympus"), 0);
    EXPECT_EQ(Get_Timezone_Position(nullptr), 0);

    rig::set("System", "Time Zone", "Mars/Olympus");
    EXPECT_EQ(Get_System_Time_Zone(name, sizeof name), -6);
    EXPECT_STREQ(name, "(GMT) Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London");
    hours = 99;
    EXPECT_EQ(Get_System_Time_Zone_Offset(&hours), -1);
    EXPECT_EQ(hours, 99);
    EXPECT_EQ(Get_System_Time_Zone(nullptr, 10), -1);
}

TEST(DaylightSaving, SwitchIsOnUnlessFalse) {
    EXPECT_EQ(Is_Day_Light_Saving_Time_Enabled(), 1);
    rig::set("System", "Enable Daylight Saving Time", "false");
    EXPECT_EQ(Is_Day_Light_Saving_Time_Enabled(), 0);
    EXPECT_EQ(Enable_Day_Light_Saving_Time(1), 1);
    EXPECT_EQ(rig::setting("System", "Enable Daylight Saving Time"), "TRUE");
    EXPECT_EQ(Enable_Day_Light_Saving_Time(0), 1);
    EXPECT_EQ(rig::setting("System", "Enable Daylight Saving Time"), "FALSE");
}

TEST(ZoneCompilation, FollowsTheDaylightSavingSettings) {
    zones::put_source("Europe/Paris", zones::paris_source);
    const rig::Lines with_saving{"Sun Mar 31 03:00:00 2024 CEST isdst=1 gmtoff=7200",
                                 "Sun Oct 27 02:00:00 2024 CET isdst=0 gmtoff=3600"};

    settings("TRUE", "FALSE");
    rig::put("/etc/localtime", "live");
    EXPECT_EQ(Modify_ZoneInfo_By_DST_Settings("Europe/Paris"), 0);
    EXPECT_EQ(zones::switches(configured_zone, "2024,2025"), with_saving);
    EXPECT_FALSE(rig::present("/etc/localtime"));

    settings("FALSE", "FALSE");
    EXPECT_EQ(Modify_ZoneInfo_By_DST_Settings("Europe/Paris"), 0);
    // Only the abbreviation changes.
    EXPECT_EQ(zones::switches(configured_zone, "2024,2025"),
              (rig::Lines{"Sun Mar 31 02:00:00 2024 CEST isdst=0 gmtoff=3600",
                          "Sun Oct 27 02:00:00 2024 CET isdst=0 gmtoff=3600"}));

    // With no period stored, customised daylight saving is the zone's own.
    settings("TRUE", "TRUE");
    EXPECT_EQ(Modify_ZoneInfo_By_DST_Settings("Europe/Paris"), 0);
    EXPECT_EQ(zones::switches(configured_zone, "2024,2025"), with_saving);
}

TEST(ZoneCompilation, FailureLeavesTheZoneFilesAsTheyWere) {
    const auto unchanged = [] {
        return rig::content(configured_zone) == "configured" && rig::content("/etc/localtime") == "live";
    };
    rig::put(configured_zone, "configured");
    rig::put("/etc/localtime", "live");
    zones::put_source("Europe/Paris", zones::paris_source);
    for (const auto &[saving, customised] :
         {std::pair{"FALSE", "TRUE"}, {"true", "FALSE"}, {"TRUE", "false"}}) {
        settings(saving, customised);
        EXPECT_EQ(Modify_ZoneInfo_By_DST_Settings("Europe/Paris"), -1) << saving << " " << customised;
        EXPECT_TRUE(unchanged());
    }

    // zic finds no source; the stock zone is still there to be copied.
    settings("TRUE", "FALSE");
    EXPECT_EQ(Modify_ZoneInfo_By_DST_Settings("Asia/Tokyo"), -1);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(Use_Default_DST("Asia/Tokyo"), -1);
    EXPECT_NE(rig::content(configured_zone), "configured");

    rig::put(configured_zone, "configured");
    settings("FALSE", "FALSE");
    EXPECT_LT(Modify_ZoneInfo_By_DST_Settings("Asia/Tokyo"), 0);
    EXPECT_TRUE(unchanged());
    zones::put_source("Broken/Zone", "Zone Broken/Zone nonsense\n");
    EXPECT_LT(Not_Use_DST("Broken/Zone"), 0);

    for (const char *path :
         {"../../etc/passwd", "/etc/passwd", "Europe/Paris #", "", static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(Use_Default_DST(path), -1);
        EXPECT_EQ(Not_Use_DST(path), -1);
        EXPECT_EQ(Modify_ZoneInfo_By_DST_Settings(path), -1);
    }
    EXPECT_EQ(rig::content(configured_zone), "configured");
}

TEST(ZoneSetting, AppliesTheZoneAndTellsTheSystem) {
    rig::stand_ins({"/sbin/hwclock", "/etc/init.d/timechange_notify.sh"});
    zones::put_source("Europe/Paris", zones::paris_source);
    EXPECT_EQ(Set_System_Time_Zone(paris_name), 0);
    EXPECT_EQ(rig::setting("System", "Time Zone"), "Europe/Paris");
    EXPECT_EQ(rig::content("/etc/localtime"), rig::content("/usr/share/zoneinfo/Europe/Paris"));
    EXPECT_EQ(zones::switches("/etc/localtime", "2024,2025").size(), 2u);
    EXPECT_EQ(rig::content("/etc/TZ"), "CET-1CEST-2\n");
    EXPECT_EQ(rig::content("/etc/config/TZ"), "CET-1CEST-2\n");
    EXPECT_EQ(rig::await_commands(2),
              (rig::Lines{"/sbin/hwclock --systohc", "/etc/init.d/timechange_notify.sh after"}));

    EXPECT_EQ(Set_System_Time_Zone("(GMT+01:00) Paris"), -1);
    EXPECT_EQ(Set_System_Time_Zone(nullptr), -1);
    EXPECT_EQ(rig::setting("System", "Time Zone"), "Europe/Paris");
    EXPECT_EQ(rig::await_commands(4).size(), 4u);

    // No source for Tokyo: the TZ string is written all the same.
    EXPECT_EQ(Set_System_Time_Zone("(GMT+09:00) Osaka, Sapporo, Tokyo"), -1);
    EXPECT_EQ(rig::setting("System", "Time Zone"), "Asia/Tokyo");
    EXPECT_EQ(rig::content("/etc/TZ"), "JST-9\n");
    EXPECT_EQ(rig::content("/etc/localtime"), rig::content("/usr/share/zoneinfo/Europe/Paris"));
    rig::await_commands(2);

    zones::put_source("Asia/Tokyo", "Zone Asia/Tokyo 9:00 - JST\n");
    rig::stand_in("/sbin/hwclock", {.status = 1});
    EXPECT_EQ(Set_System_Time_Zone("(GMT+09:00) Osaka, Sapporo, Tokyo"), -1);
    EXPECT_EQ(rig::content("/etc/localtime"), rig::content("/usr/share/zoneinfo/Asia/Tokyo"));
}

TEST(ZoneSetting, ByListValue) {
    rig::stand_ins({"/sbin/hwclock", "/etc/init.d/timechange_notify.sh"});
    zones::put_source("Europe/Paris", zones::paris_source);
    char name[16] = "old";
    EXPECT_EQ(Set_System_Time_Zone_By_Value(99, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(Set_System_Time_Zone_By_Value(25, name, sizeof name), 1);
    EXPECT_STREQ(name, "(GMT+01:00) Bru");
    EXPECT_EQ(rig::content("/etc/localtime"), rig::content("/usr/share/zoneinfo/Europe/Paris"));
    EXPECT_EQ(rig::content("/etc/TZ"), "CET-1CEST-2\n");
    EXPECT_EQ(Set_System_Time_Zone_By_Value(25, nullptr, 0), 1);
    EXPECT_COMMANDS("/sbin/hwclock --systohc", "/sbin/hwclock --systohc");

    EXPECT_EQ(Set_System_Time_Zone_By_Value(51, name, sizeof name), -1);
    EXPECT_EQ(rig::setting("System", "Time Zone"), "Asia/Tokyo");
    EXPECT_EQ(rig::content("/etc/TZ"), "CET-1CEST-2\n");
    EXPECT_COMMANDS();

    rig::stand_in("/sbin/hwclock", {.status = 1});
    EXPECT_EQ(Set_System_Time_Zone_By_Value(25, name, sizeof name), -1);
    EXPECT_STREQ(name, "");

    rig::put("/etc/tzlist", "count=3\n");
    EXPECT_EQ(Set_System_Time_Zone_By_Value(0, name, sizeof name), -1);
}

TEST(ZoneSetting, AZoneWhoseTzStringCannotBeWrittenFails) {
    rig::stand_ins({"/sbin/hwclock", "/etc/init.d/timechange_notify.sh"});
    zones::put_source("Europe/Paris", zones::paris_source);
    rig::put_folder("/etc/TZ");
    char name[16] = "old";
    EXPECT_EQ(Set_System_Time_Zone_By_Value(25, name, sizeof name), -1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(Set_System_Time_Zone(paris_name), -1);
    // The other file is written all the same.
    EXPECT_EQ(rig::content("/etc/config/TZ"), "CET-1CEST-2\n");
}
