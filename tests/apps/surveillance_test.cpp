#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr char app_flags[] = "/var/.application.conf";
constexpr char script[] = "/etc/init.d/nvrd.sh";

void make_package(const std::string &shell) {
    rig::put(app_flags, "[SurveillanceVelk]\nZPKG = TRUE\n");
    rig::put(registry, "[SurveillanceVelk]\nEnable = FALSE\nShell = " + shell + "\n");
}

} // namespace

TEST(Surveillance, PresenceAndGeneration) {
    EXPECT_EQ(Is_Zsurveillance_Exist(), 0);
    EXPECT_EQ(Is_Zsurveillance_Enabled(), 0);
    EXPECT_EQ(Is_Zsurveillance_LOGO_Enabled(), 0);
    rig::set("NVR", "Enable", "TRUE");
    rig::set("NVR", "DLX Enabled", "yes");
    EXPECT_EQ(Is_Zsurveillance_Enabled(), 0);

    rig::put("/usr/bin/nvrd", "");
    EXPECT_EQ(Is_Zsurveillance_Exist(), 1);
    EXPECT_EQ(Is_Zsurveillance_Enabled(), 1);
    EXPECT_EQ(Is_SVv2(), 0);
    rig::put("/mnt/HDA_ROOT/update_pkg/SurveillanceVelk/nvr_app2.tar.gz", "");
    EXPECT_EQ(Is_SVv2(), 1);
    rig::set("NVR", "DLX Enabled", "Yes");
    EXPECT_EQ(Is_SVv2(), 0);
    rig::erase("/usr/bin/nvrd");
    rig::erase("/mnt/HDA_ROOT/update_pkg/SurveillanceVelk/nvr_app2.tar.gz");
    rig::put("/mnt/HDA_ROOT/update_pkg/nvr_app.tar.gz", "");
    EXPECT_EQ(Is_Zsurveillance_Exist(), 1);
}

TEST(Surveillance, LogoDependsOnTheModel) {
    rig::put("/usr/bin/nvrd", "");
    EXPECT_EQ(Is_Zsurveillance_LOGO_Enabled(), 1);
    rig::set("System", "Internal Model", "XK-782", "/etc/default_config/Ostra.conf");
    EXPECT_EQ(Is_Zsurveillance_LOGO_Enabled(), 0);
    EXPECT_EQ(Enabled_Zsurveillance_LOGO(1), 0);
    EXPECT_EQ(rig::setting("Index", "Zsurveillance_LOGO"), "TRUE");
    EXPECT_EQ(Is_Zsurveillance_LOGO_Enabled(), 1);
    rig::set("Index", "Zsurveillance_LOGO", "true");
    EXPECT_EQ(Is_Zsurveillance_LOGO_Enabled(), 1);
    EXPECT_EQ(Enabled_Zsurveillance_LOGO(0), 0);
    EXPECT_EQ(Is_Zsurveillance_LOGO_Enabled(), 0);
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enabled_Zsurveillance_LOGO(1), -EIO);
    }
}

TEST(Surveillance, SwitchTheBuiltInApp) {
    rig::stand_in(script, {.status = 2});
    rig::stand_in("/etc/init.d/crond.sh");
    EXPECT_EQ(Enable_Zsurveillance(1), 2 << 8);
    EXPECT_EQ(rig::setting("NVR", "Enable"), "TRUE");
    EXPECT_EQ(Enable_Zsurveillance(0), 2 << 8);
    EXPECT_EQ(rig::setting("NVR", "Enable"), "FALSE");
    EXPECT_COMMANDS(std::string{script} + " start no_update_cron", "/etc/init.d/crond.sh restart",
                    std::string{script} + " stop");
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_Zsurveillance(1), -EIO);
    }
    EXPECT_COMMANDS();
}

TEST(Surveillance, ThePackageFollowsItsRegistry) {
    rig::put("/usr/bin/nvrd", "");
    make_package("/share/apps/sv/sv.sh");
    rig::stand_in("/share/apps/sv/sv.sh");
    rig::stand_ins({script, "/etc/init.d/crond.sh"});
    rig::set("NVR", "Enable", "TRUE");
    EXPECT_EQ(Is_Zsurveillance_Enabled(), 0);
    EXPECT_EQ(rig::setting("NVR", "Enable"), "FALSE"); // copied from the registry

    EXPECT_EQ(Enable_Zsurveillance(1), 0);
    EXPECT_EQ(rig::setting("SurveillanceVelk", "Enable", registry), "TRUE");
    EXPECT_EQ(rig::setting("NVR", "Enable"), "TRUE");
    EXPECT_EQ(Is_Zsurveillance_Enabled(), 1);
    EXPECT_COMMANDS("/share/apps/sv/sv.sh start no_update_cron", "/etc/init.d/crond.sh restart");

    make_package("null");
    EXPECT_EQ(Enable_Zsurveillance(0), 0);
    EXPECT_COMMANDS(std::string{script} + " stop");
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_Zsurveillance(1), -EIO);
    }
}

