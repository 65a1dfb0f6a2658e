#pragma once

#include "core/ini_file.h"
#include "core/setting.h"

#include <ostra/platform/log.h>
#include <ostra/sharing/nfs_settings.h>

// The NFS export settings: one section per attribute, one key per share path.

namespace ostra {

inline constexpr char nfs_settings[] = OSTRA_NFS_SETTINGS;

struct NfsAttribute {
    const char *section;
    const char *fallback;

    /// The setting of the share at `path`, which must outlive it.
    Text of(const std::string &path) const { return Text{section, path, fallback, nfs_settings}; }
};

inline constexpr NfsAttribute allow_ip{"AllowIP", "*"};
inline constexpr NfsAttribute export_access{"Access", "FALSE"};
inline constexpr NfsAttribute permission{"Permission", "ro"};
inline constexpr NfsAttribute auth_sys{"Auth_sys", "1"};
inline constexpr NfsAttribute auth_krb5{"Auth_krb5", "0"};
inline constexpr NfsAttribute auth_krb5i{"Auth_krb5i", "0"};
inline constexpr NfsAttribute auth_krb5p{"Auth_krb5p", "0"};
inline constexpr NfsAttribute sync_option{"Sync_option", "0"};
inline constexpr NfsAttribute wdelay_option{"Wdelay_option", "1"};
inline constexpr NfsAttribute secure_option{"Secure_option", "0"};
inline constexpr NfsAttribute squash_option{"SquashOption", "no_root_squash"};
inline constexpr NfsAttribute anon_uid{"AnonUID", "65534"};
inline constexpr NfsAttribute anon_gid{"AnonGID", "65534"};
inline constexpr NfsAttribute subtree_check{"SubtreeCheck", "no_subtree_check"};
inline constexpr NfsAttribute is_modified{"Is_modified", "0"};

inline constexpr Text settings_version{"Global", "Version", "", nfs_settings};
inline constexpr Text squash_checked{"Global", "squash_check", "", nfs_settings};

/// The share that version 4 clients and the default permission treat specially.
inline constexpr char public_share[] = "Public";

/// The folder of a share, which keys its settings; empty when the share has none.
std::string nfs_share_path(std::string_view name);

/// False for a path that cannot be a key of the settings file.
bool is_nfs_key(std::string_view path);

/// Stores one value of a share; false when it cannot be stored.
bool store(const NfsAttribute &attribute, const std::string &path, std::string_view value);

/// An entry of the NFS notice catalogue, whose elements are numbered by their codes.
inline const NOTICE_ENTRY &nfs_notice(int code) { return A018_list[code]; }

inline constexpr char nfs_service_tag[] = "NFS Service";

} // namespace ostra
