#pragma once

#include "support/fd.h"
#include "support/result.h"
#include "support/zstring.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace ostra {

struct Owner {
    uid_t user;
    gid_t group;
};

/// The mode and owner of a file that is written. What is not stated is kept from the old file;
/// a new file then gets what open(2) would give it.
struct Permissions {
    std::optional<mode_t> mode;
    std::optional<Owner> owner;
};

inline constexpr Permissions owner_only{.mode = 0600};

/// Gives the file that `path` leads to a new content, durably and in one step: whatever fails or is killed,
/// the file is wholly old or wholly new. Links to it survive, and an unchanged file is not written. The new
/// file keeps the old one's extended attributes, its ACL and security labels among them, before any content
/// is written; a mode that is stated also limits what the ACL grants, as chmod does.
/// A device or a FIFO is simply written to.
Status replace_file(ZString path, std::string_view content, const Permissions &permissions = {});

/// An extended attribute of a file.
struct Attribute {
    std::string name, value;
    bool operator==(const Attribute &) const = default;
};
using Attributes = std::vector<Attribute>;

/// The new file that a replacement put in place.
struct MadeFile {
    struct stat info; ///< what fstat showed of it once it was in place
    /// Whether any later change of it is sure to show in its change time. So it is on file systems that stamp
    /// a change with a finer clock than their tick once the file's times have been looked at: there the
    /// rename, which came after such a look, bore a time less than half a tick after the written draft's.
    bool changes_show;
    /// The extended attributes that it took from the old file, unless it is new and has those its folder
    /// gave.
    std::optional<Attributes> attributes;
};

/// The same for a content that the caller knows the file not to have, which is written without comparing.
/// `made`, when given, learns what the new file is.
Status replace_changed_file(ZString path, std::string_view content, MadeFile *made = nullptr);

/// What a replacement finds of the file that it replaces.
struct OldFile {
    Fd file;             ///< open for reading when it is a regular file
    struct stat info {}; ///< what fstat showed of it, or lstat of anything else; a mode of 0 when missing
    /// The extended attributes of a regular file that is not open, when they are known to be unchanged.
    std::optional<Attributes> attributes;
};

/// Finds the file that an entry of an open folder names. The entry is looked at first, so that a FIFO or a
/// device there is not opened, and if it changes in between, what was opened counts.
Result<OldFile> open_old_file(int folder, ZString name);

/// replace_changed_file for an entry of an open folder, whose old file has been found already.
Status replace_changed_file_at(int folder, ZString name, const OldFile &old, std::string_view content,
                               MadeFile *made = nullptr);

/// The same for an entry of an open folder that others may write to: a link there is replaced, not followed.
/// Like "sed -i" or "mv", this turns anything but a folder into a regular file.
Status replace_file_at(int folder, ZString name, std::string_view content,
                       const Permissions &permissions = {});

/// replace_file_at for a fixed path in such a folder, such as /tmp.
Status replace_file_not_linked(ZString path, std::string_view content, const Permissions &permissions = {});

/// Like "cp": an existing target keeps its mode, owner and extended attributes, and a new one takes the
/// source's mode.
Status copy_file(ZString source, ZString target);

/// Like "mv" of one file. To another file system only a regular file moves, with its mode, owner and extended
/// attributes.
Status move_file(ZString source, ZString target);

} // namespace ostra
