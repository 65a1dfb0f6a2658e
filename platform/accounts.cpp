#include <ostra/platform/accounts.h>

#include "support/account.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>

using namespace ostra;

static_assert(sizeof(NAS_USER_NAME) == 33 && sizeof(NAS_GROUP_NAME) == 257);

namespace {

constexpr char user_file[] = "/etc/passwd";
constexpr char group_file[] = "/etc/group";

Result<std::vector<std::string>> account_names(const char *path) {
    const auto text = read_file(path);
    if (!text)
        return text.status();
    std::vector<std::string> names;
    for (const std::string_view line : split_lines(*text))
        if (const auto fields = cut(line, ":"); fields && !fields->before.empty() && !line.starts_with('#'))
            names.emplace_back(fields->before);
    return names;
}

template <typename Record>
int list_accounts(const char *path, Record **list) {
    store(list, nullptr);
    const auto names = account_names(path);
    return names ? hand_over_names(*names, list) : -1;
}

bool is_listed(const char *path, const char *name) {
    const auto names = account_names(path);
    return name && names && std::find(names->begin(), names->end(), name) != names->end();
}

} // namespace

int Get_NAS_User_List_Ex(NAS_USER_NAME **list) { return list_accounts(user_file, list); }
int Get_NAS_Group_List_Ex(NAS_GROUP_NAME **list) { return list_accounts(group_file, list); }

int IsLocalUser(const char *name) { return is_listed(user_file, name); }
int IsLocalGroup(const char *name) { return is_listed(group_file, name); }
int Is_System_User(const char *name) { return find_user(name).has_value(); }
