#pragma once

#include "core/keys/main_conf.h"
#include "core/record.h"

#include <ostra/sharing/ftp_settings.h>

// The FTP settings that the record, the generator and the service share.

namespace ostra::ftp {

inline constexpr char section[] = "FTP";

constexpr Key key(ZString name) { return Key{section, name}; }

/// Read as off unless "True" by the record, and as on unless "FALSE" by the service.
inline constexpr Key enable = key("Enable");
inline constexpr Number ssl_mode = key("SSL MODE").as_number(FTP_SSL_PLAIN_LOGIN);
inline constexpr Number passive_mode = key("Passive Enabled").as_number(1);
inline constexpr Number passive_start = key("Start").as_number(55536);
inline constexpr Number passive_end = key("End").as_number(56559);
inline constexpr Number bandwidth_enabled = key("Bandwidth Enabled").as_number(0);
inline constexpr Number bandwidth_type = key("Bandwidth type").as_number(FTP_BANDWIDTH_WHOLE);
inline constexpr Number whole_down = key("Whole Max Download Rate").as_number(100);
inline constexpr Number whole_up = key("Whole Max Upload Rate").as_number(20);
inline constexpr Number user_down = key("User Max Download Rate").as_number(100);
inline constexpr Number user_up = key("User Max Upload Rate").as_number(20);
inline constexpr Number max_conn_per_account = key("Max connection per account").as_number(10);
inline constexpr Text max_ssl_protocol = keys::max_ssl_protocol.as_text("1.2");

/// Fills the record from a loaded main configuration, as Ftp_Read_Tag does.
void read_tag(const IniFile &main, FTP_TAG &tag);

/// The record that a reset writes: the defaults, with the server named, switched on and not on Unicode.
FTP_TAG factory_tag();

/// False for a value that the server would take for more than one word of an unquoted directive.
bool is_single_word(std::string_view value);

} // namespace ostra::ftp
