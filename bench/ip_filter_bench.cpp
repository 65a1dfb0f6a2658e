#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <fmt/core.h>
#include <ostra/netservices.h>
#include <vector>

using bench::require;
using benchmark::State;

namespace {

constexpr char allow_list[] = "/etc/config/ipsec_allow.conf";

std::vector<IPSEC_RULE> rules_of(int count) {
    std::vector<IPSEC_RULE> rules(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n)
        rules[static_cast<size_t>(n)] = {IPSEC_NETMASK, 0x0a000000u + static_cast<uint32_t>(n) * 256,
                                         0xffffff00u, n, n};
    return rules;
}

void store_rules(int count) {
    const std::vector<IPSEC_RULE> rules = rules_of(count);
    require(Add_All_IPSEC_AllowSec_Rules(rules.data(), count) == 0, "Add_All_IPSEC_AllowSec_Rules");
}

bench::Work loading(int count) {
    return [count](State &state) {
        store_rules(count);
        std::vector<IPSEC_RULE> rules(static_cast<size_t>(count));
        for (auto _ : state) {
            int loaded = count;
            require(Load_All_IPSEC_AllowSec_Rules(rules.data(), &loaded) == 0 && loaded == count,
                    "Load_All_IPSEC_AllowSec_Rules");
        }
    };
}

bench::Work adding(int count) {
    return [count](State &state) {
        const IPSEC_RULE rule{IPSEC_SINGLE, 0xc0a80101u, 0, 0, 0};
        for (auto _ : state) {
            state.PauseTiming();
            store_rules(count);
            state.ResumeTiming();
            require(Add_IPSEC_AllowSec_Rule(&rule) == 0, "Add_IPSEC_AllowSec_Rule");
        }
    };
}

} // namespace

void bench::add_ip_filter_comparisons() {
    rig::put(allow_list, "\n");
    const struct {
        std::string many, few;
        Work many_work, few_work;
    } rows[] = {
        {"`Load_All_IPSEC_AllowSec_Rules`, 10,000 rules", "1,250", loading(10000), loading(1250)},
        {"`Add_IPSEC_AllowSec_Rule`, to 10,000 rules", "1,250", adding(10000), adding(1250)},
    };
    for (const auto &[many, few, many_work, few_work] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, 10);
    }
}
