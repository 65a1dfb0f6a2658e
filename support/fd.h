#pragma once

#include "support/result.h"
#include "support/zstring.h"

#include <fcntl.h>

namespace ostra {

/// Owns a file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_{fd} {}
    Fd(Fd &&other) noexcept : fd_{other.release()} {}
    Fd &operator=(Fd &&other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    /// Closes the descriptor, leaving errno alone, and takes `fd` in its place.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

/// open(2) and openat(2), always close-on-exec. On failure the result is false and errno is set.
Fd open_fd(ZString path, int flags, mode_t mode = 0666);
Fd open_fd_at(int folder, ZString name, int flags, mode_t mode = 0666);

struct Pipe {
    Fd read_end;
    Fd write_end;
};
Result<Pipe> make_pipe();

/// No input is read beyond this size, so a damaged or endless file cannot exhaust the memory.
inline constexpr size_t max_read_size = size_t{256} << 20;

/// Reads to the end of the input, or up to `expected_size` (what fstat gave of a regular file) when that
/// much is there; EFBIG beyond `max_read_size`.
Result<std::string> read_all(int fd, size_t expected_size = 0);
Status write_all(int fd, std::string_view data);

} // namespace ostra
