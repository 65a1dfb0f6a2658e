#include <ostra/core.h>
#include <ostra/storage.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdint>
#include <utility>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
constexpr char backup[] = "/etc/config/iscsi_trgt.conf.last";
constexpr char all_initiators[] = "iqn.2004-04.example.ostra:all:iscsi.default.ffffff";

using Write = std::pair<std::string, std::string>; // section, "key=value"

/// What the engine's single writes leave in a file, one after the other.
std::string written_by_engine(bool create_empty, const std::vector<Write> &writes) {
    constexpr char path[] = "/tmp/expected.conf";
    rig::erase(path);
    if (create_empty)
        rig::put(path, "");
    for (const auto &[section, pair] : writes) {
        const size_t equals = pair.find('=');
        EXPECT_EQ(Ini_Conf_Set_Field(path, section.c_str(), pair.substr(0, equals).c_str(),
                                     pair.substr(equals + 1).c_str()),
                  1);
    }
    return rig::content(path);
}

std::vector<Write> defaults(const char *service) {
    return {{"iSCSIPortal", std::string{"bServiceEnable="} + service},
            {"iSCSIPortal", "servicePort=3260"},
            {"iSCSIPortal", "initiatorBitmap00=00000001"},
            {"iSCSIPortal", "bSupportMultiACL=1"},
            {"iSCSIPortal", "log=TRUE"},
            {"iSCSIPortal", "logFlags=7"},
            {"init0Info", "initiatorIndex=0"},
            {"init0Info", std::string{"initiatorIQN="} + all_initiators},
            {"init0Info", "initiatorAlias=Default Policy"},
            {"InitiatorKey", std::string{all_initiators} + "=0"}};
}

} // namespace

