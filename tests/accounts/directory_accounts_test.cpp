/*
 * Checks how directory users and groups are listed, searched and cached, and how ids are mapped to
 * names. The fixture serves a list, page() runs one query and returns its count, total and names,
 * and a change of the served list afterwards shows whether the cache or the directory answered.
 * The cache and its lock are real files in /tmp, whose age, owner, mode or kind the tests set
 * directly. Child processes hold the locks, because a process's own fcntl locks never conflict
 * with each other.
 */
#include <ostra/accounts.h>

#include "support/text.h"
#include "tests/accounts/directory_fixture.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <link.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char cache[] = "/tmp/ldap_user_list_cache";
// With its terminator this needs 34 bytes, one more than the 33-byte name slots hold.
const std::string long_name(33, 'x');

/// Twelve directory users, u1 to u12 with comments "C1" to "C12", and one whose name is too long to list
/// in third place.
void twelve_users() {
    std::vector<std::string> users;
    for (int i = 1; i <= 12; ++i) {
        if (i == 3)
            users.push_back(long_name + ":C-long");
        users.push_back(fmt::format("u{}:Comment {}", i, i));
    }
    directory_fixture::serve(users);
}

struct Page {
    int count;
    int total;
    std::vector<std::string> names;
};

Page page(int start, int end, const char *search = "", int mode = 0) {
    USER_LIST_QUERY query{};
    query.start = start;
    query.end = end;
    query.search_mode = mode;
    std::strcpy(query.search, search);
    LDAP_USER_DATA *rows = nullptr;
    // Braced initialisers run from left to right, so total is read after the call has filled it
    // in.
    Page got{Get_LDAP_User_Datas(&query, &rows), query.total, {}};
    for (int i = 0; i < got.count; ++i)
        got.names.emplace_back(rows[i].name);
    std::free(rows);
    return got;
}

void age_cache(long seconds) {
    const timeval when{time(nullptr) - seconds, 0};
    const timeval times[2]{when, when};
    ASSERT_EQ(utimes(cache, times), 0);
}

} // namespace

TEST(DirectoryAccounts, PagesCountEveryDirectoryUserButListOnlyShortNames) {
    twelve_users();
    rig::set("LDAP", "Cache Enable", "FALSE");
    const Page all = page(0, 0);
    EXPECT_EQ(all.count, 12);
    EXPECT_EQ(all.total, 13);
    EXPECT_EQ(all.names.front(), "u1");
    // Start counts from 0, so 10 is the eleventh entry: the long name takes up a position without
    // being listed, which moves u10 from tenth to eleventh.
    EXPECT_EQ(ostra::join(page(10, 20).names, ","), "u10,u11,u12") << "positions 11 to 13";
    const Page none = page(5, 4);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(page(-1, 4).count, -1);
    // Matches are numbered among themselves.
    const Page found = page(1, 4, "U1");
    EXPECT_EQ(ostra::join(found.names, ","), "u10,u11,u12");
    EXPECT_EQ(found.total, 4);
    EXPECT_EQ(page(0, 0, "comment 2", 1).total, 1) << "u2";
    EXPECT_EQ(ostra::join(page(0, 0, "1", 2).names, ","), "u1,u10,u11,u12");
    EXPECT_FALSE(rig::present(cache)) << "caching is off";
}

