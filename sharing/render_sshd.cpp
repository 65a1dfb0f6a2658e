#include "sharing/render_sshd.h"

#include "sharing/sshd_items.h"
#include "support/text.h"

#include <fmt/core.h>

namespace ostra {

namespace {

constexpr std::string_view removed_ciphers = "chacha20-poly1305@openssh.com";
constexpr std::string_view removed_macs = "umac-64-etm@openssh.com,umac-128-etm@openssh.com,"
                                          "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,"
                                          "hmac-sha1-etm@openssh.com";
constexpr char administrator[] = "admin";

} // namespace

std::string render_sshd_user_config(std::span<const SshdItem> items) {
    std::string text;
    for (const SshdItem &item : items) {
        text += item.name;
        for (const std::string &value : item.values)
            text.append(" ").append(quoted_if_spaced(value));
        text += '\n';
    }
    return text;
}

std::optional<std::string> sshd_account(std::string_view name) {
    // The daemon splits at blanks and tabs, takes either quote for the start of a quoted word and a
    // backslash for an escape; a line break or a NUL ends the line, and a double quote has no form that
    // both the daemon and the administrator's list read back.
    if (name.empty() || contains_any(name, std::string_view{"\"\r\n\0", 4}))
        return std::nullopt;
    if (!contains_any(name, " \t'\\") && !name.starts_with('#'))
        return std::string{name};
    return "\"" + replace_all(name, "\\", "\\\\") + "\"";
}

std::optional<std::string> render_sshd_config(const SshdInput &input) {
    std::string text;
    for (const SshdDefault &row : sshd_default_items)
        text += fmt::format("{} {}\n", row.name, row.value);
    text += fmt::format("AllowTcpForwarding {}\n", input.tcp_forwarding ? "yes" : "no");
    text += "AllowUsers";
    for (const std::string &name : input.allowed) {
        const auto account = sshd_account(name);
        if (!account)
            return std::nullopt;
        text.append(" ").append(*account);
    }
    if (input.allowed.empty())
        text.append(" ").append(administrator);
    text += fmt::format("\nciphers -{}\nmacs -{}\n", removed_ciphers, removed_macs);
    return text;
}

} // namespace ostra
