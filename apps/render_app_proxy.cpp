#include "apps/render_app_proxy.h"

#include "support/text.h"

#include <fmt/core.h>

namespace ostra {

namespace {

constexpr std::string_view unsafe = "\"\\\r\n";

} // namespace

std::optional<std::string> render_proxy_rule(const ProxyRule &rule) {
    if (contains_any(rule.package, unsafe) || contains_any(rule.proxy_path, unsafe) ||
        contains_any(rule.web_path, unsafe))
        return std::nullopt;
    if (rule.enabled)
        return fmt::format("ProxyPass \"{}\" \"http://127.0.0.1:{}{}\" retry=0", rule.proxy_path, rule.port,
                           rule.web_path);
    return fmt::format("RewriteRule \"^{}(.*)\" \"http://127.0.0.1:{}/apps/{}/\" [P]", rule.proxy_path,
                       rule.port, rule.package);
}

ProxyRules render_proxy_rules(std::string_view current, std::string_view proxy_path, std::string_view rule) {
    const std::string proxy_marker = fmt::format("ProxyPass \"{}\" ", proxy_path);
    const std::string rewrite_marker = fmt::format("RewriteRule \"^{}(.*)\"", proxy_path);
    ProxyRules result;
    const auto add = [&](std::string_view line) { result.text.append(line).append("\n\n"); };
    for (const std::string_view line : split_lines(current)) {
        if (line.empty())
            continue;
        if (!contains(line, proxy_marker) && !contains(line, rewrite_marker)) {
            add(line);
            continue;
        }
        if (result.marked++ == 0 && !rule.empty())
            add(rule);
    }
    if (result.marked == 0 && !rule.empty()) {
        add(rule);
        ++result.marked;
    }
    return result;
}

} // namespace ostra
