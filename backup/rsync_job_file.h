#pragma once

#include <string>

// Where the rsync jobs live, for the files of this folder that address single keys of a job.

namespace ostra::backup {

inline constexpr char rsync_jobs_file[] = "/etc/config/rsync_schedule.conf";
inline constexpr char rsync_logs_folder[] = "/etc/logs/rsync";

/// The section of a job number.
std::string rsync_section(int job_number);

} // namespace ostra::backup
