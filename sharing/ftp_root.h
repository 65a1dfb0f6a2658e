#pragma once

#include "core/share_list.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The FTP root folder holds one relative link for each share below it; the server sees the shares there.

namespace ostra::ftp {

/// The sync application's folder: it is no share's, so it gets no link but a block of its own.
inline constexpr char zeesync_folder[] = "/share/Zeesync";

using ShareAccess = ListedShare;

enum class Relink {
    afresh, ///< every link of the folder goes, and each share gets a new one
    repair  ///< links that already lead to their share stay, and no link is removed for a share that left
};

/// Brings the links of `root` in line with the shares, and makes the homes share when there is none.
void relink_root(std::string_view root, const std::vector<ShareAccess> &shares, Relink how);

} // namespace ostra::ftp
