#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostra::backup {

/// When an rsync job runs by itself.
struct RsyncWhen {
    int schedule_type;
    int minute, hour, week, month;
    int interval_hours;
    bool suspended;
};

/// An interval as a job may have it: 1, 3, 6 or 12 hours, and 12 for anything else.
constexpr int rsync_interval(int hours) {
    return hours == 1 || hours == 3 || hours == 6 || hours == 12 ? hours : 12;
}

/// The hours of a job that runs every `interval` hours, from `hour` on: "*" for every hour, else the list
/// such as "2,8,14,20".
std::string rsync_hour_list(int hour, int interval);

/// The crontab line of a job that runs daily (2), weekly (3) or monthly (4) at `hour`:`minute`; none for
/// another kind. The rsync and cloud jobs share these three kinds.
std::optional<std::string> dated_crontab_line(int schedule_type, int minute, int hour, int week, int month,
                                              std::string_view command);

/// The job's crontab line; none for a suspended job or one that runs on demand only.
std::optional<std::string> rsync_crontab_line(const RsyncWhen &when, int job_number);

} // namespace ostra::backup
