#include "fuzz/fuzz.h"

#include <algorithm>
#include <ostra/sharing/sshd_config.h>
#include <utility>
#include <vector>

// Whatever the administrator's file holds, the list read from it is what a write of it reads back, and
// adding or removing an allowed account changes that account alone.

namespace {

using Items = std::vector<std::pair<std::string, std::vector<std::string>>>;

Items read_items(const char *path) {
    CHECK(sshd_init_config(path) == 0);
    Items items;
    for (const SSHD_ITEM *item = sshd_get_root_item(); item; item = item->next) {
        auto &[name, values] = items.emplace_back(item->name, std::vector<std::string>{});
        for (const SSHD_VALUE *value = item->values; value; value = value->next)
            values.emplace_back(value->value);
    }
    sshd_fin_config();
    return items;
}

std::vector<std::string> allowed(const Items &items) {
    const auto found = std::ranges::find(items, std::string{"AllowUsers"}, &Items::value_type::first);
    return found == items.end() ? std::vector<std::string>{} : found->second;
}

Items without_allowed(Items items) {
    std::erase_if(items, [](const auto &item) { return item.first == "AllowUsers"; });
    return items;
}

void check_round_trip(const std::string &text) {
    constexpr char copy[] = "/etc/config/ssh/fuzz_copy";
    rig::put(OSTRA_SSHD_USER_CONFIG, text);
    const Items items = read_items(OSTRA_SSHD_USER_CONFIG);
    CHECK(sshd_init_config(OSTRA_SSHD_USER_CONFIG) == 0);
    CHECK(sshd_apply_config(copy) == 0);
    sshd_fin_config();
    CHECK(read_items(copy) == items);
}

void check_account_change(const std::string &name, bool add) {
    const Items before = read_items(OSTRA_SSHD_USER_CONFIG);
    const int result = add ? Add_Sshd_Allowed_User(name.c_str()) : Remove_Sshd_Allowed_User(name.c_str());
    const Items after = read_items(OSTRA_SSHD_USER_CONFIG);
    if (result != 0) {
        CHECK(after == before);
        return;
    }
    CHECK(without_allowed(after) == without_allowed(before));
    std::vector<std::string> expected = allowed(before);
    const bool listed = std::ranges::find(expected, name) != expected.end();
    if (add && !listed)
        expected.push_back(name);
    else if (!add)
        std::erase(expected, name);
    CHECK(allowed(after) == expected);
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    const std::string name = next_text(input);
    const bool add = input.ConsumeBool();
    check_round_trip(input.ConsumeRemainingBytesAsString());
    check_account_change(name, add);
}
