/*
 * Checks the older configuration calls: service settings, target and LUN records, and the lookup,
 * creation and deletion of targets by name. Records go in through the setters and come back
 * through the getters, while raw settings are read or planted beside them to pin down the stored
 * form. Deletion is followed down to the image files, so the tests create real ones. Success is
 * not reported uniformly: some setters return 0 for it and others a non-zero value.
 */
#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char conf[] = "/etc/config/iscsi.conf";

// Gives each listed LUN I/O mode 2 and leaves the other fields, authentication among them, at
// zero. An empty list makes a target without LUNs.
ISCSI_TARGET_INFO target_named(const char *name, std::initializer_list<int> luns) {
    ISCSI_TARGET_INFO target{};
    std::strcpy(target.name, name);
    target.enable = 1;
    std::strcpy(target.user, "ann");
    std::strcpy(target.password, "secret1");
    target.lun_count = static_cast<int>(luns.size());
    int i = 0;
    for (const int lun : luns) {
        target.luns[i] = lun;
        target.io_modes[i++] = 2;
    }
    return target;
}

ISCSI_LUN_INFO lun_at(const std::string &path, int capacity) {
    ISCSI_LUN_INFO lun{.file_count = 1, .capacity = capacity, .sparse = 1, .threshold = 100};
    std::strcpy(lun.path, path.c_str());
    return lun;
}

} // namespace

TEST(Legacy, SettingsAndTheirLimits) {
    EXPECT_EQ(Is_iSCSI_Enabled(), 0);
    // Success is non-zero for this setter and for the port below, but 0 for CfgSet_iSNS_Info.
    EXPECT_NE(CfgEnable_iSCSI_Service(1), 0);
    EXPECT_EQ(Is_iSCSI_Enabled(), 1);
    // Nothing is stored yet, so this is the default port.
    EXPECT_EQ(Get_iSCSI_Port(), 3260);
    EXPECT_NE(Set_iSCSI_Port(3261), 0);
    EXPECT_EQ(Get_iSCSI_Port(), 3261);
    // Stored limits outside the accepted range, here 0 and 300, read as 256, while 12 is taken as
    // it is.
    for (const auto &[stored, read] : {std::pair{"0", 256}, {"300", 256}, {"12", 12}}) {
        rig::set("iSCSISetting", "maxIscsiTargetNumber", stored, conf);
        EXPECT_EQ(Get_MAX_iSCSI_Target_Num(), read) << stored;
    }
    EXPECT_EQ(Get_MAX_iSCSI_LUN_Num(), 256);
    EXPECT_EQ(CfgSet_iSNS_Info(1, "10.0.0.2"), 0);
    int on = 0;
    char server[32] = "";
    EXPECT_EQ(CfgGet_iSNS_Info(&on, server, sizeof server), 0);
    EXPECT_EQ(on, 1);
    EXPECT_STREQ(server, "10.0.0.2");
    EXPECT_EQ(Is_iSNS_Enabled(), 1);
    // A line break would start a new line in the configuration file, so the address is refused.
    EXPECT_EQ(CfgSet_iSNS_Info(1, "a\nb"), -1);
}

