#pragma once

#include "support/fd.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Reading files, and the housekeeping that a shell would do with rm, mkdir, touch and echo.
// Files whose content matters are written with replace_file.h.

namespace ostra {

/// stat(2), which follows links, and lstat(2), which does not.
Result<struct stat> file_info(ZString path);
Result<struct stat> link_info(ZString path);

bool exists(ZString path);
bool is_folder(ZString path);
bool is_link(ZString path);
/// A regular file of this process's own user. At a fixed name in a folder that others may write to, such as
/// /tmp, only such a file was put there by this user and cannot be replaced by another in a sticky folder.
constexpr bool is_own_regular_file(const struct stat &info) {
    return S_ISREG(info.st_mode) && info.st_uid == geteuid();
}
/// The same for what stands at `path`, a link not followed.
bool is_own_regular_file(ZString path);
constexpr bool is_same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Result<std::string> read_file(ZString path);
/// Reads a regular file of an open folder; a link is not followed and a FIFO not waited for.
Result<std::string> read_file_at(int folder, ZString name);
/// The same for a path in a folder that others may write to, such as /tmp: what they put in place of the
/// file is not read.
Result<std::string> read_file_not_linked(ZString path);
/// The same, and only a file of this process's own user: for a fixed name in such a folder whose content is
/// trusted, where a file that someone else put there first must count as missing.
Result<std::string> read_own_file_not_linked(ZString path);
/// The content of a file that need not exist yet: empty when it is missing, a failure when it is unreadable.
Result<std::string> read_file_or_empty(ZString path);
/// The first line without its line feed; empty for an empty file.
Result<std::string> read_first_line(ZString path);
/// The names in a folder, sorted, without "." and "..".
Result<std::vector<std::string>> list_folder(ZString path);

/// Writes in place, like "echo >": for devices and kernel files.
Status write_file(ZString path, std::string_view content);
/// Adds to the end with one write, like "echo >>": for logs.
Status append_file(ZString path, std::string_view content, mode_t mode_if_new = 0666);
/// Opens a log at a fixed name in a folder that others may write to, such as /tmp, for adding to its end:
/// a link or FIFO put in its place is neither written through nor waited on, and a file of another user's is
/// left alone. Nothing then, as when the log cannot be made.
Fd open_log_not_linked(ZString path, mode_t mode_if_new);
/// Creates an empty file, or renews the times of one that exists.
Status touch(ZString path);
/// Creates an empty file of exactly `mode` when nothing is there; one that exists is left alone.
Status create_if_missing(ZString path, mode_t mode);
/// Replaces whatever stands at `path` by a new empty file of this process's own, opened for `access`
/// (O_WRONLY or O_RDWR): for a fixed name in a folder that others may write to, such as /tmp, where a link or
/// FIFO put in its place would be followed or waited on. Nothing when another file took the name meanwhile.
Fd make_file_anew(ZString path, int access, mode_t mode);
/// Like "mkdir -p".
Status make_folders(ZString path, mode_t mode = 0777);
/// Like "rm -f": a missing file is no failure.
Status remove_file(ZString path);
/// Like "rm -rf": links are removed, never followed.
Status remove_tree(ZString path);

/// A new empty file of mode 0600 that is removed when the scope ends.
class TemporaryFile {
public:
    /// `pattern` is a path that ends in "XXXXXX".
    explicit TemporaryFile(std::string pattern);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    explicit operator bool() const { return static_cast<bool>(fd_); }
    const std::string &path() const { return path_; }
    int fd() const { return fd_.get(); }
    /// Leaves the file in place for someone else to move or remove.
    void keep() { kept_ = true; }

private:
    std::string path_;
    Fd fd_;
    bool kept_ = false;
};

} // namespace ostra
