#include <ostra/sharing.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

namespace {

using rig::smb_config;

constexpr char smbd[] = "/usr/local/samba/sbin/smbd";

} // namespace

TEST(SmbProtocol, LevelsFollowTheServerVersion) {
    EXPECT_EQ(Get_Samba_Supported_Max_Protocol(), SAMBA_PROTOCOL_SMB3_00);
    EXPECT_EQ(Get_Samba_Current_Max_Protocol(), SAMBA_PROTOCOL_SMB3_00);
    EXPECT_EQ(is_samba_large_mtu_supported(), 1);

    rig::stand_in(smbd, {.output = "   ZAVONAS_LARGEMTU\n"});
    rig::set("Samba", "Version", "Version 3.6.25");
    EXPECT_EQ(Get_Samba_Supported_Max_Protocol(), SAMBA_PROTOCOL_SMB2_10);
    EXPECT_EQ(Get_Samba_Current_Max_Protocol(), SAMBA_PROTOCOL_NT1);
    rig::set("Samba", "Version", "Version 3.5");
    EXPECT_EQ(Get_Samba_Supported_Max_Protocol(), SAMBA_PROTOCOL_NT1);
    rig::set("Samba", "Version", "");
    EXPECT_EQ(Get_Samba_Supported_Max_Protocol(), SAMBA_PROTOCOL_UNKNOWN);
    EXPECT_EQ(Get_Samba_Current_Max_Protocol(), SAMBA_PROTOCOL_UNKNOWN);
}

TEST(SmbProtocol, StoredNamesAreRead) {
    for (const auto &[version, stored, level] : {std::tuple{"Version 3.6", "smb2", 1},
                                                 {"Version 4.15", "smb2", 2},
                                                 {"Version 4", "SMB3", 4},
                                                 {"Version 4", "smb2_02", 1}}) {
        rig::set("Samba", "Version", version);
        rig::set("global", "max protocol", stored, smb_config);
        EXPECT_EQ(Get_Samba_Current_Max_Protocol(), level) << version << stored;
    }
    for (const auto &[stored, level] : {std::pair{"CORE+", 0}, {"lanman2", 0}, {"SMB2_10", 2}, {"SMB4", 4}}) {
        rig::set("global", "min protocol", stored, smb_config);
        EXPECT_EQ(Get_Samba_Current_Min_Protocol(), level) << stored;
    }
}

TEST(SmbProtocol, TheExplicitNameKeepsWithinTheBuffer) {
    // A name is read only as far as the size goes, and replaced only by a name that fits whole.
    const struct {
        int size;
        int result;
        const char *after;
    } cases[] = {{16, 1, "SMB2_10"}, {8, 1, "SMB2_10"}, {7, 0, "SMB2"}, {4, 0, "SMB2"}, {0, 0, "SMB2"}};
    for (const auto &[size, result, after] : cases) {
        char name[16] = "SMB2";
        EXPECT_EQ(get_samba_smb2_explicit_meaning(name, size), result) << size;
        EXPECT_STREQ(name, after) << size;
    }
}

TEST(SmbProtocol, LoweringTheMaximumSwitchesEncryptionOff) {
    {
        const rig::Replacements replaced{rig::main_config};
        EXPECT_EQ(set_samba_max_protocol(SAMBA_PROTOCOL_SMB3_00), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(Set_Samba_Max_Protocol(SAMBA_PROTOCOL_SMB2_02), 1);
    EXPECT_EQ(rig::setting("global", "max protocol", smb_config), "SMB2_02");
    EXPECT_EQ(rig::setting("Samba", "SMB2"), "TRUE");
    EXPECT_EQ(rig::setting("Samba", "Large MTU"), "FALSE");
    EXPECT_EQ(rig::setting("Samba", "SMB3"), "FALSE");
    EXPECT_EQ(Set_Samba_Max_Protocol(SAMBA_PROTOCOL_SMB2_02), 0);
    EXPECT_EQ(Is_Samba_SMB_Encryption_Option_Available(), 0);

    int on = -1;
    EXPECT_EQ(Set_Protocol_SMB_2_Srv(0), 0);
    Get_Protocol_SMB_2_Srv(&on);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(set_samba_max_protocol(7), -EINVAL);

    EXPECT_EQ(Set_Samba_Min_Protocol(SAMBA_PROTOCOL_NT1), 0);
    EXPECT_EQ(rig::setting("global", "min protocol", smb_config), "LANMAN1");
    EXPECT_EQ(rig::setting("Samba", "Min Protocol"), "LANMAN1");

    const rig::ReadOnly settings{"/etc"};
    EXPECT_EQ(set_samba_max_protocol(SAMBA_PROTOCOL_SMB3_00), -EIO);
    EXPECT_EQ(Set_Samba_Min_Protocol(SAMBA_PROTOCOL_SMB2_10), -EIO);
}

TEST(SmbProtocol, EncryptionOptionNeedsTheUserSpaceServer) {
    rig::set("global", "max protocol", "SMB3_00", smb_config);
    EXPECT_EQ(Is_Samba_SMB_Encryption_Option_Available(), 0);
    rig::set("Samba", "ksmbd", "FALSE");
    EXPECT_EQ(Is_Samba_SMB_Encryption_Option_Available(), 1);
}

TEST(SmbProtocol, KeywordsAreFoundAcrossAnyLength) {
    rig::stand_in("/usr/local/bin/flags", {.output = "flags\t: " + std::string(60, 'x') + " aes avx\n"});
    EXPECT_EQ(is_keyword_inside_command_output("aes", "/usr/local/bin/flags --all"), 1);
    EXPECT_EQ(is_keyword_inside_command_output("sse5", "/usr/local/bin/flags"), 0);
    EXPECT_EQ(is_keyword_inside_command_output("aes", "/missing/program"), 0);
    EXPECT_COMMANDS("/usr/local/bin/flags --all", "/usr/local/bin/flags");

    rig::stand_in(smbd, {.output = "HAVE_AESNI_INTEL\n"});
    const bool cpu_has_aes = rig::shell("grep -qw aes /proc/cpuinfo").status == 0;
    EXPECT_EQ(Is_Samba_SMB_Encryption_With_Hardware_Acceleration(), cpu_has_aes);
    EXPECT_EQ(Is_Samba_SMB_Encryption_Bad_Performance(), !cpu_has_aes);
}

TEST(SmbProtocol, TablesEndWithTheirMarkRows) {
    EXPECT_EQ(samba_protocols[SAMBA_PROTOCOL_UNKNOWN].name, nullptr);
    EXPECT_STREQ(samba_protocols[SAMBA_PROTOCOL_SMB2_10].name, "SMB2_10");
    EXPECT_EQ(hw_accelerators[4].id, 4);
    EXPECT_EQ(hw_acc_samba_lib[2].keyword, nullptr);
}
