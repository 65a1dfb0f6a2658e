#pragma once

// What in-unit leaves in a unit for the rig.

namespace rig {

inline constexpr char unit_folder[] = "/.unit";
inline constexpr char command_log[] = "/.unit/commands";
inline constexpr char real_sysfs[] = "/.unit/sys";
/// A folder of the machine's own disk, when in-unit was given one with --disk.
inline constexpr char disk_folder[] = "/.unit/disk";
/// The /etc of the unpacked programs.
inline constexpr char programs_etc[] = "/.unit/etc";

} // namespace rig
