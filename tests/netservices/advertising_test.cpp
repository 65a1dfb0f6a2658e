#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <span>

namespace {

constexpr char bonjour[] = "Bonjour Service";

const char *const slot_keys[] = {"Web", "SAMBA", "AFP", "SSH", "FTP", "HTTPS", "UPNP", "ZMobile", "CSCO"};

BONJOUR_SERVICE *slots_of(BONJOUR_SERVICE_SETTING &setting) { return &setting.web; }

} // namespace

TEST(Bonjour, NamesAreMadeFromTheServerName) {
    rig::set("System", "Server Name", "Shed");
    rig::set(bonjour, "AFP Service Name", "Stale");
    BONJOUR_SERVICE_SETTING setting;
    memset(&setting, 'x', sizeof setting);
    ASSERT_EQ(Get_Bonjour_Service_Setting(&setting), 0);
    const char *const names[] = {"Shed",        "Shed",       "Shed(AFP)",  "Shed(SSH)",    "Shed(FTP)",
                                 "Shed(HTTPS)", "Shed(DLNA)", "Shed(Apps)", "Shed(csco-sb)"};
    const int defaults[] = {1, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_STREQ(slots_of(setting)[i].name, names[i]) << i;
        EXPECT_EQ(slots_of(setting)[i].enable, defaults[i]) << i;
    }
    EXPECT_EQ(setting.enable, 1);

    const std::string long_name(40, 'n');
    rig::set("System", "Server Name", long_name);
    rig::set(bonjour, "Enable", "false");
    rig::set(bonjour, "CSCO", "1");
    rig::set(bonjour, "Web", "0");
    ASSERT_EQ(Get_Bonjour_Service_Setting(&setting), 0);
    EXPECT_EQ(std::string{setting.web.name}, long_name.substr(0, 35));
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(std::string{slots_of(setting)[i].name}, long_name.substr(0, 31)) << i;
    EXPECT_EQ(setting.enable, 0);
    EXPECT_EQ(setting.csco.enable, 1);
    EXPECT_EQ(setting.web.enable, 0);

    rig::set(bonjour, "Enable", "no");
    ASSERT_EQ(Get_Bonjour_Service_Setting(&setting), 0);
    EXPECT_EQ(setting.enable, 1);
    EXPECT_EQ(Get_Bonjour_Service_Setting(nullptr), -1);
}

TEST(Bonjour, TheSetterStoresEverythingInOneWrite) {
    BONJOUR_SERVICE_SETTING setting{};
    for (int i = 0; i < 9; ++i) {
        slots_of(setting)[i].enable = i % 2;
        snprintf(slots_of(setting)[i].name, sizeof setting.web.name, "name %d", i);
    }
    setting.enable = 0;
    {
        const rig::Replacements replaced{rig::main_config};
        EXPECT_EQ(Set_Bonjour_Service_Setting(&setting), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(rig::setting(bonjour, slot_keys[i]), std::to_string(i % 2)) << i;
        EXPECT_EQ(rig::setting(bonjour, std::string{slot_keys[i]} + " Service Name"),
                  "name " + std::to_string(i));
    }
    EXPECT_EQ(rig::setting(bonjour, "Enable"), "FALSE");

    for (BONJOUR_SERVICE &service : std::span{slots_of(setting), 9})
        service.enable = 1;
    strcpy(setting.ssh.name, "changed");
    setting.enable = 1;
    EXPECT_EQ(Set_Bonjour_Service_Setting_For_Quick(&setting), 0);
    EXPECT_EQ(rig::setting(bonjour, "CSCO"), "1");
    EXPECT_EQ(rig::setting(bonjour, "SSH Service Name"), "name 3");
    EXPECT_EQ(rig::setting(bonjour, "Enable"), "FALSE");
}

TEST(Bonjour, ANameThatWouldBreakTheFileIsRefusedWhole) {
    BONJOUR_SERVICE_SETTING setting{};
    setting.web.enable = 0;
    strcpy(setting.ftp.name, "ftp\n[System]");
    EXPECT_EQ(Set_Bonjour_Service_Setting(&setting), -EIO);
    memset(setting.ftp.name, 'f', sizeof setting.ftp.name);
    EXPECT_EQ(Set_Bonjour_Service_Setting(&setting), -EIO);
    EXPECT_EQ(rig::setting(bonjour, "Web"), rig::missing);
    EXPECT_EQ(Set_Bonjour_Service_Setting(nullptr), -EIO);
    EXPECT_EQ(Set_Bonjour_Service_Setting_For_Quick(nullptr), -EIO);

    setting.ftp.name[0] = '\0';
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Bonjour_Service_Setting(&setting), -EIO);
    EXPECT_EQ(Set_Bonjour_Service_Setting_For_Quick(&setting), -EIO);
}

TEST(Bonjour, TheAdvertiserIsRestartedAndReloadedByItsScript) {
    rig::stand_in("/etc/init.d/bonjour.sh", {.status = 3});
    EXPECT_EQ(Restart_Bonjour_Service(), 0);
    EXPECT_EQ(Reload_Bonjour_Service(), 0);
    EXPECT_COMMANDS("/etc/init.d/bonjour.sh restart", "/etc/init.d/bonjour.sh reload");
    EXPECT_EQ(Is_Avahi_Available(), 0);
    rig::put("/usr/sbin/avahi-daemon", "", 0755);
    EXPECT_EQ(Is_Avahi_Available(), 1);
}

TEST(Advertising, UPnPAndTheFinderSwitchTheirDaemons) {
    struct Case {
        const char *section;
        const char *script;
        int (*is_enabled)();
        int (*enable)(int);
    };
    for (const Case &daemon :
         {Case{"UPnP Service", "/etc/init.d/upnpd.sh", Is_UPnP_Enabled, Enable_UPnP},
          Case{"Zfinder", "/etc/init.d/bcclient.sh", Is_Zfinder_Enabled, Enable_Zfinder}}) {
        rig::stand_in(daemon.script, {.status = 2});
        EXPECT_EQ(daemon.is_enabled(), 1) << daemon.section;
        EXPECT_EQ(daemon.enable(0), 2 << 8);
        EXPECT_EQ(rig::setting(daemon.section, "Enable"), "FALSE");
        EXPECT_EQ(daemon.is_enabled(), 0);
        rig::set(daemon.section, "Enable", "no");
        EXPECT_EQ(daemon.is_enabled(), 1);
        EXPECT_EQ(daemon.enable(5), 2 << 8);
        EXPECT_EQ(rig::setting(daemon.section, "Enable"), "TRUE");
        EXPECT_COMMANDS(std::string{daemon.script} + " stop", std::string{daemon.script} + " restart");
        {
            const rig::ReadOnly settings;
            EXPECT_EQ(daemon.enable(0), -EIO);
        }
        EXPECT_COMMANDS();
        EXPECT_EQ(daemon.is_enabled(), 1);
    }
}
