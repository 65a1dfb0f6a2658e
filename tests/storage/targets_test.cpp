#include <ostra/platform/encoders.h>
#include <ostra/storage.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
constexpr char prefix[] = "iqn.2004-04.example.ostra:nas:iscsi.";

int add_target(const char *name, char *iqn = nullptr, int size = 0) {
    std::string text = name;
    return CFG_Add_Target_Info(text.data(), nullptr, 0, 0, iqn, size);
}

std::string iqn_of(const std::string &name) { return prefix + name + ".1a2b3c"; }

/// The value of a key in a section of the store, or `missing`.
std::string stored(const std::string &section, const std::string &key) {
    return rig::setting(section, key, store);
}

class Targets : public testing::Test {
protected:
    void SetUp() override { rig::set("iSCSI", "Uni String", "1A2B3C"); }
};

} // namespace

TEST_F(Targets, ATargetIsCreatedOnceWithItsIqnAndOpenToAll) {
    char name[] = "Backup1";
    char iqn[224] = "";
    {
        const rig::Replacements replaced{store};
        EXPECT_EQ(CFG_Add_Target_Info(name, nullptr, 1, 0, iqn, sizeof iqn), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_STREQ(name, "backup1");
    EXPECT_EQ(iqn, iqn_of("backup1"));
    EXPECT_EQ(stored("target0Info", "targetAlias"), "Target 0");
    EXPECT_EQ(stored("target0Info", "bTargetDataDigest"), "TRUE");
    EXPECT_EQ(stored("target0Info", "bTargetHeaderDigest"), "FALSE");
    EXPECT_EQ(stored("target0Info", "targetStatus"), "0");
    EXPECT_EQ(stored("target0Info", "CREATE_ON_FW"), "--");
    EXPECT_NE(stored("target0Info", "CREATE_TIME"), rig::missing);
    EXPECT_EQ(stored("TargetKey", "target_" + iqn_of("backup1")), "0");
    EXPECT_EQ(stored("target0Info", "targetInitBitmap00"), "00000001");
    EXPECT_EQ(stored("init0Info", "initiatorTargetBitmap00"), "00000001");
    EXPECT_EQ(stored("target0Init0Info", "bCHAPEnable"), "FALSE");
    EXPECT_EQ(stored("target0Init0Info", "aes_encode_flag"), "1");
    EXPECT_EQ(stored("iSCSIPortal", "bServiceEnable"), "FALSE");

    const std::string created = rig::content(store);
    EXPECT_EQ(add_target("BACKUP1"), 0);
    EXPECT_EQ(rig::content(store), created);
    EXPECT_EQ(add_target("bad=name"), -1);
    EXPECT_EQ(add_target("two\nlines"), -1);
    EXPECT_EQ(CFG_Add_Target_Info(nullptr, nullptr, 0, 0, nullptr, 0), -1);
    EXPECT_EQ(rig::content(store), created);

    CFG_TARGET_INFO target;
    std::memset(&target, 0x55, sizeof target);
    EXPECT_EQ(CFG_Get_Target_Info_By_Iqn(iqn, &target), 0);
    EXPECT_EQ(target.index, 0);
    EXPECT_STREQ(target.name, "backup1");
    EXPECT_STREQ(target.alias, "Target 0");
    EXPECT_EQ(target.data_digest, 1);
    EXPECT_EQ(target.header_digest, 0);
    EXPECT_EQ(target.max_connections, 8);
    EXPECT_EQ(target.status, 0);
    EXPECT_EQ(target.initiator_count, 1);
    EXPECT_EQ(target.initiators[0], 0);
    EXPECT_EQ(target.lun_count, 0);
    EXPECT_EQ(target.cluster_on, 1);
    EXPECT_EQ(stored("target0Info", "bTargetClusterEnable"), "TRUE");
    EXPECT_EQ(CFG_Get_Target_Info_By_Iqn("iqn.unknown", &target), -1);
    EXPECT_EQ(CFG_Get_Target_Info_By_Index(0, nullptr), -1);

    char text[256] = "";
    EXPECT_EQ(CFG_Get_Target_Name_By_Iqn(iqn, text, sizeof text), text);
    EXPECT_STREQ(text, "backup1");
    EXPECT_EQ(CFG_Get_Target_Iqn_By_Index(0, text, sizeof text), text);
    EXPECT_STREQ(text, iqn);
    EXPECT_EQ(CFG_Get_Target_Name_By_Index(1, text, sizeof text), nullptr);
    EXPECT_EQ(CFG_Get_Target_Index_By_Iqn(iqn), 0);
    EXPECT_EQ(CFG_Get_Target_Index_By_Iqn(nullptr), -1);
    char asked[] = "BackUp1";
    EXPECT_EQ(CFG_Get_Target_Index_By_Name(asked), 0);
    EXPECT_STREQ(asked, "backup1");
    char other[] = "backup2";
    EXPECT_EQ(CFG_Get_Target_Index_By_Name(other), -1);
}

TEST_F(Targets, TheUnitSuffixComesFromTheFirstLanInterfaceWhenItIsMissing) {
    rig::set("iSCSI", "Uni String", "");
    char iqn[224] = "";
    EXPECT_EQ(add_target("a", iqn, sizeof iqn), 0);
    const std::string suffix = rig::setting("iSCSI", "Uni String");
    ASSERT_EQ(suffix.size(), 6u);
    EXPECT_EQ(iqn, prefix + std::string{"a."} + suffix);
}

TEST_F(Targets, IndexesAreTakenLowestFirst) {
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(add_target(("t" + std::to_string(index)).c_str()), index);
    EXPECT_EQ(CFG_Remove_Target_Info_By_Iqn(iqn_of("t3").c_str()), 3);
    EXPECT_EQ(stored("target3Info", "targetIQN"), rig::missing);
    EXPECT_EQ(stored("TargetKey", "target_" + iqn_of("t3")), rig::missing);
    EXPECT_EQ(CFG_Is_Target_Valid(3), 0);
    EXPECT_EQ(add_target("new"), 3);
    int targets[8] = {};
    EXPECT_EQ(CFG_Get_Portal_Target_List(4, targets), 4);
    EXPECT_EQ(std::vector<int>(targets, targets + 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(CFG_Get_Portal_Init_List(8, targets), 1);
    EXPECT_EQ(CFG_Remove_Target_Info_By_Iqn("iqn.unknown"), -1);
    EXPECT_EQ(CFG_Remove_Target_Info_By_Index(256), -1);

    rig::put(store, "[iSCSIPortal]\ntargetBitmap00 = FFFFFFFF\n");
    EXPECT_EQ(add_target("after"), 32);
    EXPECT_EQ(stored("iSCSIPortal", "targetBitmap00"), "FFFFFFFF");
    EXPECT_EQ(stored("iSCSIPortal", "targetBitmap01"), "00000001");
    EXPECT_EQ(CFG_Is_Target_Valid(32), 1);
    EXPECT_EQ(CFG_Is_Target_Valid(31), 1);
    EXPECT_EQ(CFG_Is_Target_Valid(-1), 0);

    std::string full = std::string{"[iSCSIPortal]\ntargetIQNPrefix = "} + prefix + "\n";
    for (int word = 0; word < 8; ++word)
        full += "targetBitmap0" + std::to_string(word) + " = ffffffff\n";
    rig::put(store, full);
    CFG_New_Config(0);
    const std::string before = rig::content(store);
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(add_target("none"), -1); }), "error add_target_info\n");
    EXPECT_EQ(rig::content(store), before);
}

TEST_F(Targets, EditingChecksTheNameAndTheService) {
    ASSERT_EQ(add_target("disk"), 0);
    CFG_TARGET_INFO previous{};
    EXPECT_EQ(CFG_Edit_Target_Info(0, "disk", "Mine", 1, 1, -1, nullptr), -1);
    const std::string before = rig::content(store);
    EXPECT_EQ(CFG_Edit_Target_Info(0, "disk", "Mine", 1, 1, -1, &previous), -EACCES);
    EXPECT_EQ(rig::content(store), before);

    ASSERT_EQ(CFG_Enable_Portal_Service(1, nullptr), 0);
    EXPECT_EQ(CFG_Edit_Target_Info(0, "other", "Mine", 1, 1, -1, &previous), 0);
    EXPECT_EQ(stored("target0Info", "targetStatus"), "-1");
    EXPECT_EQ(stored("target0Info", "targetAlias"), "Target 0");

    EXPECT_EQ(CFG_Edit_Target_Info(0, "disk", "Mine", 1, 0, -1, &previous), 0);
    EXPECT_STREQ(previous.alias, "Target 0");
    EXPECT_EQ(previous.status, -1);
    EXPECT_EQ(previous.data_digest, 0);
    EXPECT_EQ(stored("target0Info", "targetAlias"), "Mine");
    EXPECT_EQ(stored("target0Info", "bTargetDataDigest"), "TRUE");
    EXPECT_EQ(stored("target0Info", "bTargetHeaderDigest"), "FALSE");
    EXPECT_NE(stored("target0Info", "LAST_MODIFY_TIME"), rig::missing);
}

TEST_F(Targets, LunsAreMappedUnderTheLowestFreeNumber) {
    ASSERT_EQ(add_target("disk"), 0);
    const std::string iqn = iqn_of("disk");
    for (const auto &[section, key, value] : {std::tuple{"LUN5Info", "LUNStatus", "1"},
                                              {"LUN7Info", "LUNStatus", "0"},
                                              {"LUNKey", "LUN_five", "5"},
                                              {"LUNKey", "LUN_seven", "7"},
                                              {"iSCSIPortal", "LUNBitmap00", "000000a0"}})
        rig::set(section, key, value, store);

    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Iqn(iqn.c_str(), "seven"), 0);
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 5), 1);
    EXPECT_EQ(stored("LUN5Info", "LUNStatus"), "2");
    EXPECT_EQ(stored("LUN7Info", "LUNStatus"), "0");
    EXPECT_EQ(stored("LUN5Target0Info", "LUNNumber"), "1");
    EXPECT_EQ(stored("LUN5Target0Info", "LUNEnable"), "TRUE");
    EXPECT_EQ(stored("LUN5Info", "LUNTargetBitmap00"), "00000001");
    EXPECT_EQ(stored("target0Info", "targetLUNBitmap00"), "000000a0");
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Iqn(iqn.c_str(), "other"), -1);
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index_Num(0, 6, 1), -1);
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index_Num(0, 6, 256), -1);

    EXPECT_EQ(CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index(iqn.c_str(), 0), 7);
    EXPECT_EQ(CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index(iqn.c_str(), 1), 5);
    EXPECT_EQ(CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index(iqn.c_str(), 2), -1);
    EXPECT_EQ(CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index("iqn.unknown", 0), -1);
    EXPECT_EQ(CFG_Get_Target_LUN_Mapped_Num_By_Iqn(iqn.c_str(), "five"), 1);
    EXPECT_EQ(CFG_Get_Target_LUN_Mapped_Num_By_Index(0, 6), -1);
    EXPECT_EQ(CFG_Does_LUN_Assign_To_Target(5, 0), 1);
    EXPECT_EQ(CFG_Does_LUN_Assign_To_Target(5, 1), 0);
    EXPECT_EQ(CFG_Does_Initiator_Assign_To_Target(0, 0), 1);
    int luns[4] = {};
    EXPECT_EQ(CFG_Get_Target_LUN_Info_By_Iqn(iqn.c_str(), 4, luns), 2);
    EXPECT_EQ(luns[0], 5);
    EXPECT_EQ(luns[1], 7);
    EXPECT_EQ(CFG_Get_Target_LUN_Info_By_Iqn("iqn.unknown", 4, luns), -1);
    int targets[256], numbers[256];
    EXPECT_EQ(CFG_Get_LUN_Init_Mapped_Num_By_Name(
                  "seven", "iqn.2004-04.example.ostra:all:iscsi.default.ffffff", targets, numbers),
              1);
    EXPECT_EQ(targets[0], 0);
    EXPECT_EQ(numbers[0], 0);
    EXPECT_EQ(CFG_Get_LUN_Init_Mapped_Num_By_Index(6, 0, targets, numbers), 0);
    EXPECT_EQ(targets[0], -1);
    EXPECT_EQ(numbers[0], -1);
    EXPECT_EQ(CFG_Get_LUN_Init_Mapped_Num_By_Name("seven", "iqn.unknown", targets, numbers), -1);

    EXPECT_EQ(CFG_Enable_Target_LUN_Info_By_Iqn(iqn.c_str(), "five", 0), 1);
    EXPECT_EQ(stored("LUN5Target0Info", "LUNEnable"), "FALSE");
    EXPECT_EQ(CFG_Enable_Target_LUN_Info_By_Index(0, 6, 1), -1);
    EXPECT_EQ(stored("LUN6Target0Info", "LUNEnable"), rig::missing);

    EXPECT_EQ(CFG_Remove_Target_LUN_info_By_Iqn(iqn.c_str(), "five"), 0);
    EXPECT_EQ(stored("LUN5Info", "LUNStatus"), "1");
    EXPECT_EQ(stored("LUN5Target0Info", "LUNNumber"), rig::missing);
    EXPECT_EQ(stored("target0Info", "targetLUNNumBitmap00"), "00000001");
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index_Num(0, 5, 4), 4);
    EXPECT_EQ(CFG_Remove_Target_LUN_info_By_Iqn(iqn.c_str(), "other"), -1);
}

