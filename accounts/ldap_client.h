#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the directory code shares: the bind password and the directory search tool.

namespace ostra::ldap {

struct BindPassword {
    std::string clear;
    bool encoded; ///< false while the password still stands in clear, its encoded file not written
};

/// The bind password; a password that an older release kept in clear is encoded on the way. Nothing when
/// there is none or it cannot be read.
std::optional<BindPassword> bind_password();

/// A directory server as the client's settings give it.
struct Server {
    int ssl; ///< 1 LDAP over TLS, 2 start-TLS, else plain LDAP
    std::string_view host;
};

struct Search {
    int exit_status; ///< as `zavo_exec` reports it
    std::string output;
    std::string errors;
};

enum class Bind { simple, tool_default };

/// Runs the search tool on `server`, followed by `arguments`; with `Bind::tool_default` the tool chooses
/// how it authenticates.
Search search(const Server &server, const std::vector<std::string> &arguments, Bind bind = Bind::simple);

/// Posts an entry of the directory services' notice catalogue.
void notify(int entry);

} // namespace ostra::ldap
