#pragma once

#include "support/result.h"
#include "support/zstring.h"

#include <string>
#include <string_view>

// The secrets files of pppd ("pap-secrets", "chap-secrets") are shared by the WAN link and the VPN: each
// writer changes only its own lines.

namespace ostra {

/// A word of a secrets file between double quotes, with "\" and the quote escaped.
std::string quoted_secret_word(std::string_view text);
/// True for a user name or password that can go into a secrets file: no line break, and a password that
/// pppd would not take for a file to read.
bool is_secret_text(std::string_view user, std::string_view password);

/// Replaces the lines whose server (second word) is `server` by `line`, which takes the place of the first
/// of them or else goes at the end. Every other line stays; the file is left with mode 0600.
Status set_secret_line(ZString path, std::string_view server, std::string_view line);

} // namespace ostra
