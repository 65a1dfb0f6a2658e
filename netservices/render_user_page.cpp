#include "netservices/render_user_page.h"

#include "support/text.h"

namespace ostra {

std::optional<UserPager> UserPager::make(int first, int last, std::string_view pattern) {
    if (first < 0 || last < 0 || first > last)
        return std::nullopt;
    return UserPager{first, last, pattern};
}

bool UserPager::take(std::string_view name) {
    if (!pattern_.empty() && !contains_ignoring_case(name, pattern_))
        return false;
    const int number = ++total_;
    return (first_ == 0 && last_ == 0) || (number >= first_ && number <= last_);
}

std::optional<UserPage> select_user_page(const std::vector<std::string_view> &names, int first, int last,
                                         std::string_view pattern) {
    auto pager = UserPager::make(first, last, pattern);
    if (!pager)
        return std::nullopt;
    UserPage page;
    for (size_t i = 0; i < names.size(); ++i)
        if (pager->take(names[i]))
            page.taken.push_back(i);
    page.total = pager->total();
    return page;
}

} // namespace ostra
