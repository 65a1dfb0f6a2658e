#include <ostra/apps.h>

#include "tests/rig/test.h"

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";

} // namespace

TEST(ItManagement, EntryFollowsTheRegistry) {
    char buffer[64];
    rig::put(registry, "[Other]\nEnable = TRUE\n");
    rig::set("MandrivaPulse", "WebUI", "/pulse/index.php", "/var/.application.conf"); // not the registry
    EXPECT_EQ(ITMS_Get_URL(buffer, sizeof buffer), 22);
    EXPECT_STREQ(buffer, "/mmc/conf/checking.php");
    EXPECT_EQ(ITMS_Get_Port(), 81);
    EXPECT_EQ(ITMS_Is_Enable(), 0);
    EXPECT_EQ(ITMS_Get_Name(buffer, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "MandrivaPulse");

    rig::put(registry, "[MandrivaPulse]\nWebUI = /pulse/index.php\nWeb_Port = 8090\nEnable = true\n"
                       "Name = Pulse\n");
    EXPECT_EQ(ITMS_Get_URL(buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "/pulse/index.php");
    EXPECT_EQ(ITMS_Get_URL(buffer, 7), 6);
    EXPECT_STREQ(buffer, "/pulse");
    EXPECT_EQ(ITMS_Get_Port(), 8090);
    EXPECT_EQ(ITMS_Is_Enable(), 0); // exactly "TRUE"
    rig::set("MandrivaPulse", "Enable", "TRUE", registry);
    EXPECT_EQ(ITMS_Is_Enable(), 1);
    EXPECT_EQ(ITMS_Get_Name(buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "Pulse");
    rig::set("MandrivaPulse", "WebUI", "", registry);
    EXPECT_EQ(ITMS_Get_URL(buffer, sizeof buffer), 22);
    EXPECT_EQ(ITMS_Get_URL(nullptr, 64), 0);
    EXPECT_EQ(ITMS_Get_Name(nullptr, 64), 0);
}
