#pragma once

#include "core/setting.h"

// Keys of the main configuration file that more than one area reads. Each site builds its setting from the
// key, with its own default and rule: the same key is read differently in different places.
//
//     constexpr Number interface_count = keys::interface_number.as_number(0);

namespace ostra::keys {

// [Network]
inline constexpr Key interface_number{"Network", "Interface Number"};

// A device's own section, [eth0] and the like: `keys::configure.in(device)`.
inline constexpr Key configure{"", "Configure"};

// [System]
inline constexpr Key code_page{"System", "Code Page"};
inline constexpr Key max_ssl_protocol{"System", "MaxSSLProtocol"};
inline constexpr Key web_access_port{"System", "Web Access Port"};

// [ZWEB], the user web server
inline constexpr Key zweb_enable{"ZWEB", "Enable"};
inline constexpr Key zweb_port{"ZWEB", "Port"};
inline constexpr Key zweb_ssl_port{"ZWEB", "SSL_Port"};
inline constexpr Key zweb_webdav{"ZWEB", "Enable_WebDAV"};
inline constexpr Key zweb_user_permission{"ZWEB", "Enable_User_Permission"};

// [Appletalk]
inline constexpr Key afp_use_splice{"Appletalk", "use splice"};

// [FTP]
inline constexpr Key ftp_port{"FTP", "Port"};

// [Samba]
inline constexpr Key samba_enable{"Samba", "Enable"};
inline constexpr Key ou_filter{"Samba", "OU filter"};

// [LDAP]
inline constexpr Key ldap_enable{"LDAP", "Enable"};

} // namespace ostra::keys
