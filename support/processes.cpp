#include "support/processes.h"

#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>

namespace ostra {

std::vector<RunningProcess> running_processes() {
    std::vector<RunningProcess> processes;
    for (const std::string &entry : list_folder("/proc").value_or(std::vector<std::string>{})) {
        const auto pid = parse_integer(entry);
        if (!pid || *pid <= 0)
            continue;
        RunningProcess &process = processes.emplace_back(RunningProcess{static_cast<pid_t>(*pid), {}});
        const std::string command_line = read_file(fmt::format("/proc/{}/cmdline", entry)).value_or("");
        // Each argument ends with a NUL, unless the process rewrote them.
        if (command_line.empty())
            continue;
        for (const std::string_view argument : split(command_line, '\0'))
            process.arguments.emplace_back(argument);
        if (command_line.back() == '\0')
            process.arguments.pop_back();
    }
    return processes;
}

} // namespace ostra
