#include "support/file.h"

#include "support/path.h"
#include "support/scope_exit.h"
#include "support/text.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace ostra {
namespace {

Result<struct stat> info_of(ZString path, int flags) {
    struct stat info {};
    if (fstatat(AT_FDCWD, path.view().data(), &info, flags) != 0)
        return Status::from_errno();
    return info;
}

Status open_and_write(ZString path, int flags, mode_t mode, std::string_view content) {
    const Fd file = open_fd(path, O_WRONLY | O_CREAT | flags, mode);
    return file ? write_all(file.get(), content) : Status::from_errno();
}

Result<std::vector<std::string>> list_folder_at(int parent, ZString name) {
    Fd fd = open_fd_at(parent, name, O_RDONLY | O_DIRECTORY);
    DIR *folder = fd ? fdopendir(fd.get()) : nullptr;
    if (!folder)
        return Status::from_errno();
    fd.release();
    const ScopeExit close_folder{[folder] { closedir(folder); }};

    std::vector<std::string> names;
    while (const dirent *entry = readdir(folder))
        if (is_plain_name(entry->d_name))
            names.emplace_back(entry->d_name);
    std::sort(names.begin(), names.end());
    return names;
}

// Descends by descriptor, so that a folder swapped for a link meanwhile cannot lead out of the tree.
Status remove_tree_at(int parent, const char *name) {
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return {};
    if (errno != EISDIR)
        return Status::from_errno();

    const Fd folder = open_fd_at(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!folder)
        return Status::from_errno();
    if (const auto entries = list_folder_at(folder.get(), "."))
        for (const std::string &entry : *entries)
            // An entry that stays makes the folder's own removal below fail, which is what is reported.
            static_cast<void>(remove_tree_at(folder.get(), entry.c_str()));
    return Status::of(unlinkat(parent, name, AT_REMOVEDIR));
}

} // namespace

Result<struct stat> file_info(ZString path) { return info_of(path, 0); }
Result<struct stat> link_info(ZString path) { return info_of(path, AT_SYMLINK_NOFOLLOW); }

bool exists(ZString path) { return file_info(path).has_value(); }

bool is_folder(ZString path) {
    const auto info = file_info(path);
    return info && S_ISDIR(info->st_mode);
}

bool is_link(ZString path) {
    const auto info = link_info(path);
    return info && S_ISLNK(info->st_mode);
}

Result<std::string> read_file(ZString path) {
    const Fd file = open_fd(path, O_RDONLY);
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0)
        return Status::from_errno();
    return read_all(file.get(), info.st_size);
}

Result<std::string> read_file_at(int folder, ZString name) {
    const Fd file = open_fd_at(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0)
        return Status::from_errno();
    return S_ISREG(info.st_mode) ? read_all(file.get(), info.st_size) : Status::failure(EINVAL);
}

Result<std::string> read_file_not_linked(ZString path) {
    const Fd folder = open_fd(parent_folder(path.view()), O_RDONLY | O_DIRECTORY);
    if (!folder)
        return Status::from_errno();
    return read_file_at(folder.get(), std::string{base_name(path.view())});
}

bool is_own_regular_file(ZString path) {
    const auto info = link_info(path);
    return info && is_own_regular_file(*info);
}

Result<std::string> read_own_file_not_linked(ZString path) {
    const Fd file = open_fd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0)
        return Status::from_errno();
    if (!is_own_regular_file(info))
        return Status::failure(EPERM);
    return read_all(file.get(), info.st_size);
}

Result<std::string> read_file_or_empty(ZString path) {
    auto content = read_file(path);
    if (content.error() == ENOENT)
        return std::string{};
    return content;
}

Result<std::string> read_first_line(ZString path) {
    auto content = read_file(path);
    if (content)
        content->resize(first_line(*content).size());
    return content;
}

Result<std::vector<std::string>> list_folder(ZString path) { return list_folder_at(AT_FDCWD, path); }

Status write_file(ZString path, std::string_view content) {
    return open_and_write(path, O_TRUNC, 0666, content);
}

Status append_file(ZString path, std::string_view content, mode_t mode_if_new) {
    return open_and_write(path, O_APPEND, mode_if_new, content);
}

Fd open_log_not_linked(ZString path, mode_t mode_if_new) {
    Fd log = open_fd(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK, mode_if_new);
    struct stat info {};
    if (!log || fstat(log.get(), &info) != 0 || !is_own_regular_file(info))
        return {};
    return log;
}

Status touch(ZString path) {
    const Fd file = open_fd(path, O_WRONLY | O_CREAT | O_NONBLOCK);
    return file ? Status::of(futimens(file.get(), nullptr)) : Status::from_errno();
}

Status create_if_missing(ZString path, mode_t mode) {
    const Fd file = open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (!file)
        return errno == EEXIST ? Status{} : Status::from_errno();
    return Status::of(fchmod(file.get(), mode));
}

Status make_folders(ZString path, mode_t mode) {
    if (path.view().empty())
        return Status::failure(ENOENT);
    if (is_folder(path))
        return {};
    const std::string parent = parent_folder(trim_right(path.view(), "/"));
    if (const Status made = parent == path.view() ? Status{} : make_folders(parent); !made)
        return made;
    const Status made = Status::of(mkdir(path.c_str(), mode));
    return made.error() == EEXIST && is_folder(path) ? Status{} : made;
}

Fd make_file_anew(ZString path, int access, mode_t mode) {
    (void)remove_file(path);
    return open_fd(path, access | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

Status remove_file(ZString path) {
    return unlink(path.view().data()) == 0 || errno == ENOENT ? Status{} : Status::from_errno();
}

Status remove_tree(ZString path) {
    if (!is_plain_name(base_name(trim_right(path.view(), "/"))))
        return Status::failure(EINVAL);
    return remove_tree_at(AT_FDCWD, path.c_str());
}

TemporaryFile::TemporaryFile(std::string pattern)
    : path_{std::move(pattern)}, fd_{mkostemp(path_.data(), O_CLOEXEC)} {}

TemporaryFile::~TemporaryFile() {
    if (fd_ && !kept_)
        unlink(path_.c_str());
}

} // namespace ostra
