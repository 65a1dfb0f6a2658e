#include <ostra/sharing.h>

#include "tests/rig/test.h"

#include <cstring>
#include <functional>

// A setter that takes a caller's record reads each text up to its NUL. A text that fills its field to the
// brim has no known end: the setter refuses the record and writes nothing, rather than store what the
// caller did not mean.

namespace {

template <size_t size>
void brim(char (&field)[size]) {
    std::memset(field, 'a', size);
}

struct Case {
    const char *setter;
    std::function<int()> call; ///< with a record that has one text without its NUL
    int refused;
};

} // namespace

TEST(RecordTexts, ATextWithoutItsEndIsRefused) {
    rig::stand_ins({"/etc/init.d/smb.sh", "/etc/init.d/ftp.sh"});
    rig::add_share("Data", {.path = "/share/DATA1/Data"});
    const std::string main_before = rig::content(rig::main_config);
    const std::string smb_before = rig::content(rig::smb_config);
    const Case cases[] = {
        {"Ftp_Write_Tag",
         [] {
             FTP_TAG tag{};
             Ftp_Read_Tag(&tag);
             brim(tag.DefaultRoot);
             return Ftp_Write_Tag(&tag);
         },
         -EIO},
        {"Set_OU_List",
         [] {
             OU_ENTRY units[2] = {{"OU=Sales", ""}, {}};
             brim(units[1].ou);
             return Set_OU_List(units, 2);
         },
         -1},
        {"Set_USB_Quick_Access_Mode3_List",
         [] {
             USB_QA_ENTRY entry{.kind = 0, .domain = "--", .name = ""};
             brim(entry.name);
             return Set_USB_Quick_Access_Mode3_List(&entry, 1);
         },
         -EIO},
        {"Modify_Webdav_Section_new",
         [] {
             WEBDAV_SECTION section{};
             brim(section.name);
             std::strcpy(section.path, "/share/DATA1/Data");
             return Modify_Webdav_Section_new(&section);
         },
         -EINVAL},
        {"Modify_Webdav_Section",
         [] {
             WEBDAV_SECTION section{};
             std::strcpy(section.name, "Data");
             brim(section.path);
             return Modify_Webdav_Section(&section);
         },
         -EINVAL},
    };
    for (const Case &refused : cases)
        EXPECT_EQ(refused.call(), refused.refused) << refused.setter;
    EXPECT_EQ(rig::content(rig::main_config), main_before);
    EXPECT_EQ(rig::content(rig::smb_config), smb_before);
    EXPECT_COMMANDS();
}
