#pragma once

#include "core/ini_file.h"
#include "core/setting.h"

#include <ostra/platform/log.h>
#include <ostra/sharing/nfs_settings.h>

// The NFS export settings: one section per attribute, one key per share path.

namespace ostra {

inline constexpr char nfs_settings[] = OSTRA_NFS_SETTINGS;

/// The value of a share under each attribute, with the default that the area reads it with. The key of a
/// share is its folder: `allow_ip.named(path)`, where the path must outlive the setting.
constexpr Text nfs_attribute(ZString section, ZString fallback) {
    return Key{section, "", nfs_settings}.as_text(fallback);
}
inline constexpr Text allow_ip = nfs_attribute("AllowIP", "*");
inline constexpr Text export_access = nfs_attribute("Access", "FALSE");
inline constexpr Text permission = nfs_attribute("Permission", "ro");
inline constexpr Text auth_sys = nfs_attribute("Auth_sys", "1");
inline constexpr Text auth_krb5 = nfs_attribute("Auth_krb5", "0");
inline constexpr Text auth_krb5i = nfs_attribute("Auth_krb5i", "0");
inline constexpr Text auth_krb5p = nfs_attribute("Auth_krb5p", "0");
inline constexpr Text sync_option = nfs_attribute("Sync_option", "0");
inline constexpr Text wdelay_option = nfs_attribute("Wdelay_option", "1");
inline constexpr Text secure_option = nfs_attribute("Secure_option", "0");
inline constexpr Text squash_option = nfs_attribute("SquashOption", "no_root_squash");
inline constexpr Text anon_uid = nfs_attribute("AnonUID", "65534");
inline constexpr Text anon_gid = nfs_attribute("AnonGID", "65534");
inline constexpr Text subtree_check = nfs_attribute("SubtreeCheck", "no_subtree_check");
inline constexpr Text is_modified = nfs_attribute("Is_modified", "0");

inline constexpr Text settings_version{"Global", "Version", "", nfs_settings};
inline constexpr Text squash_checked{"Global", "squash_check", "", nfs_settings};

/// The share that version 4 clients and the default permission treat specially.
inline constexpr char public_share[] = "Public";

/// The folder of a share, which keys its settings; empty when the share has none.
std::string nfs_share_path(std::string_view name);

/// False for a path that cannot be a key of the settings file.
bool is_nfs_key(std::string_view path);

/// Stores one value of a share; false when it cannot be stored.
bool store(const Text &attribute, const std::string &path, std::string_view value);

/// An entry of the NFS notice catalogue, whose elements are numbered by their codes.
inline const NOTICE_ENTRY &nfs_notice(int code) { return A018_list[code]; }

inline constexpr char nfs_service_tag[] = "NFS Service";

} // namespace ostra
