#include "support/lock_file.h"

#include "support/thread.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ostra {

Fd open_lock_file(ZString path, mode_t mode) {
    constexpr int flags = O_RDWR | O_NOFOLLOW;
    if (Fd existing = open_fd(path, flags); existing || errno != ENOENT)
        return existing;
    Fd created = open_fd(path, flags | O_CREAT | O_EXCL, mode);
    if (!created)
        return errno == EEXIST ? open_fd(path, flags) : Fd{};
    fchmod(created.get(), mode);
    return created;
}

LockFile::LockFile(ZString path, LockMode mode, mode_t mode_if_new)
    : LockFile{open_lock_file(path, mode_if_new), mode} {}

LockFile::LockFile(Fd file, LockMode mode, off_t start, off_t length)
    : file_{std::move(file)}, holder_{this_process()} {
    const short type = mode == LockMode::shared ? F_RDLCK : F_WRLCK;
    struct flock range = {.l_type = type, .l_whence = SEEK_SET, .l_start = start, .l_len = length};
    if (file_ && retry_interrupted([&] { return fcntl(file_.get(), F_OFD_SETLKW, &range); }) != 0)
        file_.reset();
}

// A forked child shares the open file, so closing alone would not release the lock,
// and the child for its part must leave it to the parent.
LockFile::~LockFile() {
    struct flock everything = {.l_type = F_UNLCK, .l_whence = SEEK_SET};
    if (file_ && holder_ == this_process())
        fcntl(file_.get(), F_OFD_SETLK, &everything);
}

} // namespace ostra