TEST_F(Targets, ALunMappedAgainKeepsOneNumber) {
    ASSERT_EQ(add_target("disk"), 0);
    for (const auto &[section, key, value] : {std::tuple{"LUN5Info", "LUNStatus", "1"},
                                              {"LUNKey", "LUN_five", "5"},
                                              {"iSCSIPortal", "LUNBitmap00", "00000020"}})
        rig::set(section, key, value, store);
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 5), 0);
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 5), 0);
    EXPECT_EQ(stored("target0Info", "targetLUNNumBitmap00"), "00000001");
    // Asked for another number, it moves there and frees the one it had.
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index_Num(0, 5, 4), 4);
    EXPECT_EQ(stored("target0Info", "targetLUNNumBitmap00"), "00000010");
    EXPECT_EQ(stored("LUN5Target0Info", "LUNNumber"), "4");
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index_Num(0, 5, 4), 4);
    EXPECT_EQ(CFG_Remove_Target_LUN_info_By_Index(0, 5), 0);
    EXPECT_EQ(stored("target0Info", "targetLUNNumBitmap00"), "00000000");
    EXPECT_EQ(stored("LUN5Info", "LUNStatus"), "1");
}

TEST_F(Targets, TheOlderLayoutPairsLunNumbersWithLunsByRank) {
    rig::put(store,
             "[iSCSIPortal]\ntargetBitmap00 = 00000001\n[target0Info]\ntargetLUNNumBitmap00 = 00000005\n"
             "targetLUNBitmap00 = 000000a0\n[TargetKey]\ntarget_iqn.old = 0\n");
    EXPECT_EQ(CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index("iqn.old", 2), 7);
    EXPECT_EQ(CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index("iqn.old", 0), 5);
    EXPECT_EQ(CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index("iqn.old", 1), -1);

    std::string full = "[target0Info]\n";
    for (int word = 0; word < 8; ++word)
        full += "targetLUNNumBitmap0" + std::to_string(word) + " = ffffffff\n";
    rig::put(store, full);
    EXPECT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 1), -1);
    EXPECT_EQ(rig::content(store), full);
}

