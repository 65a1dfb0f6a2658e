#include <ostra/sharing.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>

namespace {

using rig::smb_config;

constexpr char remote_mount[] = "/mnt/ext/opt/krellon/etc/init.d/remote_mount.sh";

// Replaces the programs that switching access lists may run. Status 1 from pidof means that no
// such process was found, so the tests run as if smbd were down.
void stand_in_acl_tools() {
    rig::stand_ins({remote_mount, "/etc/init.d/init_disk.sh", "/sbin/init_acl", "/sbin/set_volume_mode"});
    rig::stand_in("/sbin/pidof", {.status = 1});
}

} // namespace

TEST(AdvancedPermissions, SwitchingOffDropsTheAdminLines) {
    stand_in_acl_tools();
    rig::add_share("Public", {.path = "/share/MD0_DATA/Public"});
    // The lines are appended to the raw text, so they fall into the last section, [Public]; the
    // share must be added before this. The key "keep" shows that only the two admin lines are
    // dropped from it.
    rig::put("/etc/smb.conf", rig::content(smb_config) + "admin users = ann\nadmin only = yes\nkeep = 1\n");
    rig::set("System", "ACL Enable", "TRUE");
    EXPECT_EQ(Enable_ACL(0, nullptr, nullptr), 0);
    EXPECT_EQ(rig::setting("System", "ACL Enable"), "FALSE");
    EXPECT_EQ(rig::setting("global", "remove everyone", smb_config), "no");
    EXPECT_LACKS(rig::content(smb_config), "admin users");
    EXPECT_LACKS(rig::content(smb_config), "admin only");
    EXPECT_EQ(rig::setting("Public", "keep", smb_config), "1");
    EXPECT_COMMANDS("/etc/init.d/init_disk.sh update_flash_config",
                    std::string{remote_mount} + " disable_acl", "/sbin/set_volume_mode Public",
                    "/sbin/pidof smbd", std::string{remote_mount} + " reload");
    const rig::Lines journal = rig::journal();
    // Stops the test before the indexing below could run past the end of a shorter journal.
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0], "Remount_All_Volume_Without_Stop");
    EXPECT_HAS(journal[2], "Disabling Advanced Folder Permissions.");

    // Mode 1 on a system that is switched off enables the mounts and then runs init_acl with the
    // two extra arguments. The "|" arrives as a plain argument, so it must not pass through a
    // shell.
    EXPECT_EQ(Enable_ACL(1, "-a", "|"), 0);
    EXPECT_EQ(rig::setting("System", "Init ACL"), "1");
    EXPECT_EQ(rig::setting("global", "remove everyone", smb_config), "yes");
    EXPECT_COMMANDS(std::string{remote_mount} + " enable_acl", "/sbin/init_acl -a |", "/sbin/pidof smbd",
                    std::string{remote_mount} + " reload");
    // A repeated switch-on finds the setting already TRUE and runs nothing, not even the reload.
    EXPECT_EQ(Enable_ACL(1, nullptr, nullptr), 0);
    EXPECT_COMMANDS();
    // Written directly so that mode 2 starts from the off state without the commands of a real
    // switch-off. Mode 2 then stores TRUE and reloads, but skips both enable_acl and init_acl.
    rig::set("System", "ACL Enable", "FALSE");
    EXPECT_EQ(Enable_ACL(2, nullptr, nullptr), 0);
    EXPECT_EQ(rig::setting("System", "ACL Enable"), "TRUE");
    EXPECT_COMMANDS("/sbin/pidof smbd", std::string{remote_mount} + " reload");
}

TEST(AdvancedPermissions, AbeOffDropsHostRestrictions) {
    stand_in_acl_tools();
    rig::put("/etc/smb.conf", "[global]\n[Public]\npath = /share/Public\nhosts allow = 10.0.0.1\n");
    // Switching on leaves the host restriction alone; switching off removes that line and keeps
    // the rest of the share, as the path check shows.
    EXPECT_EQ(Enable_ABE(1), 0);
    EXPECT_HAS(rig::content(smb_config), "hosts allow");
    EXPECT_EQ(Enable_ABE(0), 0);
    EXPECT_LACKS(rig::content(smb_config), "hosts allow");
    EXPECT_EQ(rig::setting("Public", "path", smb_config), "/share/Public");
    // Settings cannot be written while this object lives, which is until the end of the test, so
    // the call has to report -EIO.
    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_ABE(1), -EIO);
}

