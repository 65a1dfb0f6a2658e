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

/// The number between "<returnCode>" and "</returnCode>" on the first line that holds the opening tag;
/// nothing when no line holds it or no number follows it.
std::optional<int> cloud_return_code(std::string_view answer);

} // namespace ostra