TEST_F(Targets, RemovingATargetTakesItsMappingsPairsAndNamelessInitiators) {
    ASSERT_EQ(add_target("disk"), 0);
    ASSERT_EQ(add_target("kept"), 1);
    for (const auto &[section, key, value] : {std::tuple{"LUN5Info", "LUNStatus", "1"},
                                              {"iSCSIPortal", "LUNBitmap00", "00000020"},
                                              {"iSCSIPortal", "initiatorBitmap00", "0000000d"},
                                              {"init2Info", "initiatorIQN", "iqn.named"},
                                              {"init2Info", "initiatorAlias", "Named"},
                                              {"init3Info", "initiatorIndex", "3"},
                                              {"init3Info", "initiatorIQN", "iqn.nameless"},
                                              {"InitiatorKey", "init_iqn.nameless", "3"},
                                              {"InitiatorKey", "init_iqn.named", "2"},
                                              {"LUN5Init3Info", "accessMode", "1"},
                                              {"LUN5Info", "LUNInitBitmap00", "00000008"},
                                              {"init3Info", "initiatorLUNBitmap00", "00000020"}})
        rig::set(section, key, value, store);
    ASSERT_EQ(CFG_Add_Target_Init_Info_By_Index(0, 2, 0, nullptr, nullptr, 0, nullptr, nullptr), 0);
    ASSERT_EQ(CFG_Add_Target_Init_Info_By_Index(0, 3, 0, nullptr, nullptr, 0, nullptr, nullptr), 0);
    ASSERT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 5), 0);

    EXPECT_EQ(CFG_Remove_Target_Info_By_Index(0), 0);
    const std::string left = rig::content(store);
    for (const char *gone : {"[target0Info]", "[LUN5Target0Info]", "[target0Init0Info]", "[target0Init2Info]",
                             "[target0Init3Info]", "[init3Info]", "[LUN5Init3Info]", "init_iqn.nameless"})
        EXPECT_LACKS(left, gone);
    EXPECT_HAS(left, "[init2Info]");
    EXPECT_HAS(left, "[target1Init0Info]");
    EXPECT_EQ(stored("LUN5Info", "LUNStatus"), "1");
    EXPECT_EQ(stored("iSCSIPortal", "targetBitmap00"), "00000002");
    EXPECT_EQ(stored("iSCSIPortal", "initiatorBitmap00"), "00000005");
    EXPECT_EQ(stored("init0Info", "initiatorTargetBitmap00"), "00000002");
}