TEST(AdvancedPermissions, WhichSharesSupportAccessLists) {
    rig::add_share("Public", {.path = "/share/MD0_DATA/Public"});
    rig::add_share("USBDisk1", {.path = "/share/MD0_DATA/USBDisk1"});
    rig::add_share("Ext", {.path = "/share/external/sda1"});
    rig::add_share("Phone", {.path = "/share/MD0_DATA/Phone"});
    rig::fact("MTP Shares", "Phone", "TRUE");
    rig::set("homes", "path", "/share/MD0_DATA/homes", smb_config);
    // The result is 1 for "not supported". USBDisk1 and Phone lie on the same volume as Public, so
    // the name and the MTP fact decide there, while Ext is ruled out by its path. A path such as
    // /Public/sub/dir is judged by its first component, "home" is accepted although only [homes]
    // is set up, and an unknown share counts as unsupported.
    for (const auto &[name, unsupported] : {std::pair{"Public", 0},
                                            {"/Public/sub/dir", 0},
                                            {"USBDisk1", 1},
                                            {"Ext", 1},
                                            {"Phone", 1},
                                            {"home", 0},
                                            {"Missing", 1}})
        EXPECT_EQ(No_Support_ACL(name), unsupported) << name;
    EXPECT_EQ(No_Support_ACL(nullptr), 1);
}

TEST(ShareOptions, VetoFilesOfTheFactory) {
    VETO_FILE *names = nullptr;
    // Without a factory file the list still has one entry, a single space, so the count is 1 and
    // not 0. The array belongs to the caller, who releases it with free.
    EXPECT_EQ(Sys_Get_Veto_Files(&names), 1);
    EXPECT_STREQ(names[0].name, " ");
    std::free(names);
    // The doubled slash yields no empty name between its neighbours: the text splits into .AppleDB
    // and Thumbs.db, a count of 2.
    rig::put("/etc/default_config/veto_file.conf", "[global]\nveto files = /.AppleDB//Thumbs.db/\n");
    ASSERT_EQ(Sys_Get_Veto_Files(&names), 2);
    EXPECT_STREQ(names[1].name, "Thumbs.db");
    EXPECT_EQ(Sys_Veto_File_From_Str(".AppleDB", 2, names), 1);
    std::free(names);
    EXPECT_EQ(Sys_Veto_File("Thumbs.db"), 1);
    // Names are compared whole, so the leading part of a listed name is no match.
    EXPECT_EQ(Sys_Veto_File("Thumbs"), 0);
}

