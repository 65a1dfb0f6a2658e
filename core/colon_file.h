#pragma once

#include "support/replace_file.h"
#include "support/result.h"
#include "support/zstring.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Files of one record a line, whose fields are split at runs of ':' so that none is empty. Lines are read
// whole, however long. Appends and rewrites hold the file's lock, so that neither loses the other's line.

namespace ostra::colon_file {

/// The fields of a line without its line feed.
std::vector<std::string_view> fields(std::string_view line);

/// True when a caller's text would add a field or a line.
bool breaks_record(std::string_view text);

/// The lines of a file, each with its line feed when it has one; nothing when it cannot be read.
Result<std::vector<std::string>> lines(ZString path);

/// Adds a line, creating the file with `mode_if_new`; a last line without its line feed gets one first.
Status append(ZString path, std::string_view line, mode_t mode_if_new);

/// Adds `line` when `check` of the file's lines (none when the file is missing), under the file's
/// lock from the read to the write; `check` returns a code other than 0
/// to add nothing, and the result is that code, -1 when the line could not be written, or 0.
int append_checked(ZString path, const std::function<int(const std::vector<std::string_view> &lines)> &check,
                   std::string_view line, mode_t mode_if_new);

enum class Rewrite {
    done,       ///< the file holds the new lines
    unreadable, ///< the file could not be read; nothing changed
    unchanged,  ///< the edit found nothing to change; nothing was written
    failed,     ///< the new lines could not be stored; the old file stays
};

/// The edit returns the new text of the file from its lines, or nothing when there is nothing to change.
using Edit = std::function<std::optional<std::string>(const std::vector<std::string_view> &lines)>;

/// Replaces the file by what `edit` makes of it, under the file's lock from the read to the rename.
Rewrite rewrite(ZString path, const Edit &edit, const Permissions &permissions = {});

/// What a rewrite that looks for one record makes of a line.
enum class Line { malformed, other, target };

struct Replaced {
    std::string text;
    bool found; ///< whether a line was the target
};

/// The lines with the first target line replaced by `replacement` of it (an empty text drops it): the valid
/// lines before it are kept and the malformed ones dropped; every line after it is kept as it is.
Replaced replace_first(const std::vector<std::string_view> &lines,
                       const std::function<Line(std::string_view line)> &kind,
                       const std::function<std::string(std::string_view line)> &replacement);

/// A rewrite's result as a family reports it: 0 when done, -1 when the new lines could not be stored, else
/// the family's code for an unreadable file or for a record that is not there.
int result_of(Rewrite rewrite, int unreadable, int not_found);

} // namespace ostra::colon_file
