#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr char app_flags[] = "/var/.application.conf";
constexpr char imrd[] = "/etc/init.d/ImRd.sh";

/// Registers a package whose folder exists; `shell` empty leaves the registry's "Shell" out.
void install(const std::string &package, const std::string &shell = "", bool enabled = true) {
    const std::string folder = "/share/.apps/" + package;
    rig::put_folder(folder);
    rig::set(package, "Install_Path", folder, registry);
    rig::set(package, "Enable", enabled ? "TRUE" : "FALSE", registry);
    if (!shell.empty()) {
        rig::set(package, "Shell", shell, registry);
        rig::stand_in(shell);
    }
}

/// Marks the app as one that ships as a package.
void ship_as_package(const std::string &app) { rig::set(app, "ZPKG", "TRUE", app_flags); }

} // namespace

TEST(AppSwitch, BuiltInAppsAreUsableByTheirArchives) {
    rig::set("PHOTOVELK", "Enable", "TRUE");
    EXPECT_EQ(Is_PhotoVelk_Workable(), 0);
    EXPECT_EQ(Is_PhotoVelk_Enabled(), 0); // an unusable app is off whatever its flag says
    rig::put("/mnt/HDA_ROOT/update_pkg/photovelk2.tgz", "");
    EXPECT_EQ(Is_PhotoVelk_Workable(), 1);
    EXPECT_EQ(Is_PhotoVelk_Enabled(), 1);

    rig::put("/mnt/HDA_ROOT/update_pkg/MVV2.tgz", "");
    EXPECT_EQ(Is_MVV2_Workable(), 0); // it needs the encoder and the page interpreter too
    rig::put("/usr/bin/ffmpeg", "", 0755);
    rig::put("/usr/local/apache/bin/php", "", 0755);
    EXPECT_EQ(Is_MVV2_Workable(), 1);
    EXPECT_EQ(Is_Zphoto_Enabled(), 1); // on unless switched off

    EXPECT_EQ(Is_DV_Workable(), 0);
    EXPECT_EQ(Is_VideoVelk_Workable(), 0); // no built-in form
    EXPECT_EQ(Is_VideoVelk_Enabled(), 0);
}

TEST(AppSwitch, PackagedAppsFollowTheRegistry) {
    ship_as_package("MusicVelk");
    EXPECT_EQ(Is_MusicVelk_Workable(), 0); // not installed
    install("MusicVelk");
    EXPECT_EQ(Is_MusicVelk_Workable(), 1);
    EXPECT_EQ(Is_MusicVelk_Enabled(), 1);
    EXPECT_EQ(rig::setting("MUSICVELK", "Enable"), "TRUE"); // the query copies the registry's flag

    rig::set("MusicVelk", "Install_Path", "null", registry);
    EXPECT_EQ(Is_MusicVelk_Workable(), 0);
    rig::set("MusicVelk", "Install_Path", "/nowhere", registry);
    EXPECT_EQ(Is_MusicVelk_Workable(), 0);

    // The professional video edition counts under the video app's flag.
    install("VideoVelkPro", "", false);
    EXPECT_EQ(Is_VideoVelkPro_Workable(), 0);
    ship_as_package("VideoVelk");
    EXPECT_EQ(Is_VideoVelkPro_Workable(), 1);
    EXPECT_EQ(Is_VideoVelk_Workable(), 0);
    rig::set("VIDEOVELK", "Enable", "TRUE");
    EXPECT_EQ(Is_VideoVelk_Enabled(), 0);
    EXPECT_EQ(rig::setting("VIDEOVELK", "Enable"), "FALSE");
    install("VideoVelk");
    EXPECT_EQ(Is_VideoVelk_Enabled(), 1); // the standard edition's flag comes first
}

