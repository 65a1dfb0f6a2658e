#include <ostra/sharing.h>

#include "tests/rig/test.h"

TEST(RemoteLogin, HasItsDefaultsWhenNothingIsStored) {
    EXPECT_EQ(Is_SSH_Enabled(), 0);
    EXPECT_EQ(Is_TELNET_Enabled(), 0);
    EXPECT_EQ(Is_SFTP_Enabled(), 1);
    EXPECT_EQ(Get_SSH_Port(), 22);
    EXPECT_EQ(Get_TELNET_Port(), 13131);
}

TEST(RemoteLogin, StoresSwitchesAndPorts) {
    EXPECT_NE(Enable_SSH(5), 0);
    EXPECT_NE(Enable_SFTP(0), 0);
    EXPECT_NE(Set_TELNET_Port(2323), 0);
    EXPECT_EQ(rig::setting("LOGIN", "SSH Enable"), "TRUE");
    EXPECT_EQ(rig::setting("LOGIN", "SFTP Enable"), "FALSE");
    EXPECT_EQ(Is_SSH_Enabled(), 1);
    EXPECT_EQ(Is_SFTP_Enabled(), 0);
    EXPECT_EQ(Get_TELNET_Port(), 2323);

    rig::set("LOGIN", "SSH Enable", "false");
    rig::set("LOGIN", "SSH Port", "ssh");
    EXPECT_EQ(Is_SSH_Enabled(), 0);
    EXPECT_EQ(Get_SSH_Port(), 0);

    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_TELNET(1), 0);
    EXPECT_EQ(Set_SSH_Port(2222), 0);
}

TEST(RemoteLogin, RunsTheLoginScript) {
    rig::stand_in("/etc/init.d/login.sh", {.status = 3});
    EXPECT_EQ(Remote_Login_Restart(), 3 << 8);
    EXPECT_EQ(Remote_Login_Reload(), 3 << 8);
    EXPECT_COMMANDS("/etc/init.d/login.sh restart", "/etc/init.d/login.sh reload");
}
