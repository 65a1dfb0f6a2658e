/*
 * Builds the UPS daemons' texts in memory and touches no file itself. The server's text loses the
 * client lines of an earlier run before it gets fresh ones, so repeated runs do not pile them up.
 * In the APC text values are replaced in place, and a key that has no line is not added.
 */
#include "system/render_ups.h"

#include "support/c_api.h"
#include "support/text.h"

#include <fmt/core.h>

namespace ostra {

bool begins_with_key(std::string_view line, std::string_view key, std::string_view also_joining) {
    // The prefix test comes first, so the character after the key exists whenever the lengths
    // differ; the key DEVICE does not match "DEVICES 1".
    return starts_with_ignoring_case(line, key) &&
           (line.size() == key.size() ||
            !(is_letter_or_digit(line[key.size()]) || is_one_of(line[key.size()], also_joining)));
}

UpsdConf render_upsd_conf(std::string_view text, std::span<const UPS_CLIENT_SLOT> clients) {
    UpsdConf conf;
    bool listens = false;
    for (const std::string_view line : split_lines(text)) {
        const bool acl = contains(line, "ACL"), accept = !acl && contains(line, "ACCEPT");
        // An ACL line with localhost or all stays, while an ACCEPT line stays only with localhost.
        if ((acl || accept) && !contains(line, "localhost") && !(acl && contains(line, "all")))
            continue;
        append_line(conf.text, line);
        listens = listens || (!acl && !accept && contains(line, "LISTEN"));
        if (!contains(line, "localhost") || !(acl || accept))
            continue;
        // An ACCEPT line for localhost gets its client lines too, but does not set this.
        conf.allows_local = conf.allows_local || acl;
        for (const UPS_CLIENT_SLOT &slot : clients)
            if (const std::string_view ip = field_text(slot.ip); !ip.empty())
                append_line(conf.text, acl ? fmt::format("ACL client_{} {}/32", slot.number, ip)
                                           : fmt::format("ACCEPT client_{}", slot.number));
    }
    if (!listens)
        append_line(conf.text, "LISTEN 0.0.0.0");
    return conf;
}

std::string render_apcupsd_conf(std::string_view text,
                                std::span<const std::pair<std::string_view, std::string>> changes) {
    std::string changed{text};
    // Each change works on the result of the one before and keeps a single separator character
    // after the key.
    for (const auto &[key, value] : changes) {
        std::string next;
        for (const std::string_view line : split_lines(changed)) {
            if (!begins_with_key(line, key))
                append_line(next, line);
            else if (line.size() == key.size())
                append_line(next, fmt::format("{} {}", line, value));
            else
                append_line(next, fmt::format("{}{}", line.substr(0, key.size() + 1), value));
        }
        changed = std::move(next);
    }
    return changed;
}

std::string render_monitor_line(bool drives_the_ups, std::string_view server_ip, std::string_view password) {
    if (drives_the_ups)
        return fmt::format("MONITOR zavoups@localhost 1 admin {} master", password);
    return fmt::format("MONITOR zavoups@{} 1 admin {} slave", server_ip, password);
}

} // namespace ostra
