#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <climits>
#include <fmt/core.h>

namespace {

constexpr char factory[] = "/etc/default_config/Ostra.conf";
constexpr char live_key[] = "Live Update XML";
constexpr char built_in_live[] = "https://update.ostra.example/HVX_FW_5.1.0.xml";
constexpr char regional_live[] = "https://update.cn.ostra.example/HVX_FW_5.1.0.xml";
constexpr char crontab[] = "/etc/config/crontab";

// Uses EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns a
// value.
std::string live_url() {
    char url[257];
    EXPECT_EQ(Get_Live_Update_Url(url, sizeof url), 0);
    return url;
}

// The output file is created in both cases, so the library must judge by wget's exit status and
// not by whether the file exists.
void fetches(bool succeed) {
    rig::stand_in("/usr/bin/wget", {.status = succeed ? 0 : 4, .script = "touch /tmp/zavofile_url.xxx"});
}

// Takes the month from 1 and the full year, in local time. With tm_isdst at -1, mktime finds out
// itself whether summer time applies on that date.
time_t at(int year, int month, int day, int hour, int minute) {
    struct tm fields {
        .tm_min = minute, .tm_hour = hour, .tm_mday = day, .tm_mon = month - 1, .tm_year = year - 1900,
        .tm_isdst = -1
    };
    return mktime(&fields);
}

// Stores a whole schedule without checking it, so that a test can also plant values out of range,
// such as weekday 9. All six keys are written, so nothing of an earlier plan is left.
void plan(int type, int hour, int minute, int weekday = 1, int day = 1, int mode = 1) {
    // The first pair fixes the element type; the braced ones after it could not be deduced alone.
    for (const auto &[key, value] : {std::pair{"type", type},
                                     {"h", hour},
                                     {"m", minute},
                                     {"week_day", weekday},
                                     {"d", day},
                                     {"action_mode", mode}})
        rig::set("Auto Firmware Update", key, std::to_string(value));
}

} // namespace

TEST(UpdateSources, TrustOnlyReachableHostsOfTheDomain) {
    fetches(true);
    // With nothing stored, the built-in URL comes back without a probe, hence the empty command
    // list.
    EXPECT_EQ(live_url(), built_in_live);
    EXPECT_COMMANDS();

    rig::set("System", live_key, "https://mirror.ostra.example:8443/fw.xml", factory);
    EXPECT_EQ(live_url(), "https://mirror.ostra.example:8443/fw.xml");
    // The probe asks for the stored URL with ".zavofile" appended, not for the update file itself.
    EXPECT_COMMANDS("/usr/bin/wget -T 10 -q https://mirror.ostra.example:8443/fw.xml.zavofile -O "
                    "/tmp/zavofile_url.xxx");
    EXPECT_FALSE(rig::present("/tmp/zavofile_url.xxx"));
    // Anyone may put a link at that name in /tmp: wget writes only into a regular file that the library made
    // there, which nobody else can replace in the sticky folder.
    rig::put("/tmp/kept", "precious");
    rig::put_link("/tmp/zavofile_url.xxx", "/tmp/kept");
    // Exits with 9 unless the output name is a regular, empty file that is not a link. The 1
    // expected below thus proves that the link was replaced before wget started.
    rig::stand_in("/usr/bin/wget",
                  {.script = "test -f /tmp/zavofile_url.xxx && test ! -L /tmp/zavofile_url.xxx "
                             "&& test ! -s /tmp/zavofile_url.xxx || exit 9"});
    EXPECT_EQ(is_valid_host_url("https://mirror.ostra.example:8443/fw.xml"), 1);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    EXPECT_FALSE(rig::present("/tmp/zavofile_url.xxx"));
    (void)rig::commands();
    // The probe would succeed again from here on, so each refusal below comes from the form of the
    // URL.
    fetches(true);

    // In turn: another scheme, no scheme, the domain as a mere beginning, the domain without a dot
    // before it, a user part, and a "port" that is really a password, with the true host after the
    // "@".
    for (const char *foreign :
         {"ftp://update.ostra.example/fw.xml", "update.ostra.example",
          "https://ostra.example.evil.example/fw.xml", "https://evilostra.example/fw.xml",
          "https://user@update.ostra.example/fw.xml", "https://update.ostra.example:x@evil.example/fw.xml"}) {
        SCOPED_TRACE(foreign);
        rig::set("System", live_key, foreign, factory);
        EXPECT_EQ(live_url(), built_in_live);
        // A refused URL is not just passed over: the built-in one replaces it in the factory file
        // and in the main settings.
        EXPECT_EQ(rig::setting("System", live_key, factory), built_in_live);
        EXPECT_EQ(rig::setting("System", live_key), built_in_live);
    }
    const std::string long_user = "https://update.ostra.example:" + std::string(300, '1') + "@evil.example/";
    EXPECT_EQ(is_valid_host_url(long_user.c_str()), 0);
    EXPECT_COMMANDS();

    // The marker's URL fits in 512 characters, or nothing is fetched: a cut one would ask for another file.
    const std::string fits = "https://update.ostra.example/" + std::string(512 - 38, 'a');
    // The part up to the last slash has 29 characters and ".zavofile" has 9, together 38. With 474
    // letters the marker's URL is exactly 512 long; the extra letter below makes it 513, and wget
    // is not started.
    EXPECT_EQ(is_valid_host_url(fits.c_str()), 1);
    EXPECT_EQ(rig::commands().size(), 1u);
    EXPECT_EQ(is_valid_host_url((fits + "a").c_str()), 0);
    EXPECT_COMMANDS();

    fetches(false);
    rig::set("System", "Apex Live Update XML", "https://UPDATE.Ostra.Example/apex.xml", factory);
    char url[16];
    EXPECT_EQ(Get_Apex_Live_Update_Url(url, sizeof url), 0);
    // A short buffer gets a cut but terminated URL and still 0: 15 characters and the null byte
    // fill the 16.
    EXPECT_STREQ(url, "https://update.");
    EXPECT_EQ(rig::setting("System", "Apex Live Update XML", factory),
              "https://update.ostra.example/HVX_APEX_FW_5.1.0.xml");
    EXPECT_EQ(Get_Beta_Update_Url(url, 9), -1);
    EXPECT_EQ(Get_ZPKG_Center_Url(nullptr, 100), -1);
}

