#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <sys/stat.h>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr char app_flags[] = "/var/.application.conf";
constexpr char switches[] = "/etc/config/.funcSwitch.conf";
constexpr char pages[] = "/home/httpd/cgi-bin/";

void register_package(const std::string &name, const std::string &shell = "",
                      const std::string &on = "TRUE") {
    rig::set(name, "Enable", on, registry);
    if (!shell.empty()) {
        rig::set(name, "Shell", shell, registry);
        rig::stand_in(shell);
    }
}

/// The home pages parked beside the plain ones in use.
void lay_out_plain_pages() {
    rig::put(std::string{pages} + "apps/quick_start", "plain start");
    rig::put(std::string{pages} + "apps/quick_start_home", "home start");
    rig::put(std::string{pages} + "user-settings.js", "plain settings");
    rig::put(std::string{pages} + "user-settings.js.home", "home settings");
    rig::put(std::string{pages} + "main.html",
             "<script src=\"user-settings.js?smb=1&v=2\"></script>\n<p>a=b</p>\n");
}

} // namespace

TEST(HomeFeature, EditionAndProgressQueries) {
    EXPECT_EQ(Is_Home_Feature_Optional(), 0);
    rig::set("OPTION", "HomeFeature", "1", app_flags);
    EXPECT_EQ(Is_Home_Feature_Optional(), 1);
    EXPECT_EQ(Is_Home_Feature_Hidden(), 1);
    register_package("Vontara");
    EXPECT_EQ(Is_Home_Feature_Hidden(), 0);
    EXPECT_EQ(Is_Home_Feature_Working(), 0);
    rig::put("/tmp/.hf_woking", "");
    EXPECT_EQ(Is_Home_Feature_Working(), 1);
}

TEST(HomeFeature, SwitchingOnBringsTheHomePagesFlagsAndApps) {
    rig::stand_ins({"/sbin/zpkg_cli"});
    lay_out_plain_pages();
    register_package("PhotoVelk");
    register_package("Velisto");
    register_package("HD_Velk", "/share/.apps/hd.sh");
    register_package("djVelk", "/share/.apps/dj.sh");

    EXPECT_EQ(Enable_Home_Feature(1), 0);
    EXPECT_EQ(rig::content(std::string{pages} + "apps/quick_start"), "home start");
    EXPECT_EQ(rig::content(std::string{pages} + "apps/quick_start_smb"), "plain start");
    EXPECT_FALSE(rig::present(std::string{pages} + "apps/quick_start_home"));
    EXPECT_EQ(rig::content(std::string{pages} + "user-settings.js"), "home settings");
    EXPECT_EQ(rig::content(std::string{pages} + "user-settings.js.smb"), "plain settings");
    EXPECT_EQ(rig::content(std::string{pages} + "main.html"),
              "<script src=\"user-settings.js?home=2\"></script>\n<p>a=b</p>\n");
    for (const char *flag : {"musics", "photos", "zmultimedia", "videos", "upnp", "mediaLibrary"}) {
        EXPECT_EQ(rig::setting("DISABLE", flag, app_flags), "0") << flag;
        EXPECT_EQ(rig::setting("DISABLE", flag, switches), "0") << flag;
    }
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", app_flags), "0");
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", switches), "0");
    EXPECT_EQ(rig::setting("OPTIONS", "ENABLE", "/etc/config/medialibrary.conf"), "1");
    EXPECT_EQ(rig::setting("TRANSCODESVR", "ENABLE", "/etc/config/medialibrary.conf"), "1");
    EXPECT_JOURNAL("Create_Home_Feature_Share", "Unset_ZPKG_Disable_by_Default PhotoVelk",
                   "Unset_ZPKG_Disable_by_Default MusicVelk", "Unset_ZPKG_Disable_by_Default VideoVelkPro");
    // The DJ app is never started by the feature.
    EXPECT_COMMANDS("/sbin/zpkg_cli --enable PhotoVelk", "/sbin/zpkg_cli --enable Velisto",
                    "/share/.apps/hd.sh restart");
    EXPECT_FALSE(rig::present("/tmp/.hf_woking"));

    // A second switch finds the parked variant gone and changes no page.
    EXPECT_EQ(Enable_Home_Feature(1), 0);
    EXPECT_EQ(rig::content(std::string{pages} + "user-settings.js"), "home settings");
    EXPECT_EQ(rig::content(std::string{pages} + "user-settings.js.smb"), "plain settings");
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", app_flags), "0");
}

