#include <ostra/sharing.h>

#include "tests/rig/test.h"

namespace {

using rig::smb_config;

constexpr char trash_lists[] = "/etc/config/libtrash.conf";
constexpr char icon_text[] =
    "[.ShellClassInfo]\r\nIconFile=%SystemRoot%\\system32\\SHELL32.dll\r\nIconIndex=32\r\n";

std::string bin_state(const std::string &share) { return rig::setting(share, "recycle bin", smb_config); }

void add_data_share(const std::string &name, const std::string &folder) {
    rig::add_share(name, {.path = folder});
    rig::set(name, "PATH", folder, smb_config);
}

/// The bins are on, and the access-list tools are stand-ins.
void bins_on() {
    rig::stand_ins({"/usr/bin/getfacl", "/usr/bin/setfacl"});
    rig::set("Network Recycle Bin", "Enable", "TRUE");
}

} // namespace

TEST(RecycleBin, EveryShareGetsItsBinAndIsListed) {
    bins_on();
    rig::set("System", "ACL Enable", "TRUE");
    add_data_share("Public", "/share/MD0_DATA/Public");
    add_data_share("Staff", "/share/MD0_DATA/Staff");
    rig::set("Staff", "recycle bin administrators only", "yes", smb_config);
    add_data_share("Deep", "/share/MD0_DATA/a/Deep");
    add_data_share("TMBackup", "/share/MD0_DATA/TMBackup");
    rig::put_folder("/share/MD0_DATA/TMBackup/@Recycle");
    add_data_share("Off", "/share/MD0_DATA/Off");
    rig::set("Off", "recycle bin", "no", smb_config);
    rig::add_share("Homes", {.path = "/share/MD0_DATA/Homes"});
    rig::set("Homes", "PATH", "%H", smb_config);

    EXPECT_EQ(Set_Recycle_Conf(), 0);
    EXPECT_EQ(bin_state("Public"), "yes");
    EXPECT_EQ(bin_state("Deep"), "no");
    EXPECT_EQ(bin_state("TMBackup"), "no");
    EXPECT_EQ(bin_state("Off"), "no");
    EXPECT_EQ(bin_state("Homes"), rig::missing);
    EXPECT_FALSE(rig::present("/share/MD0_DATA/TMBackup/@Recycle"));
    EXPECT_FALSE(rig::present("/share/MD0_DATA/Off/@Recycle"));
    EXPECT_FALSE(rig::present("/@Recycle"));
    EXPECT_EQ(rig::mode_of("/share/MD0_DATA/Public/@Recycle") & 07777, 0777);
    EXPECT_EQ(rig::mode_of("/share/MD0_DATA/Staff/@Recycle") & 07777, 0770);
    EXPECT_EQ(rig::content("/share/MD0_DATA/Public/@Recycle/desktop.ini"), icon_text);
    EXPECT_EQ(rig::setting("", "SHARE_FOLDERS", trash_lists), "/share/MD0_DATA/Public;/share/MD0_DATA/Staff");
    EXPECT_EQ(rig::setting("", "ADMINS_FOLDERS", trash_lists), "/share/MD0_DATA/Staff");

    const rig::Lines ran = rig::commands();
    ASSERT_EQ(ran.size(), 5u);
    EXPECT_EQ(ran[0], "/usr/bin/getfacl -n /share/MD0_DATA/Public");
    EXPECT_TRUE(ran[1].starts_with("/usr/bin/setfacl --set-file=/tmp/.recycle.")) << ran[1];
    EXPECT_EQ(ran[2], "/usr/bin/setfacl -b /share/MD0_DATA/Staff/@Recycle");
    EXPECT_EQ(ran[3], "/usr/bin/setfacl -m u:0:rwx -m g:0:rwx /share/MD0_DATA/Staff/@Recycle");
    EXPECT_EQ(ran[4], "/usr/bin/setfacl -dm u:0:rwx -dm g:0:rwx /share/MD0_DATA/Staff/@Recycle");
    EXPECT_EQ(rig::names_in("/tmp"), rig::Lines{});
}

TEST(RecycleBin, OneShareOrNone) {
    bins_on();
    add_data_share("Public", "/share/MD0_DATA/Public");
    add_data_share("Kept", "/share/MD0_DATA/Kept");
    rig::set("Kept", "recycle bin", "yes", smb_config);
    EXPECT_EQ(Set_Recycle_Conf_Disable(), 0);
    EXPECT_EQ(bin_state("Public"), "no");
    EXPECT_EQ(rig::setting("", "SHARE_FOLDERS", trash_lists), "/share/MD0_DATA/Kept");

    rig::commands();
    rig::set("Public", "recycle bin", "yes", smb_config);
    EXPECT_EQ(Set_Recycle_Conf_By_Folder("Kept"), 0);
    EXPECT_EQ(rig::commands().size(), 2u);
    EXPECT_EQ(Set_Recycle_Conf_By_Folder(std::string(65, 'k').c_str()), 0);
    EXPECT_EQ(rig::commands().size(), 4u);
}

TEST(RecycleBin, LinksPlantedInAShareAreNotFollowed) {
    bins_on();
    add_data_share("Staff", "/share/MD0_DATA/Staff");
    rig::set("Staff", "recycle bin administrators only", "yes", smb_config);
    rig::put_folder("/secret");
    const mode_t before = rig::mode_of("/secret");
    rig::put_link("/share/MD0_DATA/Staff/@Recycle", "/secret");
    add_data_share("Public", "/share/MD0_DATA/Public");
    rig::put_folder("/share/MD0_DATA/Public/@Recycle");
    rig::put_link("/share/MD0_DATA/Public/@Recycle/desktop.ini", "/etc/passwd-to-be");

    EXPECT_EQ(Set_Recycle_Conf(), 0);
    EXPECT_EQ(rig::mode_of("/secret"), before);
    EXPECT_FALSE(rig::present("/secret/desktop.ini"));
    EXPECT_FALSE(rig::present("/etc/passwd-to-be"));
    for (const std::string &command : rig::commands())
        EXPECT_LACKS(command, "Staff");
}

