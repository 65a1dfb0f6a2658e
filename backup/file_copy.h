#pragma once

#include "support/thread.h"

#include <dirent.h>
#include <memory>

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

} // namespace ostra::backup
