#pragma once

#include <functional>
#include <ostra/accounts/radius_users.h>

namespace ostra::radius {

/// Calls `visit` with each valid user in file order, and whether the record's name falls short of the stored
/// one (too long to be listed, or holding a NUL), without holding all of them at once. False when the list
/// cannot be read.
bool for_each_user(const std::function<void(const RADIUS_USER &user, bool long_name)> &visit);

} // namespace ostra::radius
