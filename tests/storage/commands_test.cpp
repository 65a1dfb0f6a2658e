#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <string>
#include <sys/stat.h>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
constexpr char tool[] = "/sbin/iscsi_util";
constexpr char all[] = "iqn.2004-04.example.ostra:all:iscsi.default.ffffff";
constexpr char acl[] = "/sbin/iscsi_util --add_target_acl path=/tmp/target_acl.conf";

std::string stored(const std::string &section, const std::string &key) {
    return rig::setting(section, key, store);
}

std::string iqn_of(const std::string &name) {
    return "iqn.2004-04.example.ostra:nas:iscsi." + name + ".1a2b3c";
}

std::string run(const std::string &arguments) { return std::string{tool} + " " + arguments; }

class Commands : public testing::Test {
protected:
    void SetUp() override {
        // Has to come before the target is added: generated IQNs end in this string, and iqn_of
        // relies on it.
        rig::set("iSCSI", "Uni String", "1a2b3c");
        rig::put_folder("/share/Vol1");
        std::string name = "t0";
        ASSERT_EQ(CFG_Add_Target_Info(name.data(), "Zero", 0, 1, nullptr, 0), 0);
        std::string path = "/share/Vol1";
        char meta[512] = "";
        ASSERT_EQ(CFG_Add_LUN_Info("disk", path.data(), "1.5", 1, 80, nullptr, meta, sizeof meta,
                                   ISCSI_LUN_FILE, nullptr, 512),
                  0);
        meta_ = meta;
        rig::stand_in(tool);
        rig::commands();
    }

    // Cuts the meta path at its colon and adds a three-digit number: 0 gives the ending .000 and
    // 12 gives .012. The padding fits numbers from 0 to 99.
    std::string image(int number) const {
        return meta_.substr(0, meta_.find(':')) + "." + (number < 10 ? "00" : "0") + std::to_string(number);
    }

    std::string meta_;
};

} // namespace

TEST_F(Commands, TargetsAreAddedEditedAndRemoved) {
    EXPECT_EQ(Cmd_Add_Target(iqn_of("t0").c_str(), "Zero", 0, 1), 0);
    EXPECT_COMMANDS(run("--add_target targetIQN=" + iqn_of("t0") +
                        ",servicePort=3260,bTargetDataDigest=0,bTargetHeaderDigest=1,targetAlias=Zero"),
                    acl);
    EXPECT_EQ(Cmd_Add_Target("iqn.unknown", "x", 0, 0), -1);
    EXPECT_COMMANDS();

    CFG_TARGET_INFO previous{};
    ASSERT_EQ(CFG_Get_Target_Info_By_Index(0, &previous), 0);
    // An edit sends what differs from previous. With equal digests a last argument of 0 leaves
    // nothing to send and gives -1, while -1 sends targetEnable=0. The third call also turns the
    // data digest on, so that field goes out with targetEnable=1; the unchanged header digest is
    // left out.
    EXPECT_EQ(Cmd_Edit_Target(&previous, 0, nullptr, nullptr, 0, 1, 0), -1);
    EXPECT_EQ(Cmd_Edit_Target(&previous, 0, nullptr, nullptr, 0, 1, -1), 0);
    EXPECT_EQ(Cmd_Edit_Target(&previous, 0, nullptr, nullptr, 1, 1, 5), 0);
    EXPECT_COMMANDS(run("--edit_target targetIQN=" + iqn_of("t0") + ",targetEnable=0"),
                    run("--edit_target targetIQN=" + iqn_of("t0") + ",bTargetDataDigest=1,targetEnable=1"));

    ASSERT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 0), 0);
    // Removal works from the inside out: first the LUN grant, then the LUN, then the target's ACL,
    // and the target itself last.
    EXPECT_EQ(Cmd_Remove_Target_By_Index(0), 0);
    EXPECT_COMMANDS(
        run("--remove_lun_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=" + all + ",initiatorLUNNumber=0"),
        run("--detach_target_lun targetIQN=" + iqn_of("t0") + ",LUNNumber=0"),
        run("--remove_target_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=" + all),
        run("--remove_target targetIQN=" + iqn_of("t0")));
    EXPECT_EQ(Cmd_Remove_Target_By_Index(5), -1);
}

