#pragma once

#include "support/zstring.h"

#include <optional>
#include <ostra/system/resource.h>
#include <string>

// What the samples and the figures both read of a process.

namespace ostra {

/// Far more than a process's line of /proc/<pid>/stat takes.
inline constexpr size_t max_stat_size = 2047;

/// The most rows of a processor table: the kernel counts at most 8192 processors, after the row of all.
inline constexpr int most_cpu_rows = 8193;
/// The most rows of a process table: one for each process id that the kernel can give.
inline constexpr int most_processes = 4194304;

/// What one read gives of a file, at most `limit` bytes; empty when it cannot be read.
std::string read_at_most(ZString path, size_t limit);

/// A process's line of /proc/<pid>/stat; nothing when it lacks the name in parentheses or the fields after.
std::optional<PROC_STAT_SAMPLE> parse_process_stat(std::string_view text);

} // namespace ostra
