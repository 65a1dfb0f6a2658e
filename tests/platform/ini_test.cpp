/*
 * Checks the reading and writing of ini files, the cache in front of them and the locks that keep
 * writers apart. The first tests fix the exact text that a write leaves behind and what the
 * getters return. The cache tests change a file by different routes and demand that the next read
 * sees it, or compare a file just written with a fresh copy of the same bytes. The lock tests use
 * threads and child processes to show that writers wait for each other, whichever path they use.
 */
#include <ostra/core.h>
#include <ostra/platform.h>

#include "tests/rig/test.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char file[] = "/etc/config/test.conf";

// The callback for the enumerating calls; names must point to a rig::Lines. Returning 0 lets the
// enumeration go on to the next name.
int collect(const char *name, void *names) {
    static_cast<rig::Lines *>(names)->emplace_back(name);
    return 0;
}

/// Every section, key and value that the reading calls find in the file, in their order.
rig::Lines everything_in(const char *path) {
    rig::Lines sections, seen;
    Conf_Enum_Section(path, collect, &sections);
    // Keys come from a loaded document, while sections and values come from the calls that take a
    // path, so the result covers both ways of reading.
    CONF_DIR *dir = Conf_Dir_Load(path);
    for (const std::string &section : sections) {
        rig::Lines keys;
        Conf_Dir_Enum_Key(dir, section.c_str(), collect, &keys);
        for (const std::string &key : keys) {
            char value[64] = "";
            GetPrivateProfileString(section.c_str(), key.c_str(), "?", value, sizeof value, path);
            seen.push_back(section + "/" + key + "=" + value);
        }
        // A section without keys is recorded by its name alone, or its loss would go unnoticed.
        if (keys.empty())
            seen.push_back(section);
    }
    Conf_Dir_Free(dir);
    // Lines before the first header belong to the section "", so k is asked for there separately.
    char value[64] = "";
    GetPrivateProfileString("", "k", "?", value, sizeof value, path);
    seen.push_back(std::string{"/k="} + value);
    return seen;
}

} // namespace

TEST(Ini, AWriteChangesOnlyItsOwnLine) {
    // Section and key match in either case, but an exact section name wins: writing to P leaves
    // [p] alone. If a section appears twice, the key changes in both, and a line that already has
    // the value keeps its spelling, as "k=3" does. A new key goes after the section's last entry,
    // ahead of the blank line and the comment that lead to the next section. Indentation and
    // carriage returns stay, and a missing final line break is added where a line follows.
    const struct {
        const char *before, *section, *key, *value, *after;
    } cases[] = {
        {"; c\n[A]\n\tKey=1\n\nx=2\n", "a", "KEY", "3", "; c\n[A]\n\tKey = 3\n\nx=2\n"},
        {"[A]\nx=1\n\n# about B\n[B]\n", "A", "y", "2", "[A]\nx=1\ny = 2\n\n# about B\n[B]\n"},
        {"[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny = 2\n"},
        {"[A]\nx=1", "B", "/a b:c", "\"q\" ;#=\\", "[A]\nx=1\n[B]\n/a b:c = \"q\" ;#=\\\n"},
        {"[p]\nk=1\n[P]\nk=2\n", "P", "k", "3", "[p]\nk=1\n[P]\nk = 3\n"},
        {"[A]\nk=1\n[B]\n[A]\nk=2\n", "A", "k", "3", "[A]\nk = 3\n[B]\n[A]\nk = 3\n"},
        {"[A]\nk=3\n[B]\n[A]\nk=2\n", "A", "k", "3", "[A]\nk=3\n[B]\n[A]\nk = 3\n"},
        {"K=1\n[A]\nK=2\n", "", "K", "", "K = \n[A]\nK=2\n"},
        {"[A]\r\nk=1\r\n", "A", "k", "2", "[A]\r\nk = 2\r\n"},
    };
    for (const auto &[before, section, key, value, after] : cases) {
        rig::put(file, before, 0600);
        EXPECT_EQ(WritePrivateProfileString(section, key, value, file), 1);
        EXPECT_EQ(rig::content(file), after);
        EXPECT_EQ(rig::setting(section, key, file), value);
        // The file's mode must outlast the write.
        EXPECT_EQ(rig::mode_of(file), 0600);
    }
}