TEST_F(Commands, AFileBasedLunGetsItsImageAndIsAttachedUnderItsStorageName) {
    // The size is in MiB: the 1.5 given at setup times 1024 is 1536, and the image must be 1536 <<
    // 20 bytes long.
    EXPECT_EQ(Cmd_Add_LUN(0, meta_.c_str(), 1536, 1, nullptr), 0);
    struct stat status {};
    ASSERT_EQ(stat(image(0).c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 1536LL << 20);
    EXPECT_EQ(stored("LUN0Info", "LUNStatus"), "1");
    EXPECT_COMMANDS(run("--add_lun LUNName=disk,LUNMetaPath=" + meta_));

    ASSERT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 0), 0);
    // Attaching first adds the LUN again under its configured name disk, then refers to it as
    // stor_lun0.
    EXPECT_EQ(Cmd_Attach_Target_LUN_By_Index(0, 0, 0), 0);
    EXPECT_COMMANDS(run("--add_lun LUNName=disk,LUNMetaPath=" + meta_),
                    run("--attach_target_lun targetIQN=" + iqn_of("t0") + ",LUNName=stor_lun0,LUNNumber=0"),
                    run("--add_lun_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=" + all +
                        ",LUNNumber=0,initiatorLUNNumber=0,accessMode=0"));
    EXPECT_EQ(Cmd_Attach_Target_LUN_By_Index(0, 0, -1), -1);
    EXPECT_EQ(Cmd_Detach_Target_LUN_By_Index(0, 0, -1), -1);
    EXPECT_COMMANDS();

    // A stored mode of 0 is sent as accessMode=1, whereas the attach above, made before this key
    // was set, sent 0.
    rig::set("LUN0Init0Info", "accessMode", "0", store);
    EXPECT_EQ(Cmd_Enable_Target_LUN_By_Index(0, 0, 0, 1), 0);
    EXPECT_EQ(rig::commands().back(), run("--add_lun_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=" + all +
                                          ",LUNNumber=0,initiatorLUNNumber=0,accessMode=1"));
    EXPECT_EQ(Cmd_Enable_Target_LUN_By_Index(0, 0, 0, 0), 0);
    EXPECT_COMMANDS(
        run("--remove_lun_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=" + all + ",initiatorLUNNumber=0"),
        run("--detach_target_lun targetIQN=" + iqn_of("t0") + ",LUNNumber=0"));
}

TEST_F(Commands, AFailedAddDeletesOnlyTheImagesItMade) {
    // The tool now exits with 2, yet the add answers 0, keeps the image and stores status 1 while
    // the portal service is off. Once the service is on, the same failure is returned and the
    // status becomes -1.
    rig::stand_in(tool, {.status = 2});
    EXPECT_EQ(Cmd_Add_LUN(0, meta_.c_str(), 1536, 1, "serial-1"), 0);
    EXPECT_EQ(stored("LUN0Info", "LUNStatus"), "1");
    EXPECT_TRUE(rig::present(image(0)));
    EXPECT_COMMANDS(run("--add_lun LUNName=disk,LUNMetaPath=" + meta_ + ",LUNSerialNum=serial-1"));

    ASSERT_EQ(CFG_Enable_Portal_Service(1, nullptr), 0);
    EXPECT_EQ(Cmd_Add_LUN(0, meta_.c_str(), 1536, 1, nullptr), 2);
    EXPECT_EQ(stored("LUN0Info", "LUNStatus"), "-1");
    EXPECT_TRUE(rig::present(image(0)));
    // The image was there before the second call, so that failure kept it. With the file gone, the
    // third call makes its own image and has to delete it again when the tool fails.
    rig::erase(image(0));
    EXPECT_EQ(Cmd_Add_LUN(0, meta_.c_str(), 1536, 1, nullptr), 2);
    EXPECT_FALSE(rig::present(image(0)));
}

