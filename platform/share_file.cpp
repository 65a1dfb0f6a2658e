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
    bool quoted = false;
    for (const char c : list) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted || (c != ',' && c != ' ' && c != '\t'))
            accounts.back() += c;
        else if (!accounts.back().empty())
            accounts.emplace_back();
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
