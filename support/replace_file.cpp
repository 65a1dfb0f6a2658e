#include "support/replace_file.h"

#include "support/file.h"
#include "support/file_version.h"
#include "support/path.h"

#include "support/text.h"

#include <algorithm>
#include <cstdio>
#include <fmt/core.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ostra {
namespace {

constexpr mode_t permission_bits = 07777;

// The rename changed only the draft's change time, by less than half a tick of the coarse clock that stamps
// changes otherwise. Such a time comes from the fine clock, which the file system takes for a change after a
// look at the file's times, so that no later change leaves them as they were. A write by anyone else after
// the rename would have moved the modification time too.
bool shows_later_changes(const struct stat &written, const struct stat &placed) {
    static const int64_t half_tick = [] {
        timespec tick{};
        clock_getres(CLOCK_REALTIME_COARSE, &tick);
        return FileVersion::nanoseconds(tick) / 2;
    }();
    const int64_t moved =
        FileVersion::nanoseconds(placed.st_ctim) - FileVersion::nanoseconds(written.st_ctim);
    return is_same_file(placed, written) && placed.st_size == written.st_size &&
           FileVersion::nanoseconds(placed.st_mtim) == FileVersion::nanoseconds(written.st_mtim) &&
           moved > 0 && moved < half_tick;
}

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

