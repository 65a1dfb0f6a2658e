#include "accounts/directory.h"

#include "support/text.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace ostra::directory {

namespace {

constexpr char passwd_file[] = "/etc/passwd";
constexpr char group_file[] = "/etc/group";
constexpr size_t entry_buffer = 16384;

struct CloseFile {
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, CloseFile>;

File open_file(const char *path) { return File{std::fopen(path, "re")}; }

/// Counts the entries as the name service's file module reads them.
template <typename Entry, auto next>
int count_entries(const char *path) {
    const File file = open_file(path);
    if (!file)
        return -1;
    std::vector<char> buffer(entry_buffer);
    Entry entry{};
    Entry *found = nullptr;
    int count = 0;
    while (next(file.get(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        ++count;
    return count;
}

// The name service's enumeration has one cursor in a process.
std::mutex user_cursor;
std::mutex group_cursor;

} // namespace

int local_users() { return count_entries<passwd, fgetpwent_r>(passwd_file); }
int local_groups() { return count_entries<group, fgetgrent_r>(group_file); }

bool for_each_user(const std::function<void(const passwd &)> &visit) {
    const std::lock_guard hold{user_cursor};
    int local = local_users();
    setpwent();
    while (const passwd *user = getpwent())
        if (local > 0)
            --local;
        else
            visit(*user);
    endpwent();
    return true;
}

bool for_each_group(const std::function<void(const group &)> &visit) {
    const std::lock_guard hold{group_cursor};
    int local = local_groups();
    setgrent();
    while (const group *entry = getgrent())
        if (local > 0)
            --local;
        else
            visit(*entry);
    endgrent();
    return true;
}

std::optional<std::string> user_named(const std::string &name) {
    std::vector<char> buffer(entry_buffer);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return std::string{found->pw_name};
}

bool is_local_user(std::string_view name) {
    const File file = open_file(passwd_file);
    if (!file)
        return false;
    std::vector<char> buffer(entry_buffer);
    passwd entry{};
    passwd *found = nullptr;
    while (fgetpwent_r(file.get(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        if (equals_ignoring_case(found->pw_name, name))
            return true;
    return false;
}

std::optional<std::vector<std::string>> groups_of(const std::string &user) {
    std::vector<char> buffer(entry_buffer);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    int count = 64;
    std::vector<gid_t> ids(static_cast<size_t>(count));
    if (getgrouplist(user.c_str(), found->pw_gid, ids.data(), &count) < 0) {
        ids.resize(static_cast<size_t>(count));
        if (getgrouplist(user.c_str(), found->pw_gid, ids.data(), &count) < 0)
            return std::nullopt;
    }
    ids.resize(static_cast<size_t>(count));
    std::vector<std::string> names;
    for (const gid_t id : ids) {
        group group_entry{};
        group *group_found = nullptr;
        if (getgrgid_r(id, &group_entry, buffer.data(), buffer.size(), &group_found) == 0 && group_found)
            names.emplace_back(group_found->gr_name);
    }
    return names;
}

} // namespace ostra::directory