// A change of region rewrites the hosts in the stored URLs, as in update.ostra.example to
// update.cn.ostra.example, and drops the cached package list while other files in that folder
// stay. The "%s" in the package URL must survive literally. The region's name is taken in either
// case.
TEST(UpdateSources, FollowTheRegion) {
    rig::put("/home/httpd/RSS/rssdoc/zpkgcenter_eng.xml", "<cached/>");
    rig::put("/home/httpd/RSS/rssdoc/other.xml", "<kept/>");
    rig::set("System", live_key, built_in_live, factory);
    rig::set("System", "ZPKG CENTER XML",
             "https://download.ostra.example/Liveupdate/HVX5.1.0/zpkgcenter_%s.xml", factory);
    EXPECT_EQ(Set_Region_And_Change_URL("chn"), 0);
    char region[32];
    EXPECT_EQ(Get_Region(region, sizeof region), 0);
    EXPECT_STREQ(region, "chn");
    EXPECT_EQ(rig::setting("System", live_key, factory), regional_live);
    EXPECT_EQ(rig::setting("System", "ZPKG CENTER XML"),
              "https://download.cn.ostra.example/Liveupdate/HVX5.1.0/zpkgcenter_%s.xml");
    EXPECT_FALSE(rig::present("/home/httpd/RSS/rssdoc/zpkgcenter_eng.xml"));
    EXPECT_TRUE(rig::present("/home/httpd/RSS/rssdoc/other.xml"));

    fetches(false);
    // The regional URL counts as built in too: it is returned without a probe, although wget would
    // fail now.
    EXPECT_EQ(live_url(), regional_live);
    EXPECT_COMMANDS();

    EXPECT_EQ(Set_Region_And_Change_URL("GLB"), 0);
    EXPECT_EQ(rig::setting("System", live_key, factory), built_in_live);
    EXPECT_EQ(Set_Region_And_Change_URL(nullptr), -1);
    // As long as this object lives, settings cannot be written. The call must then report failure
    // and leave the URL as it was.
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Region_And_Change_URL("CHN"), -1);
    EXPECT_EQ(rig::setting("System", live_key, factory), built_in_live);
}

TEST(AutoUpdate, KeepsItsSettingsInRange) {
    EXPECT_EQ(Get_Auto_Update_Firmware_Start_Time_Hour(), 4);
    EXPECT_EQ(Set_Auto_Update_Firmware_Start_Time(24, 0), -1);
    EXPECT_EQ(Set_Auto_Update_Firmware_Start_Time(3, 60), -1);
    {
        // Hour and minute must arrive in one replacement of the file, or a reader could see the
        // new hour with the old minute.
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(Set_Auto_Update_Firmware_Start_Time(3, 30), 0);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(Get_Auto_Update_Firmware_Start_Time_Min(), 30);
    EXPECT_EQ(Set_Auto_Update_Firmware_Run_Count(-1), -1);
    EXPECT_EQ(Set_Auto_Update_Firmware_Enabled(1), 0);
    EXPECT_EQ(rig::setting("Auto Update", "Enable"), "TRUE");
    EXPECT_EQ(Get_Auto_Update_Firmware_Enabled(), 1);
    char version[16];
    // On success the result is the length of the text, 5 for "1.0.0", and not 0.
    EXPECT_EQ(Get_Auto_Update_Last_Version(version, sizeof version), 5);
    EXPECT_STREQ(version, "1.0.0");
    EXPECT_EQ(Set_Auto_Update_Last_Version(nullptr), -1);
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Auto_Update_Firmware_Run_Count(2), -EIO);
}