TEST(DirectoryAccounts, TheCacheHoldsTheListUntilItsTimeIsOut) {
    twelve_users();
    EXPECT_EQ(page(0, 0).count, 12);
    const std::string cached = rig::content(cache);
    // The long name is left out of the file, so a total read from the cache is 12 where the
    // directory gives 13.
    EXPECT_EQ(ostra::split_lines(cached).size(), 12U);
    EXPECT_HAS(cached, "u1:Comment 1\nu2:Comment 2\nu3:Comment 3\n");
    EXPECT_LACKS(cached, long_name);
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"ldap_user_cache_lock", "ldap_user_list_cache"}));

    // The directory now differs from the cache, so the first name shows which of the two answered.
    directory_fixture::serve({"newcomer:Just now"});
    struct Case {
        long age;
        bool rebuilt;
    };
    // An age of 600 seconds is still in time and 601 is not; a file time 30 seconds ahead of the
    // clock also forces a rebuild.
    for (const auto &[age, rebuilt] : {Case{600, false}, {601, true}, {-30, true}}) {
        // A rebuild in the case before has overwritten the list, so the old one is put back, and
        // before its age is set, since writing renews the file's time.
        rig::put(cache, cached);
        age_cache(age);
        const Page got = page(0, 0);
        EXPECT_EQ(got.names.front(), rebuilt ? "newcomer" : "u1") << age;
        EXPECT_EQ(got.total, rebuilt ? 1 : 12) << age;
    }
    rig::put(cache, cached);
    const Page found = page(1, 4, "U1");
    EXPECT_EQ(ostra::join(found.names, ","), "u10,u11,u12") << "the cache is searched as the directory is";
    EXPECT_EQ(found.total, 4);
    EXPECT_EQ(ostra::join(page(0, 0, "comment 1", 2).names, ","), "") << "both the name and the comment";
    EXPECT_EQ(ostra::join(page(0, 0, "1", 2).names, ","), "u1,u10,u11,u12");
    USER_LIST_QUERY refresh{};
    // The cache was written just now and would serve, so only the refresh flag can bring in
    // newcomer and rewrite the file.
    refresh.refresh = 1;
    LDAP_USER_DATA *rows = nullptr;
    EXPECT_EQ(Get_LDAP_User_Datas(&refresh, &rows), 1);
    std::free(rows);
    EXPECT_EQ(rig::content(cache), "newcomer:Just now\n");

    rig::set("LDAP", "Cache Enable", "true");
    rig::put(cache, cached);
    EXPECT_EQ(page(0, 0).names.front(), "newcomer") << "only TRUE in capitals caches";
    EXPECT_EQ(rig::content(cache), cached);
}

TEST(DirectoryAccounts, AWaitingReaderTakesTheCacheThatAppearsWhateverItsAge) {
    directory_fixture::serve({"fresh:F"});
    rig::put(cache, "old:O\n");
    age_cache(5000);
    // Another process rebuilds, holding the lock, and has just put its list in place.
    const pid_t holder = rig::in_child([] {
        const int fd = open("/tmp/ldap_user_cache_lock", O_WRONLY | O_CREAT, 0600);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &whole) != 0)
            return 1;
        // The lock ends with the process, so the reader has about three seconds in which to find
        // it held.
        sleep(3);
        return 0;
    });
    // Without this wait the reader could reach the lock before the child does and rebuild the
    // list, which would give fresh.
    ASSERT_TRUE(rig::eventually([] {
        const int fd = open("/tmp/ldap_user_cache_lock", O_WRONLY);
        struct flock probe {};
        // F_GETLK changes the type to F_UNLCK when no other process's lock is in the way, so any
        // other type means that the child holds it. The zeroed fields cover the whole file.
        probe.l_type = F_WRLCK;
        const bool held = fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        close(fd);
        return held;
    }));
    EXPECT_EQ(page(0, 0).names, std::vector<std::string>{"old"});
    EXPECT_EQ(rig::exit_status_of(holder), 0);
}

