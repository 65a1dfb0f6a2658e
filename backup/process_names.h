#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ostra::backup {

/// The command name of a process, as its stat file shows it between the first "(" and the last ")"; empty
/// when the process is gone.
std::string command_name(pid_t pid);

/// Sends the signal to every process of that command name but the caller.
void signal_named(std::string_view name, int signal);

/// The process id that a pid file's text begins with, as "%d" reads it; none without one, and none for an id
/// below 1, which `kill` would take for a process group.
std::optional<pid_t> pid_in_text(std::string_view text);
/// The same of a file's first line; none when the file cannot be read.
std::optional<pid_t> pid_in_file(const char *path);

/// Sends the signal to the process whose id a file holds; an id below 1 is never signalled.
void signal_from_pid_file(const char *path, int signal);

/// Forks a process that nobody has to wait for: an intermediate child forks it and ends at once, and is
/// waited for here, so that no zombie stays with the caller. 0 in the new process, else the intermediate's
/// id, or -1 when the fork failed.
pid_t fork_unwaited();

} // namespace ostra::backup
