/*
 * Checks how the library builds and repairs the iSCSI name prefix, validates iSCSI names, and
 * turns LUN serials into NAA identifiers. The prefix cases prepare the factory file and the stored
 * prefix, then compare the returned text with the stored one, since the two can differ. The
 * identifier cases first test the conversion alone and then its use in storing a serial, where the
 * naming mode comes from the LUN's own record.
 */
#include <ostra/storage.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <string>

namespace {

constexpr char store[] = "/etc/config/iscsi_trgt.conf";
constexpr char factory[] = "/etc/default_config/Ostra.conf";
constexpr char authority[] = "2004-04.example.ostra";

std::string prefix() {
    char buffer[256] = "";
    EXPECT_EQ(get_target_iqn_prefix(sizeof buffer, buffer), buffer);
    return buffer;
}

// Cuts the value out of the raw file text, so the prefix is seen exactly as written. The 18 is the
// length of the searched text with its spaces around the equals sign.
std::string stored_prefix() {
    const std::string text = rig::content(store);
    const size_t at = text.find("targetIQNPrefix = ");
    return at == std::string::npos ? rig::missing : text.substr(at + 18, text.find('\n', at) - at - 18);
}

} // namespace

TEST(Names, TheIqnPrefixIsMadeFromTheAuthorityAndTheModel) {
    // With no factory file and no stored prefix, the model part falls back to nas, and the result
    // is also written to the configuration.
    EXPECT_EQ(prefix(), std::string{"iqn."} + authority + ":nas:iscsi.");
    EXPECT_EQ(stored_prefix(), std::string{"iqn."} + authority + ":nas:iscsi.");

    // The model is put in lower case, its space is dropped and the plus sign is spelled out, so
    // Abc-12 Pro+ becomes abc-12proplus. The authority is lowered too.
    rig::put(factory, "[System]\nModel = Abc-12 Pro+\n");
    rig::set("iSCSI", "Company Info", "2020-01.COM.Example");
    rig::put(store, "[iSCSIPortal]\ntargetIQNPrefix = iqn.old+name:iscsi.\n");
    EXPECT_EQ(prefix(), "iqn.2020-01.com.example:abc-12proplus:iscsi.");
    EXPECT_EQ(stored_prefix(), "iqn.2020-01.com.example:abc-12proplus:iscsi.");

    // Parentheses turn into colons, while an underscore or exclamation mark is dropped. This
    // happens in the returned copy; the stored text stays as it was.
    const std::pair<const char *, const char *> filtered[] = {
        {"iqn.2000-01.a(b)c:m:iscsi.", "iqn.2000-01.a:b:c:m:iscsi."},
        {"iqn.2000-01.a:m:iscsi.!", "iqn.2000-01.a:m:iscsi."},
        {"iqn.2000-01.a_b:m:iscsi.", "iqn.2000-01.ab:m:iscsi."},
    };
    for (const auto &[stored, returned] : filtered) {
        rig::put(store, std::string{"[iSCSIPortal]\ntargetIQNPrefix = "} + stored + "\n");
        EXPECT_EQ(prefix(), returned);
        EXPECT_EQ(stored_prefix(), stored);
    }
    // Eight bytes leave room for seven characters and the terminator.
    char small[8] = "";
    EXPECT_STREQ(get_target_iqn_prefix(sizeof small, small), "iqn.200");
    EXPECT_EQ(get_target_iqn_prefix(8, nullptr), nullptr);
}

TEST(Names, TheStoredPrefixIsRepairedOnlyWhenItLacksTheCurrentOne) {
    // Without a configuration file the check fails and does not create one.
    EXPECT_EQ(iscsi_check_iscsi_iqn_format(), -1);
    EXPECT_EQ(rig::content(store), rig::missing);

    rig::put(factory, "[System]\nModel = TS 9\n");
    const std::string current = std::string{"iqn."} + authority + ":ts9:iscsi.";
    // The stored text has extra characters at both ends but contains the current prefix. That is
    // enough, and the file is not rewritten.
    rig::put(store, "[iSCSIPortal]\ntargetIQNPrefix = x" + current + "y\n");
    {
        const rig::Replacements replaced{store};
        EXPECT_EQ(iscsi_check_iscsi_iqn_format(), 0);
        EXPECT_EQ(replaced.count(), 0);
    }
    rig::put(store, "[iSCSIPortal]\ntargetIQNPrefix = iqn.1999-01.other:ts9:iscsi.\n");
    EXPECT_EQ(iscsi_check_iscsi_iqn_format(), 0);
    EXPECT_EQ(stored_prefix(), current);
}

