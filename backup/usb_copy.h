#pragma once

#include "support/command.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// What the copy button's runs, its engine and the camera import share: the progress counters of the process,
// the notification-centre messages and the log-engine notices.

namespace ostra::backup {

/// Files and bytes done and to do. One run at a time per process: the runs zero them when they start.
struct CopyCounts {
    uint64_t copied_files = 0;
    uint64_t copied_bytes = 0;
    uint64_t scanned_files = 0;
    uint64_t scanned_bytes = 0;
};
CopyCounts &copy_counts();
/// Writes the counts done to /tmp/otb_copy_status, and those to do to /tmp/otb_scan_status.
void publish_copied();
void publish_scanned();

/// Sends message `number` of the copy button with its template and its parameters, each one literal
/// argument; the notification tool's exit status.
int send_copy_message(int number, std::initializer_list<std::string_view> parameters = {});
/// Sends log-engine notice "MSG_OTC_00<number>", 1 to 9: 1 to 3 a run from the drive started, completed,
/// failed; 4 to 6 the same to the drive; 7 to 9 the same of the camera import.
void send_copy_notice(int number);

/// Copies a regular file 128 KiB at a time, the source opened first and a link at the destination never
/// followed: 0, -ENOENT (source), -ESRCH (destination), -ENOMEM or -EINTR (full). A failure removes only a
/// destination that was truncated or made, and with `report` sends the failure message.
int copy_plain_file(const char *src, const char *dst, bool report);

/// The time-stamped folder names of a day below `base`: "20260131", then "20260131-1" and on.
std::string new_dated_folder(std::string_view base);

} // namespace ostra::backup
