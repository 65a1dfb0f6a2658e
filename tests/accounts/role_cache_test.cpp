#include <ostra/accounts.h>

#include "support/text.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace {

constexpr char roles[] = "/etc/config/role_delegation.conf";

std::string value_of(const char *section, const char *key, int flags = 0, const char *path = roles) {
    char out[64] = "<untouched>";
    const int found = Role_Conf_Get_Value(path, section, key, out, sizeof out, flags);
    return found == 1 ? std::string{out} : fmt::format("<{}>", found);
}

/// Gives the file a modification time of its own, as a rewrite a second later would.
void touch_at(const char *path, time_t when) {
    const timeval times[2]{{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path, times), 0);
}

auth_role_session session(const std::string &name, int state = AUTH_ROLE_VALID,
                          const char *flags = "011111111") {
    auth_role_session record{};
    std::strncpy(record.name, name.c_str(), sizeof record.name - 1);
    record.state = state;
    std::strcpy(record.flags, flags);
    record.computed = 100;
    return record;
}

int add(const auth_role_session &record) { return auth_role_add_session(&record); }

mode_t segment_mode(key_t key) {
    shmid_ds status{};
    const int id = shmget(key, 0, 0);
    return id >= 0 && shmctl(id, IPC_STAT, &status) == 0 ? status.shm_perm.mode & 0777 : 0;
}

} // namespace

