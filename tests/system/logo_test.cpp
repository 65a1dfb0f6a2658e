/*
 * Checks how logo pictures are kept: their paths in the LOGO settings, the files in a store folder
 * and the copies in a web folder for previews. An upload takes its source path from the settings
 * and its number from the counter, so both have to be set before it is stored. The functions do
 * not share one convention for success, as some return 1 and others 0, so each expected value
 * matters.
 */
#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

namespace {

// A picture is kept twice under the same file name, here and in the preview folder below.
constexpr char store[] = "/etc/config/logo";
constexpr char previews[] = "/home/httpd/v3_menu/images";

std::string logo(const std::string &key) { return rig::setting("LOGO", key); }

} // namespace

TEST(Logo, PicturePathsAreKeptByIndex) {
    // Index 0 is the upload path and 1 to 6 are the numbered pictures. Index 7 has no key; the
    // call still returns 1 but stores nothing.
    for (int index = 0; index <= 7; ++index)
        EXPECT_EQ(LOGO_Set_PIC(("/p/" + std::to_string(index)).c_str(), index), 1);
    EXPECT_EQ(logo("Upload LOGO Image Path"), "/p/0");
    EXPECT_EQ(logo("PIC6 LOGO Image Path"), "/p/6");
    EXPECT_EQ(logo("PIC7 LOGO Image Path"), rig::missing);

    char path[32] = "untouched";
    EXPECT_EQ(LOGO_Get_PIC(path, sizeof path, 7), 1);
    // An index without a key leaves the buffer as it was, although the result is 1.
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(LOGO_Get_PIC(path, sizeof path, 3), 1);
    EXPECT_STREQ(path, "/p/3");
    EXPECT_EQ(LOGO_Check_Session_Exist(), 1);

    const rig::ReadOnly settings;
    EXPECT_EQ(LOGO_Set_PIC("/p/new", 1), 0);
    // Index 9 succeeds even with read-only settings because nothing is written for it.
    EXPECT_EQ(LOGO_Set_PIC("/p/new", 9), 1);
}

TEST(Logo, PreviewAndStorePathsMustFit) {
    EXPECT_EQ(LOGO_Check_Session_Exist(), 0);
    rig::set("LOGO", "PIC3 LOGO Image Path", "/etc/config/logo/pic3_logo_img.gif");
    char path[64];
    EXPECT_EQ(LOGO_Get_Preview_PIC(path, sizeof path, 3), 1);
    EXPECT_STREQ(path, "/v3_menu/images/pic3_logo_img.gif");
    // The folder part takes 16 characters, the name 17 and the terminator 1, so 34 bytes fit
    // exactly and 33 are refused.
    EXPECT_EQ(LOGO_Get_Preview_PIC(path, 17 + 17, 3), 1);
    EXPECT_EQ(LOGO_Get_Preview_PIC(path, 17 + 16, 3), 0);
    EXPECT_EQ(LOGO_Get_Preview_PIC(nullptr, 64, 3), 0);

    EXPECT_EQ(logo_get_full_path(path, sizeof path, "pic1_logo_img.gif"), 1);
    EXPECT_STREQ(path, "/etc/config/logo/pic1_logo_img.gif");
    // The path with its terminator takes 35 bytes, but the function asks for more: 43 is the
    // smallest size accepted for this name.
    EXPECT_EQ(logo_get_full_path(path, 17 + 26, "pic1_logo_img.gif"), 1);
    EXPECT_EQ(logo_get_full_path(path, 17 + 25, "pic1_logo_img.gif"), 0);
    EXPECT_EQ(logo_get_full_path(path, sizeof path, nullptr), 0);
}

TEST(Logo, CounterAndIndex) {
    EXPECT_EQ(LOGO_Get_Counter(), 10);
    rig::set("LOGO", "PIC Counter", "4");
    // A counter below 10 is read as 10, so uploads are numbered from 11 and cannot overwrite pic1
    // to pic6.
    EXPECT_EQ(LOGO_Get_Counter(), 10);
    EXPECT_EQ(LOGO_Set_Counter(12), 0);
    EXPECT_EQ(LOGO_Get_Counter(), 12);
    EXPECT_EQ(LOGO_Get_Index(), 0);
    EXPECT_EQ(LOGO_Set_Index("3"), 0);
    EXPECT_EQ(LOGO_Get_Index(), 3);
    EXPECT_EQ(LOGO_Set_Limit("10240"), 0);
    EXPECT_EQ(LOGO_Set_Default("/etc/config/logo/d.gif"), 0);
    EXPECT_EQ(LOGO_Set_Upload("/tmp/up.gif"), 0);
    EXPECT_EQ(logo("LOGO Image Size Limitation"), "10240");
    EXPECT_EQ(logo("Default LOGO Image Path"), "/etc/config/logo/d.gif");
    EXPECT_LT(LOGO_Set_Index("3\n[System]"), 0);
}

