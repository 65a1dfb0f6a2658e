/*
 * Tests the larger Samba features that change several places at once: VFS module lists, Windows
 * access lists, the ksmbd switch, home folders and fixed DNS. The VFS tests pin down how one list
 * is edited as separate words, which Enable_Win_ACL then relies on for [global] and the marked
 * shares. The feature tests check the stored switch together with the commands and journal entries
 * that follow it, and what remains when a later step fails.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

namespace {

using rig::smb_config;

constexpr char remote_mount[] = "/mnt/ext/opt/krellon/etc/init.d/remote_mount.sh";

// Gives the module list of a section, or rig::missing when the key is not there at all, which the
// tests tell apart from an empty list.
std::string modules(const std::string &section) { return rig::setting(section, "vfs objects", smb_config); }

} // namespace

TEST(VfsObjects, ModulesAreAddedAndRemovedAsWords) {
    rig::set("global", "vfs objects", "fruit streams_xattr", smb_config);
    EXPECT_EQ(add_vfs_object("global", "acl_xattr", smb_config), 1);
    EXPECT_EQ(modules("global"), "fruit streams_xattr acl_xattr");
    // Module names are compared without regard to case, so the second add succeeds and leaves no
    // duplicate.
    EXPECT_EQ(add_vfs_object("global", "ACL_XATTR", smb_config), 1);
    EXPECT_EQ(modules("global"), "fruit streams_xattr acl_xattr");
    EXPECT_EQ(is_vfs_object_set("global", "fruit", smb_config), 1);
    // "stream" is merely the start of streams_xattr; matching parts of words would wrongly give 1.
    EXPECT_EQ(is_vfs_object_set("global", "stream", smb_config), 0);

    EXPECT_EQ(remove_vfs_object("global", "fruit", smb_config), 1);
    EXPECT_EQ(modules("global"), "streams_xattr acl_xattr");
    // Removing a module that is not listed still succeeds as long as the section has a list.
    // Without a list, as at the end of this test, the result is 0.
    EXPECT_EQ(remove_vfs_object("global", "missing", smb_config), 1);
    EXPECT_EQ(modules("global"), "streams_xattr acl_xattr");

    rig::set("Public", "vfs objects", "acl_xattr", smb_config);
    EXPECT_EQ(remove_vfs_object("Public", "acl_xattr", smb_config), 1);
    // Taking out the last module deletes the key, so that the share does not keep an empty list.
    EXPECT_EQ(modules("Public"), rig::missing);
    EXPECT_EQ(remove_vfs_object("Public", "acl_xattr", smb_config), 0);
    // A line break would split the value over two lines of the file, so the name is refused.
    EXPECT_EQ(add_vfs_object("Public", "a\nb", smb_config), 0);
}

TEST(VfsObjects, LongListsAreKeptWhole) {
    std::string many;
    // Forty names with their spaces make 670 characters (10 of 16 and 30 of 17), enough to expose
    // a short fixed buffer. The list already ends in a space, and the added module must not bring
    // a second one.
    for (int i = 0; i < 40; ++i)
        many += "module_number_" + std::to_string(i) + " ";
    rig::set("global", "vfs objects", many, smb_config);
    EXPECT_EQ(add_vfs_object("global", "acl_xattr", smb_config), 1);
    EXPECT_EQ(modules("global"), many + "acl_xattr");
    EXPECT_EQ(remove_vfs_object("global", "module_number_0", smb_config), 1);
    EXPECT_HAS(modules("global"), "module_number_39 acl_xattr");
}

TEST(WinAcl, FollowsTheSharesMarkedForIt) {
    rig::stand_in(remote_mount);
    rig::add_share("Marked");
    // This key marks the share for Windows access lists; the share Plain goes without it and must
    // stay untouched.
    rig::set("Marked", "z type", "1", smb_config);
    rig::add_share("Plain");
    EXPECT_EQ(Enable_Win_ACL(1), 0);
    EXPECT_EQ(Is_Win_ACL_Enabled(), 1);
    EXPECT_EQ(is_vfs_object_set("global", "acl_xattr", smb_config), 1);
    EXPECT_EQ(is_vfs_object_set("Marked", "acl_xattr", smb_config), 1);
    EXPECT_EQ(modules("Plain"), rig::missing);
    // Entered by hand in an unmarked share, so switching the feature off must not take it away.
    rig::set("Plain", "vfs objects", "acl_xattr", smb_config);
    EXPECT_EQ(Enable_Win_ACL(0), 0);
    EXPECT_EQ(modules("Marked"), rig::missing);
    EXPECT_EQ(modules("Plain"), "acl_xattr");
    EXPECT_COMMANDS(std::string{remote_mount} + " enable_acl", std::string{remote_mount} + " reload",
                    std::string{remote_mount} + " disable_acl", std::string{remote_mount} + " reload");
}

TEST(Ksmbd, DefaultsToTheFactoryAndRelaxesEncryption) {
    // With no setting and no factory file the answer is 1. The factory file then changes it to 0,
    // until Enable_Ksmbd stores a value that takes precedence over it.
    EXPECT_EQ(Is_Ksmbd(), 1);
    rig::put("/etc/default_config/Ostra.conf", "[Samba]\nksmbd = FALSE\n");
    EXPECT_EQ(Is_Ksmbd(), 0);
    rig::add_share("Secret");
    rig::set("Secret", "smb encrypt", "Mandatory", smb_config);
    rig::add_share("Other");
    rig::set("Other", "smb encrypt", "desired", smb_config);
    EXPECT_EQ(Enable_Ksmbd(0), 0);
    EXPECT_EQ(rig::setting("Secret", "smb encrypt", smb_config), "Mandatory");
    EXPECT_EQ(Enable_Ksmbd(1), 0);
    EXPECT_EQ(Is_Ksmbd(), 1);
    // Switching ksmbd on turns mandatory encryption to "disabled", while "desired" stays as it is.
    // Switching it off, as before, changes neither share.
    EXPECT_EQ(rig::setting("Secret", "smb encrypt", smb_config), "disabled");
    EXPECT_EQ(rig::setting("Other", "smb encrypt", smb_config), "desired");
    const rig::Lines journal = rig::journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_HAS(journal[0], "notice A022 76 3");
    EXPECT_HAS(journal[1], "Win/Mac/NFS/WebDAV");
}

TEST(HomeFolders, ShareFailureTurnsTheSwitchBackOff) {
    rig::stand_ins({"/etc/init.d/smb.sh", "/etc/init.d/ftp.sh"});
    // Makes the step that creates the home share fail. Its code -6 is returned unchanged, the
    // switch goes back to FALSE, and both services are still restarted.
    rig::fact("Home Share", "Result", "-6");
    EXPECT_EQ(Enable_Home_Folder(1, "/share/MD0_DATA/homes"), -6);
    EXPECT_EQ(rig::setting("Samba", "HomeLink"), "FALSE");
    EXPECT_FALSE(rig::present("/var/zfunc/home.enable"));
    EXPECT_COMMANDS("/etc/init.d/smb.sh restart", "/etc/init.d/ftp.sh restart");

    rig::fact("Home Share", "Result", "0");
    rig::stand_in("/sbin/pidof", {.status = 1});
    EXPECT_EQ(Enable_Home_Folder(1, "/share/MD0_DATA/homes"), 0);
    EXPECT_EQ(Is_Home_Folder_Enabled(), 1);
    EXPECT_EQ(Is_Home_Folder_Flag_Enabled(), 1);
    // Empties the journal, so that the entries counted below come from Disable_Home_Folder alone.
    // That call returns 1 on success, unlike Enable_Home_Folder with 0.
    rig::journal();
    EXPECT_EQ(Disable_Home_Folder(), 1);
    EXPECT_EQ(Is_Home_Folder_Enabled(), 0);
    const rig::Lines journal = rig::journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0], "NAS_Set_Folder_Tiering_Attr homes 3");
    EXPECT_HAS(journal[1], "notice A015 2 3 Users");
    EXPECT_HAS(journal[1], "--- \"[{0}] Disabled the home folders.\" \"Home Folders\"");
}

TEST(HomeFolders, FailedRestartIsReported) {
    // A failed Samba restart has its own code, -10, and also takes the switch back. A setting that
    // cannot be stored gives -1.
    rig::stand_in("/etc/init.d/smb.sh", {.status = 1});
    rig::stand_in("/sbin/pidof", {.status = 1});
    EXPECT_EQ(Enable_Home_Folder(1, "/share/MD0_DATA/homes"), -10);
    EXPECT_EQ(rig::setting("Samba", "HomeLink"), "FALSE");
    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_Home_Folder(1, "/share/MD0_DATA/homes"), -1);
}

TEST(FixedDns, IsHandedToTheNetworkService) {
    rig::stand_in("/usr/local/sbin/zvsh", {.output = "{\"status\": \"success\"}\n"});
    // The values are passed on as they are, even "|" and the empty third address. Switching off
    // sends enable=0 and nothing more.
    EXPECT_EQ(Enable_Specified_DNS(1, "8.8.8.8", "|", "", "corp.example", 1), 0);
    EXPECT_EQ(Enable_Specified_DNS(0, "", "", "", "", 0), 0);
    EXPECT_COMMANDS(
        "/usr/local/sbin/zvsh NetworkService.api.setup_fixed_dns enable=1 dns1=8.8.8.8 dns2=| dns3= "
        "domain_name=corp.example strict_order=1",
        "/usr/local/sbin/zvsh NetworkService.api.setup_fixed_dns enable=0");
    // A mode other than 0 or 1 and a null address are turned down before the service is called, as
    // the empty command list confirms.
    EXPECT_EQ(Enable_Specified_DNS(2, "", "", "", "", 0), -1);
    EXPECT_EQ(Enable_Specified_DNS(1, nullptr, "", "", "", 0), -1);
    EXPECT_COMMANDS();
    // The word "success" somewhere in the output is not enough; the reply has to report it as its
    // status.
    rig::stand_in("/usr/local/sbin/zvsh", {.output = "failed\nsuccess\n"});
    EXPECT_EQ(Enable_Specified_DNS(0, "", "", "", "", 0), -1);
}