TEST(RoleCache, FindsKeysOfTheFileAsItIsNow) {
    rig::put(roles, "top = outside\n"
                    "[users]\n"
                    "  ann =  011111111  \n"
                    "\tBob=000000110\n"
                    " = no key\n"
                    "[odd]name] \n"
                    "k=v\n"
                    "[broken\n"
                    "still = odd\n"
                    "[Groups]\n"
                    "staff=000000100\n"
                    "last=never read");
    EXPECT_EQ(value_of("users", "ann"), "011111111");
    EXPECT_EQ(value_of("users", "Bob"), "000000110");
    EXPECT_EQ(value_of("users", "bob"), "<0>");
    EXPECT_EQ(value_of("users", "bob", ROLE_CONF_IGNORE_CASE), "000000110");
    EXPECT_EQ(value_of("groups", "STAFF"), "<0>");
    EXPECT_EQ(value_of("groups", "STAFF", ROLE_CONF_IGNORE_CASE), "000000100");
    EXPECT_EQ(value_of("odd]name", "k"), "v") << "the name runs to the last ']'";
    EXPECT_EQ(value_of("odd]name", "still"), "odd") << "a line without ']' is no header";
    EXPECT_EQ(value_of("Groups", "last"), "<0>") << "no line end, so never read";
    EXPECT_EQ(value_of("", "top"), "<0>");

    std::vector<std::string> seen;
    const auto visit = [](const char *key, const char *value, void *context, int index) {
        static_cast<std::vector<std::string> *>(context)->push_back(
            fmt::format("{}:{}={}", index, key, value));
        return 0;
    };
    EXPECT_EQ(Role_Conf_Iterate_Data(roles, "USERS", ROLE_CONF_IGNORE_CASE, visit, &seen), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:ann=011111111", "1:Bob=000000110"}));

    char cut[4];
    EXPECT_EQ(Role_Conf_Get_Value(roles, "users", "ann", cut, sizeof cut, 0), 1);
    EXPECT_EQ(std::string(cut, 4), "0111") << "cut to the size, without a NUL";

    // A rewrite is seen by its modification time alone.
    const time_t now = time(nullptr);
    touch_at(roles, now - 100);
    EXPECT_EQ(value_of("users", "ann"), "011111111");
    rig::put(roles, "[users]\nann=000000001\nnew=" + std::string(3000, '1') + "\n");
    touch_at(roles, now - 100);
    EXPECT_EQ(value_of("users", "ann"), "011111111") << "the same time, so the cache stands";
    EXPECT_EQ(Role_Conf_Reload_data(roles, 1), 0);
    EXPECT_EQ(value_of("users", "ann"), "000000001");
    rig::put(roles, "[users]\nann=000000011\n");
    touch_at(roles, now - 50);
    EXPECT_EQ(value_of("users", "ann"), "000000011");

    EXPECT_EQ(segment_mode(0x29f12), 0644U) << "only the owner may write the cache";
    rig::erase(roles);
    EXPECT_EQ(value_of("users", "ann"), "<-1>");
    EXPECT_EQ(Role_Conf_Reload_data(roles, 1), -1);
    EXPECT_EQ(Role_Conf_Iterate_Data(roles, "users", 0, visit, &seen), 0)
        << "the empty text of a missing file";
}

TEST(RoleCache, AFileThatCouldNotBeReadIsReadAgainAtTheNextLook) {
    rig::put(roles, "[users]\nann=011111111\n");
    rig::on_openat([](const char *path) -> std::optional<int> {
        if (std::string_view{path} != roles)
            return std::nullopt;
        errno = EMFILE;
        return -1;
    });
    EXPECT_EQ(value_of("users", "ann"), "<-1>");
    rig::on_openat({});
    EXPECT_EQ(value_of("users", "ann"), "011111111") << "the file has not changed, but was never loaded";
}

TEST(RoleCache, ASegmentThatOthersMayWriteIsReplaced) {
    rig::put(roles, "[users]\nann=000000001\n");
    const int planted = shmget(0x29f12, 4096, IPC_CREAT | 0666);
    ASSERT_GE(planted, 0);
    char *text = static_cast<char *>(shmat(planted, nullptr, 0));
    const uint32_t magic = 0x65445;
    std::memcpy(text, &magic, 4);
    std::strcpy(text + 24, "[users]\nann=011111111\n");
    shmdt(text);
    EXPECT_EQ(value_of("users", "ann"), "000000001");
    EXPECT_EQ(segment_mode(0x29f12), 0644U);
}

TEST(RoleCache, ALockThatOthersMayChangeIsReplaced) {
    rig::put(roles, "[users]\nann=000000001\n");
    // Let in two at once, so that a change of another process could be undone.
    const int planted = semget(0x19000f, 1, IPC_CREAT | 0666);
    ASSERT_GE(planted, 0);
    ASSERT_EQ(semctl(planted, 0, SETVAL, 2), 0);
    EXPECT_EQ(value_of("users", "ann"), "000000001");
    const int made = semget(0x19000f, 1, 0);
    ASSERT_GE(made, 0);
    semid_ds status{};
    ASSERT_EQ(semctl(made, 0, IPC_STAT, &status), 0);
    EXPECT_EQ(status.sem_perm.mode & 0777, 0755U);
    EXPECT_EQ(semctl(made, 0, GETVAL), 1);
}

TEST(RoleSessions, KeepOneRecordPerNameUpToAFullTable) {
    EXPECT_EQ(auth_role_add_session(nullptr), 0);
    EXPECT_EQ(auth_role_get_session(nullptr, "x"), 0);
    auth_role_session found{};
    EXPECT_EQ(auth_role_get_session(&found, "ann"), -4);
    for (int i = 0; i < AUTH_ROLE_MAX_SESSIONS; ++i)
        ASSERT_EQ(add((session(fmt::format("user{}", i)))), 0) << i;
    EXPECT_EQ(add((session("one too many"))), -1);
    EXPECT_EQ(add((session("USER7", AUTH_ROLE_STALE))), 0) << "replaced in a full table";
    EXPECT_EQ(auth_role_get_session(&found, "User7"), 0);
    EXPECT_STREQ(found.name, "USER7");
    EXPECT_EQ(found.state, AUTH_ROLE_STALE);
    EXPECT_EQ(segment_mode(0x654145), 0644U) << "only the owner may write the table";

    auto table = std::make_unique<auth_role_sessions>();
    EXPECT_EQ(auth_role_get_sessions(table.get()), 0);
    EXPECT_EQ(table->count, AUTH_ROLE_MAX_SESSIONS);
    EXPECT_STREQ(table->records[8].name, "user8");

    EXPECT_EQ(auth_role_clean_session(), 0);
    EXPECT_EQ(auth_role_get_session(&found, "user1"), -4);
    for (const char *name : {"ann", "bob", "ANN", "carol"}) {
        auth_role_session record = session("x");
        std::strcpy(record.name, name);
        // Only a replacement can make two records of a name; keep both to see them go together.
        ASSERT_EQ(auth_role_add_session(&record), 0);
    }
    EXPECT_EQ(auth_role_del_session("Ann"), 0);
    EXPECT_EQ(auth_role_del_session("ann"), -4);
    ASSERT_EQ(auth_role_get_sessions(table.get()), 0);
    ASSERT_EQ(table->count, 2);
    EXPECT_STREQ(table->records[0].name, "bob");
    EXPECT_STREQ(table->records[1].name, "carol");
    auth_role_session unterminated = session("x");
    std::memset(unterminated.name, 'a', sizeof unterminated.name);
    EXPECT_EQ(auth_role_add_session(&unterminated), -1);
}

TEST(RoleSessions, ADamagedCountNeverReachesPastTheTable) {
    ASSERT_EQ(add((session("ann"))), 0);
    const int id = shmget(0x654145, 0, 0);
    auto *base = static_cast<int32_t *>(shmat(id, nullptr, 0));
    base[1] = 5000;
    shmdt(base);
    auth_role_session found{};
    EXPECT_EQ(auth_role_get_session(&found, "ann"), 0);
    EXPECT_EQ(add((session("new"))), -1) << "taken for a full table";
    EXPECT_EQ(auth_role_del_session("nobody"), -4);
}

// Threads and processes share the cache and the table: each change is seen whole.

TEST(RoleThreads, CacheReadersSeeOneWholeFileOrTheOther) {
    const std::string first = "[users]\nann=011111111\nbob=000000110\n";
    const std::string second = "[users]\nann=000000001\nbob=000000011\n";
    rig::put(roles, first);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!done) {
                const std::string ann = value_of("users", "ann");
                const std::string bob = value_of("users", "bob");
                if ((ann != "011111111" && ann != "000000001") || (bob != "000000110" && bob != "000000011"))
                    ++torn;
            }
        });
    for (int i = 0; i < 200; ++i) {
        rig::put(roles + std::string{".new"}, i % 2 ? first : second);
        ASSERT_EQ(rename((roles + std::string{".new"}).c_str(), roles), 0);
        ASSERT_EQ(Role_Conf_Reload_data(roles, 1), 0);
    }
    done = true;
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(torn, 0);
}

