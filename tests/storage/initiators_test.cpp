/*
 * Checks the store's record of initiators: their pairs with targets, their access to LUNs and the
 * CHAP settings of each pair. The fixture creates two targets and one LUN. Most CFG_ calls here
 * are judged by what they leave in the store, while the Cmd_ calls, the rename and the global CHAP
 * push also run the tool, replaced by a script that keeps a copy of the ACL file. Initiator 0 is
 * the default that stands for all initiators; those a test adds are numbered from 1 and found by
 * index or, through InitiatorKey, by IQN.
 */
#include <ostra/platform/encoders.h>
#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
constexpr char all[] = "iqn.2004-04.example.ostra:all:iscsi.default.ffffff";
constexpr char tool[] = "/sbin/iscsi_util";

std::string stored(const std::string &section, const std::string &key) {
    return rig::setting(section, key, store);
}

// The decoded string has to be released with free. A null result becomes a marker that matches
// none of the expected secrets.
std::string decoded(const std::string &section, const std::string &key) {
    const std::string text = stored(section, key);
    char *clear = Password_Decode(text.c_str(), static_cast<int>(text.size()), 100);
    const std::string result = clear ? clear : "<undecodable>";
    std::free(clear);
    return result;
}

std::string iqn_of(const std::string &name) {
    return "iqn.2004-04.example.ostra:nas:iscsi." + name + ".1a2b3c";
}

class Initiators : public testing::Test {
protected:
    void SetUp() override {
        rig::set("iSCSI", "Uni String", "1a2b3c");
        rig::put_folder("/share/Vol1");
        // Indexes follow the loop, so t0 is target 0 and t1 is target 1. The LUN is attached to t0
        // alone, which is why LUN grants name t0 in the expected commands.
        for (const char *name : {"t0", "t1"}) {
            std::string text = name;
            ASSERT_GE(CFG_Add_Target_Info(text.data(), nullptr, 0, 0, nullptr, 0), 0);
        }
        std::string path = "/share/Vol1";
        ASSERT_EQ(CFG_Add_LUN_Info("disk", path.data(), "1", 1, 80, nullptr, nullptr, 0, ISCSI_LUN_FILE,
                                   nullptr, 512),
                  0);
        ASSERT_EQ(CFG_Add_Target_LUN_Info_By_Index(0, 0), 0);
        // The ACL file is gone once the library call returns, so the script copies the file and
        // its permission bits while the command runs. The expansion strips path= from the second
        // argument, the -f test skips commands that name no file, and the closing true keeps the
        // exit status at 0.
        rig::stand_in(tool, {.script = "f=${2#path=}; [ -f \"$f\" ] && cp \"$f\" /tmp/seen_acl && "
                                       "stat -c %a \"$f\" > /tmp/seen_mode; true"});
    }
};

} // namespace