TEST(Logo, AnUploadIsStoredUnderTheNextNumber) {
    rig::put("/tmp/upload.gif", "GIF89a");
    rig::put_folder(store);
    rig::put_folder(previews);
    rig::set("LOGO", "Upload LOGO Image Path", "/tmp/upload.gif");
    // No counter is stored, so it reads as 10 and the picture becomes number 11.
    EXPECT_EQ(LOGO_Replace_PIC(), 0);
    EXPECT_EQ(rig::content("/etc/config/logo/pic11_logo_img.gif"), "GIF89a");
    EXPECT_EQ(rig::content("/home/httpd/v3_menu/images/pic11_logo_img.gif"), "GIF89a");
    EXPECT_EQ(LOGO_Get_Counter(), 10) << "the caller advances the counter";

    rig::erase(previews);
    rig::set("LOGO", "PIC Counter", "11");
    // Without the preview folder the result is 1, but the copy in the store has been made by then.
    EXPECT_EQ(LOGO_Replace_PIC(), 1);
    EXPECT_EQ(rig::content("/etc/config/logo/pic12_logo_img.gif"), "GIF89a") << "the store is still written";
    // The next number, 2147483648, does not fit in a 32-bit int, so the sum has to be made in a
    // wider type or the file name would be wrong.
    rig::set("LOGO", "PIC Counter", "2147483647");
    LOGO_Replace_PIC();
    EXPECT_EQ(rig::content("/etc/config/logo/pic2147483648_logo_img.gif"), "GIF89a")
        << "the highest counter too";

    // None of these is a plain path: the first looks like an option and the others are shell
    // operators. They are refused with -1.
    for (const char *forged : {"-r", "|", "&"}) {
        rig::set("LOGO", "Upload LOGO Image Path", forged);
        EXPECT_EQ(LOGO_Replace_PIC(), -1);
    }
}

TEST(Logo, APictureIsRemovedWithItsPreview) {
    rig::put("/etc/config/logo/pic2_logo_img.gif", "a");
    rig::put("/home/httpd/v3_menu/images/pic2_logo_img.gif", "a");
    rig::set("LOGO", "PIC2 LOGO Image Path", "/etc/config/logo/pic2_logo_img.gif");
    EXPECT_EQ(LOGO_Remove(2), 0);
    EXPECT_FALSE(rig::present("/etc/config/logo/pic2_logo_img.gif"));
    EXPECT_FALSE(rig::present("/home/httpd/v3_menu/images/pic2_logo_img.gif"));
    EXPECT_EQ(LOGO_Remove(2), 0) << "nothing left to remove";

    // A folder in the picture's place cannot be deleted as a file, which makes the call fail. The
    // preview has to go all the same.
    rig::put_folder("/etc/config/logo/pic2_logo_img.gif");
    rig::put("/home/httpd/v3_menu/images/pic2_logo_img.gif", "a");
    EXPECT_EQ(LOGO_Remove(2), 1);
    EXPECT_FALSE(rig::present("/home/httpd/v3_menu/images/pic2_logo_img.gif"));
    for (const int index : {7, -1})
        EXPECT_EQ(LOGO_Remove(index), 1) << "no picture has the index " << index;
    rig::set("LOGO", "PIC2 LOGO Image Path", "-rf");
    EXPECT_EQ(LOGO_Remove(2), -1);
}

TEST(Logo, SettingsStartFromTheFactory) {
    {
        const rig::Replacements counted{rig::main_config};
        EXPECT_EQ(LOGO_Init(), 1);
        // All the settings are saved by one replacement of the file, so no reader meets a
        // half-filled section.
        EXPECT_EQ(counted.count(), 1);
    }
    EXPECT_EQ(logo("Upload LOGO Image Path"), "/etc/config/logo/upload_logo_img.gif");
    EXPECT_EQ(logo("PIC4 LOGO Image Path"), "/etc/config/logo/pic4_logo_img.gif");
    EXPECT_EQ(logo("Default LOGO Image Path"), "/etc/config/logo/default_logo_img.gif");
    EXPECT_EQ(logo("PIC Counter"), "10");
    EXPECT_EQ(logo("Show PIC Index"), "0");
    EXPECT_EQ(logo("LOGO Image Size Limitation"), "20480");
    // The counter now differs from the factory's 10, so the next call has something to write,
    // which the read-only settings then prevent.
    rig::set("LOGO", "PIC Counter", "12");
    const rig::ReadOnly settings;
    EXPECT_EQ(LOGO_Init(), 0);
}

TEST(Logo, TheStoreIsMountedAndTheScriptRun) {
    EXPECT_EQ(Is_Logo_Support(), 1);
    // Without this key the logo counts as supported; it takes an explicit false to switch it off.
    rig::set("System", "ChangeLogo Support", "false");
    EXPECT_EQ(Is_Logo_Support(), 0);

    rig::stand_ins({"/bin/mount", "/bin/umount"});
    rig::stand_in("/etc/init.d/logo.sh", {.status = 2});
    // The partition number 2 is appended to this device name, giving /dev/sdx2 in the mount
    // command.
    rig::set("System", "System Device", "/dev/sdx");
    EXPECT_EQ(mount_flash(), 0);
    EXPECT_EQ(umount_flash(), 0);
    // The exit status of the script is passed on as the result.
    EXPECT_EQ(LOGO_Start(), 2);
    EXPECT_COMMANDS("/bin/mount /dev/sdx2 /etc/config/logo", "/bin/umount /etc/config/logo",
                    "/etc/init.d/logo.sh");
}
