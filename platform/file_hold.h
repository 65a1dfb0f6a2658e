#pragma once

#include "support/lock_file.h"

namespace ostra::platform {

/// Takes one hold of a file's lock for the calling thread, and returns its handle or -1.
int hold_file(ZString path, LockMode mode);
/// Gives up the calling thread's latest hold of a file, or the one with a handle.
bool release_file(ZString path);
bool release_hold(int handle);

/// A file that is to be written, as a hold of its lock and its replacement both need it.
struct FileToWrite {
    Fd folder;        ///< the folder that holds it, open for reading
    std::string name; ///< its name there, links followed
    std::string lock_path;
};
/// Follows the links of `path` and opens its folder, which must exist.
Result<FileToWrite> find_file_to_write(ZString path);

/// A hold for a scope.
class FileHold {
public:
    FileHold(ZString path, LockMode mode) : handle_{hold_file(path, mode)} {}
    FileHold(const FileToWrite &file, LockMode mode);
    ~FileHold() { release_hold(handle_); }
    FileHold(const FileHold &) = delete;
    FileHold &operator=(const FileHold &) = delete;

    explicit operator bool() const { return handle_ >= 0; }

private:
    int handle_;
};

/// A reader's lock, which keeps it from seeing a file that a lock holder is editing in place.
/// Nothing when the calling thread holds the lock already or nobody ever did.
std::optional<LockFile> wait_for_writer(ZString path);

} // namespace ostra::platform
