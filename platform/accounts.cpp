#include <ostra/platform/accounts.h>

#include "platform/facts.h"
#include "support/account.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <grp.h>

using group_entry = struct group;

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

/// The fields of the line of `name` in /etc/passwd or /etc/group.
std::vector<std::string_view> entry_of(std::string_view text, std::string_view name) {
    for (const std::string_view line : split_lines(text))
        if (auto fields = split(line, ':'); fields.size() >= 4 && fields[0] == name)
            return fields;
    return {};
}

Result<std::vector<std::string>> group_members(std::string_view group) {
    const auto groups = read_file(group_file);
    const auto users = read_file(user_file);
    if (!groups || !users)
        return Status::failure(EIO);
    const auto entry = entry_of(*groups, group);
    if (entry.empty())
        return Status::failure(ENOENT);
    std::vector<std::string> members;
    const auto add = [&](std::string_view name) {
        if (!name.empty() && std::find(members.begin(), members.end(), name) == members.end())
            members.emplace_back(name);
    };
    for (const std::string_view member : split(entry[3], ','))
        add(member);
    for (const std::string_view line : split_lines(*users))
        if (const auto fields = split(line, ':'); fields.size() >= 4 && fields[3] == entry[2])
            add(fields[0]);
    return members;
}

} // namespace

int Get_NAS_User_List_Of_Group_Ex(const char *group, NAS_USER_NAME **list) {
    store(list, nullptr);
    const auto members =
        group ? group_members(group) : Result<std::vector<std::string>>{Status::failure(EINVAL)};
    return members ? hand_over_names(*members, list) : -1;
}

int Get_NAS_User_List_Ex(NAS_USER_NAME **list) { return list_accounts(user_file, list); }
int Get_NAS_Group_List_Ex(NAS_GROUP_NAME **list) { return list_accounts(group_file, list); }

int IsLocalUser(const char *name) { return is_listed(user_file, name); }
int IsLocalGroup(const char *name) { return is_listed(group_file, name); }
int Is_System_User(const char *name) { return find_user(name).has_value(); }

int Is_User_Enable(const char *name) { return name && !platform::flag_fact("Disabled Accounts", name); }
int Is_User_Account_Expiry(const char *name) { return name && platform::flag_fact("Expired Accounts", name); }

static_assert(sizeof(NAS_USER_NAME_EX) == 128);

int Get_NAS_User_List_Of_Group_Ex2(const char *group, NAS_USER_NAME_EX **list, int *count, int /*flags*/) {
    store(list, nullptr);
    store(count, 0);
    if (!group || !list)
        return -1;
    // The name service knows the directory's groups too; the local files add the users whose own group
    // it is.
    std::vector<char> buffer(16384);
    group_entry entry{};
    group_entry *found = nullptr;
    if (getgrnam_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return -1;
    std::vector<std::string> members;
    for (char **member = found->gr_mem; member && *member; ++member)
        members.emplace_back(*member);
    if (const auto local = group_members(group))
        for (const std::string &name : *local)
            if (std::find(members.begin(), members.end(), name) == members.end())
                members.push_back(name);
    const int handed = hand_over_names(members, list);
    store(count, std::max(handed, 0));
    return handed;
}
