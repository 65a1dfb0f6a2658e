#pragma once

#include "support/fd.h"

namespace ostra {

enum class LockMode { shared, exclusive };

/// Opens a lock file without following a link. A missing one is created with exactly `mode`.
Fd open_lock_file(ZString path, mode_t mode);

/// An fcntl lock on a lock file. It belongs to this object and not to the process, so it also keeps
/// the threads of one process apart, and it does not nest.
class LockFile {
public:
    /// Creates the file when needed and waits for the lock.
    explicit LockFile(ZString path, LockMode mode = LockMode::exclusive, mode_t mode_if_new = 0600);
    /// Waits for the lock on `length` bytes of an open file; 0 means up to its end.
    LockFile(Fd file, LockMode mode, off_t start = 0, off_t length = 0);
    LockFile(LockFile &&) = default;
    ~LockFile();

    /// False when the lock could not be had.
    explicit operator bool() const { return static_cast<bool>(file_); }

private:
    Fd file_;
    pid_t holder_;
};

} // namespace ostra
