#include <ostra/apps.h>

#include "tests/rig/test.h"

#include <cerrno>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr char crontab[] = "/etc/config/crontab";
constexpr char reload[] = "/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs";

} // namespace

TEST(Dlna, ThePreferredPackageCarriesTheSwitch) {
    rig::stand_in("/etc/init.d/twonkymedia.sh");
    EXPECT_EQ(Is_TwonkyMedia_Enabled(), 0);
    EXPECT_EQ(Enable_TwonkyMedia(1), 0);
    EXPECT_EQ(rig::setting("TwonkyMedia", "Enable"), "TRUE");
    EXPECT_EQ(Is_TwonkyMedia_Enabled(), 1);
    EXPECT_EQ(Restart_TwonkyMedia(), 0);
    EXPECT_COMMANDS("/etc/init.d/twonkymedia.sh restart");

    rig::set("TwonkyMedia", "Enable", "FALSE", registry);
    rig::set("TwonkyMedia", "Shell", "/share/.apps/twonky.sh", registry);
    rig::stand_in("/share/.apps/twonky.sh", {.status = 1});
    EXPECT_EQ(Is_TwonkyMedia_Enabled(), 0);
    EXPECT_EQ(Is_TwonkyMediaWeb_Enabled(), 0);
    rig::set("TwonkyMediaDTCP", "Enable", "yes", registry);
    rig::set("TwonkyMediaDTCP", "Shell", "/share/.apps/dtcp.sh", registry);
    rig::stand_in("/share/.apps/dtcp.sh");
    EXPECT_EQ(Is_TwonkyMedia_Enabled(), 1); // anything but FALSE
    EXPECT_EQ(Enable_TwonkyMedia(0), 0);
    EXPECT_EQ(rig::setting("TwonkyMediaDTCP", "Enable", registry), "FALSE");
    EXPECT_EQ(rig::setting("TwonkyMedia", "Enable", registry), "FALSE");
    EXPECT_EQ(rig::setting("TwonkyMedia", "Enable"), "TRUE");
    EXPECT_EQ(Restart_TwonkyMedia(), 0);
    EXPECT_COMMANDS("/share/.apps/dtcp.sh restart");
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_TwonkyMedia(1), -EIO);
        EXPECT_EQ(Enable_TwonkyMediaWeb(1), -EIO);
    }
    EXPECT_EQ(Enable_TwonkyMediaWeb(1), 0);
    EXPECT_EQ(rig::setting("TwonkyMedia", "Web Enable"), "TRUE");

    EXPECT_EQ(Is_TwonkyMedia_BuiltIn(), 0);
    rig::set("TwonkyMedia", "Builtin", "TRUE", "/var/.application.conf");
    EXPECT_EQ(Is_TwonkyMedia_BuiltIn(), 1);
}

TEST(Dlna, RescanLinesReplaceEachOther) {
    rig::stand_in("/usr/bin/crontab");
    rig::put(crontab, "0 4 * * * /sbin/other\n", 0600);
    EXPECT_EQ(Get_Hour(), 3);
    EXPECT_EQ(Get_Interval(), 60);
    EXPECT_NE(Set_Time(4, 30), 0);
    EXPECT_EQ(rig::content(crontab),
              "0 4 * * * /sbin/other\n30 4 * * * /bin/kill -USR1 `pidof gmediaserver`\n");
    EXPECT_EQ(Get_Hour(), 4);
    EXPECT_EQ(Get_Min(), 30);
    EXPECT_NE(Set_Interval(10), 0);
    EXPECT_EQ(rig::content(crontab),
              "0 4 * * * /sbin/other\n*/10 * * * * /bin/kill -USR1 `pidof gmediaserver`\n");
    EXPECT_COMMANDS(reload, reload);

    for (const auto &[minutes, fields] : {std::pair{1, "* * * * *"},
                                          {3, "*/3 * * * *"},
                                          {30, "*/30 * * * *"},
                                          {60, "01 * * * *"},
                                          {120, "01 */2 * * *"}}) {
        EXPECT_NE(Set_Interval(minutes), 0);
        EXPECT_EQ(rig::content(crontab), std::string{"0 4 * * * /sbin/other\n"} + fields +
                                             " /bin/kill -USR1 `pidof gmediaserver`\n");
    }
    EXPECT_NE(Set_Interval(7), 0);
    EXPECT_EQ(rig::content(crontab), "0 4 * * * /sbin/other\n");
    EXPECT_EQ(Get_Interval(), 7);

    EXPECT_NE(Set_Time(2, 5), 0);
    EXPECT_EQ(Enable_Autoscan(1), 0);
    EXPECT_EQ(Is_Autoscan_Enable(), 1);
    EXPECT_EQ(rig::content(crontab).find("gmediaserver") != std::string::npos, true);
    EXPECT_EQ(Enable_Autoscan(0), 0);
    EXPECT_EQ(rig::content(crontab), "0 4 * * * /sbin/other\n");
    EXPECT_EQ(rig::setting("TwonkyMedia", "Auto Scan"), "FALSE");

    EXPECT_NE(Set_ScanType(2), 0);
    EXPECT_EQ(Get_ScanType(), 2);
    {
        rig::ReadOnly config;
        EXPECT_EQ(Set_Time(1, 1), 0);
        EXPECT_EQ(Enable_Autoscan(1), -EIO);
    }
}

TEST(Dlna, CronAcceptsEachRescanLine) {
    // Debian's crontab refuses the reload's "-c", which changes nothing here; its "-n" checks a file.
    rig::put_folder("/var/spool/cron/crontabs");
    for (const int minutes : {1, 3, 10, 30, 60, 120}) {
        EXPECT_NE(Set_Interval(minutes), 0);
        const rig::Ran checked = rig::shell("/usr/bin/crontab -n /etc/config/crontab");
        EXPECT_EQ(checked.status, 0) << minutes << ": " << checked.output;
    }
    EXPECT_NE(Set_Time(23, 59), 0);
    const rig::Ran checked = rig::shell("/usr/bin/crontab -n /etc/config/crontab");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(Set_Time(24, 0), 0); // the fields are as given
    EXPECT_NE(rig::shell("/usr/bin/crontab -n /etc/config/crontab").status, 0);
}

TEST(Dlna, ScanNowSignalsTheRunningServer) {
    rig::stand_in("/bin/kill");
    rig::stand_in("/sbin/pidof", {.output = "41 42\n"});
    EXPECT_EQ(Scan_Now(), 0);
    EXPECT_COMMANDS("/sbin/pidof gmediaserver", "/bin/kill -USR1 41 42");
}
