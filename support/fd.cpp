#include "support/fd.h"

#include "support/thread.h"

#include <algorithm>
#include <unistd.h>

namespace ostra {

void Fd::reset(int fd) {
    if (fd_ >= 0) {
        const NoCancel no_cancel;
        const int error = errno;
        close(fd_);
        errno = error;
    }
    fd_ = fd;
}

Fd open_fd(ZString path, int flags, mode_t mode) { return open_fd_at(AT_FDCWD, path, flags, mode); }

Fd open_fd_at(int folder, ZString name, int flags, mode_t mode) {
    if (name.is_null()) {
        errno = EINVAL;
        return {};
    }
    return Fd{
        retry_interrupted([&] { return openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode); })};
}

Result<Pipe> make_pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return Status::from_errno();
    return Pipe{Fd{ends[0]}, Fd{ends[1]}};
}

Result<std::string> read_all(int fd, size_t expected_size) {
    constexpr size_t first_piece = 4096;
    if (expected_size > max_read_size)
        return Status::failure(EFBIG);

    std::string data(expected_size ? expected_size + 1 : first_piece, '\0');
    for (size_t used = 0; used <= max_read_size;) {
        if (used == data.size())
            data.resize(std::min(2 * used, max_read_size + 1));
        const ssize_t count = retry_interrupted([&] { return read(fd, &data[used], data.size() - used); });
        if (count < 0)
            return Status::from_errno();
        if (count == 0) {
            data.resize(used);
            return data;
        }
        used += count;
        // A regular file of the size that fstat gave is read whole; a kernel file that says so reads short.
        if (expected_size && used == expected_size) {
            data.resize(used);
            return data;
        }
    }
    return Status::failure(EFBIG);
}

Status write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t count = retry_interrupted([&] { return write(fd, data.data(), data.size()); });
        if (count <= 0)
            return count < 0 ? Status::from_errno() : Status::failure(EIO);
        data.remove_prefix(count);
    }
    return {};
}

} // namespace ostra
