#include <ostra/sharing.h>

#include "tests/rig/test.h"

namespace {

constexpr char settings[] = "/etc/config/nfssetting";

std::string stored(const std::string &section, const std::string &share = "Public") {
    return rig::setting(section, "/share/" + share, settings);
}

} // namespace

TEST(NfsSettings, GettersGiveTheDefaults) {
    rig::add_share("Public");
    rig::add_share("Music");
    char out[NFS_VALUE_SIZE];
    EXPECT_STREQ(Get_All_Permission_By_Share("Public", out), "rw");
    EXPECT_STREQ(Get_All_Permission_By_Share("public", out), "ro");
    EXPECT_STREQ(Get_All_Permission_By_Share("Music", out), "ro");
    EXPECT_STREQ(Get_All_Exports_IP_By_Share("Music", out), "*");
    EXPECT_STREQ(Get_All_Auth_Sys_By_Share("Music", out), "1");
    EXPECT_STREQ(Get_All_Auth_Krb5p_By_Share("Music", out), "0");
    EXPECT_STREQ(Get_All_Wdelay_By_Share("Music", out), "1");
    EXPECT_STREQ(Get_All_Squash_Option_By_Share("Music", out), "no_root_squash");
    EXPECT_STREQ(Get_All_AnonGID_By_Share("Music", out), "65534");
    EXPECT_EQ(Get_All_Sync_By_Share(nullptr, out), nullptr);
    EXPECT_EQ(Is_Access_Enabled_By_Share("Music"), 0);
    EXPECT_EQ(Get_Access_By_Share("Public"), 0);
    EXPECT_EQ(Get_Access_By_Share("Music"), 2);
}

TEST(NfsSettings, PerHostSettersFlagTheShare) {
    rig::add_share("Public");
    EXPECT_EQ(Set_All_Exports_IP_By_Share("Public", "10.0.0.0/8,host1"), 0);
    EXPECT_EQ(stored("AllowIP"), "10.0.0.0/8,host1");
    EXPECT_EQ(stored("Is_modified"), "1");
    EXPECT_EQ(Set_All_Authentication_By_Share("Public", "1,1", "0,1", "0,0", "0,1"), 0);
    EXPECT_EQ(stored("Auth_krb5p"), "0,1");
    EXPECT_EQ(Set_All_Permission_By_Share("Public", "a\nb"), -EIO);
    EXPECT_EQ(stored("Permission"), rig::missing);

    rig::set("Is_modified", "/share/Public", "0", settings);
    EXPECT_EQ(Set_All_NFS_option_By_Share("Public", "0", "0", "1"), 0);
    EXPECT_EQ(stored("Is_modified"), "0");
    EXPECT_EQ(stored("Secure_option"), "1");
    EXPECT_HAS(rig::journal().back(), "sync,wdelay,secure Public");

    const rig::ReadOnly read_only;
    EXPECT_EQ(Set_All_AnonUID_By_Share("Public", "0"), -EIO);
    EXPECT_EQ(Set_All_NFS_option_By_Share("Public", "1", "1", "1"), -EIO);
    EXPECT_HAS(rig::journal().back(), "70");
}

TEST(NfsSettings, PathsThatCannotBeKeysAreRefused) {
    rig::add_share("Odd", {.path = "/share/a=b"});
    EXPECT_EQ(Set_All_Exports_IP_By_Share("Odd", "*"), -EIO);
    EXPECT_EQ(Set_Access_Enabled_By_Share("Odd", 1), -EIO);
    EXPECT_EQ(rig::content(settings).find("a=b"), std::string::npos);
}

TEST(NfsSettings, AccessSwitchSendsItsNotice) {
    rig::add_share("Public");
    EXPECT_EQ(Set_Access_Enabled_By_Share("Public", 2), 0);
    EXPECT_EQ(stored("Access"), "TRUE");
    EXPECT_EQ(Is_Access_Enabled_By_Share("Public"), 1);
    const rig::Lines notices = rig::journal();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_HAS(notices[0], "notice A018 67 3");
    EXPECT_HAS(notices[0], "\"NFS Service\" Public");
}

