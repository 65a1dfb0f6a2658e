#pragma once

#include "core/render_record_list.h"
#include "support/lock_file.h"
#include "support/result.h"
#include "support/zstring.h"

// Reading and writing list files of fixed-size records, whose layout core/render_record_list.h gives.

namespace ostra {

/// The header of a list file. ENOENT when it is missing, ENODATA when it is shorter than a header.
Result<RecordListHeader> read_record_list_header(ZString path);

/// The content of a list file; empty when it is missing or unreadable, which reads as an empty list.
std::string read_record_list(ZString path);

/// Replaces a list file with the text of `render_record_list`. On failure the old file stays.
Status write_record_list(const RecordListLayout &layout, const std::vector<const void *> &records);

/// Keeps other writers of the list file out while it is read, changed and written back.
LockFile lock_record_list(ZString path);

} // namespace ostra
