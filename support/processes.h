#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ostra {

/// A process of the system, as its entry in /proc shows it.
struct RunningProcess {
    pid_t pid;
    /// Its argument vector; empty for a kernel thread or a process that ended meanwhile.
    std::vector<std::string> arguments;
};

/// The processes that run now, in the order of their numbers.
std::vector<RunningProcess> running_processes();

} // namespace ostra
