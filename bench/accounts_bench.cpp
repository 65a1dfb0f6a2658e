#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdlib>
#include <fmt/core.h>
#include <ostra/accounts.h>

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
    };
    for (const auto &[many, few, many_work, few_work, at_most] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, at_most);
    }
}
