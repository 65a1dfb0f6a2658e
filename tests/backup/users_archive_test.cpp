#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <map>
#include <optional>

#include <cstdlib>
#include <cstring>
#include <ranges>

namespace {

constexpr char key[] = "GRLTOZMEBUKDH742";

void cipher_stand_ins() {
    rig::stand_in("/sbin/PC1",
                  {.script =
                       "case $1 in\n"
                       "e) { echo \"CIPHER $2\"; cat \"$3\"; } >\"$3.c\" && mv \"$3.c\" \"$3\" ;;\n"
                       "d) [ \"$(head -n 1 \"$3\")\" = \"CIPHER $2\" ] && tail -n +2 \"$3\" >\"$4\" ;;\n"
                       "esac"});
    rig::stand_in("/sbin/PC2");
}

void account_files() {
    for (const char *name : {"passwd", "shadow", "smbpasswd", "group", "user_group.db"})
        rig::put(std::string{"/etc/config/"} + name, std::string{name} + " of the unit\n", 0600);
}

/// An unpacked archive with the users ann, bob, the unit's admin, a hidden one and one named like an option.
void unpacked_archive() {
    rig::put("/tmp/backupusers/shadow", "ann:$6$ann:19000:0:99999:7::20000:\n"
                                        "bob:$6$bob:19000:5:3:7:::\n"
                                        "admin:$6$archived-admin:19000:0:99999:7:::\n"
                                        "hid:$6$hid:19000:0:99999:7:::\n"
                                        "-evil:$6$evil:19000:0:99999:7:::\n");
    rig::put("/tmp/backupusers/passwd", "ann:x:1000:100::/share/homes/ann:/bin/sh\n"
                                        "bob:x:1001:100::/share/homes/bob:/bin/sh\n"
                                        "hid:x:65534:100::/tmp:/bin/sh\n");
    rig::put("/tmp/backupusers/smbpasswd", "ann:1000:XXXX:ANNHASH:[DU         ]:LCT-1:\n"
                                           "bob:1001:XXXX:BOBHASH:[U          ]:LCT-1:\n");
    rig::put("/tmp/backupusers/group", "administrators:x:0:admin\n");
    rig::put("/tmp/backupusers/user_group.db", "[ann]\nFull Name = Ann Example\nEmail = ann@example.org\n");
    rig::put("/etc/config/shadow", "admin:$6$current-admin:19000:0:99999:7:::\n", 0600);
    rig::put("/etc/config/smbpasswd", "admin:0:XXXX:ADMINHASH:[U          ]:LCT-1:\n", 0600);
    rig::stand_ins({"/usr/local/bin/chage", "/usr/local/samba/bin/smbpasswd"});
}

std::string shadow_hash(const std::string &user) {
    for (const auto &line : rig::shell("cat /etc/config/shadow").output | std::views::split('\n')) {
        const std::string text{line.begin(), line.end()};
        if (text.starts_with(user + ":"))
            return text.substr(user.size() + 1, text.find(':', user.size() + 1) - user.size() - 1);
    }
    return rig::missing;
}

std::string group_line(const std::string &group) {
    return rig::shell("grep '^" + group + ":' /etc/group | tr -d '\\n'").output;
}

} // namespace

TEST(UsersArchive, ExportsTheAccountFilesEnciphered) {
    cipher_stand_ins();
    account_files();
    rig::set("System", "Server Name", "NAS01");
    rig::stop_clock(1709640000); // 5 March 2024, noon
    // A link planted where the archive is made is not followed: the archive takes its place.
    rig::put("/share/Public/kept", "not an archive\n");
    rig::put_link("/tmp/NAS01_20240305.bin", "/share/Public/kept");
    char name[32];
    ASSERT_EQ(Backup_Users(name), 0);
    EXPECT_STREQ(name, "NAS01_20240305.bin");
    EXPECT_EQ(rig::content("/share/Public/kept"), "not an archive\n");
    EXPECT_COMMANDS(std::string{"/sbin/PC1 e "} + key + " /tmp/NAS01_20240305.bin",
                    "/sbin/PC2 /tmp/NAS01_20240305.bin '' ''");
    EXPECT_EQ(rig::shell("readlink /home/httpd/cgi-bin/download/NAS01_20240305.bin").output,
              "/tmp/NAS01_20240305.bin\n");
    // The copies of the hashes do not stay behind.
    EXPECT_EQ(rig::names_in("/backupusers"), rig::Lines{});

    // What an earlier upload left, such as its quota list, is not taken for this archive's.
    rig::put("/tmp/backupusers/quota.list", "x/y/5/z/ann\n");
    EXPECT_EQ(Restore_Backup_Users("/tmp/NAS01_20240305.bin"), -1);
    EXPECT_EQ(rig::names_in("/tmp/backupusers"),
              (rig::Lines{"group", "passwd", "shadow", "smbpasswd", "user_group.db"}));
    EXPECT_EQ(rig::content("/tmp/backupusers/shadow"), "shadow of the unit\n");
    EXPECT_EQ(Restore_Backup_Users("/no/such/upload"), PROFILE_UNPACK_FAILED);
    EXPECT_FALSE(rig::present("/tmp/backupusers"));
}

