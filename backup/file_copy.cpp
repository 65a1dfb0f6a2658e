#include "backup/file_copy.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace ostra::backup {

CopyEnd copy_content(int from, int to) {
    std::array<char, 65536> chunk;
    for (;;) {
        const ssize_t got = read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return CopyEnd::read_failed;
        if (got == 0)
            return CopyEnd::done;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = write(to, chunk.data() + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return CopyEnd::write_failed;
            written += put;
        }
    }
}

} // namespace ostra::backup
