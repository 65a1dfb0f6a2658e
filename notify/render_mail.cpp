#include "notify/render_mail.h"

#include "support/text.h"

#include <algorithm>

namespace ostra {

std::vector<std::string_view> split_recipients(std::string_view list, std::string_view separators) {
    std::vector<std::string_view> recipients;
    for (std::string_view address : split_words(list, separators)) {
        if (address.ends_with('\r'))
            address.remove_suffix(1);
        if (!address.empty() && recipients.size() < max_recipients)
            recipients.push_back(address);
    }
    return recipients;
}

bool can_address(std::string_view address) { return !contains_any(address, "\r\n<>"); }

std::string one_line(std::string_view text) {
    std::string line{text};
    std::ranges::replace_if(
        line, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

std::string name_and_address(std::string_view address) {
    return '"' + std::string{address.substr(0, address.find('@'))} + "\" <" + std::string{address} + '>';
}

} // namespace ostra