TEST(Surveillance, ResetAndRecordingsShare) {
    rig::put("/etc/default_config/nvrd.xml", "<factory/>");
    rig::put("/etc/default_config/nvrstat.xml", "<stat/>");
    rig::put("/etc/config/nvrd.xml", "<mine/>");
    rig::put("/etc/config/nvrd.xml.old", "<older/>");
    EXPECT_EQ(Reset_Zsurveillance(), 0);
    EXPECT_EQ(rig::content("/etc/config/nvrd.xml"), "<factory/>");
    EXPECT_EQ(rig::content("/etc/config/nvrstat.xml"), "<stat/>");
    EXPECT_FALSE(rig::present("/etc/config/nvrd.xml.old"));

    EXPECT_EQ(Is_SV_Default_Share_Exist(), 0);
    rig::fact("Default Shares", "defRecordings", "Recordings");
    EXPECT_EQ(Is_SV_Default_Share_Exist(), 0);
    rig::add_share("Recordings");
    EXPECT_EQ(Is_SV_Default_Share_Exist(), 1);
    rig::erase("/share/Recordings");
    EXPECT_EQ(Is_SV_Default_Share_Exist(), 0);
}

TEST(Surveillance, SwitchesAndCentralServer) {
    using Getter = int (*)();
    using Setter = int (*)(int);
    const std::tuple<Getter, Setter, const char *, const char *> switches[] = {
        {Is_Advanced_Event_Management_Enabled, Set_Advanced_Event_Management_Enabled, "NVR",
         "AdvancedEventManagementEnabled"},
        {Is_NVR_Diagnosis_Enabled, Set_NVR_Diagnosis_Enabled, "NVR", "NvrDiagnosisEnabled"},
        {Is_NVR_NID_Enabled, Set_NVR_NID_Enabled, "NVR", "NID Enabled"},
        {Is_CMS_Enabled, Set_CMS_Enabled, "CMS", "Enabled"},
    };
    for (const auto &[get, set, section, key] : switches) {
        EXPECT_EQ(get(), 0) << key;
        EXPECT_EQ(set(1), 0);
        EXPECT_EQ(rig::setting(section, key), "TRUE");
        rig::set(section, key, "anything");
        EXPECT_EQ(get(), 1) << key;
        EXPECT_EQ(set(0), 0);
        EXPECT_EQ(get(), 0) << key;
    }

    int mode = -1, port = -1, ssl = -1, ssl_port = -1;
    char address[8] = "x";
    EXPECT_EQ(Get_CMS_Server_Info(&mode, address, sizeof address, &port, &ssl, &ssl_port), 1);
    EXPECT_EQ(mode, 0);
    EXPECT_STREQ(address, "");
    EXPECT_EQ(port, 0);
    EXPECT_EQ(ssl, 0);
    EXPECT_EQ(ssl_port, 443);
    EXPECT_EQ(Set_CMS_Server_Info(2, "cms.example.net", 8080, 1, 8443), 0);
    EXPECT_EQ(Get_CMS_Server_Info(&mode, address, sizeof address, &port, &ssl, &ssl_port), 1);
    EXPECT_EQ(mode, 2);
    EXPECT_STREQ(address, "cms.exa");
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(ssl, 1);
    EXPECT_EQ(ssl_port, 8443);
    EXPECT_EQ(Get_CMS_Server_Info(nullptr, nullptr, 0, nullptr, nullptr, nullptr), 1);

    // A write that fails leaves the keys before it written and those after it alone.
    EXPECT_EQ(Set_CMS_Server_Info(3, "bad\n[CMS]", 9090, 0, 9443), -EIO);
    EXPECT_EQ(rig::setting("CMS", "Mode"), "3");
    EXPECT_EQ(rig::setting("CMS", "Server Address"), "cms.example.net");
    EXPECT_EQ(rig::setting("CMS", "Server Port"), "8080");
    EXPECT_EQ(rig::setting("CMS", "SSL Port"), "8443");
    EXPECT_EQ(Set_CMS_Server_Info(3, nullptr, 9090, 0, 9443), -EIO);
}
