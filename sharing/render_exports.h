#pragma once

#include "sharing/nfs_bind.h"

#include <optional>
#include <ostra/sharing/nfs_exports.h>
#include <string>
#include <string_view>
#include <vector>

// The NFS exports table, made from the rows and options that were read of each exported share.

namespace ostra {

/// What a folder's entries share: the words of its options and its identity.
struct ExportOptions {
    std::string sync;
    std::string wdelay;
    std::string secure;
    std::string fsid;
};

/// A listed sub-folder of a device share.
struct ExportFolder {
    std::string path;
    ExportOptions options;
    /// Its name below the version 4 tree; nothing when the path does not hold the share's name.
    std::optional<std::string> v4_name;
};

struct ExportShare {
    std::string name;
    std::string path;
    std::vector<NFS_EXPORT_ROW> rows; ///< one per host entry, with the sec and permission to print
    ExportOptions options;
    ExportOptions v4_options;
    std::vector<ExportFolder> folders;
};

struct ExportsInput {
    bool pass4 = false;
    bool kerberos = false;
    std::vector<ExportShare> shares;
};

/// The whole table.
std::string render_exports(const ExportsInput &input);

/// The entries of a device share's sub-folders, each on a line of its own; in the version 4 pass under
/// their version 4 names.
std::string render_export_folders(const std::vector<ExportFolder> &folders,
                                  const std::vector<NFS_EXPORT_ROW> &rows, bool kerberos, bool pass4);

/// A path in the double quotes of the table, where exportfs reads an octal escape for any character.
std::string quoted_export_path(std::string_view path);

} // namespace ostra
