#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The forms that the unit posts to the cloud relay service, and the code that each answer carries.

namespace ostra {

/// A value as the service's form reads it: "#", "$", "%", "&", "+" and control characters become "%XX".
std::string form_value(std::string_view value);

/// One field a line: the first as "name=value", the others as "&name=value". Values are encoded.
using FormFields = std::vector<std::pair<std::string_view, std::string>>;
std::string render_cloud_request(const FormFields &fields);

/// How an answer is read: the connection check reads lines of at most `line_width` characters and takes a
/// code only when its closing tag follows on the same line; the relay's requests take it either way.
struct CodeReading {
    bool closing_tag_required = false;
    size_t line_width = std::string_view::npos;
};

/// The number after "<returnCode>", cut at "</returnCode>", on the first line that holds the opening tag;
/// nothing when no line holds it, no number follows it or a required closing tag is missing.
std::optional<int> cloud_return_code(std::string_view answer, CodeReading reading = {});

} // namespace ostra
