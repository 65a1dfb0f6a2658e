#pragma once

#include "support/zstring.h"

#include <optional>
#include <sys/types.h>

// The system's user and group databases, asked in a way that is safe for threads.

namespace ostra {

struct User {
    std::string name;
    uid_t id;
    gid_t group;
    std::string home;
};

struct Group {
    std::string name;
    gid_t id;
};

std::optional<User> find_user(ZString name);
std::optional<User> find_user_by_id(uid_t id);
std::optional<Group> find_group(ZString name);
std::optional<Group> find_group_by_id(gid_t id);

} // namespace ostra