TEST_F(Targets, PairSecretsAreKeptEncodedOnly) {
    ASSERT_EQ(add_target("disk"), 0);
    rig::set("target0Init4Info", "CHAPPasswd", "older-secret", store);
    rig::set("target0Init4Info", "mutualCHAPPasswd", "older-mutual", store);
    EXPECT_EQ(CFG_Add_Target_Init_Info_By_Index(0, 4, 1, "ann", "new-secret", 0, nullptr, nullptr), 0);
    EXPECT_EQ(stored("target0Init4Info", "CHAPPasswd"), rig::missing);
    EXPECT_EQ(stored("target0Init4Info", "mutualCHAPPasswd"), rig::missing);
    EXPECT_EQ(stored("target0Init4Info", "CHAPUserName"), "ann");
    EXPECT_EQ(stored("target0Init4Info", "bCHAPEnable"), "TRUE");
    const auto decoded = [](const std::string &key) {
        const std::string text = stored("target0Init4Info", key);
        char *clear = Password_Decode(text.c_str(), static_cast<int>(text.size()), 100);
        const std::string result = clear ? clear : "<undecodable>";
        std::free(clear);
        return result;
    };
    EXPECT_EQ(decoded("CHAPPasswd_AES"), "new-secret");
    EXPECT_EQ(decoded("mutualCHAPPasswd_AES"), "older-mutual");
    EXPECT_LACKS(rig::content(store), "secret");

    const std::string before = rig::content(store);
    EXPECT_EQ(CFG_Add_Target_Init_Info_By_Index(0, 4, 1, "ann\n[x]", "s", 0, nullptr, nullptr), -1);
    EXPECT_EQ(CFG_Add_Target_Init_Info_By_Index(0, 256, 1, "ann", "s", 0, nullptr, nullptr), -1);
    EXPECT_EQ(rig::content(store), before);
}