TEST(Names, IscsiNamesAreChecked) {
    struct Case {
        const char *name;
        int format, structure, whitespace;
    };
    // 12 + 211 = 223 characters, the longest name iSCSI allows. The same name with one more
    // character is refused below.
    const std::string long_name = "iqn.2020-01." + std::string(211, 'a');
    const Case cases[] = {
        {"iqn.2020-01.com.example:disk-1", 0, 0, 0},
        {"iqn.2020-01.", 0, 0, 0},
        {"IQN.2020-01.com.example", -EINVAL, 0, 0},
        {"iqn.20x0-01.com", -EINVAL, 0, 0},
        {"iqn.2020-1.com", -EINVAL, 0, 0},
        {"iqn.2020-01", -EINVAL, 0, 0},
        {"eui.0123456789ABCDEF", 0, 0, 0},
        {"eui.0123456789abcde", -EINVAL, 0, 0},
        {"eui.0123456789abcdeg", -EINVAL, 0, 0},
        {"naa.6001405", -EINVAL, 0, 0},
        {"iqn.2020-01.com example", -EINVAL, -EINVAL, -EINVAL},
        {"iqn.2020-01.com_example", -EINVAL, -EINVAL, 0},
        {long_name.c_str(), 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(iscsi_check_iscsi_name_format(c.name), c.format) << c.name;
        EXPECT_EQ(iscsi_check_iscsi_name_struct(c.name), c.structure) << c.name;
        EXPECT_EQ(iscsi_check_iscsi_name_contain_whitespace(c.name), c.whitespace) << c.name;
    }
    EXPECT_EQ(iscsi_check_iscsi_name_format((long_name + "a").c_str()), -EINVAL);
    EXPECT_EQ(iscsi_check_iscsi_name_format(nullptr), -EINVAL);
    EXPECT_EQ(iscsi_check_iscsi_name_struct(nullptr), -EINVAL);
    EXPECT_EQ(iscsi_check_iscsi_name_contain_whitespace(nullptr), -EINVAL);
}

TEST(Names, FailedChecksGoToTheLogAsErrors) {
    rig::put(store, "[iSCSIPortal]\nlog = TRUE\nlogFlags = 1\n");
    EXPECT_EQ(iscsi_check_iscsi_name_format("eui.12"), -EINVAL);
    EXPECT_EQ(iscsi_check_iscsi_name_format("iqn.2020-01.ok"), 0);
    const std::string written = rig::content("/var/log/iscsi_lib.log");
    // The valid name checked afterwards writes nothing, so the message about the eui name is still
    // at the end.
    EXPECT_TRUE(written.ends_with("] eui-64 id is not 16 bytes len\n")) << written;
    EXPECT_LACKS(written, "model_name");
}

TEST(Names, SerialsBecomeNaaIdentifiers) {
    constexpr char serial[] = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
    // The first three forms differ in prefix or layout. The usual one joins the groups with a d in
    // place of each hyphen and takes one character of the last group: 7 + 8 + 4 + 4 + 4 + 1
    // characters and four d make 32. NAA_NAMING_3_8_1 leaves the hyphens out and fills up with
    // more digits. An unknown mode such as 7 acts like the usual one.
    const std::pair<int, const char *> modes[] = {
        {NAA_NAMING_USUAL, "6001405a1b2c3d4de5f6d4a7bd8c9dd0"},
        {NAA_NAMING_ZAVO, "60a3f9ca1b2c3d4de5f6d4a7bd8c9dd0"},
        {NAA_NAMING_3_8_1, "6001405a1b2c3d4e5f64a7b8c9d0e1f2"},
        {7, "6001405a1b2c3d4de5f6d4a7bd8c9dd0"},
    };
    for (const auto &[mode, naa] : modes) {
        char buffer[33] = "";
        EXPECT_EQ(Serial_To_NAA(serial, buffer, sizeof buffer, mode), 32) << mode;
        EXPECT_STREQ(buffer, naa) << mode;
    }
    char buffer[33] = "";
    // A first group of 12 gives 36 characters. The result is that full length, although the buffer
    // of 33 bytes holds 32 of them, so a result as large as the buffer means the text was cut.
    EXPECT_EQ(Serial_To_NAA("aaaaaaaaaaaa-bbbb-cccc-dddd-eeee", buffer, sizeof buffer, 0), 36);
    EXPECT_STREQ(buffer, "6001405aaaaaaaaaaaadbbbbdccccddd");
    char small[8] = "";
    EXPECT_EQ(Serial_To_NAA(serial, small, sizeof small, 0), 32);
    EXPECT_STREQ(small, "6001405");
    EXPECT_EQ(Serial_To_NAA(nullptr, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(Serial_To_NAA(serial, nullptr, 33, 0), -1);
    // The missing groups are empty but their four d remain: 7 + 3 + 4 = 14.
    EXPECT_EQ(Serial_To_NAA("abc", buffer, sizeof buffer, 0), 14);
    EXPECT_STREQ(buffer, "6001405abcdddd");
}

TEST(Names, LunSerialsAreStoredWithTheirNaaInTheLunsMode) {
    constexpr char serial[] = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
    // The mode is matched by exact case here: LUN 2 with zavo gets the 60a3f9c prefix, while LUN 4
    // with ZAVO gets the usual one.
    rig::put(store, "[LUN2Info]\nLUNIndex = 2\nNAANaming = zavo\n[LUN4Info]\nNAANaming = ZAVO\n"
                    "[LUNKey]\nLUN_disk = 4\n");
    {
        const rig::Replacements replaced{store};
        EXPECT_EQ(CFG_Set_LUN_Serial_Num_By_Index(2, serial), 2);
        // Serial and identifier go out in a single replacement, so the file does not show one
        // without the other.
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(CFG_Set_LUN_Serial_Num_By_Name("disk", serial), 4);
    char text[64] = "";
    EXPECT_EQ(CFG_Get_LUN_Serial_Num(2, text, sizeof text), 36);
    EXPECT_STREQ(text, serial);
    EXPECT_EQ(CFG_Get_LUN_NAA(2, text, sizeof text), 32);
    EXPECT_STREQ(text, "60a3f9ca1b2c3d4de5f6d4a7bd8c9dd0");
    EXPECT_EQ(CFG_Get_LUN_NAA(4, text, sizeof text), 32);
    EXPECT_STREQ(text, "6001405a1b2c3d4de5f6d4a7bd8c9dd0");

    const std::string before = rig::content(store);
    EXPECT_EQ(CFG_Set_LUN_Serial_Num_By_Name("other", serial), -1);
    EXPECT_EQ(CFG_Set_LUN_NAA_By_Name(nullptr, serial), -1);
    EXPECT_EQ(CFG_Set_LUN_NAA_By_Index(-3, serial), -3);
    EXPECT_EQ(CFG_Set_LUN_Serial_Num_By_Index(2, nullptr), -1);
    EXPECT_EQ(rig::content(store), before);
    EXPECT_EQ(CFG_Get_LUN_Serial_Num(-1, text, sizeof text), 0);
    // A failed read empties the buffer, so the text from the earlier call cannot be mistaken for
    // an answer.
    EXPECT_EQ(CFG_Get_LUN_NAA(7, text, sizeof text), -1);
    EXPECT_STREQ(text, "");

    // Setting the identifier from another serial leaves the stored serial alone, so from here on
    // the two no longer belong together.
    EXPECT_EQ(CFG_Set_LUN_NAA_By_Name("disk", "ffffffff-0000-1111-2222-333333333333"), 4);
    EXPECT_EQ(CFG_Get_LUN_NAA(4, text, sizeof text), 32);
    EXPECT_STREQ(text, "6001405ffffffffd0000d1111d2222d3");
    EXPECT_EQ(CFG_Get_LUN_Serial_Num(4, text, sizeof text), 36);
    EXPECT_STREQ(text, serial);
}
