#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ostra {

/// One page of a user list.
struct UserPage {
    std::vector<size_t> taken; ///< positions in the list, in its order
    int total = 0;             ///< the users that match the pattern, or all of them without one
};

/// The users `first` to `last` (counted from 1 among those whose name holds `pattern` in any letter case,
/// or among all without a pattern; 0 and 0 ask for every one). Nothing for a negative or inverted range.
std::optional<UserPage> select_user_page(const std::vector<std::string_view> &names, int first, int last,
                                         std::string_view pattern);

} // namespace ostra