TEST(AppSwitch, SwitchesRunTheScriptOfTheirForm) {
    rig::stand_in(imrd);
    EXPECT_EQ(Enable_PhotoVelk(1), 0);
    EXPECT_COMMANDS("/etc/init.d/ImRd.sh photovelk2 stop", "/etc/init.d/ImRd.sh photovelk2 start");
    EXPECT_EQ(rig::setting("PHOTOVELK", "Enable"), "TRUE");

    // A package with an unusable Shell goes through the built-in script too.
    ship_as_package("MusicVelk");
    install("MusicVelk", "", false);
    rig::set("MusicVelk", "Shell", "null", registry);
    EXPECT_EQ(Enable_MusicVelk(1), 0);
    EXPECT_COMMANDS("/etc/init.d/ImRd.sh musicvelk stop", "/etc/init.d/ImRd.sh musicvelk start");
    EXPECT_EQ(rig::setting("MusicVelk", "Enable", registry), "TRUE");

    // Switching off gives the stop's status and never starts.
    install("MusicVelk", "/share/.apps/MusicVelk/music.sh");
    rig::stand_in("/share/.apps/MusicVelk/music.sh", {.status = 3});
    EXPECT_EQ(Enable_MusicVelk(0), 3 << 8);
    EXPECT_COMMANDS("/share/.apps/MusicVelk/music.sh stop");
    EXPECT_EQ(rig::setting("MusicVelk", "Enable", registry), "FALSE");
    EXPECT_EQ(rig::setting("MUSICVELK", "Enable"), "FALSE");

    // The video app starts twice: its own run, then its professional edition's.
    EXPECT_EQ(Enable_VideoVelk(1), 0);
    EXPECT_COMMANDS("/etc/init.d/ImRd.sh videovelk stop", "/etc/init.d/ImRd.sh videovelk start",
                    "/etc/init.d/ImRd.sh videovelk stop", "/etc/init.d/ImRd.sh videovelk start");
}

TEST(AppSwitch, AFailedWriteStopsTheSwitchBeforeAnyScript) {
    rig::stand_in(imrd);
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_Zphoto(1), -EIO);
        EXPECT_EQ(Enable_Zdownload(1), -EIO);
        EXPECT_EQ(Set_ImRd_Run_Time(4, 5), -EIO);
        EXPECT_EQ(Enabled_Zphoto_LOGO(0), -EIO);
        EXPECT_EQ(Use_Sys_Account("MUSICVELK", 1), -EIO);
    }
    EXPECT_COMMANDS();
    EXPECT_EQ(Use_Sys_Account(nullptr, 1), -EINVAL);
}

TEST(AppSwitch, TheDownloadAppStartsItsSchedulerLast) {
    rig::stand_ins({"/etc/init.d/btd.sh", "/etc/init.d/bt_scheduler.sh"});
    EXPECT_EQ(Enable_Zdownload(1), 0);
    EXPECT_EQ(Enable_Zdownload(0), 0);
    EXPECT_COMMANDS("/etc/init.d/btd.sh start", "/etc/init.d/bt_scheduler.sh start",
                    "/etc/init.d/bt_scheduler.sh stop", "/etc/init.d/btd.sh stop");
    EXPECT_EQ(rig::setting("BTDownload", "Enable"), "FALSE");

    ship_as_package("DownloadVelk");
    install("DownloadVelk", "/share/.apps/DownloadVelk/dv.sh");
    EXPECT_EQ(Enable_Zdownload(1), 0);
    EXPECT_COMMANDS("/share/.apps/DownloadVelk/dv.sh start");
    EXPECT_EQ(rig::setting("BTDownload", "Enable"), "TRUE");
}

