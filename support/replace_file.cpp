#include "support/replace_file.h"

#include "support/file.h"
#include "support/path.h"

#include <cstdio>
#include <fmt/core.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostra {
namespace {

constexpr mode_t permission_bits = 07777;

// The new content of a file, beside it until it is renamed into place.
// Drafts take the first free one of a series of names and stay locked while their writer lives. So the draft
// of a killed writer is recognised and removed by the next one, and live writers never wait for each other.
class Draft {
public:
    explicit Draft(int folder) : folder_{folder} {}
    ~Draft() {
        if (file_)
            unlinkat(folder_, name_.c_str(), 0);
    }

    Status create(std::string_view target, mode_t mode) {
        constexpr int max_drafts = 1000;
        constexpr size_t max_stem = 200;
        for (int number = 0; number < max_drafts; ++number) {
            name_ = fmt::format(".{}.new{}", target.substr(0, max_stem), number);
            Status status = claim(mode);
            if (status.error() == EEXIST && remove_if_abandoned())
                status = claim(mode);
            if (status.error() != EEXIST)
                return status;
        }
        return Status::failure(EEXIST);
    }

    int fd() const { return file_.get(); }
    /// What fstat showed of the draft when it was made; its device and inode stay the file's.
    const struct stat &made() const { return made_; }

    Status install(const char *target) {
        if (fsync(fd()) != 0 || renameat(folder_, name_.c_str(), folder_, target) != 0)
            return Status::from_errno();
        file_.reset();
        // EINVAL: this file system has no way to sync a folder.
        return fsync(folder_) == 0 || errno == EINVAL ? Status{} : Status::from_errno();
    }

private:
    // Locks `file` and checks that it still bears the name; EEXIST when another writer came between.
    Status lock(const Fd &file, struct stat &opened) const {
        struct stat named {};
        if (flock(file.get(), LOCK_EX | LOCK_NB) != 0 || fstat(file.get(), &opened) != 0 ||
            fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == EWOULDBLOCK || errno == ENOENT ? Status::failure(EEXIST) : Status::from_errno();
        return is_same_file(opened, named) ? Status{} : Status::failure(EEXIST);
    }

    Status claim(mode_t mode) {
        Fd file = open_fd_at(folder_, name_, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (!file)
            return Status::from_errno();
        const Status locked = lock(file, made_);
        if (locked.error() != EEXIST)
            file_ = std::move(file);
        return locked;
    }

    bool remove_if_abandoned() const {
        const Fd file = open_fd_at(folder_, name_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        struct stat opened {};
        return file && lock(file, opened) && unlinkat(folder_, name_.c_str(), 0) == 0;
    }

    int folder_;
    std::string name_;
    Fd file_;
    struct stat made_ {};
};

bool is_owned_by(const struct stat &info, const Owner &owner) {
    return info.st_uid == owner.user && info.st_gid == owner.group;
}

// A draft that has the owner or the mode already is not changed again.
Status apply(const Draft &draft, const Permissions &permissions) {
    const auto &owner = permissions.owner;
    if (owner && !is_owned_by(draft.made(), *owner) && fchown(draft.fd(), owner->user, owner->group) != 0)
        return Status::from_errno();
    const auto &mode = permissions.mode;
    if (mode && *mode != (draft.made().st_mode & permission_bits) && fchmod(draft.fd(), *mode) != 0)
        return Status::from_errno();
    return {};
}

bool is_up_to_date(int folder, ZString name, const struct stat &old, std::string_view content,
                   const Permissions &wanted) {
    if (static_cast<size_t>(old.st_size) != content.size() ||
        wanted.mode != (old.st_mode & permission_bits) || !is_owned_by(old, *wanted.owner))
        return false;
    const auto old_content = read_file_at(folder, name);
    return old_content && *old_content == content;
}

Status write_through_draft(int folder, ZString name, std::string_view content, const Permissions &wanted,
                           struct stat *made) {
    Draft draft{folder};
    Status status = draft.create(name.view(), wanted.mode ? 0600 : 0666);
    if (status)
        status = apply(draft, wanted);
    if (status)
        status = write_all(draft.fd(), content);
    if (status)
        status = draft.install(name.c_str());
    if (status && made)
        *made = draft.made();
    return status;
}

/// How a replacement treats the content that the file may have already, and a file that is not a plain one.
struct Manner {
    bool compares_first;
    bool writes_devices_in_place;
    struct stat *made = nullptr;
};

Status replace_at(int folder, ZString name, std::string_view content, const Permissions &permissions,
                  const Manner &manner) {
    if (!is_plain_name(name.view()))
        return Status::failure(EINVAL);

    Permissions wanted = permissions;
    struct stat old {};
    if (fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT)
        return Status::from_errno();
    if (manner.writes_devices_in_place && old.st_mode && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        const Fd file = open_fd_at(folder, name, O_WRONLY | O_TRUNC);
        return file ? write_all(file.get(), content) : Status::from_errno();
    }
    if (S_ISREG(old.st_mode)) {
        wanted.mode = permissions.mode.value_or(old.st_mode & permission_bits);
        wanted.owner = permissions.owner.value_or(Owner{old.st_uid, old.st_gid});
        if (manner.compares_first && is_up_to_date(folder, name, old, content, wanted))
            return {};
    }
    return write_through_draft(folder, name, content, wanted, manner.made);
}

Status replace(ZString path, std::string_view content, const Permissions &permissions, const Manner &manner) {
    const auto target = follow_links(path);
    if (!target)
        return target.status();
    const Fd folder = open_fd(parent_folder(*target), O_RDONLY | O_DIRECTORY);
    if (!folder)
        return Status::from_errno();
    return replace_at(folder.get(), std::string{base_name(*target)}, content, permissions, manner);
}

} // namespace

Status replace_file_at(int folder, ZString name, std::string_view content, const Permissions &permissions) {
    return replace_at(folder, name, content, permissions,
                      {.compares_first = true, .writes_devices_in_place = false});
}

Status replace_file(ZString path, std::string_view content, const Permissions &permissions) {
    return replace(path, content, permissions, {.compares_first = true, .writes_devices_in_place = true});
}

Status replace_changed_file(ZString path, std::string_view content, struct stat *made) {
    return replace(path, content, {},
                   {.compares_first = false, .writes_devices_in_place = true, .made = made});
}

Status copy_file(ZString source, ZString target) {
    const auto info = file_info(source);
    const auto content = info ? read_file(source) : info.status();
    if (!content)
        return content.status();
    return replace_file(target, *content, exists(target) ? Permissions{} : Permissions{info->st_mode & 0777});
}

Status move_file(ZString source, ZString target) {
    const Status renamed = Status::of(std::rename(source.view().data(), target.view().data()));
    if (renamed.error() != EXDEV)
        return renamed;

    const auto info = file_info(source);
    const auto content = info ? read_file(source) : info.status();
    if (!content)
        return content.status();
    const Status copied =
        replace_file(target, *content, {info->st_mode & permission_bits, Owner{info->st_uid, info->st_gid}});
    return copied ? remove_file(source) : copied;
}

} // namespace ostra
