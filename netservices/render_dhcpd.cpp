#include "netservices/render_dhcpd.h"

#include "support/text.h"

#include <fmt/format.h>

namespace ostra {

namespace {

/// A quoted text: no quote or backslash; a bare word: no blank or syntax of the file either.
bool quotable(std::string_view text) { return !contains_any(text, "\"\\\r\n"); }
bool bare(std::string_view text) { return !contains_any(text, " \t;{}#\"\r\n"); }

bool writable(const DhcpdData &data) {
    if (!quotable(data.domain) || !quotable(data.boot_file))
        return false;
    for (const std::string_view word :
         {std::string_view{data.next_server}, std::string_view{data.subnet}, std::string_view{data.netmask},
          std::string_view{data.router}, std::string_view{data.wins}})
        if (!bare(word))
            return false;
    for (const auto &[start, end] : data.pool)
        if (!bare(start) || !bare(end))
            return false;
    for (const std::string &server : data.name_servers)
        if (!bare(server))
            return false;
    return !data.wan_mac || bare(*data.wan_mac);
}

} // namespace

std::optional<std::string> render_dhcpd(const DhcpdData &data) {
    if (!writable(data))
        return std::nullopt;
    std::string text = fmt::format("max-lease-time {0};\ndefault-lease-time {0};\n", data.lease_seconds);
    text += "ddns-update-style interim;\nallow booting;\nallow bootp;\nclass \"pxeclients\" {\n"
            "\tmatch if substring(option vendor-class-identifier,0,9)=\"PXEClient\";\n";
    text += fmt::format("\tnext-server {};\n", data.next_server);
    text += fmt::format("\tfilename \"{}\";\n}}\n", data.boot_file.empty() ? "pxelinux.0" : data.boot_file);
    text += fmt::format("subnet {} netmask {} {{\n", data.subnet, data.netmask);
    for (const auto &[start, end] : data.pool)
        text += fmt::format("\trange {} {};\n", start, end);
    if (!data.router.empty() && data.router != "0.0.0.0")
        text += fmt::format("\toption routers {};\n", data.router);
    if (!data.domain.empty())
        text += fmt::format("\toption domain-name  \"{}\";\n", data.domain);
    if (!data.wins.empty())
        text += fmt::format("\toption netbios-name-servers {};\n", data.wins);
    if (!data.name_servers.empty())
        text += fmt::format("\toption domain-name-servers {};\n", fmt::join(data.name_servers, ", "));
    text += "}\n";
    if (data.wan_mac)
        text +=
            fmt::format("host myclient {{\n\thardware ethernet {};\n\tdeny booting;\n}}\n", *data.wan_mac);
    return text;
}

} // namespace ostra
