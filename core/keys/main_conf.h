#pragma once

#include "core/setting.h"

// Keys of the main configuration file that more than one area reads. Each site builds its setting from the
// key, with its own default and rule: the same key is read differently in different places.
//
//     constexpr Number interface_count = keys::interface_number.as_number(0);

namespace ostra::keys {

// [Network]
inline constexpr Key interface_number{"Network", "Interface Number"};

// A device's own section, [eth0] and the like: `keys::configure.in(device)`.
inline constexpr Key configure{"", "Configure"};

// [LDAP]
inline constexpr Key ldap_enable{"LDAP", "Enable"};

// [System]
inline constexpr Key server_name{"System", "Server Name"};
inline constexpr Key code_page{"System", "Code Page"};
inline constexpr Key web_access_port{"System", "Web Access Port"};
inline constexpr Key daylight_saving{"System", "Enable Daylight Saving Time"};

// [Stunnel]
inline constexpr Key stunnel_port{"Stunnel", "Port"};

// [Misc]; the profile calls find it in any letter case, and each key keeps the spelling it was first written
// with, for a file that has no such section yet.
inline constexpr Key configured{"Misc", "Configured"};
inline constexpr Key panel_setting_control{"Misc", "LCD Panel Setting Control"};
inline constexpr Key reset_password_switch{"Misc", "Reset Password Switch"};
inline constexpr Key buzzer_warning{"MISC", "Buzzer Warning Enable"};
inline constexpr Key stop_network_services{"MISC", "Stop Network Services"};
inline constexpr Key standby_timeout{"MISC", "Disk StandBy Timeout"};

} // namespace ostra::keys
