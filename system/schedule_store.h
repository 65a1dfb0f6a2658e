#pragma once

#include "core/setting.h"

#include <ostra/system/power_schedule.h>
#include <vector>

// The schedule's file and its actions, which the action store, the alarms and the skips share.

namespace ostra {

inline constexpr char schedule_file[] = "/etc/config/schedule_boot_setting";
inline constexpr char schedule_section[] = "Schedule Booting And Shutdown";
inline constexpr Number schedule_enabled{schedule_section, "Enabled", 0, schedule_file};
inline constexpr Number action_count{schedule_section, "Count", 0, schedule_file};

/// The weekday, 0 for Sunday, of a schedule type that repeats on one day; -1 for the others.
constexpr int single_weekday(int schedule_type) {
    if (schedule_type == SB_EVERY_SUNDAY)
        return 0;
    return schedule_type >= SB_EVERY_MONDAY && schedule_type < SB_EVERY_SUNDAY ? schedule_type - 3 : -1;
}

/// Actions 1 to Count as they are stored, with the defaults of missing fields; at most SB_MAX_ACTIONS.
std::vector<SB_ACTION> read_actions(const IniFile &schedule);
SB_ACTION read_action(const IniFile &schedule, int n);

} // namespace ostra
