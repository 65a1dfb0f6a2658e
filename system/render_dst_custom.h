#pragma once

#include <optional>
#include <ostra/system/dst_custom.h>
#include <string>
#include <string_view>
#include <vector>

// The zic source of a zone whose daylight saving follows the administrator's periods.

namespace ostra {

/// What the source is made of.
struct CustomisedZone {
    std::string path;                      ///< the zone's path, "Europe/Paris"
    int position = 0;                      ///< its standard offset, in hundredths of an hour
    std::vector<DST_CUSTOM_ENTRY> periods; ///< in the order of their starts
};

// The parts of a period's twelve-digit local times, YYYYMMDDhhmm.
int year_of(std::string_view time);
/// "Jan" to "Dec"; null when the digits give no month.
const char *month_of(std::string_view time);
/// 1 to 31, else -1.
int day_of(std::string_view time);
/// "h:mm", the hour without a leading zero.
std::string hour_and_minute_of(std::string_view time);

/// The two Rule lines of a period; nothing when either of its months cannot be read, or a text of it has no
/// end within its field.
std::optional<std::string> render_rule_lines(const DST_CUSTOM_ENTRY &period);

/// The Rule lines of every period that has them, and the Zone line that uses them.
std::string render_customised_zone(const CustomisedZone &zone);

} // namespace ostra
