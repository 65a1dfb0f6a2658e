#include "backup/process_names.h"

#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostra::backup {

std::string command_name(pid_t pid) {
    const auto stat = read_first_line(fmt::format("/proc/{}/stat", pid));
    if (!stat)
        return {};
    const std::string line = stat->substr(0, 255);
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    return open == std::string::npos || close == std::string::npos || close < open
               ? std::string{}
               : line.substr(open + 1, close - open - 1);
}

void signal_named(std::string_view name, int signal) {
    const auto entries = list_folder("/proc");
    if (!entries)
        return;
    for (const std::string &entry : *entries) {
        if (entry.empty() || !is_all_digits(entry))
            continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(entry.c_str(), nullptr, 10));
        if (pid > 0 && pid != getpid() && command_name(pid) == name)
            (void)kill(pid, signal);
    }
}

std::optional<pid_t> pid_in_text(std::string_view text) {
    const auto pid = scan_int(text);
    return pid && *pid > 0 ? std::optional{static_cast<pid_t>(*pid)} : std::nullopt;
}

std::optional<pid_t> pid_in_file(const char *path) {
    const auto line = read_first_line(path);
    return line ? pid_in_text(*line) : std::nullopt;
}

void signal_from_pid_file(const char *path, int signal) {
    if (const auto pid = pid_in_file(path))
        (void)kill(*pid, signal);
}

pid_t fork_unwaited() {
    const pid_t child = fork();
    if (child < 0)
        return child;
    if (child == 0) {
        if (fork() != 0)
            _exit(0);
        return 0;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child;
}

} // namespace ostra::backup