TEST(DirectoryAccounts, NameListsGiveSlotsAndTotals) {
    twelve_users();
    directory_fixture::serve_groups({"staff:x:2000:", "Sales:x:2001:u1", "salesforce:x:2002:"});
    char *names = nullptr;
    int total = 0;
    EXPECT_EQ(Get_LDAP_User_List_V2(&names, 0, 2, nullptr, &total), 2);
    ASSERT_NE(names, nullptr);
    // The names lie in one block, at steps of 33 bytes for users and 257 for groups.
    EXPECT_STREQ(names + 33, "u2");
    EXPECT_EQ(total, 13);
    std::free(names);
    directory_fixture::serve({"other:O"});
    names = nullptr;
    EXPECT_EQ(Get_LDAP_User_List_Refresh_V2(&names, 0, 0, "", &total), 1);
    EXPECT_STREQ(names, "other");
    std::free(names);

    names = nullptr;
    // The match ignores case, and the total counts the matches only; without a search text it is
    // 3, even when the page starts at 1.
    EXPECT_EQ(Get_LDAP_Group_List_V2(&names, 0, 0, "SALES", &total), 2);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names, "Sales");
    EXPECT_STREQ(names + 257, "salesforce");
    EXPECT_EQ(total, 2);
    std::free(names);
    names = nullptr;
    EXPECT_EQ(Get_LDAP_Group_List_V2(&names, 1, 3, nullptr, &total), 2);
    EXPECT_STREQ(names, "Sales");
    EXPECT_EQ(total, 3);
    std::free(names);
    EXPECT_EQ(Get_LDAP_Group_List_V2(&names, 3, 2, nullptr, &total), 0);
    EXPECT_EQ(Get_LDAP_Group_List_V2(&names, -1, 2, nullptr, &total), -1);
}

TEST(DirectoryAccounts, ExactNamesAndIdsComeFromTheDirectoryOnly) {
    rig::add_user("alice", 1001);
    // Ids are handed out from 5000 in list order, so carol gets 5001.
    directory_fixture::serve({"Bob.Smith:B", "carol:C", "ALICE:dup"}, 5000);
    directory_fixture::serve_groups({"Engineers:x:3000:"});
    char name[33] = "bob.smith";
    EXPECT_EQ(Get_Exact_LDAP_User_Name(name), 1);
    EXPECT_STREQ(name, "Bob.Smith");
    std::strcpy(name, "alice");
    EXPECT_EQ(Get_Exact_LDAP_User_Name(name), 1) << "the directory's own ALICE, after the local one";
    EXPECT_STREQ(name, "ALICE");
    std::strcpy(name, "admin");
    EXPECT_EQ(Get_Exact_LDAP_User_Name(name), 0);
    std::strcpy(name, "nobody-here");
    EXPECT_EQ(Get_Exact_LDAP_User_Name(name), 0);
    std::strcpy(name, "ENGINEERS");
    EXPECT_EQ(Get_Exact_LDAP_Group_Name(name), 1);
    EXPECT_STREQ(name, "Engineers");

    EXPECT_EQ(Get_LDAP_User_UID("CAROL"), 5001);
    EXPECT_EQ(Get_LDAP_User_UID("bob.smith"), 5000);
    EXPECT_EQ(Get_LDAP_User_UID("admin"), -1);
    EXPECT_EQ(Get_LDAP_User_UID(nullptr), -1);
    EXPECT_EQ(get_local_user(), 3);
    // No directory user is called just bob, so the answer rests on the prefix, and its capitals
    // count.
    EXPECT_EQ(Is_LDAP_User("LDAP+bob"), 1);
    EXPECT_EQ(Is_LDAP_User("ldap+bob"), 0);
    EXPECT_EQ(Is_LDAP_Group("LDAP+staff"), 1);
    EXPECT_EQ(Is_LDAP_Group(nullptr), 0);
}

bool sqlite_loaded() {
    // The walk stops at the first object for which the callback gives 1 and returns that value;
    // searching within the path also accepts a version suffix.
    return dl_iterate_phdr([](dl_phdr_info *object, size_t,
                              void *) { return std::strstr(object->dlpi_name, "/libsqlite3.so") ? 1 : 0; },
                           nullptr) != 0;
}

TEST(DirectoryIdMaps, SqliteIsLoadedAtTheFirstUseOfAMapOnly) {
    // This holds only while nothing earlier in the process has loaded SQLite, so it must come
    // before the first accepted id.
    EXPECT_FALSE(sqlite_loaded()) << "every program that links the library would pay for its start";
    EXPECT_EQ(LDAP_DB_Add_User(-1, "x"), -1);
    EXPECT_FALSE(sqlite_loaded()) << "a refused id opens no map";
    EXPECT_EQ(LDAP_DB_Add_User(-2, "x"), -2);
    EXPECT_TRUE(sqlite_loaded());
    EXPECT_STREQ(LDAP_DB_Get_User_Name(-2), "x");
}

