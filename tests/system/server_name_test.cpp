#include <ostra/system.h>

#include "system/render_identity.h"
#include "tests/rig/test.h"

namespace {

const rig::Lines renaming_tools = {"/bin/hostname",  "/etc/init.d/bonjour.sh", "/sbin/gen_upnp_desc",
                                   "/sbin/lcd_tool", "/sbin/reboot",           "/etc/init.d/upnpd.sh"};

/// The commands that renaming runs, without those of the front panel's redraw.
rig::Lines renaming_commands() {
    rig::Lines own;
    for (const std::string &command : rig::commands())
        for (const std::string &tool : renaming_tools)
            if (command.starts_with(tool + " ") || command == tool)
                own.push_back(command);
    return own;
}

} // namespace

TEST(ServerName, IsStoredWrittenToHostsAndAdvertised) {
    rig::stand_ins(renaming_tools);
    rig::put("/etc/hosts", "127.0.0.1\tlocalhost\n0.0.0.0  old old\n10.0.0.0\tnet\n# 0.0.0.0 note\n", 0600);
    EXPECT_EQ(Set_Server_Name("NEWBOX", 1), 0);
    EXPECT_EQ(rig::setting("System", "Server Name"), "NEWBOX");
    EXPECT_EQ(rig::content("/etc/hosts"),
              "127.0.0.1\tlocalhost\n0.0.0.0\t\tNEWBOX\t\tNEWBOX\n10.0.0.0\tnet\n# 0.0.0.0 note\n");
    EXPECT_EQ(rig::mode_of("/etc/hosts") & 0777, 0600U);
    EXPECT_EQ(renaming_commands(), (rig::Lines{"/sbin/lcd_tool -s 4", "/sbin/reboot", "/bin/hostname NEWBOX",
                                               "/etc/init.d/bonjour.sh reload", "/sbin/gen_upnp_desc",
                                               "/etc/init.d/upnpd.sh restart", "/sbin/lcd_tool -n 2"}));
    const rig::Lines journal = rig::journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "DRBD_Update_Resource_File 0"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "SE_Sync_Hostname NEWBOX"), journal.end());
}

TEST(ServerName, AFailedDaemonRestartIsTheResult) {
    rig::stand_ins(renaming_tools);
    rig::stand_in("/etc/init.d/upnpd.sh", {.status = 1});
    EXPECT_EQ(Set_Server_Name("NAS2", 0), 1 << 8);
    const rig::Lines journal = rig::journal();
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "SE_Sync_Hostname NAS2"), journal.end());
    EXPECT_EQ(renaming_commands().back(), "/sbin/lcd_tool -n 2");
}

TEST(ServerName, ARefusedNameChangesNothing) {
    rig::stand_ins(renaming_tools);
    rig::put("/etc/hosts", "0.0.0.0 old\n");
    for (const char *name : {"-x", "|", "&", "two words", "tab\tname", "a#b", "line\nbreak"})
        EXPECT_EQ(Set_Server_Name(name, 1), -EINVAL) << name;
    EXPECT_EQ(Set_Server_Name(nullptr, 0), -EINVAL);
    EXPECT_EQ(Modify_Hosts("a b"), -1);
    EXPECT_EQ(rig::content("/etc/hosts"), "0.0.0.0 old\n");
    EXPECT_EQ(rig::setting("System", "Server Name"), rig::missing);
    EXPECT_EQ(renaming_commands(), rig::Lines{});

    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Server_Name("NAS3", 1), -EIO);
    EXPECT_EQ(renaming_commands(), rig::Lines{});
}

TEST(ServerName, HostsFileIsOptional) {
    rig::erase("/etc/hosts");
    EXPECT_EQ(Modify_Hosts("NAS"), 0);
    EXPECT_FALSE(rig::present("/etc/hosts"));
    rig::put("/etc/hosts", "0.0.0.0 a\n");
    const rig::ReadOnly etc{"/etc"};
    EXPECT_EQ(Modify_Hosts("NAS"), -1);
    EXPECT_EQ(rig::content("/etc/hosts"), "0.0.0.0 a\n");
}

TEST(ServerName, CodePageReachesTheFileServices) {
    EXPECT_EQ(Set_System_Codepage(950), 0);
    EXPECT_EQ(Get_System_Codepage(), 950);
    EXPECT_EQ(rig::setting("global", "dos charset", rig::smb_config), "CP950");
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_System_Codepage(437), -EIO);
}

TEST(ServerName, HostsLinesOfTheAddressGetTheNameTwice) {
    for (const auto &[hosts, expected] : std::initializer_list<std::pair<const char *, const char *>>{
             {"127.0.0.1\tlocalhost\n10.0.0.2 old\n", "127.0.0.1\tlocalhost\n10.0.0.2\t\tNAS\t\tNAS\n"},
             // Only a line whose first field is the address, however it is spaced.
             {"  10.0.0.2\told alias\n10.0.0.20 other\n# 10.0.0.2 note\n",
              "10.0.0.2\t\tNAS\t\tNAS\n10.0.0.20 other\n# 10.0.0.2 note\n"},
             {"10.0.0.2 a\n10.0.0.2 b", "10.0.0.2\t\tNAS\t\tNAS\n10.0.0.2\t\tNAS\t\tNAS\n"},
             {"127.0.0.1 localhost", "127.0.0.1 localhost\n"},
             {"", ""},
         })
        EXPECT_EQ(ostra::render_hosts(hosts, "10.0.0.2", "NAS"), expected) << hosts;
}