TEST(UsersArchive, ExportsTheQuotaListWhenQuotaIsOn) {
    cipher_stand_ins();
    account_files();
    rig::fact("Quota", "Enable", "TRUE");
    rig::put_folder("/share/DATA1");
    rig::fact("Volumes", "Count", "2");
    rig::fact("Volumes", "1", "/share/NONE");
    rig::fact("Volume Status", "1", "3");
    rig::fact("Volumes", "2", "/share/DATA1");
    rig::stand_in("/sbin/repquota", {.output = "a/b/100.5/c/ann\n"});
    char name[32];
    ASSERT_EQ(Backup_Users(name), 0);
    const auto ran = rig::commands();
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_TRUE(ran[0].starts_with("/sbin/repquota -F vfsv0 -uv /share/DATA1 -Q ")) << ran[0];
    ASSERT_EQ(
        rig::shell(std::string{"tail -n +2 /tmp/"} + name + " | tar xzOf - backupusers/quota.list").output,
        "a/b/100.5/c/ann\n");

    rig::erase("/etc/config/user_group.db");
    EXPECT_EQ(Backup_Users(name), -1);
    EXPECT_FALSE(rig::present(std::string{"/home/httpd/cgi-bin/download/"} + name));
    EXPECT_EQ(rig::names_in("/backupusers"), rig::Lines{});
    rig::fact("Volume Status", "2", "1");
    EXPECT_EQ(create_quota_list(), -1);
}

TEST(UsersArchive, ImportsUsersWithTheirHashesAndLeavesExistingOnesAlone) {
    unpacked_archive();
    EXPECT_EQ(Import_Backup_Users(0), 2);
    EXPECT_EQ(shadow_hash("ann"), "$6$ann");
    EXPECT_EQ(shadow_hash("bob"), "$6$bob");
    EXPECT_EQ(shadow_hash("admin"), "$6$current-admin");
    EXPECT_EQ(shadow_hash("hid"), rig::missing);
    EXPECT_EQ(shadow_hash("-evil"), rig::missing);
    EXPECT_COMMANDS("/usr/local/bin/chage -E 20000 ann", "/usr/local/samba/bin/smbpasswd -d ann",
                    "/usr/local/bin/chage -m 100000 bob");
    EXPECT_NE(
        rig::content("/etc/config/smbpasswd").find("ann:1000:NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:ANNHASH:"),
        std::string::npos);
    EXPECT_EQ(rig::setting("ann", "Full Name", "/etc/config/user_group.db"), "Ann Example");
    EXPECT_EQ(rig::setting("ann", "Email", "/etc/config/user_group.db"), "ann@example.org");

    EXPECT_EQ(Import_Backup_Users(1), 3);
    EXPECT_EQ(shadow_hash("admin"), "$6$archived-admin");
    EXPECT_NE(rig::content("/etc/config/smbpasswd").find("admin:0:XXXX:ADMINHASH:"), std::string::npos);

    rig::erase("/tmp/backupusers/shadow");
    EXPECT_EQ(Import_Backup_Users(1), -1);
}

TEST(UsersArchive, TheReportingImportsCountWhatTheyPassOver) {
    unpacked_archive();
    rig::put("/tmp/backupusers/group", "administrators:x:0:admin,bob\n");
    int skipped = -1;
    IMPORTED_USER_NAME *names = nullptr;
    EXPECT_EQ(FTP_Import_Backup_Users(0, &skipped, &names, 1), 1);
    EXPECT_EQ(skipped, 3); // bob, admin and -evil
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "ann");
    std::free(names);

    const int overwrite = 1;
    EXPECT_EQ(Import_Backup_Users_V2(&overwrite, &skipped, &names, 0), 3);
    EXPECT_EQ(skipped, 1);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[2], "admin");
    std::free(names);
    EXPECT_EQ(Import_Backup_Users_V2(nullptr, &skipped, &names, 0), -1);
    EXPECT_EQ(FTP_Import_Backup_Users(0, nullptr, &names, 0), -1);
}

TEST(UsersArchive, StopsAtTheUserLimit) {
    std::string passwd;
    for (int i = 1; i <= MAX_IMPORTED_USERS; ++i)
        passwd += "u" + std::to_string(i) + ":x:" + std::to_string(2000 + i) + ":100::/tmp:/bin/sh\n";
    unpacked_archive();
    rig::put("/etc/passwd", passwd);
    EXPECT_EQ(Import_Backup_Users(0), -ESRCH);
    EXPECT_EQ(shadow_hash("ann"), "$6$ann");
    EXPECT_EQ(shadow_hash("bob"), rig::missing);
}