TEST_F(Initiators, ANewInitiatorGetsThePolicyOfEveryTargetAndAccessToEveryLun) {
    // Sets a policy on target 1's pair with initiator 0, which a new initiator inherits: iqn.host1
    // gets CHAP with ann on target 1 and none on target 0.
    ASSERT_EQ(CFG_Add_Target_Init_Info_By_Index(1, 0, 1, "ann", "s3cret", 0, nullptr, nullptr), 0);
    EXPECT_EQ(CFG_Add_Initiator_Info("iqn.host1", "Host"), 1);
    EXPECT_EQ(stored("target0Init1Info", "bCHAPEnable"), "FALSE");
    EXPECT_EQ(stored("target1Init1Info", "bCHAPEnable"), "TRUE");
    EXPECT_EQ(stored("target1Init1Info", "CHAPUserName"), "ann");
    EXPECT_EQ(decoded("target1Init1Info", "CHAPPasswd_AES"), "s3cret");
    EXPECT_EQ(stored("LUN0Init1Info", "accessMode"), "1");
    EXPECT_EQ(stored("InitiatorKey", "init_iqn.host1"), "1");
    // A known IQN gives back its index and keeps its alias, as the check for Host below shows. An
    // equals sign is refused: the IQN becomes part of a key name, and = ends the key in the store.
    EXPECT_EQ(CFG_Add_Initiator_Info("iqn.host1", "Other"), 1);
    EXPECT_EQ(CFG_Add_Initiator_Info("iqn.a=b", nullptr), -1);
    EXPECT_EQ(CFG_Add_Initiator_Info(nullptr, nullptr), -1);

    CFG_INITIATOR_INFO initiator{};
    ASSERT_EQ(CFG_Get_Initiator_Info_By_Iqn("iqn.host1", &initiator), 0);
    EXPECT_EQ(initiator.index, 1);
    EXPECT_STREQ(initiator.alias, "Host");
    EXPECT_EQ(initiator.target_count, 2);
    EXPECT_EQ(initiator.lun_count, 1);
    EXPECT_EQ(CFG_Get_Initiator_Info_By_Iqn("iqn.none", &initiator), -1);
    EXPECT_EQ(CFG_Get_Initiator_Index(all), 0);
    EXPECT_EQ(CFG_Get_Default_Init_Index(), 0);
    char iqn[64] = "";
    EXPECT_STREQ(CFG_Get_Initiator_Iqn_By_Index(1, iqn, sizeof iqn), "iqn.host1");
    EXPECT_EQ(CFG_Get_Initiator_Iqn_By_Index(2, iqn, sizeof iqn), nullptr);

    CFG_CHAP_INFO chap{};
    ASSERT_EQ(CFG_Get_Target_Init_Info_By_Iqn(iqn_of("t1").c_str(), "iqn.host1", &chap), 0);
    EXPECT_EQ(chap.chap_on, 1);
    EXPECT_STREQ(chap.user, "ann");
    EXPECT_STREQ(chap.secret, "s3cret");

    // Registering just the section gives LUN access but makes no target pair, so the pair's key is
    // missing and reading the pair fails.
    EXPECT_EQ(CFG_Add_Initiator_Section("iqn.host2", nullptr), 2);
    EXPECT_EQ(stored("target0Init2Info", "bCHAPEnable"), rig::missing);
    EXPECT_EQ(stored("LUN0Init2Info", "accessMode"), "1");
    EXPECT_EQ(CFG_Get_Target_Init_Info_By_Index(0, 2, &chap), -1);
    EXPECT_LACKS(rig::content(store), "s3cret");
}

