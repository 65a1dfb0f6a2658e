#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ostra {

/// Picks one page of a user list as the list is read: the users `first` to `last`, counted from 1 among
/// those whose name holds the pattern in any letter case (among all without a pattern); 0 and 0 ask for
/// every one. The cloud users and the VPN users are paged by it.
class UserPager {
public:
    /// Nothing for a negative or inverted range.
    static std::optional<UserPager> make(int first, int last, std::string_view pattern);

    /// Counts the next valid user of the list; true when it belongs to the page.
    bool take(std::string_view name);
    /// The users that match the pattern so far, or all of them without one.
    int total() const { return total_; }

private:
    UserPager(int first, int last, std::string_view pattern)
        : first_{first}, last_{last}, pattern_{pattern} {}

    int first_;
    int last_;
    std::string_view pattern_;
    int total_ = 0;
};

/// One page of a list of names, as UserPager picks it.
struct UserPage {
    std::vector<size_t> taken; ///< positions in the list, in its order
    int total = 0;
};
std::optional<UserPage> select_user_page(const std::vector<std::string_view> &names, int first, int last,
                                         std::string_view pattern);

} // namespace ostra
