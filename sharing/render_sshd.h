#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The SSH daemon's configuration and the administrator's list that it is made from.

namespace ostra {

/// An item of the administrator's list with its values.
struct SshdItem {
    std::string name;
    std::vector<std::string> values;
};

/// The list's file: each item on a line, a value with a blank in double quotes.
std::string render_sshd_user_config(std::span<const SshdItem> items);

struct SshdInput {
    bool tcp_forwarding = false;
    /// The accounts that may log in; the administrator alone when there are none.
    std::vector<std::string> allowed;
};

/// The daemon's file, or nothing when an account cannot be written so that the daemon reads it whole.
std::optional<std::string> render_sshd_config(const SshdInput &input);

/// An account as the daemon's parser reads it back: as it is when nothing in it is special there, else in
/// double quotes with its backslashes doubled. Nothing for a name that no quoting keeps whole.
std::optional<std::string> sshd_account(std::string_view name);

} // namespace ostra