TEST_F(Initiators, AnInitiatorWithoutAliasGoesWithItsLastPair) {
    EXPECT_EQ(CFG_Add_Target_Init_Info_By_Iqn(iqn_of("t0").c_str(), "iqn.anon", 0, nullptr, nullptr, 0,
                                              nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(CFG_Add_Target_Init_Info_By_Iqn("iqn.unknown", "iqn.anon", 0, nullptr, nullptr, 0, nullptr,
                                              nullptr, nullptr),
              -1);
    ASSERT_EQ(CFG_Get_Initiator_Index("iqn.anon"), 1);
    EXPECT_EQ(stored("LUN0Init1Info", "accessMode"), "1");
    // This is the last pair of an initiator without an alias, so its section, LUN entry and key go
    // too. Index 1 is free again, which is why iqn.named gets it below.
    EXPECT_EQ(CFG_Remove_Target_Init_info_By_Iqn(iqn_of("t0").c_str(), "iqn.anon"), 0);
    const std::string left = rig::content(store);
    for (const char *gone : {"[init1Info]", "[LUN0Init1Info]", "init_iqn.anon", "[target0Init1Info]"})
        EXPECT_LACKS(left, gone);
    EXPECT_EQ(CFG_Remove_Target_Init_info_By_Iqn(iqn_of("t0").c_str(), "iqn.anon"), -1);

    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.named", "Named"), 1);
    EXPECT_EQ(CFG_Remove_Initiator_Info_By_Iqn("iqn.named"), 0);
    EXPECT_LACKS(rig::content(store), "iqn.named");
    EXPECT_EQ(CFG_Remove_Initiator_Info_By_Iqn("iqn.named"), -1);
}

TEST_F(Initiators, EditingAPairChangesWhatDiffersAndEncodesOlderSecrets) {
    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.host1", "Host"), 1);
    rig::erase(store + std::string{});
    // Replaces the store with an older layout that keeps the secret in plain text under
    // CHAPPasswd. Bit n of a bitmap marks index n: 00000001 is target 0 and 00000002 is initiator
    // 1.
    rig::put(store, "[iSCSIPortal]\ntargetBitmap00 = 00000001\n[target0Info]\ntargetInitBitmap00 = 00000002\n"
                    "[target0Init1Info]\nbCHAPEnable = TRUE\nCHAPUserName = ann\nCHAPPasswd = older\n"
                    "[TargetKey]\ntarget_iqn.t = 0\n[InitiatorKey]\ninit_iqn.h = 1\n");
    CFG_CHAP_INFO previous{};
    // A null secret keeps the stored one, but the edit still encodes it: older moves from
    // CHAPPasswd to CHAPPasswd_AES. The last argument receives the pair as it was before the edit.
    EXPECT_EQ(
        CFG_Edit_Target_Init_Info_By_Iqn("iqn.t", "iqn.h", 1, "bob", nullptr, 1, "me", "mine", &previous), 0);
    EXPECT_STREQ(previous.user, "ann");
    EXPECT_STREQ(previous.secret, "older");
    EXPECT_EQ(stored("target0Init1Info", "aes_encode_flag"), "1");
    EXPECT_EQ(stored("target0Init1Info", "CHAPPasswd"), rig::missing);
    EXPECT_EQ(decoded("target0Init1Info", "CHAPPasswd_AES"), "older");
    EXPECT_EQ(decoded("target0Init1Info", "mutualCHAPPasswd_AES"), "mine");
    EXPECT_EQ(stored("target0Init1Info", "CHAPUserName"), "bob");
    EXPECT_EQ(stored("target0Init1Info", "bMutualCHAPEnable"), "TRUE");
    CFG_CHAP_INFO chap{};
    ASSERT_EQ(CFG_Get_Target_Init_Info_By_Index(0, 1, &chap), 0);
    EXPECT_STREQ(chap.secret, "older");
    EXPECT_STREQ(chap.mutual_user, "me");

    // Filled with non-zero bytes so that the 0 read afterwards proves that the failed edit reset
    // the field.
    std::memset(&previous, 1, sizeof previous);
    EXPECT_EQ(CFG_Edit_Target_Init_Info_By_Index(0, 2, 1, "x", "y", 0, nullptr, nullptr, &previous), -1);
    EXPECT_EQ(previous.chap_on, 0);
    EXPECT_EQ(
        CFG_Edit_Target_Init_Info_By_Iqn("iqn.t", "iqn.none", 1, "x", "y", 0, nullptr, nullptr, nullptr), -1);
}

TEST_F(Initiators, TheGlobalSettingIsCheckedStoredAndPushedWherePairsAskForIt) {
    CFG_CHAP_INFO global{.chap_on = 1};
    std::strcpy(global.user, "admin");
    std::strcpy(global.secret, "MTMiOEM0Tme0DBGoQvG5Jav=");
    EXPECT_EQ(CFG_Set_Global_Chap(&global), -1);
    EXPECT_EQ(stored("global_chap", "aes_encode_flag"), rig::missing);
    global.mutual_chap_on = 1;
    std::strcpy(global.mutual_secret, "bm8=");
    // Fills the name to its last byte, leaving no terminating null, which is answered with -2. The
    // secret refused above is replaced too, so that the name is what remains to be refused.
    std::memset(global.mutual_user, 'u', sizeof global.mutual_user);
    std::strcpy(global.secret, "MTOnGNG1Uzq4FQBfObA3Jr==");
    EXPECT_EQ(CFG_Set_Global_Chap(&global), -2);
    std::strcpy(global.mutual_user, "peer");
    EXPECT_EQ(CFG_Set_Global_Chap(&global), 0);
    EXPECT_EQ(stored("global_chap", "aes_encode_flag"), "1");
    EXPECT_EQ(stored("global_chap", "bCHAPEnable"), "1");
    EXPECT_EQ(stored("global_chap", "CHAPPasswd"), rig::missing);
    EXPECT_EQ(decoded("global_chap", "CHAPPasswd_AES"), "MTOnGNG1Uzq4FQBfObA3Jr==");
    CFG_CHAP_INFO read{};
    EXPECT_EQ(CFG_Get_Global_Chap(&read), 0);
    EXPECT_EQ(read.chap_on, 1);
    EXPECT_STREQ(read.secret, "MTOnGNG1Uzq4FQBfObA3Jr==");
    EXPECT_STREQ(read.mutual_user, "peer");

    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.host1", "Host"), 1);
    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.host2", "Host"), 2);
    // Both pairs hold 0, which asks for the global setting, but the entry for t1 in the second
    // file outranks the pair's own value. One command therefore goes out, for t0 and iqn.host1,
    // and the pair on target 1 gets no user name.
    rig::set("target0Init1Info", "global_chap", "0", store);
    rig::set("target1Init2Info", "global_chap", "0", store);
    rig::set(iqn_of("t1"), "global_chap", "1", "/etc/config/.@iscsi_trgt_chap.conf");
    rig::commands();
    EXPECT_EQ(CFG_Apply_Global_Chap_to_Target(), 0);
    EXPECT_COMMANDS(std::string{tool} + " --edit_target_acl path=/tmp/target_acl.conf");
    EXPECT_EQ(rig::content("/tmp/seen_acl"),
              "targetIQN=" + iqn_of("t0") +
                  "\ninitiatorIQN=iqn.host1\nbCHAPEnable=1\nCHAPUserName=admin\n"
                  "CHAPPasswd=MTOnGNG1Uzq4FQBfObA3Jr==\nbMutualCHAPEnable=1\n"
                  "mutualCHAPUserName=peer\nmutualCHAPPasswd=bm8=\n");
    // The file carries secrets in readable form, hence a mode that admits its owner alone and its
    // removal after the command.
    EXPECT_EQ(rig::content("/tmp/seen_mode"), "600\n");
    EXPECT_FALSE(rig::present("/tmp/target_acl.conf"));
    EXPECT_EQ(stored("target0Init1Info", "CHAPUserName"), "admin");
    EXPECT_EQ(stored("target1Init2Info", "CHAPUserName"), rig::missing);
    int policy = 2;
    EXPECT_EQ(CFG_Get_Target_global_chap(iqn_of("t1").c_str(), "iqn.host2", &policy), 0);
    EXPECT_EQ(policy, 1);
}

TEST_F(Initiators, ARenamedInitiatorGetsItsLunAccessAgain) {
    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.host1", nullptr), 1);
    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.host2", "Two"), 2);
    // Leaves initiator 1 paired with target 0 but not with target 1, so the rename below grants
    // the LUN on t0 and removes the ACL on t1. Because one pair remains, the initiator survives
    // without an alias.
    ASSERT_EQ(CFG_Remove_Target_Init_info_By_Index(1, 1), 0);
    rig::commands();
    // An IQN that belongs to another initiator is refused with nothing sent; otherwise two indexes
    // would compete for one key.
    EXPECT_EQ(CFG_Edit_Initiator_Info(1, "iqn.host2", nullptr), -1);
    EXPECT_EQ(stored("InitiatorKey", "init_iqn.host2"), "2");
    EXPECT_COMMANDS();

    EXPECT_EQ(CFG_Edit_Initiator_Info(1, "iqn.moved", nullptr), 0);
    EXPECT_EQ(stored("init1Info", "initiatorIQN"), "iqn.moved");
    EXPECT_EQ(stored("InitiatorKey", "init_iqn.moved"), "1");
    EXPECT_EQ(stored("InitiatorKey", "init_iqn.host1"), rig::missing);
    EXPECT_COMMANDS(std::string{tool} + " --add_lun_acl targetIQN=" + iqn_of("t0") +
                        ",initiatorIQN=iqn.moved,LUNNumber=0,initiatorLUNNumber=0,accessMode=0",
                    std::string{tool} + " --remove_target_acl targetIQN=" + iqn_of("t1") +
                        ",initiatorIQN=iqn.moved");

    // With mode -1 the LUN grant is left out, and the removal on t1 is all that is sent.
    rig::set("LUN0Init1Info", "accessMode", "-1", store);
    EXPECT_EQ(CFG_Edit_Initiator_Info(1, "iqn.moved", nullptr), 0);
    EXPECT_COMMANDS(std::string{tool} + " --remove_target_acl targetIQN=" + iqn_of("t1") +
                    ",initiatorIQN=iqn.moved");
    // A changed alias answers 1 and an unchanged one 0, and neither runs the tool.
    EXPECT_EQ(CFG_Edit_Initiator_Info(2, nullptr, "New"), 1);
    EXPECT_EQ(CFG_Edit_Initiator_Info(2, nullptr, "New"), 0);
    EXPECT_EQ(CFG_Edit_Initiator_Info(0, "iqn.x", "x"), 0);
    EXPECT_COMMANDS();
}

TEST_F(Initiators, AnInitiatorThatDoesNotExistIsNotEdited) {
    const std::string before = rig::content(store);
    rig::commands();
    // The cast gives both elements the type const char *; with a bare nullptr the type of the list
    // could not be deduced.
    for (const char *alias : {"Ghost", static_cast<const char *>(nullptr)})
        EXPECT_EQ(CFG_Edit_Initiator_Info(7, "iqn.ghost", alias), -1) << (alias ? alias : "no alias");
    EXPECT_EQ(rig::content(store), before);
    EXPECT_EQ(CFG_Get_Initiator_Index("iqn.ghost"), -1);
    EXPECT_COMMANDS();
}

TEST_F(Initiators, AnAccessEntryMadeAgainKeepsOneInitiatorLunNumber) {
    // A LUN of the older layout numbers the initiators that may reach it.
    rig::set("LUN0Info", "LUNNumber", "0", store);
    // The initiator takes LUN number 0, marked by bit 0 of its bitmap, hence 00000001. Making the
    // entry again must keep that number and not take 1 while 0 stays marked. Mode -1 gives the
    // number back: it becomes -1 and the bit is cleared.
    ASSERT_EQ(CFG_Add_Initiator_Section("iqn.host1", "Host"), 1);
    EXPECT_EQ(stored("LUN0Init1Info", "initiatorLUNNumber"), "0");
    EXPECT_EQ(CFG_Add_LUN_Init_Info_By_Index(0, 1, 1), 0);
    EXPECT_EQ(stored("LUN0Init1Info", "initiatorLUNNumber"), "0");
    EXPECT_EQ(stored("init1Info", "initiatorLUNNumBitmap00"), "00000001");
    EXPECT_EQ(CFG_Add_LUN_Init_Info_By_Index(0, 1, -1), 0);
    EXPECT_EQ(stored("LUN0Init1Info", "initiatorLUNNumber"), "-1");
    EXPECT_EQ(stored("init1Info", "initiatorLUNNumBitmap00"), "00000000");
}

TEST_F(Initiators, AccessEntriesByName) {
    EXPECT_EQ(CFG_Add_LUN_Init_Info_By_Name("disk", "iqn.new", 0, "New"), 0);
    const int initiator = CFG_Get_Initiator_Index("iqn.new");
    ASSERT_EQ(initiator, 1);
    EXPECT_EQ(stored("init1Info", "initiatorAlias"), "New");
    // Both fields start at 9 so that the 0 and -1 checked below must have been written by the
    // call.
    CFG_LUN_INIT_INFO entry{.access_mode = 9, .initiator_lun_number = 9};
    EXPECT_EQ(CFG_Get_LUN_Init_Info_By_Name("disk", "iqn.new", &entry), 0);
    EXPECT_EQ(entry.access_mode, 0);
    EXPECT_EQ(entry.initiator_lun_number, -1);
    EXPECT_EQ(CFG_Add_LUN_Init_Info_By_Name("none", "iqn.new", 0, nullptr), -1);
    EXPECT_EQ(CFG_Add_LUN_Init_Info_By_Name("disk", "iqn.new", 1, "Renamed"), 0);
    EXPECT_EQ(stored("init1Info", "initiatorAlias"), "Renamed");

    CFG_LUN_INIT_INFO previous{};
    // An edit answers 0 when the mode is already the wanted one and 1 when it changes; previous
    // receives the mode from before.
    EXPECT_EQ(CFG_Edit_LUN_Init_Info_By_Name("disk", "iqn.new", 1, &previous), 0);
    EXPECT_EQ(previous.access_mode, 1);
    EXPECT_EQ(CFG_Edit_LUN_Init_Info_By_Name("disk", "iqn.new", -1, &previous), 1);
    EXPECT_EQ(stored("LUN0Init1Info", "accessMode"), "-1");
    // Editing by index writes an entry even for initiator 5, which does not exist, but sets no bit
    // for it: the bitmap checked below is 00000001, initiator 0 alone.
    EXPECT_EQ(CFG_Edit_LUN_Init_Info_By_Index(0, 5, 1, nullptr), 1);
    EXPECT_EQ(stored("LUN0Init5Info", "accessMode"), "1");
    EXPECT_EQ(CFG_Edit_LUN_Init_Info_By_Name("disk", "iqn.none", 1, nullptr), -1);

    EXPECT_EQ(CFG_Remove_LUN_Init_Info_By_Name("disk", "iqn.new"), 0);
    EXPECT_EQ(stored("LUN0Init1Info", "accessMode"), rig::missing);
    EXPECT_EQ(stored("LUN0Info", "LUNInitBitmap00"), "00000001");
    EXPECT_EQ(CFG_Remove_LUN_Init_Info_By_Name("disk", "iqn.none"), -1);
}

TEST_F(Initiators, AccessCommandsStandForEveryInitiatorAndRefuseWhatWouldSplitThem) {
    ASSERT_EQ(CFG_Add_Initiator_Info("iqn.host1", "Host"), 1);
    rig::commands();
    // Initiator 0 stands for everyone, so the ACL of the named initiator is removed along with it.
    EXPECT_EQ(Cmd_Remove_Target_Init_By_Index(0, 0), 0);
    EXPECT_COMMANDS(
        std::string{tool} + " --remove_target_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=" + all,
        std::string{tool} + " --remove_target_acl targetIQN=" + iqn_of("t0") + ",initiatorIQN=iqn.host1");
    EXPECT_EQ(Cmd_Remove_Target_Init_By_Index(0, 7), -1);
    // What is refused depends on where a value travels. An IQN goes on the command line, where a
    // comma ends a field. User and secret go into the ACL file, one key to a line, so a line break
    // is refused while the comma in u,v is accepted.
    EXPECT_EQ(Cmd_Remvoe_Target_Init_By_Iqn("iqn.a,b", "iqn.host1"), -1);
    EXPECT_EQ(Cmd_Edit_Target_Init_By_Iqn(0, iqn_of("t0").c_str(), "iqn.host1", 1, "u", "two\nlines", 0,
                                          nullptr, nullptr),
              -1);
    EXPECT_EQ(
        Cmd_Edit_Target_Init_By_Iqn(0, iqn_of("t0").c_str(), "iqn.host1", 1, "u,v", "s", 0, nullptr, nullptr),
        0);
    EXPECT_COMMANDS(std::string{tool} + " --edit_target_acl path=/tmp/target_acl.conf");
    // With CHAP off the file holds both flags as 0 and leaves out the name and secret lines.
    EXPECT_EQ(Cmd_Edit_Target_Init_By_Index(0, 0, 1, 0, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(rig::content("/tmp/seen_acl"),
              "targetIQN=" + iqn_of("t0") + "\ninitiatorIQN=iqn.host1\nbCHAPEnable=0\nbMutualCHAPEnable=0\n");

    rig::stand_in(tool, {.status = 3});
    // The exit status of a failing tool comes back as the return value.
    EXPECT_EQ(Cmd_Remvoe_Target_Init_By_Iqn(iqn_of("t0").c_str(), "iqn.host1"), 3);
}
