#include <ostra/sharing.h>

#include "tests/rig/test.h"

TEST(NfsService, VersionTestsNeedTheGlobalSwitch) {
    EXPECT_EQ(Enable_NFSv40(1), 0);
    EXPECT_EQ(Is_NFSv4_Enabled(), 0);
    rig::set("NFS", "Enable_NFS", "true");
    EXPECT_EQ(Is_NFSv4_Enabled(), 1);
    EXPECT_EQ(Is_NFS_Enabled(), 0);
    EXPECT_EQ(Enable_NFSv3(1), 0);
    EXPECT_EQ(Is_NFS_Enabled(), 1);
    EXPECT_EQ(rig::setting("NFS", "Enable_V3"), "TRUE");

    rig::set("NFS", "Enable_V41", "yes");
    EXPECT_EQ(Is_NFSv41_Enabled(), 0);

    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_Force_Umask(1), -EIO);
}

TEST(NfsService, ChecksAndStoresFixedPorts) {
    for (const char *good : {"2049", "", "99999"})
        EXPECT_EQ(NFS_checkport(good), 1) << good;
    for (const char *bad : {"a123", "12b4", "123456", "-1"})
        EXPECT_EQ(NFS_checkport(bad), 0) << bad;

    EXPECT_EQ(Set_NFS_Fixed_Port("875", nullptr, "32769", "892", "662"), 0);
    EXPECT_EQ(rig::setting("NFS", "NLM_TCP_Port"), "0");
    EXPECT_EQ(Get_NFS_Rquotad_Port(), 875);
    EXPECT_EQ(Get_NFS_NLM_UDP_Port(), 32769);
    EXPECT_EQ(Get_NFS_Mountd_Port(), 892);
    EXPECT_EQ(Get_NFS_Statd_Port(), 662);
}

// The kernel's switch is not there without its NFS server, so only the daemon is seen.
TEST(NfsService, LogSwitchReachesTheMountDaemon) {
    rig::stand_in("/sbin/pidof", {.status = 1});
    EXPECT_EQ(Enable_NFS_LOG(2), 0);
    EXPECT_EQ(rig::setting("NFS", "ENABLE_NFS_LOG"), "TRUE");

    rig::stand_in("/sbin/pidof", {.output = "77\n"});
    rig::stand_in("/bin/kill");
    EXPECT_EQ(Enable_NFS_LOG(1), 1);
    EXPECT_COMMANDS("/sbin/pidof rpc.mountd", "/sbin/pidof rpc.mountd", "/bin/kill -HUP 77");
}

TEST(NfsService, GlobalSwitchStartsOnlyWhatIsServed) {
    rig::stand_in("/etc/init.d/nfs");
    EXPECT_EQ(Enable_Global_NFS(1), 0);
    EXPECT_EQ(rig::setting("NFS", "Enable_NFS"), "TRUE");
    EXPECT_COMMANDS("/etc/init.d/nfs stop");

    rig::set("NFS", "Enable_V3", "TRUE");
    EXPECT_EQ(Enable_NFS(1), 0);
    EXPECT_COMMANDS("/etc/init.d/nfs restart");
    EXPECT_JOURNAL("Umount_NFS_MP 0");

    rig::set("NFS", "Enable_V41", "TRUE");
    rig::fact("Cluster", "Enable", "TRUE");
    EXPECT_EQ(Enable_Global_NFS(0), 0);
    EXPECT_JOURNAL("HA_Stop_Services_By_Pacemaker 4");

    rig::fact("Cluster", "Enable", "FALSE");
    rig::stand_in("/etc/init.d/nfs", {.status = 1});
    EXPECT_EQ(Enable_Global_NFS(1), -1);
    EXPECT_EQ(restart_NFS(), 0);
}
