#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the alert mail and the SMTP client share: recipients and header texts.

namespace ostra {

/// A mail goes to at most this many recipients of a list.
inline constexpr size_t max_recipients = 20;

/// The non-empty addresses between any of `separators`, each without the carriage return that a list of
/// CR LF lines leaves; the first `max_recipients` of them.
std::vector<std::string_view> split_recipients(std::string_view list, std::string_view separators);

/// False for an address that would end a header or an SMTP command, or its angle brackets.
bool can_address(std::string_view address);

/// A text for a header or a command: each line end becomes a blank.
std::string one_line(std::string_view text);

/// The address up to its '@', in quotes, and the address in angle brackets.
std::string name_and_address(std::string_view address);

} // namespace ostra
