#include <ostra/accounts.h>

#include "support/text.h"
#include "tests/accounts/directory_fixture.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace {

constexpr char roles[] = "/etc/config/role_delegation.conf";

unsigned long uptime() {
    struct sysinfo info {};
    sysinfo(&info);
    return static_cast<unsigned long>(info.uptime);
}

/// The role file with its last refresh `age` seconds of uptime ago, and a modification time of its own, as
/// a rewrite a second later would have, for the cache to notice.
void role_file(const std::string &delegations, long age = 0) {
    static time_t when = time(nullptr) - 1000;
    rig::put(roles, fmt::format("[global]\nuptime = {}\n{}", uptime() - age, delegations));
    ++when;
    const timeval times[2]{{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(roles, times), 0);
}

std::string stored(const std::string &section, const std::string &name) {
    return rig::setting(section, name, roles);
}

struct Handle {
    role_handle *h = nullptr;
    Handle() { EXPECT_EQ(role_init(&h), 0); }
    ~Handle() { role_destroy(h); }
    role_handle *operator->() const { return h; }
    operator role_handle *() const { return h; }
};

std::vector<int> numbers(int count, int32_t *array) {
    std::vector<int> list(array, array + std::max(count, 0));
    std::free(array);
    return list;
}

/// The numbers that an operation lists through its last argument.
template <typename Call>
std::vector<int> listed(Call call) {
    int32_t *array = nullptr;
    const int count = call(&array);
    return numbers(count, array);
}

std::vector<int> effective(const char *name) {
    Handle h;
    return listed([&](int32_t **out) { return h->get_effective_roles(h, name, out); });
}

auth_role_session session(const char *name, int state, const char *flags = "000000000",
                          unsigned long at = uptime()) {
    auth_role_session record{};
    std::strcpy(record.name, name);
    record.state = state;
    std::strcpy(record.flags, flags);
    record.computed = static_cast<uint32_t>(at);
    return record;
}

int add(const auth_role_session &record) { return auth_role_add_session(&record); }

auth_role_session session_of(const char *name) {
    auth_role_session record{};
    record.state = -4;
    (void)auth_role_get_session(&record, name);
    return record;
}

/// Local users ann and bob, carol an administrator, and the group staff of ann.
void accounts() {
    rig::put("/etc/group", "administrators:x:0:admin,carol\neveryone:x:100:admin\nstaff:x:2000:ann\n");
    rig::add_user("ann", 1001);
    rig::add_user("bob", 1002);
    rig::add_user("carol", 1003);
}

} // namespace

