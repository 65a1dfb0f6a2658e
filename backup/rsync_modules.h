#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostra::backup {

/// How a remote rsync server's module list is asked for.
struct ModuleQuery {
    std::string client;  ///< the rsync client
    std::string address; ///< the server's address as the client takes it, up to and with "::"
    int port;
};

/// The modules that the server lists and that a dry run can enter; nothing when the listing failed.
std::optional<std::vector<std::string>> enterable_modules(const ModuleQuery &query);

/// Frees a module array of the C interface, ended by NULL, and clears the caller's pointer.
void free_modules(char ***modules);

/// Gives the caller the modules as an array of copies ended by NULL; their number, or -1 without an array.
int hand_over_modules(const std::optional<std::vector<std::string>> &found, char ***modules);

} // namespace ostra::backup
