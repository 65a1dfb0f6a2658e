#include "netservices/render_user_page.h"

#include "support/text.h"

namespace ostra {

std::optional<UserPage> select_user_page(const std::vector<std::string_view> &names, int first, int last,
                                         std::string_view pattern) {
    if (first < 0 || last < 0 || first > last)
        return std::nullopt;
    const bool all = first == 0 && last == 0;
    UserPage page;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!pattern.empty() && !contains_ignoring_case(names[i], pattern))
            continue;
        const int number = ++page.total;
        if (all || (number >= first && number <= last))
            page.taken.push_back(i);
    }
    return page;
}

} // namespace ostra