TEST(Legacy, TargetsKeepAllTheirLunsAndEncodedPasswords) {
    ISCSI_TARGET_INFO target = target_named("Disk", {3, 7});
    EXPECT_EQ(Set_iSCSI_Target_Info(1, &target), 0);
    EXPECT_EQ(rig::setting("iSCSITargetInfo1", "iSCSITargetLUNIndex", conf), "3,7");
    EXPECT_EQ(rig::setting("iSCSITargetInfo1", "iSCSITargetLUNIOMode", conf), "2,2");
    EXPECT_NE(rig::setting("iSCSITargetInfo1", "password", conf), "secret1");
    // Searching the whole file also rules out a plain copy of the password under some other key.
    EXPECT_LACKS(rig::content(conf), "secret1");
    ISCSI_TARGET_INFO read{};
    ASSERT_EQ(Get_iSCSI_Target_Info(1, &read), 0);
    EXPECT_EQ(read.tid, 1);
    EXPECT_STREQ(read.name, "disk");
    EXPECT_STREQ(read.password, "secret1");
    EXPECT_EQ(read.luns[0], 3);
    EXPECT_EQ(read.luns[1], 7);
    EXPECT_EQ(read.authentication, 0);

    // A section without a target name does not count as a target, even when it is enabled.
    rig::set("iSCSITargetInfo2", "Enable", "1", conf);
    EXPECT_EQ(Get_iSCSI_Target_Info(2, &read), -1);
    rig::set("iSCSITargetInfo3", "iSCSITargetName", "old", conf);
    // A password stored without encoding is still accepted and read back unchanged.
    rig::set("iSCSITargetInfo3", "password", "plain", conf);
    ASSERT_EQ(Get_iSCSI_Target_Info(3, &read), 0);
    EXPECT_STREQ(read.password, "plain");

    // Target numbers start at 1; number 0 gives -ENOENT, whereas a null record gives -1.
    EXPECT_EQ(Set_iSCSI_Target_Info(0, &target), -ENOENT);
    EXPECT_EQ(Set_iSCSI_Target_Info(1, nullptr), -1);
    ISCSI_TARGET_INFO comma = target_named("a,b", {1});
    EXPECT_EQ(Set_iSCSI_Target_Info(4, &comma), -1);
    // The list of forty three-digit numbers is refused rather than cut short. The name missing
    // from section 4 shows that neither refused call stored it.
    ISCSI_TARGET_INFO long_list = target_named("many", {});
    long_list.lun_count = 40;
    for (int i = 0; i < 40; ++i)
        long_list.luns[i] = 100 + i;
    EXPECT_EQ(Set_iSCSI_Target_Info(4, &long_list), -1);
    EXPECT_EQ(rig::setting("iSCSITargetInfo4", "iSCSITargetName", conf), rig::missing);
    EXPECT_EQ(CfgSetTargetCreateStatus(300, 1), -1);
    // Success is non-zero here and refusal is -1, so a caller cannot treat every non-zero result
    // as success.
    EXPECT_NE(CfgSetTargetCreateStatus(1, 2), 0);
    EXPECT_EQ(CfgGetTargetCreateStatus(1), 2);
    EXPECT_NE(CfgSetTargetUnitSerialNum(1, "sn-1"), 0);
    ASSERT_EQ(Get_iSCSI_Target_Info(1, &read), 0);
    EXPECT_STREQ(read.serial, "sn-1");
}

