#pragma once

#include "platform/ini_document.h"

// How shares are kept in the SMB configuration.

namespace ostra::platform {

/// Locked, ahead of the file itself, by whoever changes the shares or needs them to stand still.
inline constexpr char share_lock_name[] = "/var/lock/shares";

std::vector<std::string_view> share_names(const IniDocument &smb_conf);

/// The accounts of a list such as `"ann",@"the staff"`, without their quotes.
std::vector<std::string> parse_accounts(std::string_view list);
std::string format_accounts(const std::vector<std::string> &accounts);

} // namespace ostra::platform
