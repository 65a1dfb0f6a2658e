/*
 * Runs the web file manager's switches, port settings and share link repair, and compares the
 * return codes, stored settings, moved files and recorded commands with what is expected. Each
 * test stages its own starting state through rig before it calls the library.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

namespace {

constexpr char share_link[] = "/home/httpd/cgi-bin/filemanager/share";
constexpr char entry_page[] = "/home/httpd/cgi-bin/fm.html";

} // namespace

TEST(FileManager, DefaultsAndSwitchRules) {
    EXPECT_EQ(Is_Webfs_Enabled(), 1);
    EXPECT_EQ(Is_WFM_Port_Enabled(), 0);
    EXPECT_EQ(Is_WFM_SSL_Enabled(), 0);
    EXPECT_EQ(Is_Webfs_PortSettingSupport(), 1);
    EXPECT_EQ(Is_Webfs_LOGO_Enabled(), 1);
    EXPECT_STREQ(Get_WFM_Port(), "8008");
    EXPECT_STREQ(Get_WFM_SSL_Port(), "8090");

    // The word "yes" is read in two ways: it turns the logo off, which is on when nothing is
    // stored, but leaves the file manager itself on.
    rig::set("Index", "Webfs_LOGO", "yes");
    rig::set("WebFS", "Enable", "yes");
    EXPECT_EQ(Is_Webfs_LOGO_Enabled(), 0);
    EXPECT_EQ(Is_Webfs_Enabled(), 1);
    rig::set("WebFS", "PortSettingSupport", "false", "/var/.application.conf");
    EXPECT_EQ(Is_Webfs_PortSettingSupport(), 0);

    EXPECT_EQ(Enable_WFM_Port(1), 1);
    EXPECT_EQ(Enable_WFM_SSL_Port(1), 1);
    EXPECT_EQ(Write_WFM_Port("8018"), 1);
    EXPECT_EQ(Write_WFM_SSL_Port("8091"), 1);
    EXPECT_EQ(rig::setting("WebFS", "Enable_Defined_Port"), "TRUE");
    EXPECT_EQ(Is_WFM_SSL_Enabled(), 1);
    EXPECT_STREQ(Get_WFM_Port(), "8018");
    EXPECT_STREQ(Get_WFM_SSL_Port(), "8091");
    EXPECT_EQ(Enabled_Webfs_LOGO(0), 0);
    EXPECT_EQ(rig::setting("Index", "Webfs_LOGO"), "FALSE");
}

TEST(FileManager, SwitchParksItsPage) {
    rig::stand_in("/etc/init.d/wfm_thttpd.sh");
    rig::put(entry_page, "page");
    rig::put_link(share_link, "/share");
    EXPECT_EQ(Enable_Webfs(0), 0);
    EXPECT_EQ(rig::content("/home/fm.html"), "page");
    EXPECT_FALSE(rig::present(entry_page));
    EXPECT_FALSE(rig::present(share_link));
    // With the page already parked and the link gone, a second switch-off returns -1. The setting
    // stays FALSE and the script still runs, hence three restarts for three calls.
    EXPECT_EQ(Enable_Webfs(0), -1);
    EXPECT_EQ(rig::setting("WebFS", "Enable"), "FALSE");
    EXPECT_EQ(Enable_Webfs(1), 0);
    EXPECT_EQ(rig::content(entry_page), "page");
    EXPECT_COMMANDS("/etc/init.d/wfm_thttpd.sh restart", "/etc/init.d/wfm_thttpd.sh restart",
                    "/etc/init.d/wfm_thttpd.sh restart");

    // From here settings cannot be stored, and the call must fail before it runs the restart.
    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_Webfs(0), -EIO);
    EXPECT_COMMANDS();
}

TEST(FileManager, ShareLinkIsRepaired) {
    rig::put_folder("/home/httpd/cgi-bin/filemanager");
    EXPECT_EQ(convert_filemanager_readlink(), 0);
    EXPECT_EQ(rig::shell(std::string{"readlink "} + share_link).output, "/share\n");
    rig::erase(share_link);
    // This target leads to the same folder, yet it is rewritten: the link's text must be exactly
    // "/share".
    rig::put_link(share_link, "/share/");
    EXPECT_EQ(convert_filemanager_readlink(), 0);
    EXPECT_EQ(rig::shell(std::string{"readlink "} + share_link).output, "/share\n");
    // An unchanged inode number stands for a correct link that was left in place.
    const ino_t kept = rig::inode_of(share_link);
    EXPECT_EQ(convert_filemanager_readlink(), 0);
    EXPECT_EQ(rig::inode_of(share_link), kept);
    rig::erase("/home/httpd/cgi-bin/filemanager");
    EXPECT_EQ(convert_filemanager_readlink(), -1);
}
