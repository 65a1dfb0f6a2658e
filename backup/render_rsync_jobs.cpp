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

std::optional<std::string> rsync_crontab_line(const RsyncWhen &when, int job_number) {
    if (when.suspended)
        return std::nullopt;
    const std::string command = fmt::format("/etc/init.d/rsyncRR.sh Schedule{} 2>/dev/null", job_number);
    switch (when.schedule_type) {
    case 2:
        return fmt::format("{} {} * * * {}", when.minute, when.hour, command);
    case 3:
        return fmt::format("{} {} * * {} {}", when.minute, when.hour, when.week % 7, command);
    case 4:
        return fmt::format("{} {} {} * * {}", when.minute, when.hour, when.month, command);
    case 7:
        return fmt::format("{} {} * * * {}", when.minute, rsync_hour_list(when.hour, when.interval_hours),
                           command);
    default:
        return std::nullopt;
    }
}

} // namespace ostra::backup
