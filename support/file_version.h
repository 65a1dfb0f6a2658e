#pragma once

#include <cstdint>
#include <ctime>
#include <sys/stat.h>

namespace ostra {

/// What stat shows of a file's content, or of the names in a folder.
struct FileVersion {
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t changed; ///< nanoseconds

    static constexpr int64_t nanoseconds(const timespec &time) {
        return time.tv_sec * 1'000'000'000 + time.tv_nsec;
    }
    static FileVersion of(const struct stat &info) {
        return {info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_ctim)};
    }
    bool operator==(const FileVersion &) const = default;

    /// The file system's clock, to be read before the stat whose version may then have settled.
    static timespec clock() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now;
    }
    // Two edits within one tick of the file system's clock leave the same change time, so a version
    // stands for one content only when it was read well after that tick.
    bool is_settled_at(const timespec &read_at) const {
        const bool whole_seconds = changed % 1'000'000'000 == 0;
        return changed + (whole_seconds ? 3'000'000'000 : 50'000'000) < nanoseconds(read_at);
    }
};

} // namespace ostra
