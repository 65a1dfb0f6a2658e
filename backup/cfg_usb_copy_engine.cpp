#include <ostra/backup/usb_copy_engine.h>

#include "backup/file_copy.h"
#include "backup/keys.h"
#include "backup/usb_copy.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <new>
#include <ostra/backup/usb_copy_settings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace ostra;

extern "C" {
char (*ignore_copyed_list)[512] = nullptr;
int ignore_copyed_count = 0;
}

namespace {

constexpr size_t plain_chunk = size_t{128} << 10;
constexpr size_t sparse_chunk = size_t{32} << 10;
constexpr long proc_magic = 0x9FA0;
constexpr std::string_view finder_file = ":2eDS_Store";

enum class Walk { copy, prune };

/// A source folder that cannot be opened, or an entry of it that cannot be read, ends its walk as missing.
constexpr backup::WalkEnds source_walk{.unopenable = -ENOENT, .unreadable = -ENOENT, .tells_memory = true};

std::string joined(std::string_view folder, std::string_view name) {
    return fmt::format("{}/{}", folder, name);
}

bool is_dot(std::string_view name) { return name == "." || name == ".."; }

bool in_skip_list(std::string_view source) {
    if (!ignore_copyed_list)
        return false;
    for (int i = 0; i < ignore_copyed_count; ++i)
        if (source == std::string_view{ignore_copyed_list[i], strnlen(ignore_copyed_list[i], 512)})
            return true;
    return false;
}

bool on_proc(const std::string &path) {
    struct statfs info {};
    return statfs(path.c_str(), &info) == 0 && info.f_type == proc_magic;
}

/// Folders that no walk enters: the unit's own, the Mac's in mode 2 (the prune always keeps them), the proc
/// file system, and, on the way to the drive, the skip list.
bool passed_over(std::string_view name, const std::string &path, const std::string &source, int direction,
                 int mode, Walk walk) {
    if (is_dot(name) || name == ".digest" || name == ".streams" || name == "@Recycle")
        return true;
    if ((mode == 2 || walk == Walk::prune) &&
        (name == ".AppleDB" || name == ".AppleDesktop" || name == ".AppleDouble"))
        return true;
    return on_proc(path) || (direction == USB_COPY_TO_USB && in_skip_list(source));
}

bool keeps_owners(int fs_code) { return fs_code == 7 || fs_code == 8; }

void give_attributes(const std::string &path, const struct stat &source, int fs_code) {
    // A file system of the drive that keeps no modes or owners is no failure of the copy.
    if (fchmodat(AT_FDCWD, path.c_str(), source.st_mode & 07777, 0) != 0)
        errno = 0;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    (void)utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (keeps_owners(fs_code) &&
        fchownat(AT_FDCWD, path.c_str(), source.st_uid, source.st_gid, AT_SYMLINK_NOFOLLOW) != 0)
        errno = 0;
}

void report_failure(const char *src, const char *dst, int error) {
    (void)backup::send_copy_message(162, {src, dst, std::strerror(error)});
}

bool unchanged(const std::string &destination, const struct stat &source) {
    struct stat info {};
    return lstat(destination.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size == source.st_size && info.st_mtim.tv_sec == source.st_mtim.tv_sec;
}

/// A folder at the destination that is not a link; an existing one is fine.
bool destination_folder(const std::string &path) {
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    struct stat info {};
    return errno == EEXIST && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<char[]> buffer_of(size_t size) {
    return std::unique_ptr<char[]>{new (std::nothrow) char[size]};
}

/// Writes the whole piece; false on a short write or a failure.
bool write_whole(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

/// Reads up to `size` bytes, fewer only at the end of the file or on a failure (-1).
ssize_t read_whole(int fd, char *data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t piece = read(fd, data + got, size - got);
        if (piece < 0 && errno == EINTR)
            continue;
        if (piece < 0)
            return -1;
        if (piece == 0)
            break;
        got += static_cast<size_t>(piece);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

namespace ostra::backup {

int copy_plain_file(const char *src, const char *dst, bool report) {
    const auto report_failure = [report](const char *from_path, const char *to_path, int error) {
        if (report)
            ::report_failure(from_path, to_path, error);
    };
    const Fd from = open_fd(src, O_RDONLY | O_NOFOLLOW);
    if (!from) {
        report_failure(src, dst, errno);
        return -ENOENT;
    }
    const Fd to = open_fd(dst, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
    if (!to) {
        // Nothing was made or truncated, and a link at the destination stays as it is.
        report_failure(src, dst, errno);
        return -ESRCH;
    }
    int result = 0;
    int error = ENOMEM;
    if (const auto chunk = buffer_of(plain_chunk); !chunk) {
        result = -ENOMEM;
    } else {
        for (;;) {
            const ssize_t got = read(from.get(), chunk.get(), plain_chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                break;
            if (got < 0) {
                error = errno;
                result = -ENOENT;
                break;
            }
            errno = ENOSPC;
            if (!write_whole(to.get(), chunk.get(), static_cast<size_t>(got))) {
                error = errno;
                result = -EINTR;
                break;
            }
        }
    }
    if (result < 0) {
        (void)unlink(dst);
        report_failure(src, dst, error);
    }
    return result;
}

} // namespace ostra::backup

namespace {

bool all_zero(const char *data, size_t size) {
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

/// Writes or skips the runs of data and hole blocks of one chunk; 0 or minus errno.
int put_runs(int fd, const char *chunk, size_t size, size_t block) {
    size_t start = 0;
    while (start < size) {
        const bool hole = all_zero(chunk + start, std::min(block, size - start));
        size_t end = start;
        while (end < size && all_zero(chunk + end, std::min(block, size - end)) == hole)
            end += std::min(block, size - end);
        if (hole) {
            if (lseek(fd, static_cast<off_t>(end - start), SEEK_CUR) < 0)
                return -errno;
        } else if (!write_whole(fd, chunk + start, end - start)) {
            return -EINTR;
        }
        start = end;
    }
    return 0;
}

int sparse_copy(const char *src, const char *dst, long long size, int block_size, const struct stat &st) {
    const Fd from = open_fd(src, O_RDONLY | O_NOFOLLOW);
    if (!from)
        return -errno;
    Fd to = open_fd(dst, O_WRONLY | O_CREAT | O_TRUNC | O_NOATIME | O_NOFOLLOW, st.st_mode & 0777);
    if (!to)
        return errno == ELOOP ? -ESRCH : -errno;
    int result = 0;
    const auto chunk = buffer_of(sparse_chunk);
    if (!chunk)
        result = -ENOMEM;
    const size_t block = block_size > 0 ? static_cast<size_t>(block_size) : 512;
    for (long long remaining = size; result == 0 && remaining > 0;) {
        const size_t want = static_cast<size_t>(std::min<long long>(remaining, sparse_chunk));
        errno = 0;
        const ssize_t got = read_whole(from.get(), chunk.get(), want);
        if (got < 0) {
            result = -errno;
            break;
        }
        result = put_runs(to.get(), chunk.get(), static_cast<size_t>(got), block);
        if (static_cast<size_t>(got) < want)
            break; // the file shrank
        remaining -= got;
    }
    if (result == 0 && ftruncate(to.get(), st.st_size) != 0)
        result = errno == ENOSPC || errno == EFBIG ? -EINTR : -errno;
    // As in the plain copy, a drive that keeps no modes or owners still keeps the file.
    if (result == 0) {
        if (fchmod(to.get(), st.st_mode & 0777) != 0)
            errno = 0;
        if (fchown(to.get(), st.st_uid, st.st_gid) != 0)
            errno = 0;
    }
    to.reset();
    if (result < 0)
        (void)unlink(dst);
    return result;
}

int copy_walk(const std::string &src, const std::string &dst, int direction, int mode, int fs_code,
              int sparse) {
    backup::CopyCounts &counts = backup::copy_counts();
    return backup::walk_entries(
        src, source_walk, [&](std::string_view name, const std::string &from, const struct stat &info) {
            const std::string to = joined(dst, name);
            if (S_ISREG(info.st_mode)) {
                if (mode == 2 && name == finder_file)
                    return 0;
                if ((mode != 1 && mode != 2) || !unchanged(to, info)) {
                    const int copied = _otb_copy_file(from.c_str(), to.c_str(), mode, sparse);
                    if (copied == -EINTR)
                        return -EINTR;
                    if (copied == 0)
                        give_attributes(to, info, fs_code);
                }
                ++counts.copied_files;
                counts.copied_bytes += static_cast<uint64_t>(info.st_size);
                if (counts.copied_files % 3 == 0)
                    backup::publish_copied();
            } else if (S_ISDIR(info.st_mode)) {
                if (passed_over(name, from, from, direction, mode, Walk::copy))
                    return 0;
                if (!destination_folder(to)) {
                    const int error = errno;
                    // A full drive stops the job, and so does what stands in the folder's place (a link may
                    // lead anywhere); a name that the drive cannot store is reported and its tree passed
                    // over.
                    if (error == ENOSPC || error == EDQUOT)
                        return -EINTR;
                    if (error == EEXIST || link_info(to))
                        return -ESRCH;
                    report_failure(from.c_str(), to.c_str(), error);
                    return 0;
                }
                if (const int failed = copy_walk(from, to, direction, mode, fs_code, sparse))
                    return failed;
                give_attributes(to, info, fs_code);
            }
            return 0;
        });
}

/// What lstat says of the source twin of a destination entry: there, missing, or unknown.
enum class Twin { there, missing, unknown };
Twin twin_of(const std::string &source) {
    struct stat info {};
    if (lstat(source.c_str(), &info) == 0)
        return Twin::there;
    return errno == ENOENT || errno == ENOTDIR ? Twin::missing : Twin::unknown;
}

int prune_walk(const std::string &src, const std::string &dst, int direction) {
    if (twin_of(src) != Twin::there)
        return -ENOENT;
    constexpr backup::WalkEnds destination_walk{
        .unopenable = -ESRCH, .unreadable = -ESRCH, .tells_memory = false};
    return backup::walk_entries(dst, destination_walk,
                                [&](std::string_view name, const std::string &to, const struct stat &info) {
                                    const std::string from = joined(src, name);
                                    if (S_ISREG(info.st_mode)) {
                                        if (name == finder_file)
                                            return 0;
                                        const Twin twin = twin_of(from);
                                        if (twin == Twin::unknown)
                                            return -ENOENT;
                                        if (twin == Twin::missing)
                                            (void)unlink(to.c_str());
                                    } else if (S_ISDIR(info.st_mode)) {
                                        if (passed_over(name, to, from, direction, 2, Walk::prune))
                                            return 0;
                                        const Twin twin = twin_of(from);
                                        if (twin == Twin::unknown)
                                            return -ENOENT;
                                        if (twin == Twin::missing)
                                            (void)remove_tree(to);
                                        else if (const int failed = prune_walk(from, to, direction))
                                            return failed;
                                    }
                                    return 0;
                                });
}

int scan_walk(const std::string &dir, int direction, int mode) {
    backup::CopyCounts &counts = backup::copy_counts();
    return backup::walk_entries(
        dir, source_walk, [&](std::string_view name, const std::string &path, const struct stat &info) {
            if (S_ISREG(info.st_mode)) {
                if (mode == 2 && name == finder_file)
                    return 0;
                ++counts.scanned_files;
                counts.scanned_bytes += static_cast<uint64_t>(info.st_size);
                if (counts.scanned_files % 10 == 0)
                    backup::publish_scanned();
            } else if (S_ISDIR(info.st_mode) && !passed_over(name, path, path, direction, mode, Walk::copy)) {
                if (const int failed = scan_walk(path, direction, mode))
                    return failed;
            }
            return 0;
        });
}

bool empty(const char *path) { return !path || !*path; }

/// Both counts of a progress file in one replacement of it: its reader never sees one without the other.
/// The file lies in /tmp, so a link that another user put at its name is replaced, not written through.
void publish(const Key &count_key, uint64_t count, const Key &size_key, uint64_t size) {
    (void)replace_file_not_linked(count_key.file, fmt::format("{} = {}\n{} = {}\n", count_key.name.view(),
                                                              count, size_key.name.view(), size));
}

} // namespace

namespace ostra::backup {

CopyCounts &copy_counts() {
    static CopyCounts counts;
    return counts;
}

void publish_copied() {
    const CopyCounts &counts = copy_counts();
    publish(keys::copied_count, counts.copied_files, keys::copied_size, counts.copied_bytes);
}

void publish_scanned() {
    const CopyCounts &counts = copy_counts();
    publish(keys::scanned_count, counts.scanned_files, keys::scanned_size, counts.scanned_bytes);
}

std::string new_dated_folder(std::string_view base) {
    const time_t now = time(nullptr);
    struct tm day {};
    (void)gmtime_r(&now, &day);
    const std::string name = fmt::format("{:4}{:02}{:02}", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    std::string candidate = fmt::format("{}/{}", base, name);
    for (int n = 1; is_folder(candidate); ++n)
        candidate = fmt::format("{}/{}-{}", base, name, n);
    return candidate;
}

} // namespace ostra::backup

extern "C" {

char *gen_new_dir(char *path) {
    if (!path)
        return nullptr;
    const std::string chosen = backup::new_dated_folder(path);
    // The caller's buffer holds the suffix, as the header says.
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    return path;
}

int do_usb_copyV2(int mode, const char *nas_path, const char *usb_path, int direction, const char *,
                  int volume) {
    if (empty(nas_path) || empty(usb_path))
        return -1;
    const int fs_code = get_volume_fs_type(volume);
    (void)make_folders(nas_path);
    (void)make_folders(usb_path);
    const char *src = direction == USB_COPY_TO_NAS ? usb_path : nas_path;
    const char *dst = direction == USB_COPY_TO_NAS ? nas_path : usb_path;
    int result = 0;
    if (mode == 0) {
        (void)touch(src);
        result = _otb_copy_dir(src, dst, direction, 0, fs_code, 0);
    } else if (mode == 1) {
        result = _otb_copy_dir(src, dst, direction, 1, fs_code, 0);
    } else if (mode == 2) {
        const int sparse = Get_Usb_Handle_Sparse();
        result = _otb_remove_redundant_file(src, dst, direction);
        if (result == 0)
            result = _otb_copy_dir(src, dst, direction, 2, fs_code, sparse);
    }
    if (result != 0)
        return result;
    backup::publish_copied();
    return 0;
}

int _otb_copy_dir(const char *src, const char *dst, int direction, int mode, int fs_code, int sparse) {
    if (empty(src) || empty(dst))
        return -1;
    return copy_walk(src, dst, direction, mode, fs_code, sparse);
}

int _otb_copy_file(const char *src, const char *dst, int mode, int sparse) {
    if (!src || !dst)
        return -1;
    if (mode == 2 && sparse) {
        struct stat info {};
        if (lstat(src, &info) != 0) {
            report_failure(src, dst, errno);
            return -ENOENT;
        }
        const long long sectors = (info.st_size + 511) / 512;
        if (static_cast<long long>(info.st_blocks) < sectors) {
            const int result = sparse_copy(src, dst, info.st_size, static_cast<int>(info.st_blksize), info);
            if (result < 0)
                report_failure(src, dst, -result);
            return result;
        }
    }
    return backup::copy_plain_file(src, dst, true);
}

int _copy_sparse_file(const char *src, const char *dst, long long size, int block_size,
                      const struct stat *st) {
    if (!src || !dst || !st || size < 0)
        return -EINVAL;
    return sparse_copy(src, dst, size, block_size, *st);
}

int _otb_remove_redundant_file(const char *src, const char *dst, int direction) {
    if (empty(src) || empty(dst))
        return -1;
    return prune_walk(src, dst, direction);
}

int _otb_scan_file(const char *dir, int direction, int mode) {
    if (empty(dir))
        return -1;
    return scan_walk(dir, direction, mode);
}

} // extern "C"
