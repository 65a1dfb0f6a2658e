#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdlib>
#include <fmt/core.h>
#include <ostra/netservices.h>

using bench::require;
using benchmark::State;

namespace {

constexpr char users_file[] = "/etc/config/vpn_user_ex.conf";

std::string users(int count) {
    std::string text;
    for (int n = 0; n < count; ++n)
        text += fmt::format("{}{}:1:{}:{}\n", n % 3 ? "user" : "guest", n, n % 2, n % 5 ? 0 : 1);
    return text;
}

bench::Work paging(int count) {
    return [count](State &state) {
        rig::put(users_file, users(count));
        for (auto _ : state) {
            int total = 0, listed = 0, error = 0;
            VPN_USER *page = Get_VPN_User_List_For_Filter(11, 20, "GUEST", &total, &listed, &error);
            require(page && listed == 10 && total == (count + 2) / 3, "Get_VPN_User_List_For_Filter");
            std::free(page);
        }
    };
}

bench::Work editing(int count) {
    return [count](State &state) {
        rig::put(users_file, users(count));
        const std::string last = fmt::format("{}{}", (count - 1) % 3 ? "user" : "guest", count - 1);
        int right = 0;
        for (auto _ : state)
            require(Edit_One_VPN_User(last.c_str(), 1, ++right % 2, 0) == 0, "Edit_One_VPN_User");
    };
}

bench::Work securing(int count) {
    return [count](State &state) {
        rig::put(users_file, users(count));
        rig::put("/etc/config/ppp/chap-secrets", "\"wan\" * \"secret\" *\n", 0600);
        rig::put("/etc/config/ppp/pap-secrets", "\"wan\" * \"secret\" *\n", 0600);
        for (auto _ : state)
            require(Init_PPTP_User_Conf() == 0, "Init_PPTP_User_Conf");
    };
}

bench::Work listing(int count) {
    return [count](State &state) {
        std::string text;
        for (int n = 1; n <= count; ++n)
            text += fmt::format("[OPENVPN_CLIENT{}]\nEnable = TRUE\nIndex = {}\nStatus = 1\nName = user{}\n"
                                "Server Address = vpn{}.example\nVPN Port = 1194\nTime Stamp = 1700000000\n",
                                n, n, n, n);
        rig::put("/etc/config/vpn.conf", text);
        rig::put(users_file, "admin:1:1:1\n");
        std::vector<OPENVPN_CONFIG> profiles(static_cast<size_t>(count));
        for (auto _ : state)
            require(Get_OPENVPN_ClientSettings(count, profiles.data()) == 0 && profiles.back().Index == count,
                    "Get_OPENVPN_ClientSettings");
    };
}

} // namespace

void bench::add_vpn_comparisons() {
    const struct {
        std::string many, few;
        Work many_work, few_work;
    } rows[] = {
        {"`Get_VPN_User_List_For_Filter`, a filtered page of 10,000 users", "1,250", paging(10000),
         paging(1250)},
        {"`Edit_One_VPN_User`, last of 10,000 users", "1,250", editing(10000), editing(1250)},
        {"`Init_PPTP_User_Conf`, 4,000 users", "500", securing(4000), securing(500)},
        {"`Get_OPENVPN_ClientSettings`, 20 profiles", "3", listing(20), listing(3)},
    };
    for (const auto &[many, few, many_work, few_work] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, 10);
    }
}
