#pragma once

#include "core/setting.h"

// Keys of the main configuration file that more than one file of this folder reads.

namespace ostra::backup::keys {

/// Whether the front-panel copy button may be used.
inline constexpr Key usb_copy_avail{"usb copy", "usb_copy_avail"};

/// The copy button's progress files, which have no sections: what the scanner counted and what the run has
/// copied so far.
inline constexpr char scan_status_file[] = "/tmp/otb_scan_status";
inline constexpr char copy_status_file[] = "/tmp/otb_copy_status";
inline constexpr Key scanned_count{"", "total_count", scan_status_file};
inline constexpr Key scanned_size{"", "total_size", scan_status_file};
inline constexpr Key copied_count{"", "copyed_count", copy_status_file};
inline constexpr Key copied_size{"", "copyed_size", copy_status_file};

} // namespace ostra::backup::keys
