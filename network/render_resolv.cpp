#include "network/render_resolv.h"

#include "support/text.h"

#include <fmt/core.h>

namespace ostra::net {

std::optional<std::string> render_resolv(const ResolvData &data) {
    std::string lines;
    for (const std::string &server : data.servers) {
        if (contains_any(server, white_space))
            return std::nullopt;
        if (!data.replace || server != "0.0.0.0")
            lines += fmt::format("nameserver {}\n", server);
    }
    return lines;
}

} // namespace ostra::net
