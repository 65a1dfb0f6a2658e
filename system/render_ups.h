#pragma once

#include <ostra/system/ups.h>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// The UPS daemons' files, each from the file as it is and what changes in it.

namespace ostra {

/// A line that begins with `key`, in any letter case, and goes on with neither a letter nor a digit nor one
/// of `also_joining`.
bool begins_with_key(std::string_view line, std::string_view key, std::string_view also_joining = "");

/// The UPS server's file, and whether one of its ACL lines names localhost: the clients are allowed only
/// then.
struct UpsdConf {
    std::string text;
    bool allows_local = false;
};

/// The server's file without the earlier clients' lines, with a line for each client that has an address
/// after each line that allows localhost, and with a LISTEN line when it has none.
UpsdConf render_upsd_conf(std::string_view text, std::span<const UPS_CLIENT_SLOT> clients);

/// The APC daemon's file with each value in place of what follows its key and separator on each line that
/// begins with the key.
std::string render_apcupsd_conf(std::string_view text,
                                std::span<const std::pair<std::string_view, std::string>> changes);

/// The monitor's line of the UPS: of this unit when it drives the UPS, else of the server at `server_ip`.
std::string render_monitor_line(bool drives_the_ups, std::string_view server_ip, std::string_view password);

} // namespace ostra