TEST(UsersArchive, ImportsGroupsAndTheirMembers) {
    rig::add_user("ann", 1000);
    rig::add_user("admin2", 1001);
    rig::put("/tmp/backupusers/group", "staff:x:1000:ann,admin2\n"
                                       "empty:x:1001:\n"
                                       "administrators:x:0:admin\n"
                                       "last:x:1002:ann");
    EXPECT_EQ(Import_Backup_Groups(0), 3);
    const std::string groups = rig::content("/etc/group");
    EXPECT_NE(groups.find("\nstaff:x:"), std::string::npos);
    EXPECT_NE(groups.find(":ann,admin2\n"), std::string::npos);
    EXPECT_NE(groups.find("\nempty:x:"), std::string::npos);
    EXPECT_TRUE(groups.ends_with(":ann\n")) << groups;

    // Mode 2 adds members to existing groups, but none that is an administrator here or in the archive.
    rig::put("/tmp/backupusers/group", "empty:x:1001:ann,admin2\nadministrators:x:0:admin2\n");
    EXPECT_EQ(Import_Backup_Groups(2), 2);
    EXPECT_EQ(group_line("empty"), "empty:x:1001:ann");
    EXPECT_EQ(group_line("administrators"), "administrators:x:0:admin");
    EXPECT_EQ(Import_Backup_Groups(0), 0);

    rig::erase("/tmp/backupusers/group");
    EXPECT_EQ(Import_Backup_Groups(0), -ENOENT);
}

TEST(UsersArchive, QuotasAndEscapes) {
    rig::put("/tmp/backupusers/quota.list", "\nshort/line\nx/y/250.75/z/ann\nx/y/99/z/bob\n");
    EXPECT_EQ(_update_user_quota("ann"), 0);
    EXPECT_JOURNAL("Set_One_User_Quota_Config ann 250");
    rig::erase("/tmp/backupusers/quota.list");
    EXPECT_EQ(_update_user_quota("ann"), -1);

    struct Case {
        const char *text;
        int size;
        const char *escaped;
    };
    for (const Case &c :
         {Case{"a/b$c", 16, "a\\/b\\$c"}, Case{"a/b", 3, "a"}, Case{"a/b", 4, "a\\/"}, Case{"", 4, ""}}) {
        char out[16];
        EXPECT_EQ(command_line_string_transfer(c.text, out, c.size), 0);
        EXPECT_STREQ(out, c.escaped) << c.text << " " << c.size;
    }
    EXPECT_EQ(command_line_string_transfer(nullptr, nullptr, 4), -1);
}

TEST(UsersArchive, TheEditedShadowFileReadsWithPwck) {
    unpacked_archive();
    ASSERT_EQ(Import_Backup_Users(0), 2);
    rig::put_folder("/share/homes/ann");
    rig::put_folder("/share/homes/bob");
    const auto checked = rig::shell("/usr/sbin/pwck -r /etc/passwd /etc/config/shadow");
    // pwck names a user only to complain of it, such as "add user 'ann' in /etc/config/shadow?".
    for (const char *user : {"'ann'", "'bob'"})
        EXPECT_EQ(checked.output.find(user), std::string::npos) << checked.output;
    EXPECT_EQ(checked.output.find("invalid"), std::string::npos) << checked.output;
}

TEST(UsersArchive, ReadsTheArchiveOnceForAllItsUsers) {
    unpacked_archive();
    std::map<std::string, int> opened;
    int skipped_sink = 0;
    IMPORTED_USER_NAME *names_sink = nullptr;
    rig::on_openat([&](const char *path) -> std::optional<int> {
        if (std::string_view{path}.starts_with("/tmp/backupusers/"))
            ++opened[path];
        return std::nullopt;
    });
    EXPECT_EQ(FTP_Import_Backup_Users(1, &skipped_sink, &names_sink, 1), 2);
    rig::on_openat({});
    free(names_sink);
    for (const char *file : {"shadow", "smbpasswd", "passwd", "group"})
        EXPECT_EQ(opened[std::string{"/tmp/backupusers/"} + file], 1) << file;
}

TEST(UsersArchive, TheAgeingCommandsReadWithTheRealChage) {
    unpacked_archive();
    // The stock program edits /etc/shadow: each run gets a copy of the edited file, and what it made of it is
    // kept under the user's name.
    rig::stand_in("/usr/local/bin/chage", {.script = "cp /etc/config/shadow /etc/shadow\n"
                                                     "/usr/bin/chage \"$@\" 2>>/tmp/chage-errors\n"
                                                     "echo $? >>/tmp/chage-status\n"
                                                     "cp /etc/shadow \"/tmp/chage-$3\""});
    ASSERT_EQ(Import_Backup_Users(0), 2);
    EXPECT_EQ(rig::content("/tmp/chage-status"), "0\n0\n") << rig::content("/tmp/chage-errors");
    EXPECT_NE(rig::content("/tmp/chage-ann").find("\nann:$6$ann:19000:0:99999:7::20000:"), std::string::npos)
        << rig::content("/tmp/chage-ann");
    EXPECT_NE(rig::content("/tmp/chage-bob").find("\nbob:$6$bob:19000:100000:"), std::string::npos)
        << rig::content("/tmp/chage-bob");
}
