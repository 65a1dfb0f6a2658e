#pragma once

#include "core/setting.h"

#include <optional>
#include <ostra/system/dst_custom.h>
#include <vector>

// What the zone list, the customised periods and the zone-file scanners share.

namespace ostra {

inline constexpr char zone_sources[] = "/etc/zoneinfo.src/";
inline constexpr char compiled_zones[] = "/usr/share/zoneinfo/";
inline constexpr char configured_zone_file[] = "/etc/config/localtime";
inline constexpr char live_zone_file[] = "/etc/localtime";
inline constexpr char zic[] = "/usr/sbin/zic";

inline constexpr char period_store[] = "/etc/config/DST_Customized.conf";
inline constexpr Number period_count{"DST_Customized_Info", "Total DST Customized list", 0, period_store};

/// True for a path below the zoneinfo folders that stays there and fits a line of zic's source.
bool is_zone_path(const char *path);

inline std::string compiled_zone(std::string_view path) { return std::string{compiled_zones}.append(path); }

/// Copies the compiled zone to the configured zone file, as "cp" would.
bool install_compiled_zone(std::string_view path);

/// The row of new_offset_list for an offset in minutes; nothing for an offset that has no row.
std::optional<size_t> offset_row(int minutes);

/// The periods that Get_Customized_DST_Table read last in this process, in their sorted order.
std::vector<DST_CUSTOM_ENTRY> customised_periods();

} // namespace ostra