TEST_F(Commands, AValueWithACommaIsNeverSent) {
    std::string path = "/share/Vol1";
    ASSERT_EQ(
        CFG_Add_LUN_Info("a,b", path.data(), "1", 1, 80, nullptr, nullptr, 0, ISCSI_LUN_DEVICE, nullptr, 512),
        1);
    rig::commands();
    // Commas separate the fields of a command, so the name a,b would split in two. With the
    // service off the call answers 0 without sending anything; with it on, the refusal shows as -1
    // and as status -1.
    EXPECT_EQ(Cmd_Add_LUN(1, "/dev/sdz", 1024, 1, "s"), 0);
    EXPECT_COMMANDS();
    ASSERT_EQ(CFG_Enable_Portal_Service(1, nullptr), 0);
    EXPECT_EQ(Cmd_Add_LUN(1, "/dev/sdz", 1024, 1, "s"), -1);
    EXPECT_EQ(stored("LUN1Info", "LUNStatus"), "-1");
    EXPECT_COMMANDS();
}

TEST_F(Commands, AGrowthIsCompletedOnceAndItsKeysGo) {
    ASSERT_EQ(Cmd_Add_LUN(0, meta_.c_str(), 1536, 1, nullptr), 0);
    // Growing to 1025 needs a second image, so the pending meta path ends in 002. The growth waits
    // in the LUNExpand keys until Cmd_Edit_LUN carries it out.
    ASSERT_EQ(CFG_Edit_LUN_Info(0, "disk", "/share/Vol1", "1025", 1, 80), 1);
    const std::string grown = stored("LUN0Info", "LUNExpandMeta");
    ASSERT_TRUE(grown.ends_with(":002")) << grown;
    rig::put("/sys/kernel/config/target/core/iblock_0/stor_lun0/attrib/tp_threshold_percent", "");
    rig::commands();
    // Makes image 1, announces it by its index and moves the pending values into the regular keys,
    // deleting the pending ones. The capacity becomes 1025 times 1024, which is 1049600.
    EXPECT_EQ(Cmd_Edit_LUN(0, nullptr, nullptr, "1025", 1), 0);
    EXPECT_COMMANDS(run("--expand_lun LUNName=stor_lun0,LUNMetaPath=" + grown + ",FileIndex=1"));
    EXPECT_TRUE(rig::present(image(1)));
    EXPECT_EQ(stored("LUN0Info", "LUNMetaPath"), grown);
    EXPECT_EQ(stored("LUN0Info", "LUNCapacity"), "1049600");
    EXPECT_EQ(stored("LUN0Info", "LUNFileCount"), "2");
    EXPECT_EQ(stored("LUN0Info", "LUNExpandMeta"), rig::missing);
    EXPECT_EQ(stored("LUN0Info", "LUNExpandCapacity"), rig::missing);
    EXPECT_EQ(rig::content("/sys/kernel/config/target/core/iblock_0/stor_lun0/attrib/tp_threshold_percent"),
              "80\n");
    // With the pending keys gone there is nothing left to complete, so a repeat fails without
    // making image 2 or raising the file count.
    EXPECT_EQ(Cmd_Edit_LUN(0, nullptr, nullptr, "1025", 1), -1);
    EXPECT_FALSE(rig::present(image(2)));
    EXPECT_EQ(stored("LUN0Info", "LUNFileCount"), "2");
    EXPECT_EQ(Cmd_Edit_LUN(0, nullptr, nullptr, nullptr, 1), -1);
    EXPECT_COMMANDS();

    EXPECT_EQ(Cmd_Remove_LUN_By_Name("disk"), 0);
    EXPECT_COMMANDS(run("--remove_lun LUNName=stor_lun0"));
    EXPECT_FALSE(rig::present(image(0)));
    EXPECT_FALSE(rig::present(image(1)));
    EXPECT_EQ(Cmd_Remove_LUN_By_Index(-1), -1);
}

