#include <ostra/platform/packages.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <memory>
#include <string>

TEST(Packages, RecordsComeFromTheRegistry) {
    rig::put("/etc/config/zpkg.conf", "[A]\nEnable = TRUE\nShell = /a.sh\nWeb_Port = 81\n"
                                      "Dependency = B, C,,D,E,F,G,H,I,J,K,L\nProxy_Enable = 1\n[B]\n");
    const auto info = std::make_unique<ZPKG_INFO>();
    EXPECT_EQ(Get_One_ZPKG_Info("a", info.get()), -1); // names match exactly
    EXPECT_EQ(Get_One_ZPKG_Info("A", info.get()), 0);
    EXPECT_STREQ(info->name, "A");
    EXPECT_STREQ(info->enable, "TRUE");
    EXPECT_STREQ(info->shell, "/a.sh");
    EXPECT_STREQ(info->web_ui, "null");
    EXPECT_EQ(info->web_port, 81);
    EXPECT_EQ(info->dependency_count, 10);
    EXPECT_STREQ(info->dependencies[0], "B");
    EXPECT_STREQ(info->dependencies[2], "D");
    EXPECT_STREQ(info->dependencies[9], "K");
    EXPECT_EQ(info->proxy_enable, 1);
    EXPECT_EQ(Is_ZPKG_Installed("B"), 1);
    EXPECT_EQ(Is_ZPKG_Installed("C"), 0);
    EXPECT_EQ(Get_One_ZPKG_Info(nullptr, info.get()), -1);

    ZPKG_INFO *all = nullptr;
    ASSERT_EQ(Get_All_ZPKG_Info(&all), 2);
    EXPECT_STREQ(all[1].name, "B");
    EXPECT_STREQ(all[1].enable, "FALSE");
    EXPECT_EQ(all[1].dependency_count, 0);
    std::free(all);

    rig::erase("/etc/config/zpkg.conf");
    EXPECT_EQ(Get_All_ZPKG_Info(&all), 0);
    EXPECT_EQ(all, nullptr);
    EXPECT_EQ(Get_All_ZPKG_Info(nullptr), -1);
}

TEST(Packages, CallsForTheFirmwareAreJournalled) {
    EXPECT_EQ(Unset_ZPKG_Disable_by_Default("PhotoVelk"), 0);
    EXPECT_EQ(Unset_ZPKG_Disable_by_Default(nullptr), -1);
    EXPECT_EQ(Create_Home_Feature_Share(), 0);
    EXPECT_JOURNAL("Unset_ZPKG_Disable_by_Default PhotoVelk", "Create_Home_Feature_Share");
}
