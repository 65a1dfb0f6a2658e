#pragma once

#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <vector>

// The directory's accounts as the name service gives them: after as many entries as the local files hold.

namespace ostra::directory {

/// The entries of /etc/passwd and /etc/group; -1 when the file cannot be opened.
int local_users();
int local_groups();

/// Walks the directory's users or groups in the name service's order. The walk holds the process's
/// cursor of the name service, so `visit` must not walk again.
bool for_each_user(const std::function<void(const passwd &)> &visit);
bool for_each_group(const std::function<void(const group &)> &visit);

/// The name that the name service gives the user of `name`; nothing when it knows none.
std::optional<std::string> user_named(const std::string &name);
/// True when /etc/passwd holds the name in any letter case.
bool is_local_user(std::string_view name);
/// The names of the user's groups, its own group first; nothing for an unknown user.
std::optional<std::vector<std::string>> groups_of(const std::string &user);

} // namespace ostra::directory
