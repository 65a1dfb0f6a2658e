#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostra {

/// The standard alphabet with "=" padding, on one line.
std::string base64_encode(std::string_view bytes);

/// Decodes groups of four characters up to the end of the text or the first padded group.
/// Nothing for a character outside the alphabet or an incomplete group.
std::optional<std::string> base64_decode(std::string_view text);

} // namespace ostra
