#pragma once

#include "core/share_list.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The AFP server's configuration file, made from what was read of the settings, the share list and the mount
// table. netatalk has no escapes, so a name that would end its section or its quotes gives no file.

namespace ostra {

/// The directory login. Without a password (the secret file unreadable, or not on one line) the lines stop
/// after the login's name.
struct AfpLdap {
    std::string root_dn;
    std::optional<std::string> password;
    std::string host;
    std::string user_base;
    std::string group_base;
};

/// The mount that holds a volume's folder.
struct AfpMount {
    std::string point;
    bool read_only = false;
};

/// What the mount table says of a volume's folder.
struct AfpVolumeDb {
    bool judged = true;            ///< false for a folder that is taken for searchable without a look
    std::optional<AfpMount> mount; ///< the volume, when a mount covers the folder
};

/// A share of the list with what the platform and the file system say of it.
struct AfpShare {
    ListedShare share;
    bool msdfs_root = false;
    bool acl_supported = false; ///< the share supports access lists (asked only when they are on)
    bool image = false;         ///< an ISO image share, which is read-only and has no database
    AfpVolumeDb db;
};

struct AfpInput {
    std::string veto;
    bool splice = false;
    bool time_machine = false;
    int tm_storage_type = 0;
    long long tm_capacity = 0;
    std::string scheme = "cdb";
    int splice_size = 16384;
    int tm_splice = 0;
    int slash = 0;
    bool dhx2 = false;
    bool acl = false;
    std::optional<AfpLdap> ldap; ///< when the directory is on
    std::vector<AfpShare> shares;
};

/// The whole file, or nothing when a share's name, path or account would break it.
std::optional<std::string> render_afp(const AfpInput &input);

/// The fixed first block of the file.
std::string render_afp_global();
/// The directory lines, and whether they are complete.
std::pair<std::string, bool> render_afp_ldap(const AfpLdap &ldap);
/// A volume's database lines, and whether the volume is searchable.
std::pair<std::string, bool> render_afp_volume_db(const AfpVolumeDb &db, std::string_view scheme);
/// The line `key = "a","b"`, or nothing when a name would leave its quotes.
std::optional<std::string> render_afp_acl(std::string_view key, const AccountNames &names);

} // namespace ostra
