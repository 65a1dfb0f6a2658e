#pragma once

#include <string>
#include <string_view>

namespace ostra {

/// A text as XML character data: "&", "<" and ">" escaped.
std::string xml_text(std::string_view text);

/// One element on a line, as the administration interface reads it: `indent` blanks, the opening tag, the
/// escaped value and the closing tag.
std::string xml_element(std::string_view name, std::string_view value, int indent = 2);

} // namespace ostra
