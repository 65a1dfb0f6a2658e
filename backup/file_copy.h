#pragma once

#include "support/thread.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

// What the copy walks of this folder share.

namespace ostra::backup {

enum class CopyEnd { done, read_failed, write_failed };

/// Copies what is left to read of one descriptor to another, a large chunk at a time.
CopyEnd copy_content(int from, int to);

struct CloseFolder {
    void operator()(DIR *folder) const {
        const NoCancel no_cancel;
        closedir(folder);
    }
};
using Folder = std::unique_ptr<DIR, CloseFolder>;

/// What a walk of one folder gives when the folder cannot be opened, or one of its entries cannot be read.
struct WalkEnds {
    int unopenable;
    int unreadable;
    bool tells_memory; ///< -ENOMEM in place of `unopenable` when memory ran out
};

/// Calls `visit(name, path, info)` for each entry of `folder` but "." and "..", in directory order, with what
/// lstat says of it (the visitor may change its copy). The first result that is not 0 ends the walk and is
/// returned; 0 at the end.
template <typename Visit>
int walk_entries(const std::string &folder, const WalkEnds &ends, Visit &&visit) {
    const Folder open{opendir(folder.c_str())};
    if (!open)
        return ends.tells_memory && errno == ENOMEM ? -ENOMEM : ends.unopenable;
    while (const dirent *entry = readdir(open.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path;
        path.reserve(folder.size() + 1 + name.size());
        path.append(folder).append(1, '/').append(name);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            return ends.unreadable;
        if (const int ended = visit(name, path, info))
            return ended;
    }
    return 0;
}

} // namespace ostra::backup
