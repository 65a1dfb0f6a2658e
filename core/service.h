#pragma once

#include "support/command.h"

#include <ostra/platform/cluster.h>

namespace ostra {

/// Runs a script of /etc/init.d with its output discarded, and waits for it.
Outcome run_init_script(std::string_view script, std::initializer_list<Argument> arguments);

template <typename... Arguments>
Outcome init_script(std::string_view script, const Arguments &...arguments) {
    return run_init_script(script, {arguments...});
}

/// The same, unless the unit does not have the script.
void init_script_if_present(std::string_view script, std::string_view action);

/// A service that the cluster manager controls when there is one, and its init script otherwise.
/// The results are the manager's, or the script's raw wait status; 0 means success either way.
struct Service {
    const char *script;
    HA_SERVICE_ID cluster_id;

    int start() const;
    int stop() const;
    int restart() const;
};

/// A program that is looked for by name. Units have pidof in two places, and each caller uses its own.
struct Daemon {
    const char *name;
    const char *pidof = "/sbin/pidof";

    bool is_running() const;
    std::vector<std::string> pids() const;
    /// Runs /bin/kill with an option such as "-HUP" on its processes, even when there is none.
    Outcome signal(const char *option) const;
};

} // namespace ostra
