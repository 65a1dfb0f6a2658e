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

// [Alert]
inline constexpr Key alert_smtp_authentication{"Alert", "SMTP Authentication"};

// [LDAP]
inline constexpr Key ldap_enable{"LDAP", "Enable"};

} // namespace ostra::keys