    /// Renames the draft into place. `placed`, when given, learns what the file is once there.
    Status install(const char *target, MadeFile *placed = nullptr) {
        struct stat written {};
        if (fsync(fd()) != 0 || (placed && fstat(fd(), &written) != 0) ||
            renameat(folder_, name_.c_str(), folder_, target) != 0)
            return Status::from_errno();
        if (placed) {
            const bool looked = fstat(fd(), &placed->info) == 0;
            placed->changes_show = looked && shows_later_changes(written, placed->info);
            if (!looked)
                placed->info = made_;
        }
        file_.reset();
        // EINVAL: this file system has no way to sync a folder.
        return fsync(folder_) == 0 || errno == EINVAL ? Status{} : Status::from_errno();
    }

private:
    // Locks a file opened by the name and checks that it still bears it; EEXIST when another writer came
    // between.
    Status lock(const Fd &file, struct stat &opened) const {
        struct stat named {};
        if (flock(file.get(), LOCK_EX | LOCK_NB) != 0 || fstat(file.get(), &opened) != 0 ||
            fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == EWOULDBLOCK || errno == ENOENT ? Status::failure(EEXIST) : Status::from_errno();
        return is_same_file(opened, named) ? Status{} : Status::failure(EEXIST);
    }

    // Makes a draft and locks it. A cleaner that took it for abandoned before the lock removed it; nobody
    // else renames it, so it still bears the name while it has a link.
    Status claim(mode_t mode) {
        Fd file = open_fd_at(folder_, name_, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (!file)
            return Status::from_errno();
        Status locked;
        if (flock(file.get(), LOCK_EX | LOCK_NB) != 0 || fstat(file.get(), &made_) != 0)
            locked = errno == EWOULDBLOCK ? Status::failure(EEXIST) : Status::from_errno();
        else if (made_.st_nlink == 0)
            locked = Status::failure(EEXIST);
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

// Calls one of the xattr calls that fill a buffer, which says ERANGE when it is too small and, given none,
// how much it needs.
template <typename Call>
Result<std::string> fetch(const Call &call) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t size = call(buffer.data(), buffer.size());
        if (size >= 0) {
            buffer.resize(size);
            return buffer;
        }
        if (errno != ERANGE || (size = call(nullptr, 0)) < 0)
            return Status::from_errno();
        buffer.resize(size);
    }
}

// The extended attributes of an open file; none where its file system has no such thing.
Result<Attributes> attributes_of(int file) {
    const auto names = fetch([file](char *list, size_t size) { return flistxattr(file, list, size); });
    if (!names)
        return names.error() == ENOTSUP ? Result<Attributes>{Attributes{}} : names.status();
    Attributes attributes;
    for (const std::string_view name : split_words(*names, {"\0", 1})) {
        std::string key{name};
        auto value = fetch([&](char *data, size_t size) { return fgetxattr(file, key.c_str(), data, size); });
        // ENODATA: it was removed since it was listed.
        if (value)
            attributes.push_back({std::move(key), std::move(*value)});
        else if (value.error() != ENODATA)
            return value.status();
    }
    return attributes;
}

// Only the kernel writes the signature of the extended verification module.
constexpr std::string_view kernel_signature = "security.evm";
// A change of owner and a write each clear the file capabilities, so they are given last.
constexpr std::string_view capabilities = "security.capability";

bool has_name(const Attributes &attributes, std::string_view name) {
    return std::any_of(attributes.begin(), attributes.end(),
                       [name](const Attribute &attribute) { return attribute.name == name; });
}

// What the file system cannot hold (ENOTSUP) is left out: beside the file that it replaces, the draft is
// refused only what the file system keeps itself, such as the label of a mount; a file that moves to another
// goes as with "mv".
Status give(int draft, const Attribute &attribute) {
    return fsetxattr(draft, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) == 0 ||
                   errno == ENOTSUP
               ? Status{}
               : Status::from_errno();
}

// Gives the draft the extended attributes that are wanted, an ACL among them, and takes away those that it
// got from its folder, such as a default ACL; the security labels that a new file is given stay. `touched`
// learns whether the draft had or was given any, which could have changed its mode.
Status give_attributes(int draft, const Attributes &wanted, bool &touched) {
    const auto given = attributes_of(draft);
    if (!given)
        return given.status();
    touched = !given->empty();
    for (const Attribute &attribute : *given)
        if (!attribute.name.starts_with("security.") && !has_name(wanted, attribute.name) &&
            fremovexattr(draft, attribute.name.c_str()) != 0)
            return Status::from_errno();
    for (const Attribute &attribute : wanted)
        if (attribute.name != kernel_signature && attribute.name != capabilities &&
            std::find(given->begin(), given->end(), attribute) == given->end()) {
            touched = true;
            if (const Status given_one = give(draft, attribute); !given_one)
                return given_one;
        }
    return {};
}

Status give_capabilities(int draft, const Attributes &wanted) {
    const auto found = std::find_if(wanted.begin(), wanted.end(), [](const Attribute &attribute) {
        return attribute.name == capabilities;
    });
    return found == wanted.end() ? Status{} : give(draft, *found);
}

// The mode after the owner, which clears the set-id bits, and after the attributes, since an ACL sets the
// group bits. A draft that has the owner already, or the mode and no owner or attributes that changed it, is
// not changed again.
Status apply(const Draft &draft, const Permissions &permissions, const Attributes *attributes) {
    const auto &owner = permissions.owner;
    const bool chowned = owner && !is_owned_by(draft.made(), *owner);
    if (chowned && fchown(draft.fd(), owner->user, owner->group) != 0)
        return Status::from_errno();
    bool touched = false;
    if (attributes)
        if (const Status given = give_attributes(draft.fd(), *attributes, touched); !given)
            return given;
    const auto &mode = permissions.mode;
    if (!mode || (!chowned && !touched && *mode == (draft.made().st_mode & permission_bits)))
        return {};
    return Status::of(fchmod(draft.fd(), *mode));
}

bool is_up_to_date(int file, const struct stat &old, std::string_view content, const Permissions &wanted) {
    if (static_cast<size_t>(old.st_size) != content.size() ||
        wanted.mode != (old.st_mode & permission_bits) || !is_owned_by(old, *wanted.owner))
        return false;
    const auto old_content = read_all(file, old.st_size);
    return old_content && *old_content == content;
}

// `attributes`: the extended attributes that the file takes, or null for a new file's. `made`, when given,
// learns what the new file is.
Status write_through_draft(int folder, ZString name, std::string_view content, const Permissions &wanted,
                           const Attributes *attributes, MadeFile *made) {
    Draft draft{folder};
    // The draft holds nothing until its mode is set, and open() can only narrow the mode asked for.
    Status status = draft.create(name.view(), wanted.mode ? *wanted.mode & 0777 : 0666);
    if (status)
        status = apply(draft, wanted, attributes);
    if (status)
        status = write_all(draft.fd(), content);
    if (status && attributes)
        status = give_capabilities(draft.fd(), *attributes);
    if (status)
        status = draft.install(name.c_str(), made);
    if (status && made && attributes)
        made->attributes = *attributes;
    return status;
}

/// How a replacement treats the file that is there: whether unchanged content is left alone, whether a device
/// or FIFO is written in place, and whose extended attributes the new file takes (the old file's unless
/// `attributes_from` is an open file).
struct Manner {
    bool compares_first;
    bool writes_devices_in_place;
    int attributes_from = -1;
    MadeFile *made = nullptr;
};

Status replace_at(int folder, ZString name, const OldFile &old, std::string_view content,
                  const Permissions &permissions, const Manner &manner) {
    if (!is_plain_name(name.view()))
        return Status::failure(EINVAL);
    if (manner.writes_devices_in_place && old.info.st_mode && !S_ISREG(old.info.st_mode) &&
        !S_ISLNK(old.info.st_mode)) {
        const Fd file = open_fd_at(folder, name, O_WRONLY | O_TRUNC);
        return file ? write_all(file.get(), content) : Status::from_errno();
    }
    const bool known = old.file || (S_ISREG(old.info.st_mode) && old.attributes);
    Permissions wanted = permissions;
    if (known) {
        wanted.mode = permissions.mode.value_or(old.info.st_mode & permission_bits);
        wanted.owner = permissions.owner.value_or(Owner{old.info.st_uid, old.info.st_gid});
        if (manner.compares_first && manner.attributes_from < 0 && old.file &&
            is_up_to_date(old.file.get(), old.info, content, wanted))
            return {};
    }
    // The extended attributes of another file, or of the old one as it has them or as they are known; a new
    // file has those that its folder gives it.
    if (manner.attributes_from >= 0 || old.file) {
        const auto attributes =
            attributes_of(manner.attributes_from >= 0 ? manner.attributes_from : old.file.get());
        return attributes ? write_through_draft(folder, name, content, wanted, &*attributes, manner.made)
                          : attributes.status();
    }
    return write_through_draft(folder, name, content, wanted, known ? &*old.attributes : nullptr,
                               manner.made);
}

Status replace_at(int folder, ZString name, std::string_view content, const Permissions &permissions,
                  const Manner &manner) {
    if (!is_plain_name(name.view()))
        return Status::failure(EINVAL);
    const auto old = open_old_file(folder, name);
    return old ? replace_at(folder, name, *old, content, permissions, manner) : old.status();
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

Result<OldFile> open_old_file(int folder, ZString name) {
    OldFile old;
    if (fstatat(folder, name.c_str(), &old.info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Result<OldFile>{OldFile{}} : Status::from_errno();
    if (!S_ISREG(old.info.st_mode))
        return old;
    old.file = open_fd_at(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!old.file)
        return errno == ENOENT || errno == ELOOP ? Result<OldFile>{OldFile{}} : Status::from_errno();
    if (fstat(old.file.get(), &old.info) != 0)
        return Status::from_errno();
    if (!S_ISREG(old.info.st_mode))
        old.file.reset();
    return old;
}

Status replace_changed_file_at(int folder, ZString name, const OldFile &old, std::string_view content,
                               MadeFile *made) {
    return replace_at(folder, name, old, content, {},
                      {.compares_first = false, .writes_devices_in_place = true, .made = made});
}

Status replace_file_at(int folder, ZString name, std::string_view content, const Permissions &permissions) {
    return replace_at(folder, name, content, permissions,
                      {.compares_first = true, .writes_devices_in_place = false});
}

Status replace_file_not_linked(ZString path, std::string_view content, const Permissions &permissions) {
    const Fd folder = open_fd(parent_folder(path.view()), O_RDONLY | O_DIRECTORY);
    if (!folder)
        return Status::from_errno();
    return replace_file_at(folder.get(), std::string{base_name(path.view())}, content, permissions);
}

Status replace_file(ZString path, std::string_view content, const Permissions &permissions) {
    return replace(path, content, permissions, {.compares_first = true, .writes_devices_in_place = true});
}

Status replace_changed_file(ZString path, std::string_view content, MadeFile *made) {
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

    const Fd file = open_fd(source, O_RDONLY | O_NONBLOCK);
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0)
        return Status::from_errno();
    const auto content = S_ISREG(info.st_mode) ? read_all(file.get(), info.st_size) : Status::failure(EINVAL);
    if (!content)
        return content.status();
    const Status copied =
        replace(target, *content, {info.st_mode & permission_bits, Owner{info.st_uid, info.st_gid}},
                {.compares_first = true, .writes_devices_in_place = true, .attributes_from = file.get()});
    return copied ? remove_file(source) : copied;
}

} // namespace ostra