TEST(NfsSettings, LegacySettersLogWhatTheyDid) {
    rig::add_share("Public");
    EXPECT_NE(Set_Exports_IP_By_Share("Public", "10.1.1.1"), 0);
    EXPECT_EQ(Set_AnonUID_By_Share("Public", 1000), 0);
    EXPECT_EQ(Set_Squash_Option_By_Share("Public", 3), 0);
    EXPECT_NE(Set_Access_By_Share("Public", 1), 0);
    const rig::Lines entries = rig::journal();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_HAS(entries[0],
               "Changed the allow host of share folder [Public] from [*] to [10.1.1.1] successfully.");
    EXPECT_HAS(entries[1], "Set the anonymous UID of share folder [/share/Public] to [1000] successfully.");
    EXPECT_HAS(entries[2], "Set the squash option of share folder [Public] to [root_squash] successfully.");
    EXPECT_HAS(entries[3], "from [Full access] to [Read only] successfully.");
    int uid = 0, code = 0;
    EXPECT_EQ(Get_AnonUID_By_Share("Public", &uid), 0);
    EXPECT_EQ(uid, 1000);
    EXPECT_EQ(Get_Access_By_Share("Public"), 1);

    const rig::ReadOnly read_only;
    EXPECT_EQ(Set_Exports_IP_By_Share("Public", "10.2.2.2"), 0);
    EXPECT_EQ(Set_Squash_Option_By_Share("Public", 1), -EIO);
    EXPECT_HAS(rig::journal()[0], "to [10.2.2.2] unsuccessfully.");
    EXPECT_EQ(Get_Squash_Option_By_Share("Public", &code), 0);
    EXPECT_EQ(code, 3);
}

TEST(NfsSettings, ObsoleteSquashIsConvertedWhenRead) {
    rig::add_share("Public");
    rig::set("SquashOption", "/share/Public", "no_all_squash", settings);
    rig::set("AnonUID", "/share/Public", "12", settings);
    int code = 0;
    EXPECT_EQ(Get_Squash_Option_By_Share("Public", &code), 0);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(stored("SquashOption"), "root_squash");
    EXPECT_EQ(stored("AnonUID"), "65534");
    EXPECT_EQ(stored("AnonGID"), "65534");
    for (const auto &[value, expected] : {std::pair{"all_squash", 1}, {"no_root_squash", 2}, {"x", 2}}) {
        rig::set("SquashOption", "/share/Public", value, settings);
        Get_Squash_Option_By_Share("Public", &code);
        EXPECT_EQ(code, expected) << value;
    }
}

TEST(NfsSettings, MigratesTheSingleValueForm) {
    rig::add_share("Public");
    rig::add_share("Music");
    rig::add_share("Empty");
    rig::put(settings, "[AllowIP]\n/share/Music = 10.0.0.1, 10.0.0.2\n/share/Public = *\n/share/Empty = \n"
                       "[Access]\n/share/Music = ro\n[SquashOption]\n/share/Public = all_squash\n");
    EXPECT_EQ(Is_New_NFS_Setting(), 0);
    EXPECT_EQ(Transfer_NFS_Setting(), 3);
    EXPECT_EQ(Is_New_NFS_Setting(), 1);
    EXPECT_EQ(stored("AllowIP", "Music"), "10.0.0.1,10.0.0.2");
    EXPECT_EQ(stored("Access", "Music"), "TRUE");
    EXPECT_EQ(stored("Permission", "Music"), "ro,ro");
    EXPECT_EQ(stored("SquashOption", "Music"), "no_root_squash,no_root_squash");
    EXPECT_EQ(stored("AnonUID", "Music"), "65534,65534");
    EXPECT_EQ(stored("Access", "Public"), "FALSE");
    EXPECT_EQ(stored("Permission", "Public"), "rw");
    EXPECT_EQ(stored("SquashOption", "Public"), "all_squash");
    EXPECT_EQ(stored("Permission", "Empty"), rig::missing);
}

TEST(NfsSettings, RemovalKeepsExternalSharesButReexports) {
    rig::stand_in("/etc/init.d/nfs");
    rig::add_share("Public");
    rig::add_share("USB", {.path = "/share/external/sdb1"});
    rig::set("Access", "/share/Public", "TRUE", settings);
    rig::set("SubtreeCheck", "/share/Public", "subtree_check", settings);
    rig::set("Access", "/share/external/sdb1", "TRUE", settings);
    EXPECT_EQ(Remove_Access_Exports_By_Share("Public"), 0);
    EXPECT_EQ(Remove_Access_Exports_By_Share("USB"), 0);
    EXPECT_EQ(stored("Access"), rig::missing);
    EXPECT_EQ(stored("SubtreeCheck"), "subtree_check");
    EXPECT_EQ(rig::setting("Access", "/share/external/sdb1", settings), "TRUE");
    EXPECT_COMMANDS("/etc/init.d/nfs reexport", "/etc/init.d/nfs reexport");
    EXPECT_EQ(Remove_Access_Exports_By_Share("Public"), 0);
}

TEST(NfsSettings, KnowsFuseShares) {
    rig::add_share("Cloud");
    rig::add_share("Public");
    rig::set("Cloud", "fuse:fs_type", "s3", rig::smb_config);
    EXPECT_EQ(Is_FUSE("Cloud"), 1);
    EXPECT_EQ(Is_FUSE("Public"), 0);
}
