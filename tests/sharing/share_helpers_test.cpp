/*
 * Checks that integer settings are read strictly and that shares are created and removed only
 * under plain names, with a rig that stands in for services and records the commands they receive.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

namespace {

using rig::smb_config;

} // namespace

TEST(ShareHelpers, IntegerReaderWantsDigitsOnly) {
    rig::put("/etc/config/some.conf",
             "[s]\nplain = 12\nnegative = -5\nmixed = 12a\nempty =\nhuge = 99999999999\n");
    // A value counts when it is digits that fit an int: -5, 12a and 99999999999 fall back to the
    // default 7, while an empty value reads as 0, not 7.
    for (const auto &[key, value] :
         {std::pair{"plain", 12}, {"negative", 7}, {"mixed", 7}, {"empty", 0}, {"huge", 7}, {"absent", 7}})
        EXPECT_EQ(GetPrivateProfileInteger("s", key, 7, "/etc/config/some.conf"), value) << key;
    EXPECT_EQ(GetPrivateProfileInteger("s", "plain", 7, nullptr), 7);
}

TEST(ShareHelpers, SharesAreMadeAndRemovedByPlainNames) {
    rig::stand_in("/etc/init.d/smb.sh");
    rig::put_folder("/share/MD0_DATA");
    EXPECT_EQ(Create_Share("Download", "/MD0_DATA/"), 0);
    EXPECT_EQ(rig::mode_of("/share/MD0_DATA/Download") & 07777, 0777);
    EXPECT_EQ(rig::setting("Download", "path", smb_config), "/share/MD0_DATA/Download");
    EXPECT_EQ(rig::setting("Download", "comment", smb_config), "System default share");
    EXPECT_HAS(rig::setting("Download", "invalid users", smb_config), "guest");
    EXPECT_EQ(Create_Share("Download", "/MD0_DATA/"), -8);

    const std::string long_name(65, 'n');
    for (const auto &[name, where] :
         {std::pair{"..", "/"}, {"a/b", "/"}, {"", "/"}, {"x", "/../etc/"}, {long_name.c_str(), "/"}})
        EXPECT_EQ(Create_Share(name, where), -EINVAL) << name << where;
    // This key is the witness that [global] survives. "Global" is refused as well, so the reserved
    // name is matched without regard to case.
    rig::set("global", "workgroup", "HOME", smb_config);
    for (const char *name : {"../global", "Global"})
        EXPECT_EQ(Remove_Share(name), -EINVAL) << name;
    EXPECT_EQ(rig::setting("global", "workgroup", smb_config), "HOME");

    // Removal deletes a link under /home/httpd but leaves real folders there, such as web, and the
    // share's own data in place.
    rig::put_link("/home/httpd/Download", "/share/MD0_DATA/Download");
    rig::put_folder("/home/httpd/web");
    EXPECT_EQ(Remove_Share("Download"), 0);
    EXPECT_EQ(rig::setting("Download", "path", smb_config), rig::missing);
    EXPECT_FALSE(rig::present("/home/httpd/Download"));
    EXPECT_TRUE(rig::present("/share/MD0_DATA/Download"));
    rig::add_share("Web");
    EXPECT_EQ(Remove_Share("web"), 0);
    EXPECT_EQ(rig::setting("Web", "path", smb_config), rig::missing);
    EXPECT_TRUE(rig::present("/home/httpd/web"));
    EXPECT_COMMANDS("/etc/init.d/smb.sh restart", "/etc/init.d/smb.sh restart");
}
