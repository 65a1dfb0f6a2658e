#include <ostra/system.h>

#include "tests/rig/test.h"

TEST(AppHook, TellsTheOptimiserAndTheTokenStore) {
    rig::stand_ins(
        {"/usr/local/sbin/zboost_util", "/sbin/del_online_user_by_client_app", "/sbin/ztoken_util"});
    rig::fact("Token Apps", "id7", "Photos");
    EXPECT_EQ(App_Post_Process("Photos", "remove"), 0);
    EXPECT_COMMANDS();

    rig::set("Photos", "Display_Name", "My Photos", "/etc/config/zpkg.conf");
    rig::fact("Packages", "Zboost", "TRUE");
    for (const char *action : {"start", "stop", "restart", "remove"})
        EXPECT_EQ(App_Post_Process("Photos", action), 0);
    EXPECT_EQ(App_Post_Process(nullptr, "remove"), 0);
    EXPECT_COMMANDS(
        "/usr/local/sbin/zboost_util -S -n Photos -E 0", "/usr/local/sbin/zboost_util -S -n Photos -E 0",
        "/sbin/del_online_user_by_client_app 'My Photos'", "/usr/local/sbin/zboost_util -R -n Photos",
        "/sbin/del_online_user_by_client_app 'My Photos'", "/sbin/ztoken_util -a delete -P id7");
}
