#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace ostra::backup {

/// The command name of a process, as its stat file shows it between the first "(" and the last ")"; empty
/// when the process is gone.
std::string command_name(pid_t pid);

/// Sends the signal to every process of that command name but the caller.
void signal_named(std::string_view name, int signal);

/// Sends the signal to the process whose id a file holds; an id below 1 is never signalled.
void signal_from_pid_file(const char *path, int signal);

} // namespace ostra::backup
