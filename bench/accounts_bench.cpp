#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/core.h>
#include <ostra/accounts.h>
#include <sys/sysinfo.h>

using bench::require;
using benchmark::State;

namespace {

constexpr char users_file[] = "/etc/config/radius_users";

std::string users(int count) {
    std::string text;
    for (int n = 0; n < count; ++n)
        text += fmt::format("user{}:1:password{}:{}:the desk by the window\n", n, n, n % 4096);
    return text;
}

bench::Work adding(int count) {
    return [count](State &state) {
        const std::string stored = users(count - 1);
        for (auto _ : state) {
            state.PauseTiming();
            rig::put(users_file, stored, 0600);
            state.ResumeTiming();
            require(Add_One_Radius_User("extra", "password1", 1, 7, "lobby") == 0, "Add_One_Radius_User");
        }
    };
}

bench::Work paging(int count) {
    return [count](State &state) {
        rig::put(users_file, users(count), 0600);
        for (auto _ : state) {
            int total = 0, listed = 0, err = 0;
            RADIUS_USER *page =
                Get_Radius_User_List_V2(count / 2, count / 2 + 9, "user", &total, &listed, &err);
            require(page && listed == 10 && total == count, "Get_Radius_User_List_V2");
            std::free(page);
        }
    };
}

bench::Work editing(int count) {
    return [count](State &state) {
        rig::put(users_file, users(count), 0600);
        const std::string last = fmt::format("user{}", count - 1);
        int vlan = 0;
        for (auto _ : state)
            require(Edit_One_Radius_User(last.c_str(), "", 1, ++vlan % 4096, nullptr) == 0,
                    "Edit_One_Radius_User");
    };
}

bench::Work generating(int count) {
    return [count](State &state) {
        rig::put(users_file, users(count), 0600);
        rig::put_folder("/etc/raddb/mods-config/files");
        rig::put_folder("/etc/raddb/zavo_radius");
        for (auto _ : state)
            require(Init_Radius_Conf() == 0, "Init_Radius_Conf");
    };
}

bench::Work filling(int count) {
    return [count](State &state) {
        for (auto _ : state) {
            state.PauseTiming();
            rig::erase(users_file);
            state.ResumeTiming();
            for (int n = 0; n < count; ++n)
                require(Add_One_Radius_User(fmt::format("user{}", n).c_str(), "password1", 1, -1, "") == 0,
                        "Add_One_Radius_User");
        }
    };
}

/// A directory of `count` users, served through the name service after the local accounts.
void directory_of(int count) {
    // Rewritten in place, the module would change under the process that has loaded it.
    if (!rig::present("/usr/lib/x86_64-linux-gnu/libnss_directory.so.2"))
        rig::put("/usr/lib/x86_64-linux-gnu/libnss_directory.so.2",
                 rig::content(STAND_IN_FOLDER "/libnss_directory.so"), 0755);
    rig::put("/etc/nsswitch.conf", "passwd: files directory\ngroup: files directory\n");
    std::string lines;
    for (int n = 0; n < count; ++n)
        lines += fmt::format("person{}:x:{}:100:Person number {}:/tmp:/bin/sh\n", n, 100000 + n, n);
    rig::put("/etc/directory/passwd", lines);
    rig::put("/etc/directory/group", "");
}

bench::Work directory_page(int count, bool warm) {
    return [count, warm](State &state) {
        // The rows that run later look names up through the unit's own files alone.
        const std::string name_service = rig::content("/etc/nsswitch.conf");
        directory_of(count);
        char *first = nullptr;
        int all = 0;
        (void)Get_LDAP_User_List_Refresh_V2(&first, 0, 1, nullptr, &all);
        std::free(first);
        for (auto _ : state) {
            char *names = nullptr;
            int total = 0;
            const int listed =
                warm ? Get_LDAP_User_List_V2(&names, count / 2, count / 2 + 10, nullptr, &total)
                     : Get_LDAP_User_List_Refresh_V2(&names, count / 2, count / 2 + 10, nullptr, &total);
            require(listed == 10 && total == count, "Get_LDAP_User_List_V2");
            std::free(names);
        }
        if (name_service == rig::missing)
            rig::erase("/etc/nsswitch.conf");
        else
            rig::put("/etc/nsswitch.conf", name_service);
    };
}

unsigned long uptime() {
    struct sysinfo info {};
    return sysinfo(&info) == 0 ? static_cast<unsigned long>(info.uptime) : 0;
}

/// `count` sessions and delegations, and ann in a group of every `count / 20`; the sessions are fresh or
/// have to be computed again.
bench::Work role_check(int count, bool fresh) {
    return [count, fresh](State &state) {
        const int groups = std::max(1, count / 20);
        std::string group_file = "administrators:x:0:admin\n";
        std::string delegations = fmt::format("[global]\nuptime = {}\n[users]\n", uptime());
        for (int n = 0; n < count; ++n)
            delegations += fmt::format("user{}=000000100\n", n);
        delegations += "ann=000100000\n[groups]\n";
        for (int g = 0; g < groups; ++g) {
            group_file += fmt::format("team{}:x:{}:ann\n", g, 3000 + g);
            delegations += fmt::format("team{}=00000000{}\n", g, g == groups - 1 ? 1 : 0);
        }
        rig::put("/etc/group", group_file);
        rig::add_user("ann", 1001);
        rig::put("/etc/config/role_delegation.conf", delegations);
        require(Role_Conf_Reload_data("/etc/config/role_delegation.conf", 1) == 0, "Role_Conf_Reload_data");
        require(auth_role_clean_session() == 0, "auth_role_clean_session");
        auth_role_session record{};
        for (int n = 0; n < count; ++n) {
            std::snprintf(record.name, sizeof record.name, "user%d", n);
            record.state = AUTH_ROLE_VALID;
            std::snprintf(record.flags, sizeof record.flags, "000000100");
            record.computed = static_cast<uint32_t>(uptime());
            require(auth_role_add_session(&record) == 0, "auth_role_add_session");
        }
        std::snprintf(record.name, sizeof record.name, "ann");
        for (auto _ : state) {
            state.PauseTiming();
            record.state = fresh ? AUTH_ROLE_VALID : AUTH_ROLE_STALE;
            std::snprintf(record.flags, sizeof record.flags, "000100001");
            record.computed = static_cast<uint32_t>(uptime());
            require(auth_role_add_session(&record) == 0, "auth_role_add_session");
            state.ResumeTiming();
            require(Role_Is_User_Delegated("ann", 8) == 1, "Role_Is_User_Delegated");
        }
    };
}

} // namespace

