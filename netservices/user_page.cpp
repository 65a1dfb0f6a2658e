#include "netservices/user_page.h"

#include "support/text.h"

namespace ostra {

std::optional<UserPage> UserPage::of(int first, int last, std::string_view pattern) {
    if (first < 0 || last < 0 || first > last)
        return std::nullopt;
    return UserPage{static_cast<size_t>(first), static_cast<size_t>(last), pattern};
}

bool UserPage::shows(std::string_view name) {
    if (!pattern_.empty() && !contains_ignoring_case(name, pattern_))
        return false;
    const size_t number = ++total_;
    return (first_ == 0 && last_ == 0) || (number >= first_ && number <= last_);
}

} // namespace ostra
