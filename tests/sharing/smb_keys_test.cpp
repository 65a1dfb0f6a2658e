/*
 * Checks single Samba keys from both sides: what the setters write, as Samba's own testparm
 * understands it, and what the getters make of stored text, missing keys and odd values. Further
 * tests cover the fallback from share to global to built-in value, the refusal of values that
 * would break the file, and writes that fail. Success is 0 for some setters and 1 for others, so
 * the expected results must be read function by function.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

namespace {

using rig::smb_config;

/// What Samba itself makes of a key of the configuration.
std::string samba_reads(const std::string &section, const std::string &key) {
    // Global parameters are asked for without a section option; other sections have to be named.
    const std::string section_option = section == "global" ? "" : " --section-name=" + section;
    const rig::Ran ran = rig::shell("/usr/bin/testparm -s" + section_option + " --parameter-name='" + key +
                                    "' /etc/smb.conf 2>/dev/null");
    // The answer is the first line of the output. If testparm prints nothing, the result is an
    // empty string, which fails the comparison instead of the helper.
    return ran.output.substr(0, ran.output.find('\n'));
}

} // namespace

TEST(SmbKeys, SambaReadsWhatTheSettersStore) {
    rig::stand_in("/etc/init.d/dhcpd.sh");
    rig::stand_in("/etc/init.d/smb.sh");
    rig::add_share("Public");
    EXPECT_EQ(Set_Samba3_WINS(1, "10.0.0.9"), 0);
    // Order 2 leaves WINS out and becomes "host bcast". The numbers are not always stored as
    // given: level 1 of the anonymous restriction below is written as 2.
    EXPECT_EQ(Set_Samba3_Name_Resolve_Order(2), 0);
    EXPECT_EQ(Enable_Samba3_NTLMv2_Only(1), 0);
    EXPECT_EQ(Set_Restrict_Anonymous(1), 0);
    EXPECT_EQ(Set_Samba_Share_Enumeration("Public", 1), 0);
    EXPECT_EQ(Set_Samba_hide_unreadable("Public", 1), 1);
    EXPECT_EQ(Set_Samba_Server_Multichannel_Enable(1), 1);
    EXPECT_EQ(Set_Samba3_Description("Files of the office"), 0);
    // Eight setters lead to just two service commands; the others only store their key.
    EXPECT_COMMANDS("/etc/init.d/dhcpd.sh restart", "/etc/init.d/smb.sh nmbd_reload_force");

    EXPECT_EQ(samba_reads("global", "wins server"), "10.0.0.9");
    EXPECT_EQ(samba_reads("global", "wins support"), "No");
    EXPECT_EQ(samba_reads("global", "name resolve order"), "host bcast");
    EXPECT_EQ(samba_reads("global", "ntlm auth"), "ntlmv2-only");
    EXPECT_EQ(samba_reads("global", "restrict anonymous"), "2");
    EXPECT_EQ(samba_reads("global", "server string"), "Files of the office");
    EXPECT_EQ(samba_reads("global", "server multi channel support"), "Yes");
    EXPECT_EQ(samba_reads("Public", "access based share enum"), "Yes");
    EXPECT_EQ(samba_reads("Public", "hide unreadable"), "Yes");
    // The description is kept twice, as Samba's server string and in the system settings.
    EXPECT_EQ(rig::setting("system", "Server comment"), "Files of the office");
}

TEST(SmbKeys, WinsServerOrClient) {
    rig::stand_in("/etc/init.d/dhcpd.sh");
    int use = -1, serves = -1;
    // Sixteen bytes hold the longest dotted IPv4 address, 15 characters, and the terminating zero.
    char server[16];
    EXPECT_EQ(Get_Samba3_WINS(&use, server), 0);
    EXPECT_EQ(use, 0);
    EXPECT_STREQ(server, "0.0.0.0");

    EXPECT_EQ(Set_Samba3_WINS(1, "10.0.0.9"), 0);
    Get_Samba3_WINS(&use, server);
    EXPECT_EQ(use, 1);
    EXPECT_STREQ(server, "10.0.0.9");

    // A host is either a WINS server or a client of one. Becoming the server therefore deletes the
    // stored server address, and the client switch reads 0 afterwards.
    EXPECT_EQ(Set_Samba3_WINS_Srv(1), 0);
    Get_Samba3_WINS_Srv(&serves);
    Get_Samba3_WINS(&use, server);
    EXPECT_EQ(serves, 1);
    EXPECT_EQ(use, 0);
    EXPECT_EQ(rig::setting("global", "wins server", smb_config), rig::missing);

    // The line break would open a new section in the configuration, so the address is rejected and
    // the file must not contain any part of it.
    EXPECT_EQ(Set_Samba3_WINS(1, "10.0.0.9\n[evil]"), -EINVAL);
    EXPECT_EQ(Set_Samba3_WINS(1, nullptr), -EINVAL);
    EXPECT_LACKS(rig::content(smb_config), "evil");
}

TEST(SmbKeys, ReadValuesAsTheServerMeansThem) {
    EXPECT_EQ(Get_Samba3_Name_Resolve_Order(), 0);
    // Stored text is matched without regard to case, and a missing key, checked just before,
    // counts as order 0.
    for (const auto &[stored, order] :
         {std::pair{"wins host bcast", 0}, {"HOST WINS BCAST", 1}, {"host bcast", 2}}) {
        rig::set("global", "name resolve order", stored, smb_config);
        EXPECT_EQ(Get_Samba3_Name_Resolve_Order(), order) << stored;
    }
    EXPECT_EQ(Set_Samba3_Name_Resolve_Order(3), -ENOENT);
    // The refused order 3 must leave the last value of the loop in place.
    EXPECT_EQ(rig::setting("global", "name resolve order", smb_config), "host bcast");

    EXPECT_EQ(Set_Restrict_Anonymous(3), -ENOENT);
    // A level outside the known ones is reported as an error and not handed to the caller as a
    // number.
    rig::set("global", "restrict anonymous", "5", smb_config);
    EXPECT_EQ(Get_Restrict_Anonymous(), -ENOENT);

    rig::add_share("Web");
    // The share's own key comes first, then the global one, then the built-in 1. The steps below
    // add them in reverse: nothing, global "no", share "YES".
    EXPECT_EQ(Get_Samba_section_mangled_names("Web"), 1);
    rig::set("global", "mangled names", "no", smb_config);
    EXPECT_EQ(Get_Samba_section_mangled_names("Web"), 0);
    rig::set("Web", "mangled names", "YES", smb_config);
    EXPECT_EQ(Get_Samba_section_mangled_names("Web"), 1);
    EXPECT_EQ(Get_Samba_section_show_previous_versions("Web"), 1);
    rig::set("Web", "shadow:showprevious", "off", smb_config);
    EXPECT_EQ(Get_Samba_section_show_previous_versions("Web"), 0);

    // Only "manual", in any case, and "1" mean manual mode; "auto" and "automatic" both read as 0.
    for (const auto &[stored, manual] : {std::pair{"automatic", 0}, {"MANUAL", 1}, {"1", 1}, {"auto", 0}}) {
        rig::set("Samba", "server multi channel mode", stored);
        EXPECT_EQ(Get_Samba_Server_Multichannel_Mode(), manual) << stored;
    }
    EXPECT_EQ(Is_Samba3_NTLMv2_Only(), 0);
    rig::set("global", "ntlm auth", "ntlmv2-only", smb_config);
    EXPECT_EQ(Is_Samba3_NTLMv2_Only(), 1);
}

TEST(SmbKeys, ShareSwitchesAreYesOnlyForOne) {
    rig::add_share("Public");
    // Any value but 1 is stored as "no". Note that this call returns 1, while switching the same
    // key on returned 0 above.
    EXPECT_EQ(Set_Samba_Share_Enumeration("Public", 2), 1);
    EXPECT_EQ(rig::setting("Public", "access based share enum", smb_config), "no");
    EXPECT_EQ(rig::setting("global", "restrict anonymous", smb_config), rig::missing);
    EXPECT_EQ(Set_Samba_Share_Strict_Sync("Public", 2), 1);
    EXPECT_EQ(Get_Samba_Share_Strict_Sync("Public"), 0);
    // A share name that could close its header and open another is refused. For this setter 0
    // means failure, as it does for a null name.
    EXPECT_EQ(Set_Samba_hide_unreadable("Public]\n[global", 1), 0);
    EXPECT_EQ(Set_Samba_hide_unreadable(nullptr, 1), 0);
}

TEST(SmbKeys, VetoListFallsBackToTheFactoryOne) {
    char list[64] = "";
    rig::put("/etc/default_config/veto_file.conf", "[global]\nveto files = /.AppleDB/Thumbs.db/\n");
    EXPECT_EQ(Get_Samba_Veto_Files_List(list, sizeof list), 0);
    EXPECT_STREQ(list, "/.AppleDB/Thumbs.db/");
    EXPECT_EQ(Set_Samba_Veto_Files_List("/*.tmp/"), 0);
    EXPECT_EQ(Get_Samba_Veto_Files_List(list, sizeof list), 0);
    EXPECT_STREQ(list, "/*.tmp/");
    // Null stores an empty list, and that is different from no list: the getter now returns "" and
    // no longer falls back to the factory file.
    EXPECT_EQ(Set_Samba_Veto_Files_List(nullptr), 0);
    EXPECT_EQ(Get_Samba_Veto_Files_List(list, sizeof list), 0);
    EXPECT_STREQ(list, "");
    EXPECT_EQ(Get_Samba_Veto_Files_List(nullptr, 4), -EINTR);

    // The veto files count as enabled until the setting says otherwise.
    EXPECT_EQ(Get_Samba_Veto_Files_Enable(), 1);
    rig::set("Samba", "Veto files enable", "no");
    EXPECT_EQ(Get_Samba_Veto_Files_Enable(), 0);
}

TEST(SmbKeys, FailedWritesAreReported) {
    rig::stand_in("/etc/init.d/dhcpd.sh");
    const rig::ReadOnly settings{"/etc"};
    EXPECT_EQ(Set_Samba3_WINS(1, "10.0.0.9"), -EIO);
    EXPECT_EQ(Set_Samba3_WINS_Srv(1), -EIO);
    EXPECT_EQ(Enable_Samba3_NTLMv2_Only(1), -EIO);
    EXPECT_EQ(Set_Samba_Veto_Files_List("/a/"), -EIO);
    EXPECT_EQ(Set_Follow_Symlinks(0), -EIO);
    EXPECT_EQ(Set_Samba_Share_Enumeration("Public", 1), -EIO);
    EXPECT_EQ(Set_Samba3_Description("Files of the office"), -EIO);
    EXPECT_COMMANDS();
}

TEST(SharedFolders, IndividualSettingOfAShare) {
    rig::add_share("Public");
    EXPECT_EQ(Get_Shared_Folder_Individual_setting("Public"), 0);
    EXPECT_EQ(Set_Shared_Folder_Individual_setting("Public", 1), 1);
    EXPECT_EQ(Get_Shared_Folder_Individual_setting("Public"), 1);

    // Gone has no share behind it in this test. Switching its setting off succeeds and also clears
    // the unrelated key "old" from its section.
    rig::put("/etc/config/nas_shared_folder.conf", "[Gone]\nindividual = TRUE\nold = 1\n");
    EXPECT_EQ(Set_Shared_Folder_Individual_setting("Gone", 0), 1);
    EXPECT_EQ(rig::setting("Gone", "old", "/etc/config/nas_shared_folder.conf"), rig::missing);
}