TEST(Ini, RefusesWhatWouldChangeTheStructure) {
    // A line break, a bracket or an equals sign in these places would be read back as another
    // line, section or key. A null value is refused too, and does not delete the key.
    const char *cases[][3] = {{"A\n", "k", "v"}, {"A]", "k", "v"},    {"A", "k=", "v"},
                              {"A", "[k", "v"},  {"A", "", "v"},      {"A", "k", "v\nx=1"},
                              {"A", "k", "v\r"}, {"A", "k", nullptr}, {nullptr, "k", "v"}};
    for (const auto &[section, key, value] : cases)
        EXPECT_EQ(WritePrivateProfileString(section, key, value, file), 0);
    // A refused write does not even create the file.
    EXPECT_FALSE(rig::present(file));
}

TEST(Ini, AnUnchangedValueWritesNothingAndAFailedWriteIsReported) {
    rig::put(rig::main_config, "[A]\nk=v\n");
    const rig::ReadOnly settings;
    // The value is already there, so the call succeeds on a read-only file system. The next write
    // has a change to make and fails.
    EXPECT_EQ(WriteProfileString("A", "k", "v"), 1);
    EXPECT_EQ(WriteProfileString("A", "k", "w"), 0);
    // This call hands back the error number itself, where the write calls just return 0.
    EXPECT_EQ(Conf_Remove_Field(rig::main_config, "A", "k"), -EROFS);
}

TEST(Ini, WritesNumbersBeyondThirtyTwoBits) {
    EXPECT_EQ(Set_Private_Profile_Longlong("A", "big", 5000000000LL, file), 1);
    // The smallest 64-bit number is written as a difference because its digits without the sign
    // are too large for the type.
    EXPECT_EQ(Set_Private_Profile_Longlong("A", "low", -9223372036854775807LL - 1, file), 1);
    EXPECT_EQ(rig::content(file), "[A]\nbig = 5000000000\nlow = -9223372036854775808\n");
    EXPECT_EQ(Set_Private_Profile_Longlong(nullptr, "big", 1, file), 0);
}