TEST(DirectoryIdMaps, MapOnlyOutsideTheLocalRangeAndRefuseConflicts) {
    // Success gives back the id itself, as for -2 and 1000001 below; -1 is no id that a map takes,
    // so it can report the other outcomes.
    for (const int refused : {-1, 0, 999999})
        EXPECT_EQ(LDAP_DB_Add_User(refused, "x"), -1) << refused;
    EXPECT_EQ(LDAP_Is_Domino_DB_Exist(), 0);
    EXPECT_EQ(LDAP_DB_Get_User_Name(1000000), nullptr) << "no map yet, and none is made";
    EXPECT_EQ(LDAP_Is_Domino_DB_Exist(), 0);

    EXPECT_EQ(LDAP_DB_Add_User(-2, "x"), -2);
    EXPECT_STREQ(LDAP_DB_Get_User_Name(-2), "x");
    EXPECT_EQ(LDAP_DB_Add_User(-2, "x"), -2);
    EXPECT_EQ(LDAP_DB_Add_User(1000000, "x"), -1) << "x is mapped to -2 already";
    EXPECT_EQ(LDAP_DB_Get_User_Name(1000000), nullptr);
    // The result is -1 although the new name is stored, as the next line shows, so -1 does not
    // mean that nothing changed.
    EXPECT_EQ(LDAP_DB_Add_User(-2, "y"), -1) << "a rename";
    EXPECT_STREQ(LDAP_DB_Get_User_Name(-2), "y");
    EXPECT_EQ(LDAP_DB_Update_User(-2, "z"), -1);
    EXPECT_STREQ(LDAP_DB_Get_User_Name(-2), "z");
    EXPECT_EQ(LDAP_DB_Add_User(1000001, "o'brien\"; DROP TABLE user; --"), 1000001);
    EXPECT_STREQ(LDAP_DB_Get_User_Name(1000001), "o'brien\"; DROP TABLE user; --");

    EXPECT_EQ(LDAP_DB_Add_Group(2000000, "staff"), 2000000);
    EXPECT_STREQ(LDAP_DB_Get_Group_Name(2000000), "staff");
    EXPECT_EQ(LDAP_DB_Get_User_Name(2000000), nullptr);
    const rig::Ran dump =
        rig::shell("sqlite3 /etc/config/ldap_uid.db 'SELECT id, name FROM user ORDER BY id'");
    EXPECT_EQ(dump.output, "-2|z\n1000001|o'brien\"; DROP TABLE user; --\n");
    EXPECT_EQ(rig::shell("sqlite3 /etc/config/ldap_gid.db .schema").output,
              "CREATE TABLE groups ( id INTEGER PRIMARY KEY UNIQUE,name TINYTEXT NOT NULL UNIQUE);\n");

    rig::put("/etc/config/ldap_gid.db", "not a database");
    EXPECT_EQ(LDAP_DB_Add_Group(2000001, "other"), -1);
    EXPECT_EQ(LDAP_DB_Get_Group_Name(2000000), nullptr);

    EXPECT_EQ(LDAP_Is_Domino_DB_Exist(), 1);
    EXPECT_EQ(LDAP_Unlink_Domino_DB(), 0);
    EXPECT_EQ(LDAP_Is_Domino_DB_Exist(), 0);
    EXPECT_EQ(LDAP_Unlink_Domino_DB(), -1);
    EXPECT_EQ(LDAP_Reset_Domino_DB(), 0);
}