TEST(Store, ANewStoreHoldsTheDefaultsInOneWrite) {
    {
        const rig::Replacements replaced{store};
        EXPECT_EQ(CFG_New_Config(0), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    const std::string created = rig::content(store);
    EXPECT_EQ(created, written_by_engine(true, defaults("FALSE")));
    EXPECT_HAS(created, "bSupportMultiACL = 1\n");

    const rig::Replacements replaced{store};
    EXPECT_EQ(CFG_New_Config(1), 0);
    EXPECT_EQ(replaced.count(), 0);
    EXPECT_EQ(rig::content(store), created);

    rig::erase(store);
    EXPECT_EQ(CFG_New_Config(1), 0);
    EXPECT_EQ(rig::content(store), written_by_engine(true, defaults("TRUE")));
}

TEST(Store, AnExistingStoreGetsOnlyWhatItLacksAndStaysInTheOlderLayout) {
    rig::put(store, "[iSCSIPortal]\nservicePort = 3261\nlog = FALSE\n");
    EXPECT_EQ(CFG_New_Config(1), 0);
    const std::string completed = rig::content(store);
    EXPECT_HAS(completed, "servicePort = 3261\n");
    EXPECT_HAS(completed, "log = FALSE\n");
    EXPECT_HAS(completed, "bServiceEnable = TRUE\n");
    EXPECT_HAS(completed, "logFlags = 7\n");
    EXPECT_HAS(completed, std::string{all_initiators} + " = 0\n");
    EXPECT_LACKS(completed, "bSupportMultiACL");
    EXPECT_EQ(CFG_Get_Timeout("servicePort"), 3261);
}

TEST(Store, AStoreThatCannotBeWrittenIsLeftAsItWas) {
    rig::put(store, "[iSCSIPortal]\nservicePort = 3261\n");
    const rig::ReadOnly settings;
    EXPECT_EQ(CFG_New_Config(0), 0);
    EXPECT_EQ(rig::content(store), "[iSCSIPortal]\nservicePort = 3261\n");
}

TEST(Store, TheBackupCopiesOnlyAStoreOfSomeSize) {
    EXPECT_EQ(CFG_Backup_Config_File(), -1);
    rig::put(store, "[iSCSIPortal]\nlog = TRUE\n");
    EXPECT_EQ(CFG_Backup_Config_File(), -1);
    EXPECT_FALSE(rig::present(backup));

    EXPECT_EQ(CFG_New_Config(0), 0);
    rig::put(backup, "old");
    EXPECT_EQ(CFG_Backup_Config_File(), 0);
    EXPECT_EQ(rig::content(backup), rig::content(store));
}

TEST(Store, TheOlderLayoutIsConvertedToMappingSections) {
    rig::put(store, "[iSCSIPortal]\nlogFlags = 7\n"
                    "[LUN0Info]\nLUNIndex = 0\nLUNAttachedTarget = 2\nLUNNumber = 5\nLUNEnable = TRUE\n"
                    "LUNThinAllocate = true\n"
                    "[LUN3Info]\nLUNIndex = 3\nLUNAttachedTarget = -1\nLUNThinAllocate = FALSE\n");
    const int missing_last[] = {0, 3, 7};
    EXPECT_EQ(CFG_Convert_LUN_Info_By_Index(3, missing_last), 0);
    std::string partly = rig::content(store);
    EXPECT_HAS(partly, "[LUN0Target2Info]\nLUNIndex = 0\ntargetIndex = 2\nLUNNumber = 5\nLUNEnable = TRUE\n");
    EXPECT_LACKS(partly, "bSupportMultiACL");

    rig::put(store, "[iSCSIPortal]\nlogFlags = 7\n"
                    "[LUN0Info]\nLUNIndex = 0\nLUNAttachedTarget = 2\nLUNNumber = 5\nLUNEnable = TRUE\n"
                    "LUNThinAllocate = true\n"
                    "[LUN3Info]\nLUNIndex = 3\nLUNAttachedTarget = -1\nLUNThinAllocate = FALSE\n");
    const int both[] = {0, 3};
    {
        const rig::Replacements replaced{store};
        EXPECT_EQ(CFG_Convert_LUN_Info_By_Index(2, both), 1);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(rig::content(store),
              "[iSCSIPortal]\nlogFlags = 7\nbSupportMultiACL = 1\n\n"
              "[LUN0Info]\nLUNIndex = 0\nLUNAttachedTarget = -1\nLUNEnable = FALSE\n"
              "LUNThinAllocate = true\nbRemoving = FALSE\nLUNAllocated = 0\n"
              "LUNThreshold = 80\nLUNTargetBitmap00 = 00000004\n\n"
              "[LUN3Info]\nLUNIndex = 3\nLUNAttachedTarget = -1\nLUNThinAllocate = FALSE\n"
              "bRemoving = FALSE\n\n"
              "[LUN0Target2Info]\nLUNIndex = 0\ntargetIndex = 2\nLUNNumber = 5\n"
              "LUNEnable = TRUE\n");

    const std::string converted = rig::content(store);
    EXPECT_EQ(CFG_Convert_LUN_Info_By_Index(2, both), 0);
    EXPECT_EQ(CFG_Convert_LUN_Info_By_Index(2, nullptr), 0);
    EXPECT_EQ(rig::content(store), converted);
}

TEST(Store, StorageLunNamesAndPortalValues) {
    char name[16] = "";
    EXPECT_EQ(CFG_Generate_Storage_LUN_Name(12, name, sizeof name), name);
    EXPECT_STREQ(name, "stor_lun12");
    char small[6] = "";
    EXPECT_STREQ(CFG_Generate_Storage_LUN_Name(255, small, sizeof small), "stor_");
    EXPECT_EQ(CFG_Generate_Storage_LUN_Name(1, nullptr, 8), nullptr);

    const std::pair<const char *, int> indexes[] = {
        {"/dev/stor_lun12", 12}, {"stor_lunx", 0}, {"stor_lun3 stor_lun4", 3}, {"lun5", -1}, {nullptr, -1}};
    for (const auto &[text, index] : indexes)
        EXPECT_EQ(CFG_Get_Storage_LUN_Index(text), index) << (text ? text : "NULL");

    EXPECT_EQ(CFG_Get_Timeout("loginTimeout"), 60);
    EXPECT_EQ(CFG_Get_Timeout(nullptr), 60);
    char path[32] = "";
    EXPECT_STREQ(CFG_Get_Log_Path(path, sizeof path), "/var/log");
    rig::put(store, "[iSCSIPortal]\nloginTimeout = 15\nemptyTimeout =\nlogPath = /share/logs\n");
    EXPECT_EQ(CFG_Get_Timeout("loginTimeout"), 15);
    EXPECT_EQ(CFG_Get_Timeout("emptyTimeout"), 60);
    EXPECT_STREQ(CFG_Get_Log_Path(path, sizeof path), "/share/logs");
    EXPECT_EQ(CFG_Get_Log_Path(nullptr, 4), nullptr);

    EXPECT_EQ(UINT_BIT_COUNT(0), 0);
    EXPECT_EQ(UINT_BIT_COUNT(5), 2);
    EXPECT_EQ(UINT_BIT_COUNT(0x1ffffffffULL), 32);
}
