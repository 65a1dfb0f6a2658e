#include <ostra/network.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

TEST(Proxy, KeepsItsSettingsWithThePasswordEncoded) {
    EXPECT_EQ(Set_Proxy_Setting(1, "proxy:3128", 1, "ann", nullptr), -1);
    EXPECT_EQ(rig::content(rig::main_config), "");

    {
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(Set_Proxy_Setting(1, "proxy:3128", 1, "ann", "s3cret\"x"), 1);
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(rig::setting("System", "proxy server"), "proxy:3128");
    EXPECT_LACKS(rig::content(rig::main_config), "s3cret");
    char text[64];
    EXPECT_EQ(Get_Proxy_Password(text, sizeof text), 8);
    EXPECT_STREQ(text, "s3cret\"x");
    EXPECT_EQ(Get_Proxy_Toggle() + Get_Proxy_Auth_Toggle(), 2);
    EXPECT_GT(Get_Proxy_Username(text, sizeof text), 0);
    EXPECT_STREQ(text, "ann");

    rig::set("System", "proxy password", "older");
    EXPECT_EQ(Get_Proxy_Password(text, 4), 3);
    EXPECT_STREQ(text, "old");
    EXPECT_EQ(Get_Proxy_Server(nullptr, 4), -1);
    EXPECT_EQ(Set_Proxy_Username(nullptr), -1);
}

TEST(Proxy, ReportsAFailedWrite) {
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Proxy_Setting(0, "", 0, "", ""), 0);
    EXPECT_EQ(Set_Proxy_Server("proxy"), 0);
    EXPECT_EQ(Set_Proxy_Toggle(1), 0);
    char text[8] = "x";
    EXPECT_EQ(Get_Proxy_Server(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}
