#pragma once

#include <string>
#include <string_view>

// What the daemon's configuration always says, which the administrator's list cannot override.

namespace ostra {

struct SshdDefault {
    std::string_view name;
    std::string_view value;
};

inline constexpr SshdDefault sshd_default_items[] = {
    {"Protocol", "2"},
    {"HostKey", "/etc/ssh/ssh_host_rsa_key"},
    {"HostKey", "/etc/ssh/ssh_host_dsa_key"},
    {"PermitRootLogin", "yes"},
    {"UseDNS", "no"},
    {"Subsystem", "sftp /usr/libexec/sftp-server"},
};

/// A name or value as sshd reads it back: a blank is quoted, while a quote, a tab or a line break has no
/// escape there.
constexpr bool is_sshd_word(std::string_view text) { return text.find_first_of("\"\t\r\n") == text.npos; }

/// A value as the daemon's files hold it: in double quotes when it has a blank.
inline std::string quoted_if_spaced(std::string_view value) {
    return value.find(' ') == value.npos ? std::string{value} : "\"" + std::string{value} + "\"";
}

} // namespace ostra
