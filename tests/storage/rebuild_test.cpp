#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
constexpr char restart[] = "/etc/init.d/iscsitrgt.sh restart";
constexpr uint64_t mib = 1 << 20;

std::string stored(const std::string &section, const std::string &key) {
    return rig::setting(section, key, store);
}

void volume(int number, int logical_volume, const std::string &name, uint64_t mebibytes, bool thin,
            int pool = 1) {
    const std::string n = std::to_string(number), lv = std::to_string(logical_volume);
    rig::fact("Volumes", n, "/share/Vol" + n);
    rig::fact("Volume Types", n, "3");
    rig::fact("Logical Volumes", n, lv);
    rig::fact("Logical Volume Names", lv, name);
    rig::fact("Logical Volume Sizes", lv, std::to_string(mebibytes * 2048));
    rig::fact("Logical Volume Types", lv, thin ? "3" : "1");
    rig::fact("Logical Volume Pools", lv, std::to_string(pool));
}

/// An image file of `size` MiB of which `written` MiB hold data.
void image(const std::string &path, int size, int written) {
    rig::put(path, "");
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size * mib)), 0);
    const std::string chunk(mib, 'x');
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    close(fd);
}

class Rebuild : public testing::Test {
protected:
    void SetUp() override {
        rig::set("iSCSI", "Uni String", "1a2b3c");
        rig::stand_in("/sbin/uuidgen", {.output = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d\n"});
        rig::stand_in("/etc/init.d/iscsitrgt.sh");
        rig::put_folder("/share");
    }
};

} // namespace

TEST_F(Rebuild, TheStoreIsRebuiltFromLogicalVolumesAndImageSets) {
    rig::fact("Volumes", "Count", "2");
    volume(1, 5, "vg1-lv5", 10240, true);
    volume(2, 6, "vg2-lv6", 2048, true);
    std::string name = "old";
    ASSERT_EQ(CFG_Add_Target_Info(name.data(), nullptr, 0, 0, nullptr, 0), 0);
    for (int i = 0; i < 3; ++i)
        image("/share/My-Vol/.@iscsi.img/iSCSI-vm1-5f3a1b2c.00" + std::to_string(i), 3, 3);
    image("/share/Other/.@iscsi.img/iSCSI-vm1-00000002.000", 4, 1);
    image("/share/Other/.@iscsi.img/iSCSI-vm1-00000002.001", 4, 1);
    rig::put("/share/Other/.@iscsi.img/notes.txt", "x");
    rig::commands();

    EXPECT_EQ(Restore_iSCSI_Cfg(), 0);
    EXPECT_COMMANDS("/sbin/uuidgen", "/sbin/uuidgen", "/sbin/uuidgen", "/sbin/uuidgen", restart);
    EXPECT_EQ(stored("target0Info", "targetIQN"), rig::missing);
    EXPECT_EQ(stored("iSCSIPortal", "bServiceEnable"), "TRUE");
    EXPECT_EQ(stored("LUN0Info", "LUNName"), "Lun_0");
    EXPECT_EQ(stored("LUN0Info", "LUNPath"), "/share/Vol1");
    EXPECT_EQ(stored("LUN0Info", "LUNLVMPath"), "vg1-lv5");
    EXPECT_EQ(stored("LUN0Info", "LUNCapacity"), "10240");
    EXPECT_EQ(stored("LUN0Info", "LUNThinAllocate"), "TRUE");
    EXPECT_EQ(stored("LUN0Info", "LUNThreshold"), "80");
    EXPECT_EQ(stored("LUN0Info", "LUNStatus"), "1");
    EXPECT_EQ(stored("LUN0Info", "LUNSerialNum"), "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");
    EXPECT_EQ(stored("LUN0Info", "LUNNAA"), "60a3f9ca1b2c3d4de5f6d4a7bd8c9dd0");
    EXPECT_EQ(stored("LUN1Info", "LUNName"), "Lun_1");

    EXPECT_EQ(stored("LUN2Info", "LUNName"), "vm1");
    EXPECT_EQ(stored("LUN2Info", "LUNPath"), "/share/My-Vol");
    EXPECT_EQ(stored("LUN2Info", "LUNMetaPath"), "/share/My-Vol/.@iscsi.img/iSCSI-vm1-5f3a1b2c:003");
    EXPECT_EQ(stored("LUN2Info", "LUNCapacity"), "9");
    EXPECT_EQ(stored("LUN2Info", "LUNThinAllocate"), "FALSE");
    EXPECT_EQ(stored("LUN2Info", "LUNStatus"), "1");
    EXPECT_EQ(rig::setting("LUN2Info", "LUNOPPercent", "/tmp/instant_alloc.conf"), "100.00%");
    EXPECT_EQ(CFG_Get_Instant_Alloc_Size_In_MB("/share/My-Vol"), 0u);
    EXPECT_EQ(stored("LUN3Info", "LUNName"), "iSCSI-vm1-00000002");
    EXPECT_EQ(stored("LUN3Info", "LUNThinAllocate"), "TRUE");
    EXPECT_EQ(stored("LUN3Info", "LUNCapacity"), "8");
    EXPECT_EQ(stored("LUN4Info", "LUNName"), rig::missing);
    CFG_LUN_INFO lun;
    ASSERT_EQ(CFG_Get_LUN_Info_By_Name("vm1", &lun), 0);
    EXPECT_EQ(lun.status, 1);
}

TEST_F(Rebuild, LinksUnderTheSharesDoNotRestoreAnImageSetTwice) {
    rig::fact("Volumes", "Count", "0");
    image("/share/Vol1/.@iscsi.img/iSCSI-vm1-5f3a1b2c.000", 2, 2);
    image("/elsewhere/iSCSI-vm2-00000003.000", 2, 2);
    rig::put_link("/share/Public", "/share/Vol1");
    rig::put_link("/share/Vol1/.@iscsi.img/iSCSI-vm2-00000003.000", "/elsewhere/iSCSI-vm2-00000003.000");

    EXPECT_EQ(Restore_iSCSI_Cfg(), 0);
    EXPECT_EQ(stored("LUN0Info", "LUNName"), "vm1");
    EXPECT_EQ(stored("LUN0Info", "LUNMetaPath"), "/share/Vol1/.@iscsi.img/iSCSI-vm1-5f3a1b2c:001");
    EXPECT_EQ(stored("LUN1Info", "LUNName"), rig::missing);
    EXPECT_EQ(stored("iSCSIPortal", "LUNBitmap00"), "00000001");
}

TEST_F(Rebuild, WithoutSharesOnlyLogicalVolumesComeBack) {
    rig::erase("/share");
    rig::fact("Volumes", "Count", "1");
    volume(1, 5, "vg1-lv5", 1024, false);
    rig::fact("Cluster", "Enable", "TRUE");
    rig::journal();
    rig::commands();
    EXPECT_EQ(Restore_iSCSI_Cfg(), -1);
    EXPECT_EQ(stored("LUN0Info", "LUNThinAllocate"), "FALSE");
    EXPECT_EQ(stored("LUN0Info", "LUNThreshold"), "-1");
    EXPECT_EQ(stored("iSCSIPortal", "bServiceEnable"), "TRUE");
    EXPECT_COMMANDS("/sbin/uuidgen");
    EXPECT_EQ(rig::journal().back(), "HA_Restart_ISCSI_By_Pacemaker");
}

TEST_F(Rebuild, OnlyUnusedLogicalVolumesAreRecovered) {
    rig::fact("Volumes", "Count", "2");
    volume(1, 5, "vg1-lv5", 1024, true);
    volume(2, 6, "vg2-lv6", 2048, true, 4);
    std::string path = "/share/Vol1";
    ASSERT_EQ(
        CFG_Add_LUN_Info("used", path.data(), "1", 1, 80, nullptr, nullptr, 0, ISCSI_LUN_VOLUME, "vg1", 512),
        0);
    CFG_Set_LUN_Status_By_Index(0, 1);
    rig::commands();
    EXPECT_EQ(Recover_Dangling_iSCSI_LUN(), 0);
    EXPECT_COMMANDS("/sbin/uuidgen", restart);
    EXPECT_EQ(stored("LUN1Info", "LUNName"), "Lun_1_Recover_From_Pool_4");
    EXPECT_EQ(stored("LUN1Info", "LUNPath"), "/share/Vol2");
    EXPECT_EQ(stored("LUN1Info", "LUNCapacity"), "2048");
    const std::string before = rig::content(store);
    EXPECT_EQ(Recover_Dangling_iSCSI_LUN(), 0);
    EXPECT_COMMANDS();
    EXPECT_EQ(rig::content(store), before);
}
