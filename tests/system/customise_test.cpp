#include <ostra/system.h>

#include "tests/rig/test.h"

#include <unistd.h>

namespace {

constexpr char partition_settings[] = "/tmp/.customise/customise.conf";
constexpr char login_logo[] = "/home/httpd/cgi-bin/images/desktop/logo_login.png";
constexpr char desktop_logo[] = "/home/httpd/cgi-bin/images/desktop/logo_wallpaper.png";
constexpr char login_link[] = "/home/httpd/ajax_obj/images/logo.png";

void web_folders() {
    rig::put_folder("/home/httpd/cgi-bin/images/desktop");
    rig::put_folder("/home/httpd/ajax_obj/images");
}

std::string link_target(const std::string &path) {
    char target[256] = {};
    return readlink(path.c_str(), target, sizeof target - 1) > 0 ? target : rig::missing;
}

} // namespace

TEST(CustomFlash, IsFoundOnTheBootDisk) {
    rig::stand_in("/bin/mount");
    EXPECT_EQ(Init_Custom_Flash(), -ENOMEM);
    rig::put("/dev/sdx6", "");
    EXPECT_EQ(Init_Custom_Flash(), 0);
    rig::put("/dev/mtdblock5", "");
    EXPECT_EQ(Init_Custom_Flash(), 0);
    rig::stand_in("/sbin/hal_app", {.output = "/dev/sdb  unused\n"});
    EXPECT_EQ(Init_Custom_Flash(), 0);
    EXPECT_COMMANDS("/bin/mount /dev/sdx6 /tmp/.customise", "/bin/mount /dev/mtdblock5 /tmp/.customise",
                    "/sbin/hal_app --get_boot_pd port_id=0", "/bin/mount /dev/sdb6 /tmp/.customise");

    rig::stand_in("/sbin/hal_app", {.output = "\n"});
    EXPECT_EQ(Init_Custom_Flash(), -ENOMEM);
    rig::stand_in("/sbin/hal_app", {.output = "/dev/sdb\n"});
    rig::stand_in("/bin/mount", {.status = 32});
    EXPECT_EQ(Init_Custom_Flash(), -EHOSTDOWN);
}

TEST(CustomFlash, AFirstStartCreatesTheSettings) {
    EXPECT_STREQ(custom_conf, "");
    rig::stand_in("/bin/mount");
    rig::put("/dev/mtdblock5", "");
    EXPECT_EQ(Init_Custom_Flash(), 0);
    EXPECT_STREQ(custom_conf, partition_settings);
    // Unmounted, the folder is where the settings and logos are written by name: no one else may put a
    // link there.
    EXPECT_EQ(rig::mode_of("/tmp/.customise") & 0777, 0755u);
    EXPECT_EQ(rig::content(partition_settings), "#Customise configure file.\n");
    EXPECT_EQ(rig::content(runtime_custom_conf), "#Customise configure file.\n");

    EXPECT_EQ(Set_Custom_Model_Name("NAS-X"), 1);
    EXPECT_EQ(rig::setting("Customise", "Model_Name", partition_settings), "NAS-X");
    char name[16];
    EXPECT_EQ(Get_Custom_Model_Name(name, sizeof name), 5);
    EXPECT_STREQ(name, "NAS-X");

    rig::stand_in("/bin/umount", {.status = 1});
    EXPECT_EQ(Finish_Custom_Flash(), 1);
    EXPECT_EQ(rig::commands().back(), "/bin/umount /tmp/.customise");
}

TEST(CustomFlash, TheRunTimeCopyIsNotWrittenThroughALink) {
    // Anyone may put a link of the copy's name into /tmp: the copy takes its place instead.
    rig::stand_in("/bin/mount");
    rig::put("/dev/mtdblock5", "");
    rig::put("/etc/config/crontab", "0 4 * * * /sbin/job\n");
    ASSERT_EQ(symlink("/etc/config/crontab", runtime_custom_conf), 0);
    EXPECT_EQ(Init_Custom_Flash(), 0);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 4 * * * /sbin/job\n");
    EXPECT_EQ(link_target(runtime_custom_conf), rig::missing);
    EXPECT_EQ(rig::content(runtime_custom_conf), "#Customise configure file.\n");

    // Nor is a setting written through one that is put there later.
    rig::erase(runtime_custom_conf);
    ASSERT_EQ(symlink("/etc/config/crontab", runtime_custom_conf), 0);
    EXPECT_EQ(Set_Custom_Model_Name("NAS-X"), 1);
    EXPECT_EQ(rig::content("/etc/config/crontab"), "0 4 * * * /sbin/job\n");
    EXPECT_EQ(link_target(runtime_custom_conf), rig::missing);
    EXPECT_EQ(rig::setting("Customise", "Model_Name", runtime_custom_conf), "NAS-X");
    EXPECT_EQ(rig::setting("Customise", "Model_Name", partition_settings), "NAS-X");
}