TEST(Ini, GettersFallBackAndCut) {
    rig::put(rig::main_config, "[A]\ntext = abcdef\nempty =\nnumber = 12x\nflag = Yes\n");
    char text[4] = "old";
    // A missing field leaves the buffer untouched, so its earlier content is still there.
    EXPECT_EQ(Conf_Get_Field(rig::main_config, "A", "none", text, sizeof text), CONF_NOT_FOUND);
    EXPECT_STREQ(text, "old");
    // An empty value counts as found, with length 0, and needs no buffer.
    EXPECT_EQ(Conf_Get_Field(rig::main_config, "A", "empty", nullptr, 0), 0);
    // The result is the length after the cut: three of the six characters fit beside the
    // terminating null.
    EXPECT_EQ(GetProfileString("A", "text", "", text, sizeof text), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(GetProfileString("A", "none", "d", text, sizeof text), 1);
    EXPECT_EQ(SHM_Get_Field("A", "text", text, sizeof text), CONF_NOT_FOUND);
    EXPECT_EQ(Get_Profile_Integer("A", "number", 5), 12);
    // The default stands in for a missing key, not for an empty value, which reads as 0. In the
    // line above, "12x" gives the digits before the letter.
    EXPECT_EQ(Get_Profile_Integer("A", "empty", 5), 0);
    EXPECT_EQ(Get_Profile_Integer("A", "none", 5), 5);
    EXPECT_EQ(Get_Profile_Boolean("A", "flag", 0), 1);
    // "abcdef" is neither yes nor no, so the default applies.
    EXPECT_EQ(Get_Profile_Boolean("A", "text", 1), 1);
    // Fields count from 1 and empty ones count too: "a", "", "c". The result is the field's
    // length.
    EXPECT_EQ(Get_String_Field("a,,c", 3, ',', text, sizeof text), 1);
    EXPECT_STREQ(text, "c");
    EXPECT_EQ(Get_String_Field("a,,c", 4, ',', nullptr, 0), -1);
}

TEST(Ini, RemovesSectionsExactlyUntilToldOtherwise) {
    rig::put(file, "[Printers]\na=1\n\n; shared\n[printers]\nb=2\n");
    EXPECT_EQ(Conf_Remove_Section(file, "Printers"), 0);
    // Removal matches the case exactly at first, so [printers] does not count as the same section.
    EXPECT_EQ(Conf_Remove_Section(file, "Printers"), CONF_NOT_FOUND);
    // The blank line goes with the section, while the comment that leads to the next one stays.
    EXPECT_EQ(rig::content(file), "; shared\n[printers]\nb=2\n");
    // Returns the setting that was in force before, here 1.
    EXPECT_EQ(Conf_Case_Sensitive(0), 1);
    EXPECT_EQ(Conf_Remove_Section(file, "Printers"), 0);
    EXPECT_EQ(rig::content(file), "; shared\n");
}

TEST(Ini, ALoadedDocumentKeepsWhatOthersWroteMeanwhile) {
    EXPECT_EQ(Conf_Dir_Load(file), nullptr);
    rig::put(file, "[A]\nx=1\ny=2\n[B]\n");
    CONF_DIR *dir = Conf_Dir_Load(file);
    EXPECT_EQ(Conf_Dir_Set_Int(dir, "C", "z", 3), 0);
    // A null key removes the whole section.
    EXPECT_EQ(Conf_Dir_Remove(dir, "B", nullptr), 0);
    EXPECT_EQ(rig::Lines(dir->section_names, dir->section_names + dir->section_count),
              (rig::Lines{"A", "C"}));
    // Written after the document was loaded, when it still holds x=1. Storing the document must
    // carry over just its own changes, the new C and the removed B, and leave this 9 in place.
    rig::set("A", "x", "9", file);
    EXPECT_EQ(Conf_Dir_Wirte_File(dir), 0);
    EXPECT_EQ(rig::content(file), "[A]\nx = 9\ny=2\n[C]\nz = 3\n");

    rig::Lines names;
    // The enumerating calls return how many names they passed on.
    EXPECT_EQ(Conf_Dir_Enum_Key(dir, "A", collect, &names), 2);
    EXPECT_EQ(Conf_Enum_Section(file, collect, &names), 2);
    EXPECT_EQ(names, (rig::Lines{"x", "y", "A", "C"}));
    Conf_Dir_Free(dir);
}

TEST(IniCache, SeesEveryEditInPlace) {
    for (int value = 1000; value < 1400; ++value) {
        // Every value has four digits, so the file's size never gives a change away.
        rig::put(file, "[A]\nk=" + std::to_string(value));
        // The pause lets the cache come to trust the file before it is changed again.
        if (value % 100 == 0)
            usleep(80'000);
        ASSERT_EQ(Get_Private_Profile_Integer("A", "k", 0, file), value);
    }
}

TEST(IniCache, ServesThreadsAndTheirForksMoreFilesThanItHolds) {
    const auto path_of = [](int number) { return "/tmp/" + std::to_string(number); };
    for (int number = 0; number < 40; ++number)
        rig::set("A", "k", std::to_string(number), path_of(number));
    // Returns how many of the 40 files gave a wrong number; with more files than the cache holds,
    // entries have to be replaced while others read.
    const auto read_all = [&] {
        int wrong = 0;
        for (int number = 0; number < 40; ++number)
            wrong += Get_Private_Profile_Integer("A", "k", -1, path_of(number).c_str()) != number;
        return wrong;
    };
    const auto keep_reading = [&](const std::stop_token &stop) {
        while (!stop.stop_requested())
            ASSERT_EQ(read_all(), 0);
    };
    // Declared after the lambdas that they use, the threads are stopped and joined before those
    // are destroyed.
    const std::jthread first{keep_reading}, second{keep_reading};
    // A fork copies the calling thread alone, so a cache lock held by another thread at that
    // moment would never be released in the child. The child exits with 0 if its reads are right
    // and its write succeeds.
    for (int round = 0; round < (rig::forks_beside_threads ? 30 : 0); ++round)
        ASSERT_EQ(rig::exit_status_of(
                      rig::in_child([&] { return read_all() + !WriteProfileString("A", "k", "v"); })),
                  0);
    EXPECT_EQ(read_all(), 0);
}

TEST(IniCache, AWriteByAnyRouteAfterItsOwnIsSeen) {
    const auto value = [] { return Get_Private_Profile_Integer("A", "k", -1, file); };
    // In turn a plain put, a rename that brings in another file, the ini engine and sed. The sed
    // pattern replaces one character after "= ", so the values must have a single digit.
    const std::function<void(int)> routes[] = {
        [](int v) { rig::put(file, "[A]\nk = " + std::to_string(v) + "\n"); },
        [](int v) {
            rig::put("/etc/config/new", "[A]\nk = " + std::to_string(v) + "\n"),
                std::rename("/etc/config/new", file);
        },
        [](int v) { Ini_Conf_Set_Field(file, "A", "k", std::to_string(v).c_str()); },
        [](int v) { rig::shell("sed -i 's/= ./= " + std::to_string(v) + "/' " + file); },
    };
    for (int round = 0; round < 40; ++round) {
        // Each time a value of the same length, and now and then after the cache has come to trust the file.
        if (round % 10 == 9)
            usleep(80'000);
        ASSERT_EQ(WritePrivateProfileString("A", "k", "1", file), 1);
        ASSERT_EQ(value(), 1);
        // The values run from 2 to 9 and so always differ from the 1 just written. In round 9,
        // route 1 writes 2 + 1 = 3.
        routes[round % std::size(routes)](2 + round % 8);
        ASSERT_EQ(value(), 2 + round % 8) << "route " << round % std::size(routes);
    }
}

TEST(IniCache, AWriteAfterItsOwnKeepsWhatOthersChangedOfTheFile) {
    // lgetxattr returns -1 for a missing attribute, which is raised to 0 and gives an empty note.
    const auto note_of = [](const char *path) {
        char note[32] = "";
        return std::string(note, std::max<ssize_t>(lgetxattr(path, "user.note", note, sizeof note), 0));
    };
    rig::put(file, "[A]\nk=0\n", 0640);
    for (int round = 1; round <= 20; ++round) {
        // Changed at once after the write, within the same tick of the file system's clock.
        const std::string note = "round " + std::to_string(round);
        // The mode alternates, so each round really changes it.
        const mode_t mode = round % 2 ? 0600 : 0640;
        ASSERT_EQ(lsetxattr(file, "user.note", note.data(), note.size(), 0), 0);
        ASSERT_EQ(chmod(file, mode), 0);
        ASSERT_EQ(Set_Private_Profile_Integer("A", "k", round, file), 1);
        EXPECT_EQ(note_of(file), note);
        EXPECT_EQ(rig::mode_of(file), mode);
        // The second write must also keep the note and mode, this time without a change by others
        // in between.
        ASSERT_EQ(Set_Private_Profile_Integer("A", "k", -round, file), 1);
        EXPECT_EQ(note_of(file), note);
        EXPECT_EQ(rig::mode_of(file), mode);
    }

    // A file that a write made has what its folder gave it, which the next write keeps.
    constexpr char made[] = "/etc/config/shared/made.conf";
    ASSERT_EQ(mkdir("/etc/config/shared", 0755), 0);
    // Gives the folder a default access list, which files created in it inherit.
    ASSERT_EQ(rig::shell("setfacl -d -m g:0:rw /etc/config/shared").status, 0);
    const auto acl = [&] { return rig::shell(std::string{"getfacl -cpn "} + made).output; };
    ASSERT_EQ(WritePrivateProfileString("A", "k", "1", made), 1);
    const std::string given = acl();
    EXPECT_HAS(given, "group:0:rw-");
    ASSERT_EQ(WritePrivateProfileString("A", "k", "2", made), 1);
    EXPECT_EQ(acl(), given);
}

TEST(IniCache, ADocumentKeptFromAWriteReadsAsTheFileDoes) {
    constexpr char copy[] = "/etc/config/copy.conf";
    // Mixes both kinds of line ending, repeated sections, names that differ in case and a last
    // line without a break, so the document kept in memory has much to get wrong.
    rig::put(file,
             "; top\r\nk=0\r\n[A]\r\n  a = 1  \r\nb=2\r\n\r\n[B]\nx=\n[a]\na=3\n[A]\nB = 4\n# end\nc=5");
    const struct {
        const char *section, *key, *value;
    } writes[] = {{"A", "b", "a much longer value"},
                  {"", "k", ""},
                  {"a", "A", "6"},
                  {"A", "a", "x"},
                  {"B", "x", " y "},
                  {"A", "c", "7 = 8"}};
    for (const auto &[section, key, value] : writes) {
        ASSERT_EQ(WritePrivateProfileString(section, key, value, file), 1);
        // The copy has the same bytes but was not written by the library, so it has to be parsed
        // afresh, unlike the document kept from the write.
        rig::put(copy, rig::content(file));
        EXPECT_EQ(everything_in(file), everything_in(copy)) << section << "/" << key;
    }
    // Writing b in A changed both "b" and "B", as [A] appears twice, while [a] kept its own
    // values. The blanks around " y " are written as given.
    EXPECT_EQ(rig::content(file),
              "; top\r\nk = \r\n[A]\r\n  a = x\r\nb = a much longer value\r\n\r\n[B]\nx =  y \n"
              "[a]\na = 6\n[A]\nB = a much longer value\n# end\nc = 7 = 8\n");
}

TEST(IniCache, ALongRunOfWritesToManyLinesReadsAsTheFileDoes) {
    constexpr char copy[] = "/etc/config/copy.conf";
    std::string text = "k=0\n";
    for (const char *section : {"[A]\n", "[B]\n", "[a]\n"}) {
        text += section;
        for (int key = 0; key < 12; ++key)
            text += fmt::format("key {} = {}\n", key, key);
    }
    // Without a key on two lines and with one, which changes every line that has it.
    for (const char *repeat : {"", "[B]\nkey 3 = a repeat\n"}) {
        rig::put(file, text + repeat);
        // Lines far apart and close together, longer and shorter, again and again.
        for (int round = 0; round < 60; ++round) {
            const char *section = round % 3 == 0 ? "A" : round % 3 == 1 ? "B" : "a";
            // As 7 and 12 have no common factor, twelve steps reach all twelve keys, in the order
            // 0, 7, 2, 9 and so on. Values are 0 to 22 characters long: round 4 writes 20 of them
            // to key 7 of B.
            const std::string key = fmt::format("key {}", round / 3 * 7 % 12), value(round * 5 % 23, 'v');
            ASSERT_EQ(WritePrivateProfileString(section, key.c_str(), value.c_str(), file), 1);
            rig::put(copy, rig::content(file));
            ASSERT_EQ(everything_in(file), everything_in(copy)) << repeat << round;
        }
    }
}

TEST(FileLocks, NoUpdateIsLostAmongProcessesThreadsAndTheIniEngine) {
    constexpr int keys_each = 40;
    const auto write_keys = [](const std::string &writer, bool through_engine) {
        for (int i = 0; i < keys_each; ++i) {
            const std::string key = writer + std::to_string(i);
            if (through_engine)
                Ini_Conf_Set_Field_Compatible(rig::main_config, "System", key.c_str(), "1");
            else
                WriteProfileString("System", key.c_str(), "1");
        }
        return 0;
    };
    // The children are forked before this test starts its threads, so that no thread's state is
    // copied halfway.
    const pid_t children[] = {rig::in_child([&] { return write_keys("a", false); }),
                              rig::in_child([&] { return write_keys("b", true); })};
    {
        // The block's end joins the threads.
        const std::jthread first{write_keys, "c", false}, second{write_keys, "d", false},
            third{write_keys, "e", true};
    }
    for (const pid_t child : children)
        rig::exit_status_of(child);
    // Each key line has one equals sign, so five writers with 40 keys leave 200. An update lost
    // between reading and replacing the file would leave fewer.
    EXPECT_EQ(std::ranges::count(rig::content(rig::main_config), '='), 5 * keys_each);
}

TEST(FileLocks, EveryPathToAFileLocksTheLockFileThatEarlierBuildsNamed) {
    // Programs built against another version of the library share these locks, so the name stays.
    constexpr char lock_file[] = "/var/lock/NAS_test.conf_229376df74d68890.lck";
    rig::put(file, "");
    ASSERT_EQ(symlink(file, "/tmp/link.conf"), 0);
    for (const char *path : {file, "/etc/../etc/config/test.conf", "/tmp/link.conf"}) {
        ASSERT_EQ(NAS_File_Lock(path, 'w'), 1) << path;
        const pid_t other = rig::in_child([&] {
            const int opened = open(lock_file, O_RDWR);
            // The braces also zero l_pid, which F_OFD_SETLK requires, and start the range at byte
            // 0. Such a lock belongs to the opened file and not the process, so the child's own
            // opening conflicts with the parent's lock and yields EAGAIN.
            struct flock first_byte {};
            first_byte.l_type = F_WRLCK;
            first_byte.l_len = 1;
            return opened >= 0 && fcntl(opened, F_OFD_SETLK, &first_byte) != 0 && errno == EAGAIN ? 0 : 1;
        });
        EXPECT_EQ(rig::exit_status_of(other), 0) << path;
        EXPECT_EQ(NAS_File_Unlock(path), 1);
    }
}

TEST(FileLocks, AWriteByAnyPathToAFileWaitsForItsHolderAndLandsInIt) {
    rig::put(file, "[A]\nk=0\n");
    ASSERT_EQ(symlink(file, "/tmp/link.conf"), 0);
    ASSERT_EQ(symlink("/etc/config", "/tmp/config"), 0);
    int value = 0;
    for (const char *path :
         {file, "/etc/../etc/config/test.conf", "/tmp/link.conf", "/tmp/config/test.conf"}) {
        const std::string written = std::to_string(++value);
        // The lock is taken by the plain path, while the child writes by the path under test and
        // has to find the same lock.
        ASSERT_EQ(NAS_File_Lock(file, 'w'), 1) << path;
        const pid_t writer =
            rig::in_child([&] { return WritePrivateProfileString("A", "k", written.c_str(), path) ? 0 : 1; });
        usleep(50'000);
        // The child has had time to write, yet the old value must still be there.
        EXPECT_EQ(rig::setting("A", "k", file), std::to_string(value - 1)) << path;
        EXPECT_EQ(NAS_File_Unlock(file), 1);
        EXPECT_EQ(rig::exit_status_of(writer), 0) << path;
        EXPECT_EQ(rig::setting("A", "k", file), written) << path;
    }
    // The link is still a link, so the write reached its target and did not replace it. readlink
    // adds no terminating null, which the zeroed array provides.
    char target[64] = "";
    EXPECT_GT(readlink("/tmp/link.conf", target, sizeof target), 0);
    EXPECT_STREQ(target, file);
}

TEST(Ini, AWriteToAFifoOrAFolderIsRefusedAndLeavesIt) {
    ASSERT_EQ(mkfifo("/etc/config/fifo.conf", 0600), 0);
    ASSERT_EQ(mkdir("/etc/config/folder.conf", 0700), 0);
    // The last path lies in a folder that does not exist. The calls must return 0 without waiting
    // for a writer to the fifo.
    for (const char *path : {"/etc/config/fifo.conf", "/etc/config/folder.conf", "/etc/missing/new.conf"})
        EXPECT_EQ(WritePrivateProfileString("A", "k", "v", path), 0) << path;
    struct stat info {};
    EXPECT_TRUE(stat("/etc/config/fifo.conf", &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(stat("/etc/config/folder.conf", &info) == 0 && S_ISDIR(info.st_mode));
}

TEST(FileLocks, AHolderMayUseTheAccessorsAndKeepsItsLock) {
    for (const int mode : {'r', 'w'}) {
        // The mode's character code also serves as the value to store, so the two rounds write
        // different numbers.
        ASSERT_EQ(NAS_File_Lock("/etc/config/smb.conf", mode), 1);
        const int engine_lock = Ini_Conf_Write_Lock_File(rig::smb_config);
        // The holder writes through its own lock, even a read lock, without waiting for itself.
        EXPECT_EQ(Set_Private_Profile_Integer("global", "k", mode, rig::smb_config), 1);
        const pid_t other =
            rig::in_child([] { return Set_Private_Profile_Integer("global", "k", 0, rig::smb_config); });
        // The child must still be waiting after the pause, so its 0 has not replaced the holder's
        // value.
        usleep(50'000);
        EXPECT_EQ(Get_Private_Profile_Integer("global", "k", 0, rig::smb_config), mode);
        EXPECT_EQ(Ini_Conf_Unlock_File(engine_lock), 0);
        EXPECT_EQ(NAS_File_Unlock(rig::smb_config), 1);
        // The child returns what the write returned, so here 1 means success.
        EXPECT_EQ(rig::exit_status_of(other), 1);
        // Nothing is held any more, so the accessors used in between left no lock behind.
        EXPECT_EQ(NAS_File_Unlock(rig::smb_config), 0);
    }
}

TEST(FileLocks, AWriteStreamReplacesTheFileWhenItIsClosed) {
    FILE *stream = nullptr;
    EXPECT_EQ(Open_File(file, 0, &stream), -ENOENT);
    rig::put(file, "old", 0600);
    ASSERT_EQ(Open_File(file, 1, &stream), 0);
    fputs("new", stream);
    // The flush empties the stream's buffer, yet the file still reads "old": the text becomes
    // visible when Close_File puts it in place.
    fflush(stream);
    EXPECT_EQ(rig::content(file), "old");
    EXPECT_EQ(Close_File(file, 1, stream), 0);
    EXPECT_EQ(rig::content(file), "new");
    EXPECT_EQ(rig::mode_of(file), 0600);
}