TEST(AppSwitch, WebPathsLogosAndSmallSettings) {
    char url[64];
    EXPECT_EQ(Get_MusicVelk_URL(url, 5), 4);
    EXPECT_STREQ(url, "/mus");
    EXPECT_EQ(Get_MusicVelk_URL(nullptr, 5), -1);
    ship_as_package("PhotoVelk");
    install("PhotoVelk");
    EXPECT_EQ(Get_PhotoVelk_URL(url, sizeof url), 11);
    EXPECT_STREQ(url, "/photovelk/");
    rig::set("PhotoVelk", "WebUI", "/apps/photo/", registry);
    EXPECT_EQ(Get_PhotoVelk_URL(url, sizeof url), 12);
    EXPECT_STREQ(url, "/apps/photo/");

    EXPECT_EQ(Is_PhotoVelk_LOGO_Enabled(), 0);
    EXPECT_EQ(Is_Zdownlod_LOGO_Enabled(), 1);
    EXPECT_EQ(Enabled_PhotoVelk_LOGO(1), 0);
    EXPECT_EQ(rig::setting("Index", "ZPHOTOVELK_LOGO"), "TRUE");
    rig::set("Index", "ZPHOTOVELK_LOGO", "true");
    EXPECT_EQ(Is_PhotoVelk_LOGO_Enabled(), 1);

    int hour = -1, minute = -1;
    EXPECT_EQ(Get_ImRd_Run_Time(nullptr, &minute), 1);
    EXPECT_EQ(minute, 0);
    EXPECT_EQ(Set_ImRd_Run_Time(22, 15), 0);
    EXPECT_EQ(Get_ImRd_Run_Time(&hour, nullptr), 12);
    EXPECT_EQ(hour, 22);
    EXPECT_EQ(Get_ImRd_Run_Time(&hour, &minute), 0);
    EXPECT_EQ(minute, 15);

    EXPECT_EQ(Is_App_Supported("musics"), 1);
    rig::set("DISABLE", "musics", "1", app_flags);
    EXPECT_EQ(Is_App_Supported("musics"), 0);
    EXPECT_EQ(Is_App_Supported(nullptr), 0);

    EXPECT_EQ(Is_MVV2_Supported(), 0);
    rig::set("ZPHOTO", "MVV2_SUPPORT", "yes", "/etc/default_config/Ostra.conf");
    EXPECT_EQ(Is_MVV2_Supported(), 1);
    EXPECT_EQ(Is_DVV2_Supported(), 0);
    rig::set("BTDownload", "Version", "2.1", "/etc/default_config/Ostra.conf");
    EXPECT_EQ(Is_DVV2_Supported(), 1);

    EXPECT_EQ(Enabled_PublicPhotoVelk(1), 0);
    EXPECT_EQ(Is_PublicPhotoVelk_Enabled(), 1);
}

TEST(AppSwitch, TheSystemAccountSettingReachesTheAppsPages) {
    constexpr char page[] = "/mnt/ext/opt/musicvelk/api/libs/inc_common.php";
    rig::put(page, "<?php\n  define('USESYSACCOUNT','0');\ndefine('USESYSACCOUNT', '0'); // x\n"
                   "define('OTHER','1');\n");
    EXPECT_EQ(Use_Sys_Account("MUSICVELK", 1), 0);
    EXPECT_EQ(Is_Use_Sys_Account("MUSICVELK"), 1);
    EXPECT_EQ(rig::content(page), "<?php\n  define('USESYSACCOUNT','0');\ndefine('USESYSACCOUNT','1');\n"
                                  "define('OTHER','1');\n");
    const rig::Ran lint = rig::shell(std::string{"php8.2 -l "} + page);
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(Use_Sys_Account("PHOTOVELK", 0), 0); // its page is missing
    EXPECT_EQ(Is_Use_Sys_Account("PHOTOVELK"), 0);
}

TEST(AppSwitch, TheHdAppAddsItsSharesOrRestartsItsPackage) {
    rig::stand_in("/etc/init.d/HD_ShareFolder.sh");
    EXPECT_EQ(Enable_HDVelk(1), 0);
    EXPECT_COMMANDS("/etc/init.d/HD_ShareFolder.sh addShare Download",
                    "/etc/init.d/HD_ShareFolder.sh addShare Multimedia",
                    "/etc/init.d/HD_ShareFolder.sh addShare Recordings");
    EXPECT_EQ(Enable_HDVelk_by_ShareFolder(0, "-x|y"), 0);
    EXPECT_COMMANDS("/etc/init.d/HD_ShareFolder.sh delShare -x|y");

    rig::erase("/etc/init.d/HD_ShareFolder.sh");
    install("HD_Velk", "/share/.apps/HD_Velk/hd.sh", false);
    EXPECT_EQ(Enable_HDVelk(0), 0);
    EXPECT_COMMANDS();
    rig::set("HD_Velk", "Enable", "true", registry);
    EXPECT_EQ(Enable_HDVelk(0), 0);
    EXPECT_COMMANDS("/share/.apps/HD_Velk/hd.sh restart");
    EXPECT_EQ(Enable_HDVelk_by_ShareFolder(1, "Download"), 0);
    EXPECT_COMMANDS();
}

TEST(AppSwitch, TheIndexerRunsItsScheduledScan) {
    rig::stand_in(imrd, {.status = 1});
    EXPECT_EQ(MMScan_Schedule(), 1 << 8);
    EXPECT_COMMANDS("/etc/init.d/ImRd.sh mmscan_schedule");
}
