#include <ostra/platform/locks.h>

#include "platform/file_hold.h"
#include "platform/share_file.h"
#include "support/replace_file.h"
#include "support/scope_exit.h"

#include <sys/mman.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr int reading = 0;
constexpr int writing = 1;

// The new content is collected in memory, so that the file stays whole until it is complete.
FILE *open_draft() {
    Fd memory{memfd_create("Open_File", MFD_CLOEXEC)};
    FILE *stream = memory ? fdopen(memory.get(), "w+") : nullptr;
    if (stream)
        memory.release();
    return stream;
}

Status install_draft(const char *path, FILE *draft) {
    if (fflush(draft) != 0 || ferror(draft) || lseek(fileno(draft), 0, SEEK_SET) != 0)
        return Status::failure(EIO);
    const auto content = read_all(fileno(draft));
    return content ? replace_file(path, *content) : content.status();
}

} // namespace

int NAS_File_Lock(const char *path, int mode) {
    return (mode == 'r' || mode == 'w') &&
           hold_file(path, mode == 'r' ? LockMode::shared : LockMode::exclusive) >= 0;
}

int NAS_File_Unlock(const char *path) { return release_file(path); }

int Open_File(const char *path, int mode, FILE **stream) {
    if (!stream || (mode != reading && mode != writing))
        return -EINVAL;
    if (!NAS_File_Lock(path, mode == reading ? 'r' : 'w'))
        return Status::from_errno().code();
    if ((*stream = mode == reading ? fopen(path, "re") : open_draft()))
        return 0;
    const Status failure = Status::from_errno();
    NAS_File_Unlock(path);
    return failure.code();
}

int Close_File(const char *path, int mode, FILE *stream) {
    if (!stream)
        return -EINVAL;
    const ScopeExit close{[&] {
        fclose(stream);
        NAS_File_Unlock(path);
    }};
    return mode == writing ? install_draft(path, stream).code() : 0;
}

int NAS_Lock_Share_File() { return hold_file(share_lock_name, LockMode::exclusive); }

int NAS_Unlock_Share_File(int handle) { return release_hold(handle) ? 0 : -1; }
