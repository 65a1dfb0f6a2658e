#include "sharing/ftp_root.h"

#include "support/file.h"
#include "support/path.h"

#include <ostra/platform/default_shares.h>
#include <unistd.h>

namespace ostra::ftp {
namespace {

std::string folder_prefix(std::string_view root) {
    return root.ends_with('/') ? std::string{root} : std::string{root} + '/';
}

/// A share below the root folder, which the server reaches through a link there.
bool is_below(std::string_view root, const ShareAccess &share) {
    return share.path != "%H" && share.path != zeesync_folder && share.path.starts_with(folder_prefix(root));
}

/// What the share's link holds: its path from the root folder on. A share whose own folder is where the link
/// would be needs none.
std::optional<std::string> link_text(std::string_view root, const ShareAccess &share) {
    const std::string prefix = folder_prefix(root);
    if (!is_below(root, share) || !is_plain_name(share.name) || prefix + share.name == share.path)
        return std::nullopt;
    return share.path.substr(prefix.size());
}

void remove_links(const std::string &root) {
    for (const std::string &name : list_folder(root).value_or(std::vector<std::string>{}))
        if (const std::string path = folder_prefix(root) + name; is_link(path))
            unlink(path.c_str());
}

/// Anything of the link's name that is not the right link goes, but never a folder. A link that cannot be
/// made leaves the share out of the server's view, and the other shares are still linked.
void make_link(const std::string &path, const std::string &text, Relink how) {
    if (how == Relink::repair) {
        if (read_link(path).value_or("") == text && is_link(path))
            return;
        if (const auto info = link_info(path); info && !S_ISDIR(info->st_mode))
            unlink(path.c_str());
    }
    [[maybe_unused]] const int linked = symlink(text.c_str(), path.c_str());
}

} // namespace

void relink_root(std::string_view root, const std::vector<ShareAccess> &shares, Relink how) {
    const std::string folder{root};
    const bool linkable = is_folder(folder);
    if (linkable && how == Relink::afresh)
        remove_links(folder);
    bool has_homes = false;
    for (const ShareAccess &share : shares) {
        if (!is_below(root, share))
            continue;
        has_homes |= share.name == "homes";
        if (const auto text = link_text(root, share); text && linkable)
            make_link(folder_prefix(root) + share.name, *text, how);
    }
    if (!has_homes)
        Create_Default_Homes_Share(0);
}

} // namespace ostra::ftp
