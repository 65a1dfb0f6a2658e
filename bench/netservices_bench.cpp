#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <ostra/netservices.h>
#include <vector>

using bench::require;
using benchmark::State;

namespace {

/// A router whose packet filter, route and ifconfig are stand-ins, with `count` forwards and rules stored.
void store_lists(int count) {
    std::vector<FW_VSERVER> forwards(static_cast<size_t>(count));
    std::vector<FW_RULE> rules(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        FW_VSERVER &forward = forwards[static_cast<size_t>(n)];
        fmt::format_to_n(forward.host, sizeof forward.host - 1, "192.168.1.{}", n % 250 + 2);
        forward.external_port = forward.internal_port = static_cast<unsigned>(1000 + n);
        forward.next = n + 1 < count ? &forwards[static_cast<size_t>(n) + 1] : nullptr;
        FW_RULE &rule = rules[static_cast<size_t>(n)];
        fmt::format_to_n(rule.source, sizeof rule.source - 1, "10.{}.0.0/16", n % 250);
        strcpy(rule.destination, "192.168.1.2");
        rule.protocol = 1;
        rule.destination_port = static_cast<unsigned>(2000 + n);
        rule.action = 1;
        rule.next = n + 1 < count ? &rules[static_cast<size_t>(n) + 1] : nullptr;
    }
    require(fw_write_vserver(count ? forwards.data() : nullptr) == 0, "fw_write_vserver");
    require(fw_write_rule(count ? rules.data() : nullptr) == 0, "fw_write_rule");
}

bench::Work refreshing(int count) {
    return [count](State &state) {
        store_lists(count);
        for (auto _ : state)
            require(FW_Refresh_NAT(nullptr) == 0, "FW_Refresh_NAT");
    };
}

bench::Work resetting(int count) {
    return [count](State &state) {
        for (auto _ : state) {
            state.PauseTiming();
            store_lists(count);
            state.ResumeTiming();
            FW_Reset_Vserver(0);
            FW_Reset_Rule(0);
        }
    };
}

/// The programs that one refresh starts.
double starts_of_a_refresh(int count) {
    store_lists(count);
    rig::commands();
    require(FW_Refresh_NAT(nullptr) == 0, "FW_Refresh_NAT");
    return static_cast<double>(rig::commands().size());
}

/// The programs that resetting both lists starts.
double starts_of_a_reset(int count) {
    store_lists(count);
    rig::commands();
    FW_Reset_Vserver(0);
    FW_Reset_Rule(0);
    return static_cast<double>(rig::commands().size());
}

constexpr char cloud_users_file[] = "/etc/config/zddns_users.conf";

void store_cloud_users(int count) {
    std::string text;
    for (int n = 0; n < count; ++n)
        text += fmt::format("user{}:{}:{}\n", n, n % 2, n % 3 == 0 ? 1 : 0);
    rig::put(cloud_users_file, text);
}

bench::Work paging_cloud_users(int count) {
    return [count](State &state) {
        store_cloud_users(count);
        for (auto _ : state) {
            int total = 0, listed = 0, err = 0;
            ZAVODDNS_USER *page =
                Get_Zavoddns_User_List_For_Filter(count / 2, count / 2 + 9, "USER", &total, &listed, &err);
            require(page && listed == 10 && err == 0, "Get_Zavoddns_User_List_For_Filter");
            std::free(page);
        }
    };
}

bench::Work editing_cloud_users(int count) {
    return [count](State &state) {
        store_cloud_users(count);
        const std::string last = fmt::format("user{}", count - 1);
        int web = 0;
        for (auto _ : state)
            require(Edit_One_Zavoddns_User(last.c_str(), ++web % 2, 1) == 0, "Edit_One_Zavoddns_User");
    };
}

} // namespace

void bench::add_netservices_comparisons() {
    require(rig::shell(
                "ip link add eth0 type veth peer name eth1 && ip link set eth0 up && ip link set eth1 up && "
                "ip addr add 10.0.0.2/24 dev eth0 && ip addr add 192.168.1.1/24 dev eth1")
                    .status == 0,
            "the router's interfaces");
    rig::set("Network", "Interface1", "eth1");
    rig::set("NAT", "Enable", "TRUE");
    rig::stand_ins({"/sbin/iptables", "/sbin/route", "/sbin/ifconfig"});
    rig::put("/tmp/ip_forward", "0\n");
    strcpy(ip_forward, "/tmp/ip_forward");

    const struct {
        std::string many, few;
        Work many_work, few_work;
    } rows[] = {
        {"`FW_Refresh_NAT`, 200 forwards and 200 rules", "25", refreshing(200), refreshing(25)},
        {"`FW_Reset_Vserver` and `FW_Reset_Rule`, 200 forwards and 200 rules", "25", resetting(200),
         resetting(25)},
    };
    for (const auto &[many, few, many_work, few_work] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, 10);
    }
    const struct {
        std::string many, few;
        Work many_work, few_work;
    } cloud_rows[] = {
        {"`Get_Zavoddns_User_List_For_Filter`, a filtered page of 10,000 users", "1,250",
         paging_cloud_users(10000), paging_cloud_users(1250)},
        {"`Edit_One_Zavoddns_User`, last of 10,000 users", "1,250", editing_cloud_users(10000),
         editing_cloud_users(1250)},
    };
    for (const auto &[many, few, many_work, few_work] : cloud_rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, 10);
    }
    report("`FW_Refresh_NAT`, 200 forwards and 200 rules, over 25", "programs started, ratio",
           starts_of_a_refresh(200) / starts_of_a_refresh(25), 10);
    report("`FW_Reset_Vserver` and `FW_Reset_Rule`, 200 forwards and 200 rules, over 25",
           "programs started, ratio", starts_of_a_reset(200) / starts_of_a_reset(25), 10);
}