TEST(RoleThreads, SessionChangesFromManyThreadsAreAllKept) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                const std::string name = fmt::format("t{}-{}", t, i);
                EXPECT_EQ(add((session(name))), 0);
                auth_role_session found{};
                EXPECT_EQ(auth_role_get_session(&found, name.c_str()), 0);
                if (i % 2) {
                    EXPECT_EQ(auth_role_del_session(name.c_str()), 0);
                }
            }
        });
    for (std::thread &writer : writers)
        writer.join();
    auto table = std::make_unique<auth_role_sessions>();
    ASSERT_EQ(auth_role_get_sessions(table.get()), 0);
    EXPECT_EQ(table->count, 200);
}

TEST(RoleProcesses, SessionChangesFromManyProcessesAreAllKept) {
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p)
        children.push_back(rig::in_child([p] {
            for (int i = 0; i < 100; ++i)
                if (add((session(fmt::format("p{}-{}", p, i)))) != 0)
                    return 1;
            return 0;
        }));
    for (const pid_t child : children)
        EXPECT_EQ(rig::exit_status_of(child), 0);
    auto table = std::make_unique<auth_role_sessions>();
    ASSERT_EQ(auth_role_get_sessions(table.get()), 0);
    EXPECT_EQ(table->count, 400);
}
