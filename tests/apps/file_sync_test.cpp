#include <ostra/apps.h>

#include "tests/rig/test.h"

namespace {

constexpr char script[] = "/etc/init.d/zeesyncsrv.sh";

} // namespace

TEST(FileSync, ServerCallsRunTheirProgramsAndAnswerZero) {
    rig::stand_in(script, {.status = 1});
    rig::stand_in("/sbin/zeesyncsrv_util", {.status = 2});
    EXPECT_EQ(Restart_Zobox(), 0);
    EXPECT_EQ(Reload_Zobox(), 0);
    EXPECT_EQ(Renew_Zobox_Syncing_Folder_Config(12), 0);
    EXPECT_EQ(Renew_Zobox_Syncing_Folder_Config(-1), 0);
    EXPECT_COMMANDS("/etc/init.d/zeesyncsrv.sh restart", "/etc/init.d/zeesyncsrv.sh reload",
                    "/sbin/zeesyncsrv_util -S 12", "/sbin/zeesyncsrv_util -S -1");
    EXPECT_EQ(Restart_Zobox_in_Background(), 0);
    EXPECT_EQ(rig::await_commands(1), rig::Lines{"/etc/init.d/zeesyncsrv.sh restart"});
    rig::erase(script);
    EXPECT_EQ(Restart_Zobox(), 0);
}

TEST(FileSync, SharesAndTheSwitch) {
    EXPECT_EQ(Is_Zobox_Syncing_Folder("homes"), 0);
    EXPECT_EQ(Is_Zobox_Syncing_Folder(nullptr), 0);
    EXPECT_EQ(Is_Zobox_Syncing_Folder("Homes"), 1);
    EXPECT_EQ(Is_Zobox_Syncing_Folder("Public"), 1);
    EXPECT_EQ(Is_Zobox_Enable(), 0);
    rig::put("/var/zfunc/zobox.enable", "");
    EXPECT_EQ(Is_Zobox_Enable(), 1);
}
