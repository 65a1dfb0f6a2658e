#pragma once

#include <ostra/netservices/vpn_users.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the VPN servers and clients share: their settings file, the user list and its lines.

namespace ostra::vpn {

inline constexpr char settings_file[] = "/etc/config/vpn.conf";
inline constexpr char user_file[] = "/etc/config/vpn_user_ex.conf";
inline constexpr char old_user_file[] = "/etc/config/vpn_user.conf";
/// The built-in administrator account, which always holds every right.
inline constexpr char administrator[] = "admin";

/// Makes sure of the VPN files before the settings are read or written: an empty settings file, and the
/// user list, migrated from the older one or holding the administrator alone. False when one is missing
/// and cannot be made.
bool ensure_files();

/// A user as its line stores it.
struct User {
    std::string name;
    bool pptp = false;
    bool openvpn = false;
    bool l2tp = false;
};

/// The user of a valid line: a non-empty name and at least three fields; a missing fourth is l2tp 0.
std::optional<User> parse_user(std::string_view line);
/// The users of the list in their order; nothing when the file cannot be read.
std::optional<std::vector<User>> read_users(const char *path = user_file);

enum class Connections { first, all };
/// Ends the user's PPTP and OpenVPN connections: the first of each kind, or every one. True when there
/// was one.
bool end_pptp_connections(std::string_view user, Connections which);
bool end_openvpn_connections(std::string_view user, Connections which);
inline void end_connections(std::string_view user, Connections which) {
    end_pptp_connections(user, which);
    end_openvpn_connections(user, which);
}

/// The lock of the VPN configuration, "/tmp/vpn_config.lock": a file that exists while a profile is
/// being written. It is tried five times, half a second apart.
class ConfigLock {
public:
    ConfigLock();
    ~ConfigLock();
    ConfigLock(const ConfigLock &) = delete;
    ConfigLock &operator=(const ConfigLock &) = delete;
    explicit operator bool() const { return held_; }

private:
    bool held_ = false;
};

/// The clear text of a password stored as base64; nothing when it is no base64 text of a fitting length.
std::optional<std::string> decode_access_code(std::string_view access_code);

/// Gives the settings file mode 0600 before a password is stored in it; later rewrites keep the mode.
bool seal_settings_file();

} // namespace ostra::vpn
