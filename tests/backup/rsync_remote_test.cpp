/*
 * Runs the library's remote rsync queries against a shell script put in place of /usr/bin/rsync,
 * then checks what they return and the exact command lines they ran. The script picks its answer
 * from the whole argument list, so the form of the address and path decides which listing, refusal
 * or number comes back. rig::commands() hands over the commands recorded so far and empties the
 * record, so a bare call to it discards earlier ones. The last tests cover password escaping and
 * the switches for the server and the mirror.
 */
#include <ostra/backup.h>
#include <ostra/platform/external_disks.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const STR_LIST *list) {
    std::vector<std::string> found;
    for (uint64_t i = 0; i < list->count; ++i)
        found.emplace_back(list->strings[i]);
    return found;
}

// The client lists modules and folders as a server would, fails a dry run on "closed", and reports what it
// was given in /tmp/client.
constexpr char client_script[] = R"(
for a in "$@"; do case "$a" in --password-file=*) cat "${a#--password-file=}" > /tmp/client-password;; esac; done
env | grep '^LC_ALL=' > /tmp/client-env
case "$*" in
  *--dry-run*closed) exit 23;;
  *--dry-run*) exit 0;;
  *"::") printf 'data\t\nclosed\nprinters  \n\nafter\n'; exit 0;;
  *Free.Space:full) echo -2; exit 0;;
  *Free.Space:*) echo 123456789012; exit 0;;
  *"/missing/") echo '@ERROR: Unknown module '"'"'missing'"'"'' >&2; exit 5;;
  *"/data/") printf 'drwxr-xr-x          4,096 2026/12/01 10:00:00 .\ndrwxr-xr-x          4,096 2026/12/01 10:00:00 photos 2026\n-rw-r--r--              5 2026/12/01 10:00:00 file\ndrwxr-xr-x          4,096 2026/12/01 10:00:00 Printers\n'; exit 0;;
  *) printf 'data   \tcomment\nTMBackup\nhome\n'; exit 0;;
esac
)";

} // namespace

// Sizes are rounded up to a power of two, and 40 bytes of each block go to the list's own header.
// A request for exactly 1024 stays 1024, one for 1025 becomes 2048.
TEST(RsyncRemote, GrowsTheTextListByPowersOfTwo) {
    STR_LIST *small = Str_List_Init(1024);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->size, 1024u);
    EXPECT_EQ(small->free, 1024u - 40);
    Str_List_Free(small);
    STR_LIST *list = Str_List_Init(1025);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size, 2048u);
    // The next power of two would be 2^31, and such a request gets null instead of a list.
    EXPECT_EQ(Str_List_Init((1 << 30) + 1), nullptr);
    std::vector<std::string> appended;
    for (int i = 0; i < 1000; ++i) {
        appended.push_back(std::to_string(1000000000 + i));
        // The list goes in by address, because growing may replace it: use `list` as the call left
        // it. The result is the new number of strings.
        ASSERT_EQ(Str_List_Append_String(&list, appended.back().c_str()), i + 1);
    }
    EXPECT_EQ(list->size, 32768u);
    EXPECT_EQ(texts(list), appended);
    // A null pointer follows the last string, so the array can also be walked without the count.
    EXPECT_EQ(list->strings[1000], nullptr);
    // Each string costs its 10 digits, a terminator and an 8-byte pointer: 40 + 1000 * 19 = 19040
    // bytes, too many for 16384, hence 32768.
    EXPECT_EQ(list->free, 32768u - 40 - 1000 * (11 + 8));
    Str_List_Free(list);
    Str_List_Free(nullptr);
}

TEST(RsyncRemote, ListsModulesThatADryRunCanEnter) {
    rig::stand_in("/usr/bin/rsync", {.script = client_script});
    char **modules = nullptr;
    // Of the five lines, "data" and "printers" lose their trailing blanks, "closed" fails its dry
    // run, and the empty line ends the list before "after".
    EXPECT_EQ(rsync_get_remote_server_share_list("fd00::9", 873, &modules), 2);
    ASSERT_NE(modules, nullptr);
    EXPECT_STREQ(modules[0], "data");
    EXPECT_STREQ(modules[1], "printers");
    EXPECT_EQ(modules[2], nullptr);
    const auto ran = rig::commands();
    ASSERT_FALSE(ran.empty());
    // The address stands in brackets so that its own colons are not taken for the "::" before the
    // module.
    EXPECT_EQ(ran[0], "/usr/bin/rsync --port=873 [fd00::9]::");
    EXPECT_EQ(ran[1], "/usr/bin/rsync --port=873 --dry-run [fd00::9]::data");

    rig::stand_in("/usr/bin/rsync", {.status = 10});
    // `modules` still points to the earlier array here, so the null below shows that a failure
    // resets it.
    EXPECT_EQ(rsync_get_remote_server_share_list("fd00::9", 873, &modules), -1);
    EXPECT_EQ(modules, nullptr);

    // A name that would close the brackets early and make the client log in by remote shell, or read a
    // local folder, runs nothing.
    rig::commands();
    for (const char *server : {"-oProxyCommand=x]:/tmp", "nas2]:/etc", "a/b"}) {
        EXPECT_EQ(rsync_get_remote_server_share_list(server, 873, &modules), -1) << server;
        EXPECT_EQ(modules, nullptr);
        EXPECT_TRUE(rig::commands().empty()) << server;
    }
}

