#include "platform/share_file.h"

#include "support/text.h"

#include <fmt/core.h>

namespace ostra::platform {

std::vector<std::string_view> share_names(const IniDocument &smb_conf) {
    auto names = smb_conf.sections();
    std::erase_if(names, [](std::string_view name) { return equals_ignoring_case(name, "global"); });
    return names;
}

// As Samba reads it: commas and blanks separate, except between quotes.
std::vector<std::string> parse_accounts(std::string_view list) {
    std::vector<std::string> accounts(1);
    while (!list.empty()) {
        if (list.front() == '"') {
            // A quoted run goes into the name whole, and a missing closing quote runs to the end.
            const size_t end = std::min(list.find('"', 1), list.size());
            accounts.back().append(list.substr(1, end - 1));
            list.remove_prefix(std::min(end + 1, list.size()));
            continue;
        }
        const size_t end = std::min(find_any(list, "\", \t"), list.size());
        accounts.back().append(list.substr(0, end));
        list.remove_prefix(end);
        if (!list.empty() && list.front() != '"') {
            if (!accounts.back().empty())
                accounts.emplace_back();
            list.remove_prefix(1);
        }
    }
    if (accounts.back().empty())
        accounts.pop_back();
    return accounts;
}

std::string format_accounts(const std::vector<std::string> &accounts) {
    std::vector<std::string> quoted;
    quoted.reserve(accounts.size());
    for (const std::string_view account : accounts) {
        const size_t mark = account.starts_with('@') ? 1 : 0;
        quoted.push_back(fmt::format("{}\"{}\"", account.substr(0, mark), account.substr(mark)));
    }
    return join(quoted, ",");
}

} // namespace ostra::platform
