#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostra {

/// What a package's web interface is published as.
struct ProxyRule {
    std::string_view package;
    std::string_view proxy_path; ///< where visitors find it
    std::string_view web_path;   ///< where the package serves it
    int port;                    ///< of the package's server, or of the administration pages when it is off
    bool enabled;
};

/// The package's rule: a reverse proxy to its own server, or a redirect to the system's page for the app
/// while it is off. Nothing when a text holds a quote, a backslash or a line break.
std::optional<std::string> render_proxy_rule(const ProxyRule &rule);

struct ProxyRules {
    std::string text;
    int marked = 0; ///< the package's lines that were replaced, dropped or added
};
/// The proxy file with the package's lines (those under its proxy path) replaced by `rule`, or removed when
/// it is empty. Each rule is followed by an empty line; the empty lines of `current` are dropped.
ProxyRules render_proxy_rules(std::string_view current, std::string_view proxy_path, std::string_view rule);

} // namespace ostra