TEST(Roles, SettingARoleAddsWhatItIncludesAndWaitsForTheSave) {
    accounts();
    role_file("");
    const std::string before = rig::content(roles);
    Handle h;
    EXPECT_EQ(h->set_user_role(h, "ann", 1, ROLE_LOCAL_USER), 1);
    EXPECT_EQ(h->set_user_role(h, "bob", 7, ROLE_LOCAL_USER), 1);
    EXPECT_EQ(h->set_user_role(h, "staff", 4, ROLE_LOCAL_GROUP), 1);
    EXPECT_EQ(h->set_user_role(h, "someone", 2, ROLE_DOMAIN_USER), 1) << "domain accounts are never refused";
    struct Refused {
        const char *name;
        int type;
    };
    for (const auto &[name, type] : {Refused{"admin", 0},
                                     {"carol", 0},
                                     {"nobody", 0},
                                     {"administrators", 1},
                                     {"nogroup", 1},
                                     {"ann", 4},
                                     {"#ann", 2},
                                     {"a=b", 2},
                                     {"[x", 3},
                                     {"a\nb", 2}})
        EXPECT_EQ(h->set_user_role(h, name, 2, type), 0) << name << " " << type;
    EXPECT_EQ(rig::content(roles), before) << "nothing is written before the save";
    EXPECT_EQ(h->count_delegations(h, ROLE_LOCAL_USER), 2);
    EXPECT_EQ(h->save_role_data(h), 1);
    EXPECT_EQ(stored("users", "ann"), "011111111");
    EXPECT_EQ(stored("users", "bob"), "000000110");
    EXPECT_EQ(stored("groups", "staff"), "000010000");
    EXPECT_EQ(stored("domain_users", "someone"), "001000000");

    EXPECT_EQ(h->remove_user_role(h, "ann", 1, ROLE_LOCAL_USER), 1);
    EXPECT_EQ(h->remove_user_role(h, "bob", -1, ROLE_LOCAL_USER), 1);
    EXPECT_EQ(h->remove_user_role(h, "nobody", 1, ROLE_LOCAL_USER), 1);
    EXPECT_EQ(h->set_user_role_flags(h, "dave", "0000000011111", 9), 1)
        << "an unknown type means local users";
    EXPECT_EQ(h->save_role_data(h), 1);
    EXPECT_EQ(stored("users", "ann"), "001111111") << "the included roles stay";
    EXPECT_EQ(stored("users", "bob"), "000000110");
    EXPECT_EQ(stored("users", "dave"), "000000001");
    EXPECT_EQ(stored("users", "nobody"), rig::missing);

    EXPECT_EQ(listed([&](int32_t **out) { return h->get_user_roles(h, "ANN", out); }),
              (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    int32_t *array = nullptr;
    EXPECT_EQ(h->get_user_roles(h, "staff", &array), 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(h->discard_role_data(h), 1);
}

TEST(Roles, AChangeMarksTheSessionsThatItConcerns) {
    accounts();
    directory_fixture::serve({"dora:D", "ed:E"});
    directory_fixture::serve_groups({"engineers:x:5000:dora,ed"});
    role_file("");
    for (const char *name : {"ann", "bob", "dora", "ed"})
        ASSERT_EQ(add(session(name, AUTH_ROLE_VALID)), 0);
    Handle h;
    EXPECT_EQ(h->set_user_role(h, "staff", 4, ROLE_LOCAL_GROUP), 1);
    EXPECT_EQ(h->set_user_role(h, "engineers", 5, ROLE_DOMAIN_GROUP), 1);
    EXPECT_EQ(h->save_role_data(h), 1);
    EXPECT_EQ(session_of("ann").state, AUTH_ROLE_STALE);
    EXPECT_EQ(session_of("bob").state, AUTH_ROLE_VALID);
    EXPECT_EQ(session_of("dora").state, AUTH_ROLE_STALE);
    EXPECT_EQ(session_of("ed").state, AUTH_ROLE_STALE);
    EXPECT_EQ(effective("dora"), (std::vector<int>{5}));
}

TEST(Roles, AUsersRolesAreItsOwnAndItsGroups) {
    accounts();
    role_file("[users]\nbob=000000010\n[groups]\nstaff=000000100\n");
    EXPECT_EQ(effective("ann"), (std::vector<int>{6}));
    EXPECT_EQ(Role_Is_User_Delegated("ann", 6), 1);
    EXPECT_EQ(Role_Is_User_Delegated("ann", 1), 0);
    EXPECT_EQ(Role_Is_User_Delegated("ann", 9), 0);
    EXPECT_EQ(Role_Is_User_Delegated("ann", -3), 0);
    EXPECT_EQ(effective("bob"), (std::vector<int>{7}));
    EXPECT_EQ(effective("nobody"), std::vector<int>{});
    EXPECT_EQ(Is_User_Admins_Or_Delegated("carol", 3), 1);
    EXPECT_EQ(Is_User_Admins_Or_Delegated("bob", 3), 0);

    // A fresh session answers by itself; a stale or old one is computed again and rewritten.
    ASSERT_EQ(add(session("bob", AUTH_ROLE_VALID, "011000000")), 0);
    EXPECT_EQ(effective("bob"), (std::vector<int>{1, 2}));
    ASSERT_EQ(add(session("bob", AUTH_ROLE_NONE)), 0);
    EXPECT_EQ(effective("bob"), std::vector<int>{});
    ASSERT_EQ(add(session("bob", AUTH_ROLE_STALE)), 0);
    EXPECT_EQ(effective("bob"), (std::vector<int>{7}));
    EXPECT_EQ(session_of("bob").state, AUTH_ROLE_VALID);
    EXPECT_STREQ(session_of("bob").flags, "000000010");
    ASSERT_EQ(add(session("bob", AUTH_ROLE_VALID, "011000000", uptime() - 700)), 0);
    EXPECT_EQ(effective("bob"), (std::vector<int>{7}));
    EXPECT_STREQ(session_of("bob").flags, "000000010");
    ASSERT_EQ(add(session("nobody", AUTH_ROLE_STALE)), 0);
    EXPECT_EQ(effective("nobody"), std::vector<int>{});
    EXPECT_EQ(session_of("nobody").state, AUTH_ROLE_NONE);
    EXPECT_EQ(session_of("ann").state, -4) << "no session is made";
}

TEST(Roles, ARefreshDropsWhatMayNoLongerBeDelegated) {
    accounts();
    const std::string delegations = "[users]\nann=000000010\nbob=000000000\nadmin=011111111\ngone=010000000\n"
                                    "[groups]\nstaff=000000010\n";
    role_file(delegations, 599);
    ASSERT_EQ(add(session("bob", AUTH_ROLE_VALID, "000000000")), 0);
    EXPECT_EQ(effective("ann"), (std::vector<int>{7})) << "599 seconds: no refresh";
    EXPECT_EQ(stored("users", "bob"), "000000000");

    role_file(delegations + "[domain_users]\nfar=010000000\n", 600);
    EXPECT_EQ(effective("ann"), (std::vector<int>{6, 7})) << "the inclusions are applied again";
    EXPECT_EQ(stored("users", "ann"), "000000110");
    for (const char *name : {"bob", "admin", "gone"})
        EXPECT_EQ(stored("users", name), rig::missing) << name;
    EXPECT_EQ(stored("domain_users", "far"), "011111111");
    EXPECT_EQ(session_of("bob").state, AUTH_ROLE_STALE);
    EXPECT_LE(uptime() - std::stoul(stored("global", "uptime")), 2UL);

    ASSERT_EQ(add(session("ann", AUTH_ROLE_VALID, "000000110")), 0);
    EXPECT_EQ(Role_Refresh_Data(), 1);
    EXPECT_EQ(session_of("ann").state, -4) << "every session is dropped";
}

TEST(Roles, ARemovedDelegationEndsAtOnce) {
    accounts();
    role_file("[users]\nbob=000000010\n");
    ASSERT_EQ(add(session("bob", AUTH_ROLE_STALE)), 0);
    EXPECT_EQ(Role_Is_User_Delegated("bob", 7), 1);
    Handle h;
    EXPECT_EQ(h->set_user_role(h, "ann", 2, ROLE_LOCAL_USER), 1);
    EXPECT_EQ(h->remove_delegation(h, "bob", ROLE_LOCAL_USER), 1);
    EXPECT_EQ(stored("users", "bob"), rig::missing);
    EXPECT_EQ(session_of("bob").state, AUTH_ROLE_STALE);
    EXPECT_EQ(h->save_role_data(h), 1);
    EXPECT_EQ(stored("users", "bob"), rig::missing) << "the save does not bring it back";
    EXPECT_EQ(stored("users", "ann"), "001000000");
    EXPECT_EQ(Role_Is_User_Delegated("bob", 7), 0);
}

TEST(Roles, ASaveKeepsWhatOthersSavedMeanwhile) {
    accounts();
    role_file("");
    Handle first;
    EXPECT_EQ(first->count_delegations(first, ROLE_LOCAL_USER), 0) << "loads the file";
    {
        Handle second;
        EXPECT_EQ(second->set_user_role(second, "bob", 4, ROLE_LOCAL_USER), 1);
        EXPECT_EQ(second->save_role_data(second), 1);
    }
    EXPECT_EQ(first->set_user_role(first, "ann", 3, ROLE_LOCAL_USER), 1);
    EXPECT_EQ(first->count_delegations(first, ROLE_LOCAL_USER), 2);
    EXPECT_EQ(first->save_role_data(first), 1);
    EXPECT_EQ(stored("users", "bob"), "000010000");
    EXPECT_EQ(stored("users", "ann"), "000100000");

    bool failing = true;
    rig::on_renameat([&] {
        errno = EIO;
        return failing;
    });
    Handle unsaved;
    EXPECT_EQ(unsaved->set_user_role(unsaved, "bob", 5, ROLE_LOCAL_USER), 1);
    EXPECT_EQ(unsaved->save_role_data(unsaved), 0);
    EXPECT_EQ(stored("users", "bob"), "000010000");
    failing = false;
    EXPECT_EQ(unsaved->set_user_role(unsaved, "bob", 5, ROLE_LOCAL_USER), 1) << "the lock was released";
    EXPECT_EQ(unsaved->save_role_data(unsaved), 1);
    EXPECT_EQ(stored("users", "bob"), "000011000");

    rig::erase(roles);
    Handle missing;
    EXPECT_EQ(missing->set_user_role(missing, "ann", 3, ROLE_LOCAL_USER), 0);
    EXPECT_EQ(missing->count_delegations(missing, ROLE_LOCAL_USER), 0);
    EXPECT_EQ(missing->refresh_role_data(missing), 0);
}

TEST(Roles, NamesDescriptionsInclusionsAndApps) {
    Handle h;
    char text[64];
    EXPECT_EQ(h->get_role_name(h, 5, text, sizeof text), 1);
    EXPECT_STREQ(text, "user_group_management");
    EXPECT_EQ(h->get_role_name(h, 1, text, 7), 1);
    EXPECT_STREQ(text, "system");
    EXPECT_EQ(h->get_role_desc(h, 8, text, sizeof text), 1);
    EXPECT_STREQ(text, "Backup Operation Desc");
    for (const int outside : {-1, 9, 10})
        EXPECT_EQ(h->get_role_name(h, outside, text, sizeof text) +
                      h->get_role_desc(h, outside, text, sizeof text),
                  0)
            << outside;
    EXPECT_EQ(listed([&](int32_t **out) { return h->list_role_includes(h, 1, out); }),
              (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(listed([&](int32_t **out) { return h->list_role_includes(h, 7, out); }), (std::vector<int>{6}));
    int32_t *array = nullptr;
    EXPECT_EQ(h->list_role_includes(h, -1, &array), 0);
    EXPECT_EQ(role_get_role_count(), 9);
    EXPECT_EQ(h->role_get_limit(h), 32);
    EXPECT_STREQ(__role_name__[9], "__ROLE_COUNT");

    rig::put("/etc/config/zpkg.conf", "[Photos]\nRole = 2,6\n[Music]\nRole = null\n[Mail]\nRole = 3,null,2\n"
                                      "[Notes]\nRole = 12\n");
    rig::put("/etc/role_predef.conf", "[music]\nrole_delegation = 2\n[Photos]\nRole_Delegation = 4\n"
                                      "[Chat]\nrole_delegation = 2, 4\n");
    char *apps = nullptr;
    const int count = h->list_role_apps(h, 2, &apps);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(apps + i * 257);
    std::free(apps);
    EXPECT_EQ(names, (std::vector<std::string>{"Photos", "music", "Chat"}));
    apps = nullptr;
    EXPECT_EQ(h->list_role_apps(h, 4, &apps), 1) << "Photos carries its own list";
    EXPECT_STREQ(apps, "Chat");
    std::free(apps);
    EXPECT_EQ(h->list_role_apps(h, 9, &apps), 0);
}

TEST(Roles, TheExportListsEveryDelegationForDownload) {
    accounts();
    role_file("[users]\nann=011111111\n[groups]\nstaff=000000100\n[domain_users]\nSmith, \"J\"=001\n");
    rig::put("/tmp/delegation-old.csv", "old");
    rig::put("/tmp/delegations", "old");
    Handle h;
    char name[64];
    ASSERT_EQ(h->export_role_csv(h, name, sizeof name), 1);
    EXPECT_TRUE(std::string_view{name}.starts_with("delegation-20")) << name;
    EXPECT_EQ(rig::names_in("/tmp"), rig::Lines{name});
    const std::string link = std::string{"/home/httpd/cgi-bin/download/"} + name;
    EXPECT_EQ(rig::content(link),
              "Type,Delegation,System Management,Application Management,Access Management,System Monitoring,"
              "User and Group Management,Shared Folder Management,Backup Management,Backup Operation\n"
              "Local User,ann,1,1,1,1,1,1,1,1\n"
              "Local Group,staff,0,0,0,0,0,1,0,0\n"
              "Domain User,\"Smith, \"\"J\"\"\",0,0,0,0,0,0,0,0\n");
    const rig::Ran read = rig::shell(std::string{"python3 -c 'import csv,sys; print([r[1] for r in "
                                                 "csv.reader(open(sys.argv[1]))])' "} +
                                     link);
    EXPECT_EQ(read.output, "['Delegation', 'ann', 'staff', 'Smith, \"J\"']\n");

    rig::on_openat([](const char *path) -> std::optional<int> {
        if (!std::string_view{path}.starts_with("/tmp/delegation"))
            return std::nullopt;
        errno = ENOSPC;
        return -1;
    });
    EXPECT_EQ(h->export_role_csv(h, name, sizeof name), 0) << "no file to download";
}

// Several objects change the file at once, in threads and in processes: no change is lost.

TEST(RoleThreads, ObjectsInThreadsLoseNoDelegation) {
    role_file("");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                Handle h;
                EXPECT_EQ(h->set_user_role(h, fmt::format("user{}-{}", t, i).c_str(), 3, ROLE_DOMAIN_USER),
                          1);
                EXPECT_EQ(h->save_role_data(h), 1);
                EXPECT_EQ(Role_Is_User_Delegated("someone", 3), 0);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    Handle h;
    EXPECT_EQ(h->count_delegations(h, ROLE_DOMAIN_USER), 40);
}

TEST(RoleProcesses, ObjectsInProcessesLoseNoDelegation) {
    role_file("");
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p)
        children.push_back(rig::in_child([p] {
            for (int i = 0; i < 10; ++i) {
                role_handle *h = nullptr;
                if (role_init(&h) != 0 ||
                    h->set_user_role(h, fmt::format("user{}-{}", p, i).c_str(), 3, 2) != 1 ||
                    h->save_role_data(h) != 1)
                    return 1;
                role_destroy(h);
            }
            return 0;
        }));
    for (const pid_t child : children)
        EXPECT_EQ(rig::exit_status_of(child), 0);
    Handle h;
    EXPECT_EQ(h->count_delegations(h, ROLE_DOMAIN_USER), 40);
}
