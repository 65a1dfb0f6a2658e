#include "backup/render_rsync_jobs.h"

#include <fmt/format.h>

namespace ostra::backup {

std::string rsync_hour_list(int hour, int interval) {
    if (interval <= 1)
        return "*";
    interval = rsync_interval(interval);
    const int first = hour >= interval ? hour % interval : hour;
    std::string list;
    for (int i = 0; i < 24 / interval; ++i)
        list += fmt::format("{}{}", i ? "," : "", first + i * interval);
    return list;
}

std::optional<std::string> dated_crontab_line(int schedule_type, int minute, int hour, int week, int month,
                                              std::string_view command) {
    switch (schedule_type) {
    case 2:
        return fmt::format("{} {} * * * {}", minute, hour, command);
    case 3:
        return fmt::format("{} {} * * {} {}", minute, hour, week % 7, command);
    case 4:
        return fmt::format("{} {} {} * * {}", minute, hour, month, command);
    default:
        return std::nullopt;
    }
}

std::optional<std::string> rsync_crontab_line(const RsyncWhen &when, int job_number) {
    if (when.suspended)
        return std::nullopt;
    const std::string command = fmt::format("/etc/init.d/rsyncRR.sh Schedule{} 2>/dev/null", job_number);
    if (when.schedule_type == 7)
        return fmt::format("{} {} * * * {}", when.minute, rsync_hour_list(when.hour, when.interval_hours),
                           command);
    return dated_crontab_line(when.schedule_type, when.minute, when.hour, when.week, when.month, command);
}

} // namespace ostra::backup