TEST(RecycleBin, IconIsWrittenOnce) {
    rig::put_folder("/bin-folder");
    EXPECT_EQ(Set_Recycle_Icon("/bin-folder", 0, 0), 0);
    EXPECT_EQ(rig::content("/bin-folder/desktop.ini"), icon_text);
    EXPECT_EQ(rig::mode_of("/bin-folder/desktop.ini") & 07777, 0777);
    rig::put("/bin-folder/desktop.ini", "mine");
    Set_Recycle_Icon("/bin-folder", 0, 0);
    EXPECT_EQ(rig::content("/bin-folder/desktop.ini"), "mine");
    EXPECT_EQ(Set_Recycle_Icon("/missing", 0, 0), 0);
    EXPECT_EQ(Set_Recycle_Icon(nullptr, 0, 0), 0);
}

TEST(RecycleBin, SwitchRestartsTheDaemons) {
    rig::stand_ins({"/etc/init.d/recycled.sh", "/usr/bin/zeesyncutil"});
    EXPECT_EQ(Is_Recycle_Bin_Enabled(), 0);
    EXPECT_EQ(Enable_Recycle_Bin(1), 1);
    EXPECT_EQ(Is_Recycle_Bin_Enabled(), 1);
    EXPECT_COMMANDS("/etc/init.d/recycled.sh restart", "/usr/bin/zeesyncutil -recycle");
    EXPECT_EQ(Is_Recycle_Bin_File_Flag_Enabled(), 0);
    rig::put("/var/zfunc/recyclebin.enable", "");
    EXPECT_EQ(Is_Recycle_Bin_File_Flag_Enabled(), 1);
}

TEST(FileFilter, ClassifiesPaths) {
    const struct {
        int (*test)(const char *);
        const char *path;
        int expected;
    } cases[] = {
        {is_word_temp, "/share/MD0_DATA/Public/~$report.docx", 0},
        {is_word_temp, "/share/MD0_DATA/~$x/report.docx", 1},
        {is_word_temp, "~$report.docx", 0},
        {is_in_trash, "/share/MD0_DATA/Network Recycle Bin/a", 1},
        {is_in_trash, "/share/HDX_DATA/Network Recycle Bin/a", 1},
        {is_in_trash, "/sh/_DATA/Network Recycle Bin/a", 2},
        {is_in_trash, "/share/MD0_DATA/Public", 0},
        {is_in_usb, "/share/external/sda1/a", 1},
        {is_in_eSATA, "/share/external/sdb1", 1},
        {is_in_eSATA, "/share/HDB_DATA", 1},
        {is_in_share_folder, "/share/MD0_DATA/Public", 1},
        {is_in_share_folder, "/share/Zmultimedia/a", 1},
        {is_in_share_folder, "/etc/passwd", 0},
        {is_apple_special_file, ".DS_Store", 1},
    };
    for (const auto &[test, path, expected] : cases)
        EXPECT_EQ(test(path), expected) << path;
    rig::fact("Default Shares", "defMultimedia", "Multimedia2");
    EXPECT_EQ(is_in_share_folder("/share/Multimedia2/a"), 1);
    EXPECT_EQ(is_in_share_folder("/share/Zmultimedia/a"), 0);
    for (const auto *path : {static_cast<const char *>(nullptr), ""})
        EXPECT_EQ(is_in_trash(path) + is_in_usb(path) + is_in_share_folder(path), 0);
}

TEST(FileFilter, OnlyRealFilesOfSharesGoToTheBin) {
    rig::put("/share/MD0_DATA/Public/report.txt", "text");
    rig::put("/share/MD0_DATA/Public/empty.txt", "");
    rig::put("/share/MD0_DATA/Public/~$report.txt", "text");
    rig::put_link("/share/MD0_DATA/Public/link", "/share/MD0_DATA/Public/report.txt");
    rig::put("/share/MD0_DATA/Network Recycle Bin/old.txt", "text");
    rig::put("/etc/config/thing", "text");
    EXPECT_EQ(File_Filter("/share/MD0_DATA/Public/report.txt"), 1);
    for (const char *path : {"/share/MD0_DATA/Public/empty.txt", "/share/MD0_DATA/Public/~$report.txt",
                             "/share/MD0_DATA/Public/link", "/share/MD0_DATA/Network Recycle Bin/old.txt",
                             "/etc/config/thing", "/share/MD0_DATA/Public/missing"})
        EXPECT_EQ(File_Filter(path), 0) << path;
    EXPECT_EQ(File_Filter_Ex("/share/MD0_DATA/Public"), 1);
    rig::fact("ISO Shares", "/share/MD0_DATA/Public", "TRUE");
    EXPECT_EQ(File_Filter_Ex("/share/MD0_DATA/Public"), 0);
    EXPECT_EQ(is_recycle_bin_share("/share/MD0_DATA/missing"), 1);
}

TEST(FileFilter, ThisModelKeepsNoBinOnESata) {
    rig::put("/share/HDB_DATA/Public/report.txt", "text");
    EXPECT_EQ(File_Filter("/share/HDB_DATA/Public/report.txt"), 1);
    rig::put("/etc/default_config/Ostra.conf", "[System]\nInternal Model = XK-383\n");
    EXPECT_EQ(File_Filter("/share/HDB_DATA/Public/report.txt"), 0);
    EXPECT_EQ(File_Filter_Ex("/share/HDB_DATA/Public"), 0);
}
