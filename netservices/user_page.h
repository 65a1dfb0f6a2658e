#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ostra {

/// What a page of a user list shows: the positions of the users on it, and how many users match.
struct UserPage {
    std::vector<size_t> shown;
    size_t total = 0;
};

/// The users `first` to `last`, counted from 1 among those whose name holds `pattern` in any letter case
/// (all users for an empty pattern); 0 and 0 ask for all. Nothing for a negative or reversed range.
std::optional<UserPage> user_page(std::span<const std::string_view> names, int first, int last,
                                  std::string_view pattern);

} // namespace ostra