TEST(HomeFeature, SwitchingOffStopsTheMediaAndTheDjApp) {
    rig::stand_ins({"/sbin/zpkg_cli", "/etc/init.d/twonkymedia.sh"});
    register_package("MusicVelk");
    register_package("djVelk", "/share/.apps/dj.sh");
    register_package("HD_Velk", "/share/.apps/hd.sh", "FALSE");
    rig::put(std::string{pages} + "apps/quick_start", "home start");
    rig::put(std::string{pages} + "apps/quick_start_smb", "plain start");

    EXPECT_EQ(Enable_Home_Feature(0), 0);
    EXPECT_EQ(rig::content(std::string{pages} + "apps/quick_start"), "plain start");
    EXPECT_EQ(rig::content(std::string{pages} + "apps/quick_start_home"), "home start");
    EXPECT_EQ(rig::setting("DISABLE", "upnp", app_flags), "1");
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", switches), "1");
    EXPECT_EQ(rig::setting("OPTIONS", "ENABLE", "/etc/config/medialibrary.conf"), "0");
    EXPECT_EQ(rig::setting("TwonkyMedia", "Enable"), "FALSE");
    EXPECT_EQ(rig::setting("djVelk", "Enable", registry), "FALSE");
    EXPECT_COMMANDS("/sbin/zpkg_cli --disable MusicVelk", "/etc/init.d/twonkymedia.sh restart",
                    "/share/.apps/dj.sh stop");
    EXPECT_JOURNAL();

    // Without a usable Shell the DJ app is left as it is.
    rig::set("djVelk", "Shell", "null", registry);
    rig::set("djVelk", "Enable", "TRUE", registry);
    EXPECT_EQ(Enable_Home_Feature(0), 0);
    EXPECT_EQ(rig::setting("djVelk", "Enable", registry), "TRUE");
}

TEST(HomeFeature, AFailedSecondMoveLeavesBothPagesAsTheyWere) {
    lay_out_plain_pages();
    // A mount point cannot be moved.
    rig::put("/tmp/mounted", "home start");
    const rig::Ran mounted =
        rig::shell(std::string{"mount --bind /tmp/mounted "} + pages + "apps/quick_start_home");
    ASSERT_EQ(mounted.status, 0) << mounted.output;
    EXPECT_EQ(Enable_Home_Feature(1), 0);
    EXPECT_EQ(rig::content(std::string{pages} + "apps/quick_start"), "plain start");
    EXPECT_EQ(rig::content(std::string{pages} + "apps/quick_start_home"), "home start");
    EXPECT_FALSE(rig::present(std::string{pages} + "apps/quick_start_smb"));
    EXPECT_EQ(rig::content(std::string{pages} + "user-settings.js"), "home settings");
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", app_flags), "0"); // the switch went on
}

TEST(HomeFeature, NoMarkerOrSwitchFileMeansNoSwitch) {
    lay_out_plain_pages();
    {
        rig::ReadOnly tmp{"/tmp"};
        EXPECT_EQ(Enable_Home_Feature(1), -1);
    }
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_Home_Feature(1), -1);
        EXPECT_FALSE(rig::present("/tmp/.hf_woking"));
    }
    EXPECT_EQ(rig::content(std::string{pages} + "user-settings.js"), "plain settings");
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", app_flags), rig::missing);
    EXPECT_JOURNAL();
}

TEST(HomeFeature, WhateverStandsInPlaceOfTheMarkerGivesWay) {
    rig::put("/etc/victim", "kept\n");
    rig::put_link("/tmp/.hf_woking", "/etc/victim");
    EXPECT_EQ(Enable_Home_Feature(0), 0);
    EXPECT_EQ(rig::content("/etc/victim"), "kept\n");
    EXPECT_EQ(rig::setting("DISABLE", "HomeFeature", app_flags), "1");
    ASSERT_EQ(::mkfifo("/tmp/.hf_woking", 0666), 0); // no one reads it: waiting for one would hang
    EXPECT_EQ(Enable_Home_Feature(0), 0);
    EXPECT_FALSE(rig::present("/tmp/.hf_woking"));
}