TEST(ShareOptions, HostsAllowStaysOnItsLine) {
    rig::stand_in("/sbin/pidof", {.status = 1});
    rig::stand_in("/etc/init.d/atalk.sh");
    rig::add_share("Public");
    EXPECT_EQ(Set_Samba3_Hosts_Allow("Public", "10.0.0.0/8"), 0);
    EXPECT_COMMANDS("/sbin/pidof smbd", "/etc/init.d/atalk.sh reload");
    char hosts[32];
    EXPECT_EQ(Get_Samba3_Hosts_Allow("Public", hosts, sizeof hosts), 0);
    EXPECT_STREQ(hosts, "10.0.0.0/8");
    // An empty or null share name succeeds with an empty result. Writing "stale" after the first
    // pass proves that the second one clears the buffer too.
    for (const char *nameless : {"", static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(Get_Samba3_Hosts_Allow(nameless, hosts, sizeof hosts), 0);
        EXPECT_STREQ(hosts, "");
        std::strcpy(hosts, "stale");
    }
    // A line break in the value would start a new "guest ok" line in the share. A trailing
    // backslash is just as harmful, because Samba joins such a line with the next one.
    EXPECT_EQ(Set_Samba3_Hosts_Allow("Public", "ALL\nguest ok = yes"), -EIO);
    EXPECT_EQ(Set_Samba3_Hosts_Allow("Public", "ALL \\"), -EIO);
    EXPECT_EQ(rig::setting("Public", "guest ok", smb_config), rig::missing);
}

TEST(ShareOptions, SpliceReachesEveryService) {
    rig::stand_ins({"/etc/init.d/smb.sh", "/etc/init.d/zeesyncman.sh", "/etc/init.d/atalk.sh"});
    rig::put("/etc/config/zeesync/zeesyncd.conf", "Splice = 1\n");
    rig::put("/etc/config/zeesync/zeesyncjobdef.conf", "[Job0]\nSplice = 1\n");
    EXPECT_EQ(Is_Splice_Enabled(), 1);
    {
        // Counts how often the main configuration is replaced inside this block; the whole call
        // may do so once.
        const rig::Replacements replaced{rig::main_config};
        EXPECT_EQ(Enable_Splice(0), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(rig::setting("Appletalk", "use splice"), "FALSE");
    EXPECT_EQ(Is_Splice_Enabled(), 0);
    EXPECT_EQ(rig::setting("Samba", "SPLICE"), "0");
    // The empty section name addresses a key that stands before any section header, as in the file
    // written above.
    EXPECT_EQ(rig::setting("", "Splice", "/etc/config/zeesync/zeesyncd.conf"), "0");
    EXPECT_EQ(rig::setting("Job0", "Splice", "/etc/config/zeesync/zeesyncjobdef.conf"), "0");
    // The AFP server restarts in the background.
    EXPECT_EQ(rig::await_commands(3),
              (rig::Lines{"/etc/init.d/smb.sh restart", "/etc/init.d/zeesyncman.sh restart",
                          "/etc/init.d/atalk.sh restart"}));
}

TEST(ShareOptions, UsbShareKeysAreSavedAndRestored) {
    rig::add_share("USBDisk1", {.write_list = "ann"});
    {
        const rig::Replacements replaced{"/etc/config/smb.conf"};
        // Nothing has been saved for this share yet, so the built-in values are applied, and they
        // overwrite the write list "ann".
        EXPECT_EQ(restore_usb_setting("USBDisk1"), 1);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(rig::setting("USBDisk1", "valid users", smb_config), "root,admin,@administrators");
    EXPECT_EQ(rig::setting("USBDisk1", "write list", smb_config), "admin,@administrators");
    EXPECT_EQ(rig::setting("USBDisk1", "hosts allow", smb_config), rig::missing);
    EXPECT_EQ(rig::setting("USBDisk1", "vfs objects", smb_config), "fruit");
    EXPECT_EQ(rig::setting("USBDisk1", "nt acl support", smb_config), "no");

    // An empty user list is saved on purpose: it comes back as "root,admin", without the
    // administrators group that the built-in value includes.
    rig::set("USBDisk1", "valid users", "", smb_config);
    rig::set("USBDisk1", "oplocks", "yes", smb_config);
    {
        const rig::Replacements replaced{"/etc/config/usb_share_setting"};
        EXPECT_EQ(save_usb_setting("USBDisk1"), 1);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(rig::setting("USBDisk1", "oplocks", "/etc/config/usb_share_setting"), "yes");
    // Set before the restore, this turns the module list from "fruit" into an empty value. The
    // oplocks change after it proves that the saved "yes" wins over the current "no".
    rig::set("Samba", "usb fruit", "no");
    rig::set("USBDisk1", "oplocks", "no", smb_config);
    EXPECT_EQ(restore_usb_setting("USBDisk1"), 1);
    EXPECT_EQ(rig::setting("USBDisk1", "oplocks", smb_config), "yes");
    EXPECT_EQ(rig::setting("USBDisk1", "valid users", smb_config), "root,admin");
    EXPECT_EQ(rig::setting("USBDisk1", "vfs objects", smb_config), "");
}

TEST(ShareOptions, SharesOfAVolume) {
    rig::fact("Volumes", "1", "/share/MD0_DATA");
    rig::fact("Share Info", "Public", "42");
    rig::add_share("Public", {.path = "/share/MD0_DATA/Public"});
    // This share is the volume root itself, and Other lies on a different volume, so neither is
    // listed and the count stays 1.
    rig::add_share("Whole", {.path = "/share/MD0_DATA"});
    rig::add_share("Other", {.path = "/share/MD1_DATA/Other"});
    VOLUME_SHARE_INFO *list = nullptr;
    ASSERT_EQ(Get_Volume_Share_Info_Ex(1, &list), 1);
    EXPECT_STREQ(list->name, "Public");
    EXPECT_EQ(list->value, 42);
    EXPECT_EQ(list->next, nullptr);
    // The list is released through its own function. The next call asks for a volume without a
    // fact, which gives 0 and a trace line.
    Free_Volume_Share_Info(list);
    EXPECT_EQ(Get_Volume_Share_Info_Ex(2, &list), 0);
    const rig::Lines journal = rig::journal();
    EXPECT_EQ(journal.back(),
              "SM_TRACE 1 \"Get_Volume_Share_Info_Ex:VOLUME(2) is not a configured volume!\"");
}
