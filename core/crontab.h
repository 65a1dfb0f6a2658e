#pragma once

namespace ostra {

/// Edit it with the exported calls or with file_edit.h, which take the same lock.
/// A FileLock around several edits makes them one step for other editors.
inline constexpr char crontab_file[] = "/etc/config/crontab";

} // namespace ostra