TEST_F(Commands, AccessGoesToTheInitiatorsThatTheStoreNames) {
    ASSERT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 0), 0);
    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.one", "One"), 1);
    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.two", nullptr), 2);
    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.three", "Three"), 3);
    // A mode of -1 means no access: iqn.three still gets the target ACL below but no LUN grant,
    // and removing it later sends nothing.
    rig::set("LUN0Init3Info", "accessMode", "-1", store);
    rig::commands();
    EXPECT_EQ(Cmd_Add_Target_Init_By_Iqn(iqn_of("t0").c_str(), all, 0, nullptr, nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_COMMANDS(acl, acl, acl,
                    run("--add_lun_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=" + all +
                        ",LUNNumber=0,initiatorLUNNumber=0,accessMode=0"));
    EXPECT_EQ(Cmd_Add_Target_Init_By_Iqn(iqn_of("t0").c_str(), "iqn.three", 0, nullptr, nullptr, 0, nullptr,
                                         nullptr),
              0);
    EXPECT_COMMANDS(acl);

    // The first argument is the mode so far, the last one the mode wanted. From 1 to 1 sends
    // nothing, from 1 to -1 withdraws the grant, and from -1 to 0 adds it, with 0 again sent as
    // accessMode=1.
    EXPECT_EQ(Cmd_Edit_LUN_Init_By_Name(1, "disk", "iqn.one", 1), 0);
    EXPECT_EQ(Cmd_Edit_LUN_Init_By_Name(1, "disk", "iqn.one", -1), 0);
    EXPECT_EQ(Cmd_Edit_LUN_Init_By_Name(-1, "disk", "iqn.one", 0), 0);
    EXPECT_COMMANDS(
        run("--remove_lun_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=iqn.one,initiatorLUNNumber=0"),
        run("--add_lun_acl targetIQN=" + iqn_of("t0") +
            ",initiatorIQN=iqn.one,LUNNumber=0,initiatorLUNNumber=0,accessMode=1"));
    EXPECT_EQ(Cmd_Edit_LUN_Init_By_Name(0, "none", "iqn.one", 1), -1);

    EXPECT_EQ(Cmd_Remove_Initiator_By_Iqn("iqn.three"), 0);
    EXPECT_COMMANDS();
    EXPECT_EQ(Cmd_Remove_Initiator_By_Iqn("iqn.one"), 0);
    EXPECT_COMMANDS(
        run("--remove_lun_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=iqn.one,initiatorLUNNumber=0"));
    EXPECT_EQ(Cmd_Remove_Initiator_By_Iqn(nullptr), -1);
    EXPECT_EQ(Cmd_Add_Target_LUN_Init_By_Index(0, 0, 0, 9, 1), -1);
    EXPECT_EQ(Cmd_Add_Target_LUN_Init_By_Index(0, 0, 0, 2, 0), 0);
    EXPECT_COMMANDS(run("--add_lun_acl targetIQN=" + iqn_of("t0") +
                        ",initiatorIQN=iqn.two,LUNNumber=0,initiatorLUNNumber=0,accessMode=1"));
}

TEST_F(Commands, AnInitiatorIsAdmittedOnlyWhereTheStoreGivesItAPair) {
    std::string name = "t1";
    ASSERT_EQ(CFG_Add_Target_Info(name.data(), nullptr, 0, 0, nullptr, 0), 1);
    ASSERT_EQ(CFG_Add_Target_LUN_Info_By_Index(1, 0), 0);
    // Registers the initiator without pairing it with a target; the next line adds its one pair,
    // on target 1. That is why t0 does not appear among the commands, although it exists.
    ASSERT_EQ(CFG_Add_Initiator_Section("iqn.one", "One"), 1);
    ASSERT_EQ(CFG_Add_Target_Init_Info_By_Index(1, 1, 0, nullptr, nullptr, 0, nullptr, nullptr), 0);
    ASSERT_EQ(CFG_Remove_Target_Init_info_By_Index(1, 0), 0);
    rig::commands();
    EXPECT_EQ(Cmd_Add_Initiator_By_Iqn("iqn.one"), 0);
    EXPECT_COMMANDS(acl,
                    run("--add_lun_acl targetIQN=" + iqn_of("t1") +
                        ",initiatorIQN=iqn.one,LUNNumber=0,initiatorLUNNumber=0,accessMode=0"),
                    run("--add_target_acl targetIQN=" + iqn_of("t1") + ",initiatorIQN=iqn.one"),
                    run("--edit_lun_acl targetIQN=" + iqn_of("t1") +
                        ",initiatorIQN=iqn.one,LUNNumber=0,initiatorLUNNumber=0,accessMode=0"),
                    "/sbin/iscsi_util --edit_target_acl path=/tmp/target_acl.conf");
    // An index that no initiator has answers 0 here, not -1.
    EXPECT_EQ(Cmd_Add_Initiator_By_Index(9), 0);
}