TEST_F(Targets, TheClusterFlagIsWrittenToTheStoreAndTheRunningTarget) {
    ASSERT_EQ(add_target("disk"), 0);
    EXPECT_EQ(CFG_Enable_Target_Cluster_By_Index(0, 0), 0);
    EXPECT_EQ(stored("target0Info", "bTargetClusterEnable"), "FALSE");
    CFG_TARGET_INFO target{};
    EXPECT_EQ(CFG_Get_Target_Info_By_Index(0, &target), 0);
    EXPECT_EQ(target.cluster_on, 0);
    EXPECT_EQ(CFG_Enable_Target_Cluster_By_Index(-1, 1), -1);

    const std::string iqn = iqn_of("disk");
    const std::string attribute =
        "/sys/kernel/config/target/iscsi/" + iqn + "/fabric_statistics/iscsi_tgt_attr/cluster_enable";
    EXPECT_EQ(Cmd_Enable_Target_Cluster_By_Iqn(iqn.c_str(), 1), -1);
    EXPECT_FALSE(rig::present(attribute));
    rig::put(attribute, "0\n");
    EXPECT_EQ(Cmd_Enable_Target_Cluster_By_Iqn(iqn.c_str(), 2), 0);
    EXPECT_EQ(rig::content(attribute), "1\n");
    EXPECT_EQ(Cmd_Enable_Target_Cluster_By_Iqn(iqn.c_str(), 0), 0);
    EXPECT_EQ(rig::content(attribute), "0\n");
    rig::put("/sys/kernel/config/target/iscsi/fabric_statistics/iscsi_tgt_attr/cluster_enable", "0\n");
    for (const char *unsafe : std::initializer_list<const char *>{".", "..", "../x", "", nullptr})
        EXPECT_EQ(Cmd_Enable_Target_Cluster_By_Iqn(unsafe, 1), -1) << (unsafe ? unsafe : "NULL");
    EXPECT_EQ(rig::content("/sys/kernel/config/target/iscsi/fabric_statistics/iscsi_tgt_attr/cluster_enable"),
              "0\n");
}