TEST(CustomFlash, PutsTheNamedLogosInPlace) {
    web_folders();
    rig::stand_in("/bin/mount");
    rig::put("/dev/mtdblock5", "");
    rig::put(partition_settings,
             "[Customise]\nFront_Page_Logo = front_page_logo.png\nAdmin_Page_Logo = gone.png\n");
    rig::put("/tmp/.customise/front_page_logo.png", "PNG", 0600);
    EXPECT_EQ(Init_Custom_Flash(), 0);
    EXPECT_EQ(rig::content(login_logo), "PNG");
    EXPECT_EQ(rig::mode_of(login_logo) & 0777, 0644u);
    EXPECT_EQ(link_target(login_link), login_logo);
    EXPECT_FALSE(rig::present(desktop_logo));

    char logo[32];
    Get_Custom_Front_Page_Logo(logo, sizeof logo);
    EXPECT_STREQ(logo, "front_page_logo.png");
    Get_Custom_Admin_Page_Logo(logo, sizeof logo);
    EXPECT_STREQ(logo, "gone.png");
}

TEST(CustomFlash, PlacesOnlyLogosOfThePartition) {
    web_folders();
    rig::stand_in("/bin/mount");
    rig::put("/dev/mtdblock5", "");
    rig::put("/etc/secret", "private", 0600);
    rig::put("/tmp/.customise/front_page_logo.png", "PNG");
    rig::put(partition_settings, "[Customise]\nFront_Page_Logo = ../../etc/secret\n"
                                 "Admin_Page_Logo = ..\n");
    EXPECT_EQ(Init_Custom_Flash(), 0);
    EXPECT_FALSE(rig::present(login_logo));
    EXPECT_FALSE(rig::present(desktop_logo));
    EXPECT_FALSE(rig::present("/tmp/.customise/front_page_logo"));
}

TEST(CustomLogos, AreCopiedAndRecorded) {
    web_folders();
    rig::put_folder("/tmp/.customise");
    rig::put("/tmp/upload/logo.PNG", "one");
    rig::put("/tmp/a.b/wallpaper", "two");

    EXPECT_EQ(Set_Custom_Front_Page_Logo("/tmp/upload/logo.PNG"), 0)
        << "the partition's file is not known yet";
    EXPECT_EQ(rig::content("/tmp/.customise/front_page_logo.PNG"), "one");
    EXPECT_EQ(rig::content(login_logo), "one");
    EXPECT_EQ(rig::setting("Customise", "Front_Page_Logo", runtime_custom_conf), "front_page_logo.PNG");

    strcpy(custom_conf, partition_settings);
    EXPECT_EQ(Set_Custom_Admin_Page_Logo("/tmp/a.b/wallpaper"), 1);
    EXPECT_EQ(rig::content("/tmp/.customise/admin_page_logo"), "two");
    EXPECT_EQ(rig::content(desktop_logo), "two");
    EXPECT_EQ(rig::setting("Customise", "Admin_Page_Logo", partition_settings), "admin_page_logo");
    EXPECT_FALSE(rig::present("/tmp/.customise/admin_page_logo.b/wallpaper"));

    EXPECT_EQ(Set_Custom_Front_Page_Logo("/tmp/.customise/front_page_logo.PNG"), 1) << "already in place";
    EXPECT_EQ(rig::content(login_logo), "one");

    EXPECT_EQ(Set_Custom_Front_Page_Logo("/tmp/missing.png"), -1);
    EXPECT_EQ(Set_Custom_Front_Page_Logo("-rf"), -1);
    rig::put("/tmp/logo.png\n[Customise]", "three");
    EXPECT_EQ(Set_Custom_Front_Page_Logo("/tmp/logo.png\n[Customise]"), -1);
    EXPECT_EQ(rig::content(login_logo), "one");
    EXPECT_EQ(Set_Custom_Front_Page_Logo(nullptr), -1);
    rig::erase("/home/httpd/cgi-bin/images/desktop");
    EXPECT_EQ(Set_Custom_Admin_Page_Logo("/tmp/a.b/wallpaper"), -1);
}