TEST(RsyncRemote, ListsTheFoldersOfAModuleWithThePasswordInAFile) {
    rig::stand_in("/usr/bin/rsync", {.script = client_script});
    STR_LIST *list = Str_List_Init(0);
    const char *password = "a\\b`c\"d$e";
    for (const char *path : {"/", "#"}) {
        EXPECT_EQ(RSync_Get_Remote_SubDir(path, "ann", password, "10.0.0.9", 873, 1, &list), 0) << path;
    }
    // Both paths list the modules and append to the same list, hence each name twice. TMBackup is
    // left out, and a line keeps its comment.
    EXPECT_EQ(texts(list),
              (std::vector<std::string>{"data   \tcomment", "home", "data   \tcomment", "home"}));
    EXPECT_EQ(rig::content("/tmp/client-password"), password);
    EXPECT_EQ(rig::content("/tmp/client-env"), "LC_ALL=en_US.UTF-8\n");
    const auto ran = rig::commands();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_TRUE(ran[0].starts_with("/usr/bin/rsync --sever-mode=1 --exclude=.AppleDB --exclude=.AppleDesktop "
                                   "--exclude=.AppleDouble --password-file=/tmp/"));
    EXPECT_TRUE(ran[0].ends_with(" rsync://ann@[10.0.0.9]:873/"));
    Str_List_Free(list);

    list = Str_List_Init(0);
    EXPECT_EQ(RSync_Get_Remote_SubDir("/data", "ann", "pw", "10.0.0.9", 873, 0, &list), 0);
    // Of the four lines "." and "Printers" are left out and "file" is no folder. The blank inside
    // a name survives.
    EXPECT_EQ(texts(list), (std::vector<std::string>{"photos 2026"}));
    EXPECT_EQ(RSync_Get_Remote_SubDir("missing", "ann", "pw", "10.0.0.9", 873, 0, &list), -44);
    EXPECT_EQ(RSync_Get_Remote_SubDir("data", "ann", "pw", "10.0.0.9", 873, 2, &list), -ENOENT);
    EXPECT_EQ(RSync_Get_Remote_SubDir("data", nullptr, "pw", "10.0.0.9", 873, 0, &list), -ENOENT);
    Str_List_Free(list);
    for (const char *left : {"/tmp/rsync-ls-", "/tmp/rsync-err-"})
        EXPECT_FALSE(rig::present(left + std::to_string(getpid())));
}

TEST(RsyncRemote, AsksForTheFreeSpace) {
    rig::stand_in("/usr/bin/rsync", {.script = client_script});
    // Whatever stood at the client's output path is replaced, not followed.
    rig::put_link("/tmp/rsync-out-" + std::to_string(getpid()), "/etc/config/precious");
    rig::put("/etc/config/precious", "keep\n");
    EXPECT_EQ(RSync_Get_Free_Space("/Public", "ann", "pw", "10.0.0.9", 873), 123456789012);
    EXPECT_EQ(rig::content("/etc/config/precious"), "keep\n");
    // The script prints -2 and exits with 0, so the printed number alone leads to -44.
    EXPECT_EQ(RSync_Get_Free_Space("full", "ann", "pw", "10.0.0.9", 873), -44);
    EXPECT_EQ(RSync_Get_Free_Space(nullptr, "ann", "pw", "10.0.0.9", 873), -2);
    const auto ran = rig::commands();
    ASSERT_FALSE(ran.empty());
    EXPECT_TRUE(ran[0].ends_with(" rsync://ann@[10.0.0.9]:873/#..ZAVO.Query.Free.Space:Public"));
    rig::stand_in("/usr/bin/rsync",
                  {.script = "echo 'rsync: failed to connect to x: No route to host (113)' >&2"});
    // This script also exits with 0: the code comes from the error text.
    EXPECT_EQ(RSync_Get_Free_Space("Public", "ann", "pw", "10.0.0.9", 873), -41);
}

TEST(RsyncRemote, EscapesPasswordsAsFarAsTheyFit) {
    struct Case {
        const char *text;
        int size;
        const char *escaped;
    };
    // The size includes the terminator, and an escaped pair is not split: "ab$" would need 5
    // bytes, so with 4 only "ab" is kept. The result is 0 even when text is cut.
    for (const Case c : {Case{"a\"b$c", 64, "a\\\"b\\$c"}, Case{"\\`", 64, "\\\\\\`"}, Case{"", 8, ""},
                         Case{"ab$", 4, "ab"}, Case{"abc", 3, "ab"}}) {
        char buffer[64];
        EXPECT_EQ(RSync_Passwd_Transfer(c.text, buffer, c.size), 0);
        EXPECT_STREQ(buffer, c.escaped) << c.text;
    }
}

TEST(RsyncRemote, SwitchesTheServerAndTheMirror) {
    rig::stand_ins({"/etc/init.d/rsyncd.sh", "/sbin/zraid1"});
    EXPECT_EQ(Set_Rsync_Enable(1), 0);
    EXPECT_EQ(rig::setting("System", "Rsync Support"), "TRUE");
    {
        const rig::ReadOnly frozen;
        EXPECT_EQ(Set_Rsync_Enable(0), -1);
    }
    rig::commands();
    EXPECT_EQ(Start_ZRAID1("sdb", 1), 0);
    EXPECT_EQ(rig::await_commands(1), rig::Lines{"/sbin/zraid1 -p sdb"});
    EXPECT_EQ(Start_ZRAID1("-rf", 0), 0);
    // To kill(), process 0 means the caller's whole group, so passing this number on would signal
    // the test itself.
    rig::put("/var/run/rsync-zraid1.pid", "0\n");
    rig::fact("ZRAID1", "Device", "sdb");
    EXPECT_EQ(Stop_ZRAID1(), 0);
    char device[16];
    EXPECT_EQ(Get_ZRAID1_Device_Name(device, sizeof device), -1);
    EXPECT_TRUE(rig::commands().empty());
}