TEST(DirectoryAccounts, AListOrALockThatOthersPutInTmpIsNeverTrusted) {
    twelve_users();
    constexpr char lock[] = "/tmp/ldap_user_cache_lock";
    // Any user may write into /tmp: a fresh list of forged users, one open to all, a link to a secret file,
    // and a lock that he could hold for ever.
    rig::put("/etc/shadow", "root:$6$hash:19000::::::\n", 0600);
    // Each case starts from the good list that the one before left, spoils one thing, and expects
    // the directory's users and a cache written anew.
    const auto planted = [&](const std::function<void()> &plant) {
        plant();
        const Page got = page(0, 0);
        EXPECT_EQ(got.count, 12);
        EXPECT_EQ(got.names.front(), "u1");
        EXPECT_EQ(ostra::split_lines(rig::content(cache)).size(), 12U);
        EXPECT_EQ(rig::mode_of(cache), 0644);
    };
    planted([] {
        rig::put(cache, "mallory:forged\n");
        ASSERT_EQ(chown(cache, 65534, 65534), 0);
    });
    planted([] { rig::put(cache, "mallory:forged\n", 0666); });
    planted([] { rig::put_link(cache, "/etc/shadow"); });
    // The cache must go as well, since a good one could answer before the lock is needed.
    planted([&] {
        rig::put(lock, "", 0666);
        ASSERT_EQ(chown(lock, 65534, 65534), 0);
        rig::erase(cache);
    });
    struct stat info {};
    ASSERT_EQ(lstat(lock, &info), 0);
    EXPECT_EQ(info.st_uid, 0U);
    EXPECT_EQ(info.st_mode & 07777, 0600U) << "only the system may take the lock";
}

TEST(DirectoryAccounts, ALockThatCannotBeTakenHoldsNoReaderUp) {
    twelve_users();
    constexpr char lock[] = "/tmp/ldap_user_cache_lock";
    // A folder cannot be opened as the lock, and a FIFO would block its opening until someone reads it.
    const std::function<void()> plants[] = {[&] { rig::put_folder(lock); },
                                            [&] { ASSERT_EQ(mkfifo(lock, 0666), 0); }};
    for (const auto &plant : plants) {
        // The cache goes too, so that the reader has to rebuild and meets the planted lock.
        rig::shell(std::string{"rm -rf "} + lock + " " + cache);
        plant();
        const pid_t reader = rig::in_child([] {
            // A reader that blocks is ended by the signal after ten seconds, and its exit status
            // is then not 12.
            alarm(10);
            return page(0, 0).count;
        });
        EXPECT_EQ(rig::exit_status_of(reader), 12) << "the list comes in good time";
    }
}

TEST(DirectoryAccounts, AnotherUserCannotHoldTheRebuildLock) {
    twelve_users();
    constexpr char lock[] = "/tmp/ldap_user_cache_lock";
    struct Case {
        const char *left; ///< how the lock was found
        std::function<void()> make;
    };
    const Case cases[] = {{"as the library makes it", [] { EXPECT_EQ(page(0, 0).count, 12); }},
                          {"open to read, as an older release made it", [&] { rig::put(lock, "", 0644); }}};
    for (const Case &found : cases) {
        rig::shell(std::string{"rm -rf "} + lock);
        found.make();
        // Making the lock through page() also fills the cache, so the cache is erased only
        // afterwards, to force a rebuild.
        rig::erase(cache);
        // Any user who may read the lock may also take a read lock on it, which keeps out every rebuilder.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = rig::in_child([&] {
            // The group is changed first, as the process may no longer do so once it has given up
            // root.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                return 2;
            const int fd = open(lock, O_RDONLY);
            struct flock shared {};
            shared.l_type = F_RDLCK;
            shared.l_whence = SEEK_SET;
            // A lock file of mode 0600 cannot be opened here, so held is false; one of mode 0644
            // can be opened and read-locked, and the reader below must get its list all the same.
            const bool held = fd >= 0 && fcntl(fd, F_SETLK, &shared) == 0;
            (void)!write(ready[1], "x", 1);
            // Fifteen seconds outlast the reader's ten, so the reader cannot pass merely by
            // waiting for the lock to end.
            if (held)
                sleep(15);
            return held ? 1 : 0;
        });
        char byte = 0;
        // The byte comes after the attempt to lock, whether it worked or not, so the reader starts
        // when the matter is settled.
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
        const pid_t reader = rig::in_child([] {
            alarm(10);
            return page(0, 0).count;
        });
        EXPECT_EQ(rig::exit_status_of(reader), 12) << found.left;
        kill(holder, SIGKILL);
        (void)rig::exit_status_of(holder);
    }
}