// Type 2 is monthly, 1 weekly and 0 daily. April has 30 days, so day 31 runs over to 1 May; day 9
// has already passed on 10 April and moves to 9 May; 13:00 is still ahead at noon and stays on the
// same day.
TEST(AutoUpdate, NextRunCarriesIntoTheNextMonth) {
    rig::stop_clock(at(2025, 4, 10, 12, 0));
    plan(2, 3, 30, 1, 31);
    EXPECT_EQ(Get_Next_Auto_Update_Time(), at(2025, 5, 1, 3, 30));
    plan(2, 3, 30, 1, 9);
    EXPECT_EQ(Get_Next_Auto_Update_Time(), at(2025, 5, 9, 3, 30));
    plan(0, 13, 0);
    EXPECT_EQ(Get_Next_Auto_Update_Time(), at(2025, 4, 10, 13, 0));
    plan(1, 2, 0, 9); // a weekday past Saturday means Sunday; 2025-04-10 is a Thursday
    EXPECT_EQ(Get_Next_Auto_Update_Time(), at(2025, 4, 13, 2, 0));
    plan(1, 2, 0, INT_MIN); // and so does one before Sunday
    EXPECT_EQ(Get_Next_Auto_Update_Time(), at(2025, 4, 13, 2, 0));
}

TEST(AutoUpdate, WritesThePreparationAndTheUpdateRun) {
    rig::put_link("/usr/bin/crontab", "/bin/busybox");
    rig::put_folder("/tmp/cron/crontabs");
    rig::stop_clock(at(2025, 4, 10, 12, 0));
    // The library's own old line must go and the other job must stay, ahead of the new lines.
    rig::put(crontab, "0 1 * * * /sbin/auto_update\n0 2 * * * /sbin/other\n");
    struct Case {
        std::vector<int> plan; // type, hour, minute, weekday, day, mode
        int delay;
        std::string lines;
    };
    // The preparation (-p) runs twelve hours before the update: 3:30 gives 15:30, and Sunday 2:00
    // gives Saturday 14:00, day 6. A delay of 12 moves the run itself from 2:00 to 14:00 and
    // leaves no preparation line. Mode 2 writes the update line alone, and mode 0 writes none.
    const Case cases[] = {
        {{0, 3, 30, 1, 1, 1},
         0,
         "30 15 * * * /sbin/auto_update -p 1>>/dev/null 2>>/dev/null\n30 3 * * * /sbin/auto_update "
         "1>>/dev/null "
         "2>>/dev/null\n"},
        {{1, 2, 0, 0, 1, 1},
         0,
         "0 14 * * 6 /sbin/auto_update -p 1>>/dev/null 2>>/dev/null\n0 2 * * 0 /sbin/auto_update "
         "1>>/dev/null "
         "2>>/dev/null\n"},
        {{1, 2, 0, 9, 1, 1}, 12, "0 14 * * 0 /sbin/auto_update 1>>/dev/null 2>>/dev/null\n"},
        {{1, 2, 0, -1, 1, 1}, 12, "0 14 * * 0 /sbin/auto_update 1>>/dev/null 2>>/dev/null\n"},
        {{0, 3, 30, 1, 1, 2}, 0, "30 3 * * * /sbin/auto_update 1>>/dev/null 2>>/dev/null\n"},
        {{0, 3, 30, 1, 1, 0}, 0, ""},
    };
    for (const Case &c : cases) {
        plan(c.plan[0], c.plan[1], c.plan[2], c.plan[3], c.plan[4], c.plan[5]);
        // Written in every round, zero included, so that the delay of an earlier case does not
        // carry over.
        rig::set("postpone", "delay", std::to_string(c.delay), "/etc/config/autoupdate_preprocessing.conf");
        EXPECT_EQ(Reload_Auto_Update_Util_In_Crontab(), 0);
        EXPECT_EQ(rig::content(crontab), "0 2 * * * /sbin/other\n" + c.lines);
        EXPECT_EQ(rig::content("/tmp/cron/crontabs/admin"), rig::content(crontab));
        // A weekday out of range is also corrected in the settings, not just read as Sunday.
        if (c.plan[3] < 0 || c.plan[3] > 6) {
            EXPECT_EQ(rig::setting("Auto Firmware Update", "week_day"), "0");
        }
    }

    // Without the crontab tool the table cannot be installed, and the call reports that.
    rig::erase("/usr/bin/crontab");
    plan(0, 3, 30);
    EXPECT_EQ(Reload_Auto_Update_Util_In_Crontab(), -1);
}
