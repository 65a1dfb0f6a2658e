/*
 * Checks how share rights and accounts turn into the require lines of the WebDAV file. Entries
 * such as alice(W) are merged into the share's existing rules, so a second call builds on the
 * first. The helpers beneath are tested directly: they edit caller-owned text in place and keep
 * lists of names that start with a letter for the right. The remaining tests clean out deleted
 * accounts and switch the file's include in the main Apache configuration.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"
#include "tests/sharing/dav_file.h"

#include <cstring>
#include <vector>

namespace {

constexpr char apache_conf[] = "/etc/config/apache/apache.conf";

// Returns what follows the authentication lines of a share's block. The 21 is the length of the
// marker with its tab and line break; if the marker is missing, the whole block comes back, so a
// failed comparison shows it.
std::string rules_of(const std::string &share) {
    const std::string location = location_of(share);
    const size_t start = location.find("\tAuthExternal pwauth\n");
    return start == location.npos ? location : location.substr(start + 21);
}

/// Applies entries to the share "Data" as the CGI programs do.
int apply(std::vector<const char *> entries) {
    SMB_SHARE_INFO *shares = SMB_Get_Share_Info();
    // The name is in lower case on purpose: the share is called Data, so the lookup must ignore
    // case.
    const int result = Set_Share_Privilege_Dav(&shares, "data", const_cast<char **>(entries.data()),
                                               static_cast<int>(entries.size()));
    SMB_Free_Share_Info(shares);
    return result;
}

} // namespace

TEST(WebdavAccess, EntriesBecomeRequireLines) {
    create_dav_conf();
    rig::add_share("Data", {.path = "/share/DATA1/Data"});
    // W grants every method, R only those in the Limit block, and @ marks a group. The last entry
    // has no right in brackets and is skipped without failing the call.
    EXPECT_EQ(apply({"alice(W)", "bob(R)", "@staff(R)", "guest(R)", "nobody"}), 0);
    EXPECT_EQ(rules_of("Data"),
              "\trequire user \"alice\"\n\t<Limit GET HEAD PROPFIND OPTIONS>\n"
              "\t\trequire unix-group \"staff\"\n\t\trequire user \"bob\" \"guest\"\n\t</Limit>\n");
    // Alice moves from writing to reading and guest is taken out, while staff and bob, who are not
    // mentioned, keep their rights.
    EXPECT_EQ(apply({"alice(R)", "guest(E)"}), 0);
    EXPECT_EQ(rules_of("Data"),
              "\trequire user \n\t<Limit GET HEAD PROPFIND OPTIONS>\n"
              "\t\trequire unix-group \"staff\"\n\t\trequire user \"alice\" \"bob\"\n\t</Limit>\n");
    const std::string before = rig::content(dav_conf);
    // An unknown letter, an empty name and an unclosed bracket are each skipped; the call succeeds
    // and the file stays the same.
    EXPECT_EQ(apply({"alice(X)", "(W)", "carol(W"}), 0);
    EXPECT_EQ(rig::content(dav_conf), before);
    EXPECT_EQ(apply({"alice(E)", "@staff(I)", "bob(e)"}), 0);
    EXPECT_EQ(rules_of("Data"), "\trequire user\n");

    SMB_SHARE_INFO *none = nullptr;
    EXPECT_EQ(Set_Share_Privilege_Dav(&none, "Data", nullptr, 0), -1);
}

TEST(WebdavAccess, DomainGroupsGoByNumber) {
    create_dav_conf();
    rig::add_share("Data", {.path = "/share/DATA1/Data"});
    rig::add_group("DOM+staff", 5000);
    // A known domain group is written as its number, 5000, while one that cannot be found keeps
    // its name.
    EXPECT_EQ(apply({"@\"DOM+staff\"(W)", "@\"DOM+gone\"(W)"}), 0);
    EXPECT_EQ(rules_of("Data"), "\trequire unix-group \"5000\" \"DOM+gone\"\n\trequire user\n");

    char text[32] = "W@\"DOM+staff\"";
    dav_group_to_gid(text);
    // The number replaces the text from the opening quote on, and the closing quote stays behind.
    EXPECT_STREQ(text, "W@5000\"");
    char plain[32] = "W@staff";
    dav_group_to_gid(plain);
    EXPECT_STREQ(plain, "W@staff");
    // The text is changed in place: a number that would not fit where the name was is not written.
    rig::add_group("a+b", 1234567);
    char tight[] = "W@\"a+b\"";
    dav_group_to_gid(tight);
    EXPECT_STREQ(tight, "W@\"a+b\"");
    // Building the require line is not bound to the length of the name, so here the seven-digit
    // number does appear.
    EXPECT_EQ(apply({"@\"a+b\"(R)"}), 0);
    EXPECT_HAS(rules_of("Data"), "\t\trequire unix-group \"1234567\"\n");
}

TEST(WebdavAccess, ListsChangeRightsInPlace) {
    WEBDAV_NAME_NODE *list = nullptr;
    // The first letter is the right and the rest is the name, compared without regard to case.
    // RANN therefore replaces wann at the head of the list instead of adding a third node.
    char ann[] = "\"wann\"", reader[] = "RANN", bob[] = "rbob", missing[] = "wcarol";
    EXPECT_EQ(add_user_to_list_tail(&list, ann), 0);
    EXPECT_EQ(add_user_to_list_tail(&list, bob), 0);
    EXPECT_EQ(add_user_to_list_tail(&list, reader), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "RANN");
    EXPECT_STREQ(list->next->name, "rbob");
    EXPECT_EQ(remove_name_from_list(&list, missing), -1);
    EXPECT_EQ(remove_name_from_list(&list, ann), 0);
    EXPECT_STREQ(list->name, "rbob");
    EXPECT_EQ(add_user_to_list_tail(&list, nullptr), -1);
    // Without its quotes this is only a right with no name after it, so it is refused, as is the
    // overlong name below.
    char quotes[] = "\"w\"";
    EXPECT_EQ(add_user_to_list_tail(&list, quotes), -1);
    std::string long_name(300, 'x');
    EXPECT_EQ(add_user_to_list_tail(&list, long_name.data()), -1);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(remove_name_from_list(&list, bob), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(remove_name_from_list(&list, bob), -1);
}

TEST(WebdavAccess, DeletedAccountsLeaveEveryBlock) {
    rig::add_user("ann", 1001);
    rig::add_group("staff", 1100);
    rig::add_group("the staff", 1101);
    const std::string rest = "# require user kept as it is\nOther line\n";
    // The accounts called gone do not exist. Names are tried quoted and bare, with a space inside,
    // and as a number: 1234 stays although no such group was added.
    rig::put(dav_conf,
             "\trequire user \"ann\" \"gone\"\n\t\trequire user \"gone\"\n"
             "\trequire unix-group staff gone\n\trequire unix-group \"the staff\" \"1234\" \"gone\"\n"
             "\trequire unix-group gone\n" +
                 rest);
    EXPECT_EQ(Remove_User_To_Webdav_Section(), 0);
    EXPECT_EQ(Remove_Group_To_Webdav_Section(), 0);
    EXPECT_EQ(rig::content(dav_conf),
              "\trequire user \"ann\" \n\t\trequire user\n"
              "\trequire unix-group staff \n\trequire unix-group \"the staff\" \"1234\" \n"
              "\trequire unix-group\n# require user\nOther line\n");

    // The text is shortened in place to the names that exist, and 1 reports that some are left.
    char users[] = "\"ann\" \"gone\" \"x\"";
    EXPECT_EQ(check_users_is_exist(users), 1);
    EXPECT_STREQ(users, "\"ann\"");
    char groups[] = "gone staff";
    EXPECT_EQ(check_qroups_is_exist(groups), 1);
    EXPECT_STREQ(groups, "staff");
    // Ann exists, but her name is not quoted here. The quoted form takes five characters where the
    // text has three, and the call answers -1 and leaves the text alone.
    char tight[] = "ann";
    EXPECT_EQ(check_users_is_exist(tight), -1);
    EXPECT_STREQ(tight, "ann");
    rig::erase(dav_conf);
    EXPECT_EQ(Remove_User_To_Webdav_Section(), -ENOENT);
}

TEST(WebdavAccess, SwitchIncludesTheFile) {
    rig::stand_in("/etc/init.d/Zthttpd.sh");
    rig::put(apache_conf, "Listen 80\n");
    // While WebDAV is off, a restart has nothing to do and still succeeds.
    EXPECT_EQ(Restart_DAV(), 0);
    EXPECT_COMMANDS();
    EXPECT_EQ(Enable_Zweb_WebDAV(1), 0);
    EXPECT_EQ(Is_Zweb_WebDAV_Enabled(), 1);
    // The trailing dot makes the path resolve only if the lock location is a folder.
    EXPECT_TRUE(rig::present("/tmp/DavLock/."));
    EXPECT_EQ(rig::content(apache_conf), "Listen 80\nInclude /etc/config/apache/extra/apache-dav.conf\n");
    EXPECT_EQ(Restart_DAV(), 0);
    // Only this one reload is recorded, so Enable_Zweb_WebDAV just edits the files, and
    // Restart_DAV must follow for the server to notice.
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh reload_apache");
    EXPECT_EQ(Enable_Zweb_WebDAV(0), 0);
    EXPECT_EQ(rig::content(apache_conf), "Listen 80\n");
    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_Zweb_WebDAV(1), -EIO);
}
