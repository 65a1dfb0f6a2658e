#include "apps/xml.h"

#include <fmt/core.h>

namespace ostra {

std::string xml_text(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char letter : text)
        switch (letter) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += letter;
        }
    return escaped;
}

std::string xml_element(std::string_view name, std::string_view value, int indent) {
    return fmt::format("{:{}}<{}>{}</{}>\n", "", indent, name, xml_text(value), name);
}

} // namespace ostra
