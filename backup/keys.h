#pragma once

#include "core/setting.h"

// Keys of the main configuration file that more than one file of this folder reads.

namespace ostra::backup::keys {

/// Whether the front-panel copy button may be used.
inline constexpr Key usb_copy_avail{"usb copy", "usb_copy_avail"};

} // namespace ostra::backup::keys