TEST(Portal, ThePortIsRefusedOnlyWhenAnotherProgramListensOnIt) {
    rig::stand_in("/bin/netstat",
                  {.output = "Active Internet connections (only servers)\n"
                             "Proto Recv-Q Send-Q Local Address           Foreign Address         State\n"
                             "tcp        0      0 0.0.0.0:32600           0.0.0.0:*               LISTEN\n"
                             "tcp        0      0 0.0.0.0:3260            0.0.0.0:*               LISTEN\n"
                             "tcp6       0      0 :::8080                 :::*                    LISTEN\n"});
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "80"), 0);
    EXPECT_EQ(rig::setting("iSCSIPortal", "servicePort", store), "80");
    EXPECT_EQ(CFG_Enable_Portal_Service(0, "8080"), -1);
    EXPECT_EQ(rig::setting("iSCSIPortal", "servicePort", store), "80");
    EXPECT_EQ(rig::setting("iSCSIPortal", "bServiceEnable", store), "FALSE");
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "3260"), -1);
    rig::set("iSCSIPortal", "servicePort", "3260", store);
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "3260"), 0);
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "326"), 0);
    EXPECT_EQ(rig::setting("iSCSIPortal", "servicePort", store), "326");
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "32600"), -1);

    rig::erase("/bin/netstat");
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "32600"), 0);
    EXPECT_EQ(rig::setting("iSCSIPortal", "servicePort", store), "32600");
    EXPECT_EQ(CFG_Is_Portal_Service_enable(), 1);
}

TEST(Portal, ARealListenerBlocksItsPort) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(3270), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "3270"), -1);
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "327"), 0);
    close(listener);
    EXPECT_EQ(CFG_Enable_Portal_Service(1, "3270"), 0);
}

TEST(Portal, TheRecordShowsTheServiceAndTheRecordsInUse) {
    rig::set("iSCSI", "Uni String", "ABCDEF");
    EXPECT_EQ(CFG_Enable_Portal_iSNS(1, "10.0.0.5"), 0);
    EXPECT_EQ(CFG_Enable_Portal_iSNS(1, "10.0.0.6\n[x]"), -1);
    int on = -1;
    char address[32] = "";
    EXPECT_EQ(CFG_Get_Portal_iSNS(&on, sizeof address, address), 0);
    EXPECT_EQ(on, 1);
    EXPECT_STREQ(address, "10.0.0.5");
    char port[8] = "";
    EXPECT_EQ(CFG_Get_Portal_Service(&on, sizeof port, port), 4);
    EXPECT_EQ(on, 0);
    EXPECT_STREQ(port, "3260");

    CFG_PORTAL_INFO portal;
    std::memset(&portal, 0x55, sizeof portal);
    EXPECT_EQ(CFG_Get_Portal_Info(&portal), 0);
    EXPECT_EQ(portal.max_targets, 256);
    EXPECT_EQ(portal.max_luns, 256);
    EXPECT_EQ(portal.service_on, 0);
    EXPECT_STREQ(portal.port, "3260");
    EXPECT_EQ(portal.isns_on, 1);
    EXPECT_STREQ(portal.isns_ip, "10.0.0.5");
    EXPECT_STREQ(portal.iqn_prefix, prefix);
    EXPECT_STREQ(portal.uni_string, ".abcdef");
    EXPECT_EQ(portal.target_count, 0);
    EXPECT_EQ(portal.lun_count, 0);
    EXPECT_EQ(portal.initiator_count, 1);
    EXPECT_EQ(portal.initiators[0], 0);
    EXPECT_EQ(rig::setting("iSCSIPortal", "targetIQNPrefix", store), prefix);
    EXPECT_EQ(CFG_Get_Portal_Info(nullptr), -1);
}
