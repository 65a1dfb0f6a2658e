#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostra {

/// A line of the agent's configuration file: a key, a blank and the value.
struct Directive {
    std::string_view key;
    std::string value;
};

/// The file's text with each directive's line replaced, or appended when no line has its key. Lines without
/// a first word are dropped.
std::string set_directives(std::string_view text, std::span<const Directive> directives);

/// The value of the first line whose first word is `key`: the text after the blank that follows the
/// first word; empty when there is none.
std::optional<std::string> directive_value(std::string_view text, std::string_view key);

/// The SNMPv3 user and its security level, as the agent creates it.
struct SnmpUser {
    std::string_view name;
    unsigned auth_type;
    std::string_view auth_protocol;
    std::string_view auth_key;
    std::string_view priv_protocol;
    std::string_view priv_key;
};

/// The user's "createUser" definition, without a line end.
std::string render_snmp_user(const SnmpUser &user);

/// The fourth word of the last of the agent's own "usmUser" lines: its engine id.
std::optional<std::string> engine_id_in(std::string_view state);

} // namespace ostra
