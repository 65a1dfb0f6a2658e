#include <ostra/platform/local_accounts.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <ostra/platform/shares.h>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr char user_file[] = "/etc/passwd";
constexpr char group_file[] = "/etc/group";
constexpr char shadow_file[] = "/etc/config/shadow";
constexpr char smb_password_file[] = "/etc/config/smbpasswd";
constexpr int user_exists = -8;
constexpr int group_exists = -16;
constexpr unsigned first_id = 1000;
constexpr unsigned last_id = 60000;
constexpr size_t max_name = 32;

bool is_account_name(std::string_view name) {
    return !name.empty() && name.size() <= max_name && !looks_like_option(name) &&
           !contains_any(name, ":,/\\\r\n\t ") && name != "." && name != "..";
}

std::vector<std::vector<std::string_view>> entries(std::string_view text) {
    std::vector<std::vector<std::string_view>> found;
    for (const std::string_view line : split_lines(text))
        if (!line.empty() && !line.starts_with('#'))
            found.push_back(split(line, ':'));
    return found;
}

const std::vector<std::string_view> *entry_named(const std::vector<std::vector<std::string_view>> &all,
                                                 std::string_view name) {
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const auto &fields) { return fields[0] == name; });
    return found == all.end() ? nullptr : &*found;
}

/// The least id from 1000 up that is above every id of an account in that range.
unsigned next_id(const std::vector<std::vector<std::string_view>> &all) {
    unsigned next = first_id;
    for (const auto &fields : all)
        if (const auto id = fields.size() > 2 ? parse_integer(fields[2]) : std::nullopt;
            id && *id >= first_id && *id < last_id)
            next = std::max(next, static_cast<unsigned>(*id) + 1);
    return next;
}

bool appended(ZString path, std::string_view line, mode_t mode) {
    const auto text = read_file_or_empty(path);
    if (!text)
        return false;
    std::string content = *text;
    if (!content.empty() && !content.ends_with('\n'))
        content += '\n';
    content.append(line).append("\n");
    return static_cast<bool>(replace_file(path, content, {.mode = mode}));
}

bool listed_in(std::string_view members, std::string_view user) {
    const auto names = split(members, ',');
    return std::find(names.begin(), names.end(), user) != names.end();
}

bool in_group_file(const char *user, const char *group, const char *path) {
    if (!user || !group || !path)
        return false;
    const auto text = read_file(path);
    if (!text)
        return false;
    const auto all = entries(*text);
    const auto *entry = entry_named(all, group);
    return entry && entry->size() > 3 && listed_in((*entry)[3], user);
}

bool in_fact_list(std::string_view key, std::string_view fallback, std::string_view name) {
    const std::string list = fact("Hidden Accounts", key, fallback);
    const auto names = split(list, ',');
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

int Create_NAS_User(const char *name, const char *password) {
    if (!name || !is_account_name(name) || (password && *password))
        return -EINVAL;
    const auto users = read_file(user_file);
    if (!users)
        return -EIO;
    const auto all = entries(*users);
    if (entry_named(all, name))
        return user_exists;
    const unsigned id = next_id(all);
    if (!appended(user_file, fmt::format("{0}:x:{1}:100::/share/homes/{0}:/bin/sh", name, id), 0644) ||
        !appended(shadow_file, fmt::format("{}::19000:0:99999:7:::", name), 0600) ||
        !appended(smb_password_file,
                  fmt::format("{}:{}:NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:"
                              "[U          ]:LCT-00000000:",
                              name, id),
                  0600))
        return -EIO;
    return 0;
}

int Create_NAS_Group(const char *name) {
    if (!name || !is_account_name(name))
        return -EINVAL;
    const auto groups = read_file(group_file);
    if (!groups)
        return -EIO;
    const auto all = entries(*groups);
    if (entry_named(all, name))
        return group_exists;
    return appended(group_file, fmt::format("{}:x:{}:", name, next_id(all)), 0644) ? 0 : -EIO;
}

int Add_NAS_User_To_Group(const char *user, const char *group) {
    if (!user || !group || !IsLocalUser(user))
        return -1;
    const auto text = read_file(group_file);
    if (!text)
        return -1;
    std::string changed;
    bool found = false;
    for (const std::string_view line : split_lines(*text)) {
        auto fields = split(line, ':');
        if (fields.size() >= 3 && fields[0] == group) {
            found = true;
            const std::string members{fields.size() > 3 ? fields[3] : ""};
            if (listed_in(members, user))
                return 0;
            append_line(changed, fmt::format("{}:{}:{}:{}{}{}", fields[0], fields[1], fields[2], members,
                                             members.empty() ? "" : ",", user));
        } else {
            append_line(changed, line);
        }
    }
    if (!found)
        return -1;
    return replace_file(group_file, changed) ? 0 : -1;
}

int User_Belongs_To_Group(const char *user, const char *group) {
    NAS_USER_NAME *members = nullptr;
    const int count = user && group ? Get_NAS_User_List_Of_Group_Ex(group, &members) : -1;
    const Malloced<NAS_USER_NAME> owned{members};
    for (int i = 0; i < count; ++i)
        if (std::string_view{members[i].name} == user)
            return 1;
    return 0;
}

int Is_User_Belongs_To_Group_File(const char *user, const char *group, const char *path) {
    return in_group_file(user, group, path) ? 1 : 0;
}

int Get_Local_User_List_V2(NAS_USER_NAME **list) { return Get_NAS_User_List_Ex(list); }
int Get_Local_Group_List_V2(NAS_GROUP_NAME **list) { return Get_NAS_Group_List_Ex(list); }

int Is_Hidden_User_By_Uid(uid_t uid) { return in_fact_list("Uids", "65534", std::to_string(uid)) ? 1 : 0; }
int Is_Hidden_User_By_Name(const char *name) { return name && in_fact_list("Users", "guest", name) ? 1 : 0; }
int Is_Hidden_Group_By_Name(const char *name) {
    return name && in_fact_list("Groups", "guest", name) ? 1 : 0;
}
