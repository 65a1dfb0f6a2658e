#include "netservices/render_cloud_request.h"

#include "support/text.h"

#include <array>
#include <fmt/format.h>

namespace ostra {

namespace {

/// What the form encodes: its own syntax and every control character.
constexpr auto form_syntax = [] {
    std::array<char, 38> characters{'#', '$', '%', '&', '+', '\x7f'};
    for (size_t byte = 0; byte < 0x20; ++byte)
        characters[6 + byte] = static_cast<char>(byte);
    return characters;
}();

} // namespace

std::string form_value(std::string_view value) {
    return percent_encode(value, {form_syntax.data(), form_syntax.size()});
}

std::string render_cloud_request(const FormFields &fields) {
    std::string text;
    for (const auto &[name, value] : fields)
        text += fmt::format("{}{}={}\n", text.empty() ? "" : "&", name, form_value(value));
    return text;
}

std::optional<int> cloud_return_code(std::string_view answer, CodeReading reading) {
    constexpr std::string_view opening = "<returnCode>";
    while (!answer.empty()) {
        const std::string_view line = trim_left(take_line(answer).substr(0, reading.line_width));
        const size_t tag = line.find(opening);
        if (tag == std::string_view::npos)
            continue;
        const std::string_view code = line.substr(tag + opening.size());
        const size_t closing = code.find("</returnCode>");
        if (closing == std::string_view::npos && reading.closing_tag_required)
            return std::nullopt;
        return scan_int(code.substr(0, closing));
    }
    return std::nullopt;
}

} // namespace ostra
