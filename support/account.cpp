#include "support/account.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <vector>

namespace ostra {
namespace {

User converted(const passwd &entry) { return {entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir}; }
Group converted(const group &entry) { return {entry.gr_name, entry.gr_gid}; }

template <typename Key, typename Entry>
auto look_up(int (*query)(Key, Entry *, char *, size_t, Entry **), Key key) {
    constexpr size_t max_size = size_t{64} << 20;
    std::vector<char> storage(4096);
    Entry entry{};
    Entry *found = nullptr;
    while (query(key, &entry, storage.data(), storage.size(), &found) == ERANGE && storage.size() < max_size)
        storage.resize(2 * storage.size());
    return found ? std::optional{converted(entry)} : std::nullopt;
}

} // namespace

std::optional<User> find_user(ZString name) {
    return name.is_null() ? std::nullopt : look_up(getpwnam_r, name.c_str());
}
std::optional<User> find_user_by_id(uid_t id) { return look_up(getpwuid_r, id); }
std::optional<Group> find_group(ZString name) {
    return name.is_null() ? std::nullopt : look_up(getgrnam_r, name.c_str());
}
std::optional<Group> find_group_by_id(gid_t id) { return look_up(getgrgid_r, id); }

} // namespace ostra