void bench::add_accounts_comparisons() {
    // Each add reads the whole list to refuse a name that is taken, so filling it is quadratic: 64 times the
    // work at eight times the size.
    const struct {
        std::string many, few;
        Work many_work, few_work;
        double at_most;
    } rows[] = {
        {"`Add_One_Radius_User`, 16,000th user", "2,000th", adding(16000), adding(2000), 10},
        {"`Get_Radius_User_List_V2`, a page of 16,000 users", "2,000", paging(16000), paging(2000), 10},
        {"`Edit_One_Radius_User`, last of 16,000 users", "2,000", editing(16000), editing(2000), 10},
        {"`Init_Radius_Conf`, 16,000 users", "2,000", generating(16000), generating(2000), 10},
        {"`Add_One_Radius_User`, filling 16,000 users", "2,000", filling(16000), filling(2000), 64},
        {"`Get_LDAP_User_List_Refresh_V2`, a cold page of 50,000 directory users", "6,250",
         directory_page(50000, false), directory_page(6250, false), 10},
        {"`Get_LDAP_User_List_V2`, a warm page of 50,000 directory users", "6,250",
         directory_page(50000, true), directory_page(6250, true), 10},
        {"`Role_Is_User_Delegated`, fresh, 1,000 sessions and delegations, 50 groups",
         "fresh, 125 sessions and delegations, 6 groups", role_check(1000, true), role_check(125, true), 10},
        {"`Role_Is_User_Delegated`, stale, 1,000 sessions and delegations, 50 groups",
         "stale, 125 sessions and delegations, 6 groups", role_check(1000, false), role_check(125, false),
         10},
    };
    for (const auto &[many, few, many_work, few_work, at_most] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, at_most);
    }
}
