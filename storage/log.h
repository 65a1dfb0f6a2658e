#pragma once

// The diagnostic log of the iSCSI code, "/var/log/iscsi_lib.log", switched and filtered by the store.

namespace ostra::iscsi {

enum LogLevel { log_error = 1, log_warning = 2, log_info = 4 };

inline constexpr char log_path[] = "/var/log/iscsi_lib.log";

/// Writes a message of this level when the store's mask lets it through. The settings are read once a
/// process. Returns 0, the status of a rotation that ran, or -1 when the log cannot be opened.
[[gnu::format(printf, 2, 3)]] int iscsi_lib_log(int level, const char *format, ...);

} // namespace ostra::iscsi
