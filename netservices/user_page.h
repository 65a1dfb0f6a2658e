#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostra {

/// One page of a user list: the users `first` to `last`, counted from 1 among those whose name holds
/// `pattern` in any letter case (all users for an empty pattern); 0 and 0 ask for all. The users are
/// handed to it one by one, in the list's order.
class UserPage {
public:
    /// Nothing for a negative or reversed range.
    static std::optional<UserPage> of(int first, int last, std::string_view pattern);

    /// Counts the next user, and tells whether the page shows it.
    bool shows(std::string_view name);
    /// The users that match, so far.
    size_t total() const { return total_; }

private:
    UserPage(size_t first, size_t last, std::string_view pattern)
        : first_{first}, last_{last}, pattern_{pattern} {}

    size_t first_;
    size_t last_;
    std::string pattern_;
    size_t total_ = 0;
};

} // namespace ostra
