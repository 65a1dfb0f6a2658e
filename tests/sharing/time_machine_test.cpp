/*
 * Exercises the Time Machine settings together with what they touch: a Samba share, a system
 * account, the AFP service and a folder on a data volume. Most tests call one setter and then look
 * at the stored settings, the Samba file and the recorded commands. External programs are replaced
 * by scripts that only record their call and exit with a chosen status, so account lines and
 * volumes have to be put in place by the tests. The last test sends a whole form through
 * Time_Machine_Apply, which uses the same settings.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

namespace {

constexpr char system_accounts[] = "/etc/config/passwd";

// A volume needs its path under its number and a folder that exists at that path; the tests that
// place the share call this first.
void one_volume() {
    rig::fact("Volumes", "Count", "1");
    rig::fact("Volumes", "1", "/share/CACHEDEV1_DATA");
    rig::put_folder("/share/CACHEDEV1_DATA");
}

} // namespace

TEST(TimeMachine, RenamesItsShareOnlyToAPlainName) {
    rig::add_share("TMBackup");
    // Giving the share the name it already has succeeds and must not drop its section.
    EXPECT_EQ(Set_Time_Machine_Display_Name("TMBackup"), 0);
    EXPECT_NE(rig::setting("TMBackup", "path", rig::smb_config), rig::missing);

    // Refused are an empty name, a parent folder, a path, a leading dash and a line break, which
    // would split the section header in the Samba file.
    for (const char *bad : {"", "..", "a/b", "-x", "a\nb"})
        EXPECT_EQ(Set_Time_Machine_Display_Name(bad), -1) << bad;
    EXPECT_EQ(Set_Time_Machine_Display_Name(nullptr), -1);

    EXPECT_EQ(Set_Time_Machine_Display_Name("Backups"), 0);
    // The rename moves the section, so nothing may remain under the old name.
    EXPECT_EQ(rig::setting("TMBackup", "path", rig::smb_config), rig::missing);
    char name[16];
    EXPECT_EQ(Get_Time_Machine_Display_Name(name, sizeof name), 0);
    EXPECT_STREQ(name, "Backups");
}

TEST(TimeMachine, ReplacesOnlyItsOwnAccount) {
    rig::stand_ins({"/usr/local/bin/userdel", "/usr/local/bin/useradd"});
    const auto useradd = [](const std::string &name) {
        return "/usr/local/bin/useradd -u 100 -g 65534 -c 'TM Backup User' -d /share/homes/" + name +
               " -s /bin/sh " + name;
    };
    const std::string others = "admin:x:0:0::/root:/bin/sh\nann:x:1000:100::/share/homes/ann:/bin/sh\n";
    const std::string backup_account = "tm:x:100:65534::/share/homes/tm:/bin/sh\n";
    // Each step starts from the account name that the step before stored, unless it stores another.
    const struct {
        // A null pointer keeps the name that the previous step stored; in the first step nothing
        // is stored, and the default TimeMachine applies.
        const char *stored_name;
        std::string accounts;
        int first_time;
        const char *user;
        rig::Lines ran;
    } steps[] = {
        {nullptr, others, 1, "tm", {"/usr/local/bin/userdel TimeMachine", useradd("tm")}},
        {"ann", others, 0, "tm", {useradd("tm")}},
        {nullptr, backup_account, 0, "tm2", {"/usr/local/bin/userdel tm", useradd("tm2")}},
    };
    for (const auto &[stored_name, accounts, first_time, user, ran] : steps) {
        if (stored_name)
            rig::set("TimeMachine", "User Name", stored_name);
        rig::put(system_accounts, accounts);
        // This has to be asked before the setter runs, because the setter stores a name.
        EXPECT_EQ(Is_First_Time_Use_Time_Machine(), first_time) << user;
        EXPECT_EQ(Set_Time_Machine_User(user, "pw", 0), 0) << user;
        EXPECT_EQ(rig::commands(), ran) << user;
    }

    // Drops what the steps above left in the journal, so that the next check sees only the call
    // that fails.
    rig::journal();
    // The recorded useradd never adds a line to the accounts file, so tm2 does not exist and no
    // password is set. Once the account is there, the same call sets the system password and then
    // creates the Samba user.
    EXPECT_EQ(Set_Time_Machine_User("tm2", "pw", 1), -1);
    EXPECT_JOURNAL();
    rig::add_user("tm2", 100, 65534);
    EXPECT_EQ(Set_Time_Machine_User("tm2", "pw", 1), 0);
    EXPECT_JOURNAL("Change_System_User_Password tm2", "Create_Samba_User tm2");
    rig::commands();

    // A leading dash would read as an option, slashes would lead out of the homes folder, and a
    // colon separates the fields of the accounts file. No command may run for any of them.
    for (const char *bad : {"-r", "../x", "a:b"})
        EXPECT_EQ(Set_Time_Machine_User(bad, "pw", 0), -1) << bad;
    EXPECT_COMMANDS();
}

TEST(TimeMachine, KeepsItsNumbers) {
    EXPECT_EQ(Get_Time_Machine_Capacity(), 0);
    EXPECT_EQ(Get_Time_Machine_Storage_Type(), 1);
    EXPECT_EQ(Set_Time_Machine_Capacity(-1), -1);
    // A refused capacity must not leave anything in the settings.
    EXPECT_EQ(rig::setting("TimeMachine", "Capacity"), rig::missing);
    EXPECT_EQ(Set_Time_Machine_Capacity(500), 0);
    EXPECT_EQ(Get_Time_Machine_Capacity(), 500);
    // A negative number already in the settings is read back as -1, whatever its size.
    rig::set("TimeMachine", "Capacity", "-3");
    EXPECT_EQ(Get_Time_Machine_Capacity(), -1);
    EXPECT_EQ(Set_Time_Machine_Storage_Type(2), 0);
    EXPECT_EQ(Get_Time_Machine_Storage_Type(), 2);
}

TEST(TimeMachine, SwitchingOnBringsAfpAlong) {
    // Status 1 from the check means that the entry is not listed yet, so an add follows it. The
    // add gets the same status here, and switching on still succeeds.
    rig::stand_in("/sbin/acl_skip_item", {.status = 1});
    rig::stand_in("/etc/init.d/atalk.sh");
    rig::set("Appletalk", "Enable", "FALSE");
    EXPECT_EQ(Enable_Time_Machine(1), 0);
    EXPECT_EQ(Is_Time_Machine_Enabled(), 1);
    EXPECT_EQ(Is_Appletalk_Enabled(), 1);
    // Six commands are awaited, but only the order of the first four is compared.
    const rig::Lines ran = rig::await_commands(6);
    EXPECT_EQ(rig::Lines(ran.begin(), ran.begin() + 4),
              (rig::Lines{"/sbin/acl_skip_item check .timemachine", "/sbin/acl_skip_item add .timemachine",
                          "/sbin/acl_skip_item check TMBackup", "/sbin/acl_skip_item add TMBackup"}));
}

TEST(TimeMachine, SwitchingOffDropsTheShareButKeepsTheFolder) {
    rig::stand_ins({"/sbin/acl_skip_item", "/etc/init.d/atalk.sh"});
    rig::add_share("TMBackup");
    rig::put("/share/TMBackup/backup.sparsebundle", "x");
    EXPECT_EQ(Enable_Time_Machine(0), 0);
    EXPECT_EQ(rig::setting("TMBackup", "path", rig::smb_config), rig::missing);
    // Only the Samba section goes; the backups on disk have to survive switching off.
    EXPECT_TRUE(rig::present("/share/TMBackup/backup.sparsebundle"));
    EXPECT_COMMANDS("/sbin/acl_skip_item remove .timemachine", "/sbin/acl_skip_item remove TMBackup",
                    "/etc/init.d/atalk.sh reload");
    EXPECT_EQ(rig::content("/etc/afp.conf").find("[Global]"), 0u);
}

TEST(TimeMachine, PutsTheShareOnAVolume) {
    // Volume 1 first has no path and then a relative one, and both are refused.
    EXPECT_EQ(Set_Time_Machine_Disk_Volume(1), -1);
    rig::fact("Volumes", "1", "not/absolute");
    EXPECT_EQ(Set_Time_Machine_Disk_Volume(1), -1);
    one_volume();
    EXPECT_EQ(Set_Time_Machine_Disk_Volume(1), 0);
    EXPECT_EQ(rig::setting("TMBackup", "path", rig::smb_config), "/share/CACHEDEV1_DATA/.timemachine");
    EXPECT_EQ(rig::setting("TMBackup", "write list", rig::smb_config), R"("TimeMachine","admin")");
    // The mask leaves out special bits such as the sticky bit, so only the permissions are
    // compared.
    EXPECT_EQ(rig::mode_of("/share/CACHEDEV1_DATA/.timemachine") & 0777, 0777);
    EXPECT_EQ(Get_Time_Machine_Disk_Volume(), 1);

    // The stored volume count is still 1 here, so choosing volume 2 depends on its own path entry,
    // not on the count.
    rig::fact("Volumes", "2", "/share/CACHEDEV2_DATA");
    rig::put_folder("/share/CACHEDEV2_DATA");
    EXPECT_EQ(Set_Time_Machine_Disk_Volume(2), 0);
    EXPECT_EQ(rig::setting("TMBackup", "path", rig::smb_config), "/share/CACHEDEV2_DATA/.timemachine");
    EXPECT_EQ(rig::content("/share/TMBackup"), rig::content("/share/CACHEDEV2_DATA/.timemachine"));
}

TEST(TimeMachine, AppliesAFormInOrder) {
    rig::stand_ins({"/sbin/acl_skip_item", "/etc/init.d/atalk.sh", "/etc/init.d/smb.sh",
                    "/usr/local/bin/useradd", "/usr/local/bin/userdel"});
    one_volume();
    EXPECT_EQ(Time_Machine_Apply(1, "TM", "tm", "pw", 1, 100, 0, 2), 0);
    // The form carries the user name tm, but with these arguments the account step is left out and
    // no name is stored.
    EXPECT_EQ(rig::setting("TimeMachine", "User Name"), rig::missing);
    EXPECT_EQ(rig::setting("TimeMachine", "Display Name"), "TM");
    EXPECT_EQ(rig::setting("TimeMachine", "Storage Type"), "2");
    EXPECT_EQ(rig::setting("TimeMachine", "Capacity"), "100");
    EXPECT_EQ(rig::setting("TM", "path", rig::smb_config), "/share/CACHEDEV1_DATA/.timemachine");
    EXPECT_EQ(Is_Time_Machine_Enabled(), 1);

    // A negative capacity fails the whole form, in line with Set_Time_Machine_Capacity.
    EXPECT_EQ(Time_Machine_Apply(1, "TM", "tm", "pw", 1, -5, 0, 1), -1);
}