TEST(Legacy, NamesImagesAndTheTargetsFoundByThem) {
    rig::set("iSCSI", "Uni String", "AABBCC");
    char iqn[256] = "";
    EXPECT_STREQ(Get_IQN_From_Target_Name("disk", iqn, sizeof iqn),
                 "iqn.2004-04.example.ostra:nas:iscsi.disk.aabbcc");
    char text[] = "MiXeD";
    EXPECT_STREQ(ToLowerString(text), "mixed");
    EXPECT_EQ(ToLowerString(nullptr), nullptr);
    EXPECT_EQ(str_case_compare("ABC", "abc"), 0);
    EXPECT_LT(str_case_compare("abc", "abd"), 0);

    // Three pieces of 1 MiB plus 10 bytes, numbered .000 to .002, form one image whose path is
    // written lun.img:3. Sizes are whole MiB rounded down, so the pieces give 3 together and 1
    // alone.
    for (int i = 0; i < 3; ++i)
        rig::put("/share/x/lun.img.00" + std::to_string(i), std::string((1 << 20) + 10, 'x'));
    EXPECT_EQ(Get_iSCSI_LUN_Size("/share/x/lun.img:3"), 3);
    EXPECT_EQ(GetFileSizeByName("/share/x/lun.img.000"), 1);
    EXPECT_EQ(GetFileSizeByName("/nowhere"), 0);

    ISCSI_LUN_INFO used = lun_at("/share/x/lun.img:3", 3);
    // Must agree with the :3 in the path, since lun_at sets a single file.
    used.file_count = 3;
    ASSERT_EQ(Set_iSCSI_LUN_Info(0, &used), 0);
    ISCSI_TARGET_INFO first = target_named("one", {0});
    ASSERT_EQ(Set_iSCSI_Target_Info(1, &first), 0);
    rig::put("/share/x/two.img", std::string(1 << 20, 'y'));
    ISCSI_TARGET_INFO second = target_named("two", {});
    ISCSI_LUN_INFO fresh = lun_at("/share/x/two.img", 1);
    // Target 1 and LUN 0 are taken, so the call picks target 2, which it returns, and LUN 1, which
    // it adds to the target's empty list.
    EXPECT_EQ(CfgAddTargetInfo(&second, &fresh), 2);
    EXPECT_EQ(rig::setting("iSCSITargetInfo2", "iSCSITargetLUNIndex", conf), "1");
    EXPECT_EQ(rig::setting("iSCSILUN1", "devPathFile", conf), "/share/x/two.img");

    const std::string one = "IQN.2004-04.EXAMPLE.OSTRA:NAS:ISCSI.ONE.AABBCC";
    ISCSI_TARGET_INFO found{};
    ISCSI_LUN_INFO *luns = nullptr;
    EXPECT_EQ(CfgGetTargetInfoByName(one.c_str(), &found, &luns), 0);
    ASSERT_NE(luns, nullptr);
    EXPECT_STREQ(luns[0].path, "/share/x/lun.img:3");
    // The LUN array is allocated for the caller, who has to free it.
    std::free(luns);
    EXPECT_EQ(CfgGetTargetInfoByName("iqn.none", &found, &luns), -ENOENT);
    // A failed lookup must reset the pointer, which until then still held the address freed above.
    EXPECT_EQ(luns, nullptr);
    EXPECT_EQ(CfgSetTargetInfoByName("iqn.none", &found), -1);

    const std::string before = rig::content(conf);
    // Deleting an unknown target counts as success, so the unchanged file is what proves that
    // nothing was touched.
    EXPECT_EQ(CfgDeleteTargetByName("iqn.none"), 0);
    EXPECT_EQ(rig::content(conf), before);
    EXPECT_EQ(CfgDeleteTargetByName(one.c_str()), 0);
    EXPECT_FALSE(rig::present("/share/x/lun.img.000"));
    EXPECT_FALSE(rig::present("/share/x/lun.img.002"));
    EXPECT_TRUE(rig::present("/share/x/two.img"));
    // Deletion empties the LUN's path and keeps targetID in the target's section, so the sections
    // remain but the target no longer reads as one.
    EXPECT_EQ(rig::setting("iSCSILUN0", "devPathFile", conf), "");
    EXPECT_EQ(rig::setting("iSCSITargetInfo1", "targetID", conf), "1");
    EXPECT_EQ(Get_iSCSI_Target_Info(1, &found), -1);

    ISCSI_LUN_INFO gone = lun_at("/share/x/none.img", 1);
    EXPECT_EQ(RemoveLunImageFiles(&gone), ENOENT);
    ISCSI_LUN_INFO present = lun_at("/share/x/two.img", 1);
    // A leftover errno must not leak into the result: success has to be 0 even when errno was set
    // beforehand.
    errno = EBADF;
    EXPECT_EQ(RemoveLunImageFiles(&present), 0);
}

TEST(Legacy, DeletingATargetTouchesOnlyTheLunsItLists) {
    rig::set("iSCSI", "Uni String", "AABBCC");
    rig::put("/share/x/other.img", std::string(1 << 20, 'o'));
    rig::put("/share/x/own.img", std::string(1 << 20, 'w'));
    ISCSI_LUN_INFO other = lun_at("/share/x/other.img", 1);
    ISCSI_LUN_INFO own = lun_at("/share/x/own.img", 1);
    // LUN 0 belongs to the first target. The raised count gives the second target a slot without a
    // number, and reading that slot as 0 would delete this image.
    ASSERT_EQ(Set_iSCSI_LUN_Info(0, &other), 0);
    ASSERT_EQ(Set_iSCSI_LUN_Info(3, &own), 0);
    ISCSI_TARGET_INFO first = target_named("first", {0});
    ISCSI_TARGET_INFO second = target_named("second", {3});
    ASSERT_EQ(Set_iSCSI_Target_Info(1, &first), 0);
    ASSERT_EQ(Set_iSCSI_Target_Info(2, &second), 0);
    // A count above the listed numbers, as older firmware left it.
    rig::set("iSCSITargetInfo2", "LUNCount", "2", conf);

    EXPECT_EQ(CfgDeleteTargetByName("iqn.2004-04.example.ostra:nas:iscsi.second.aabbcc"), 0);
    EXPECT_FALSE(rig::present("/share/x/own.img"));
    EXPECT_EQ(rig::setting("iSCSILUN3", "devPathFile", conf), "");
    EXPECT_TRUE(rig::present("/share/x/other.img"));
    EXPECT_EQ(rig::setting("iSCSILUN0", "devPathFile", conf), "/share/x/other.img");
}
