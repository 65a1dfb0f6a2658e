#pragma once

#include "support/replace_file.h"

#include <functional>

namespace ostra {

/// Holds the platform's lock of a file for a scope. Settings can be read and written meanwhile.
class FileLock {
public:
    enum Mode { read = 'r', write = 'w' };

    FileLock(ZString path, Mode mode);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    explicit operator bool() const { return held_; }

private:
    std::string path_;
    bool held_;
};

enum class IfMissing { fail, create };

/// Reads a file, and replaces it by what `edit` makes of its text, all under the file's lock.
Status edit_file(ZString path, const std::function<std::string(std::string_view text)> &edit,
                 IfMissing if_missing = IfMissing::fail, const Permissions &permissions = {});

/// The same line by line, without the line feeds: `edit` returns the line to write, or nothing to drop it.
Status edit_lines(ZString path, const std::function<std::optional<std::string>(std::string_view line)> &edit);

/// Drops the lines for which `is_unwanted` holds.
Status remove_lines(ZString path, const std::function<bool(std::string_view line)> &is_unwanted);

} // namespace ostra
