#pragma once

#include "core/setting.h"

#include <ostra/sharing/ftp_settings.h>

// The FTP settings that the record, the generator and the service share.

namespace ostra::ftp {

inline constexpr char section[] = "FTP";

inline constexpr Number ssl_mode{section, "SSL MODE", FTP_SSL_PLAIN_LOGIN};
inline constexpr Number passive_mode{section, "Passive Enabled", 1};
inline constexpr Number passive_start{section, "Start", 55536};
inline constexpr Number passive_end{section, "End", 56559};
inline constexpr Number bandwidth_enabled{section, "Bandwidth Enabled", 0};
inline constexpr Number bandwidth_type{section, "Bandwidth type", FTP_BANDWIDTH_WHOLE};
inline constexpr Number whole_down{section, "Whole Max Download Rate", 100};
inline constexpr Number whole_up{section, "Whole Max Upload Rate", 20};
inline constexpr Number user_down{section, "User Max Download Rate", 100};
inline constexpr Number user_up{section, "User Max Upload Rate", 20};
inline constexpr Number max_conn_per_account{section, "Max connection per account", 10};
inline constexpr Text max_ssl_protocol{"System", "MaxSSLProtocol", "1.2"};

/// Fills the record from a loaded main configuration, as Ftp_Read_Tag does.
void read_tag(const IniFile &main, FTP_TAG &tag);

/// False for a value that the server would take for more than one word of an unquoted directive.
bool is_single_word(std::string_view value);

} // namespace ostra::ftp
