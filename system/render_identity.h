#pragma once

#include <string>
#include <string_view>

namespace ostra {

/// The hosts file with the name given twice on each line of `address`; every other line stays as it is.
std::string render_hosts(std::string_view hosts, std::string_view address, std::string_view name);

} // namespace ostra
