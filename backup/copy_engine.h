#pragma once

#include <ostra/backup/external_copy.h>

#include "core/setting.h"

#include <string>
#include <string_view>

// The external-drive copy's engine: the copy with progress, the count of what it will copy, and the job's
// small writers.

namespace ostra::backup {

inline constexpr char usb_mapping[] = "/etc/config/usb_share_mapping";
inline constexpr char esata_mapping[] = "/etc/config/esata_share_mapping";
/// The device mounted as a drive's share, by the drive's key in a mapping file without sections: "0" or
/// "none" when there is none.
inline constexpr Key drive_mapping{"", "USBDisk1", usb_mapping};

/// Copies a folder's tree into `destination`, making it; 0, -ENOENT when the source cannot be opened, or the
/// first failure of a file. Links are copied as links, and pipes, sockets and devices passed over.
int copy_tree(const std::string &source, const std::string &destination, bool skip_equal);
/// 0 (also for an unchanged file passed over, or a name that the target cannot store), -1 for a source that
/// cannot be read, -EINTR for a destination that cannot be written.
int copy_one_file(const std::string &source, const std::string &destination, bool skip_equal);
/// Adds the files, folders and bytes below a folder to the counters; 0, or -1 when it cannot be opened.
int count_tree(const std::string &folder, long long &files, long long &folders, long long &bytes);
/// 0 for a folder below /share/ that can be opened, else -1.
int check_backup_path(const std::string &path);
/// The list cut after its last ";" within 900 characters, with "..." in its place.
std::string shorten_share_list(std::string_view list);
const DISK_INFO *find_disk_by_name(const DISK_INFO *list, std::string_view name, int kind);

void write_process_log(const char *text, float percent);
int log_event(std::string_view text, int level);
void update_copy_led();
/// Writes a diagnostic line where `debug` and `debug_fp` say.
void trace(std::string_view line);

} // namespace ostra::backup
