#include "platform/ini_store.h"

#include "platform/file_hold.h"
#include "support/file.h"
#include "support/file_version.h"
#include "support/replace_file.h"
#include "support/text.h"
#include "support/thread.h"

#include <algorithm>
#include <array>

namespace ostra::platform {
namespace {

using Version = FileVersion;

struct Cached {
    Version version{};
    bool settled = false;
    SharedDocument document;
    std::optional<Attributes> attributes; ///< those of a file that this process wrote

    /// Whether it stands for the file that shows this version: it was trusted, and the file is unchanged.
    bool stands_for(const Version &file) const { return settled && version == file; }
};

/// The files read last, the most recent first. It is never destroyed, as other threads may outlive exit().
class Cache {
public:
    static Cached find(const Version &version) {
        const ProcessLock<Cache> lock;
        const auto slot = slot_of(version);
        std::rotate(slots().begin(), slot, slot + 1);
        return slots().front();
    }

    /// Keeps a document in the slot of its file, or of the file that it replaced.
    static void keep(Cached cached, const std::optional<Version> &replaced = std::nullopt) {
        constexpr off_t max_size = 4 << 20;
        if (cached.version.size > max_size)
            return;
        const ProcessLock<Cache> lock;
        auto slot = slot_of(cached.version);
        if (replaced && !is_of(*slot, cached.version))
            slot = slot_of(*replaced);
        std::swap(*slot, cached);
    }

private:
    using Slots = std::array<Cached, 16>;

    static Slots &slots() {
        static constinit Slots *all = nullptr;
        return *(all = all ? all : new Slots);
    }

    // The slot of that file, or else the one unused for longest.
    static Slots::iterator slot_of(const Version &version) {
        return std::find_if(slots().begin(), slots().end() - 1,
                            [&](const Cached &cached) { return is_of(cached, version); });
    }

    static bool is_of(const Cached &cached, const Version &version) {
        return cached.version.inode == version.inode && cached.version.device == version.device;
    }
};

// Reads a document from an open file, of which `info` is what fstat showed after `now`, and keeps it.
// `known`: a document of an earlier version, to be taken again if the text is the same.
Result<SharedDocument> read_and_cache(int file, const struct stat &info, timespec now, SharedDocument known) {
    auto text = S_ISREG(info.st_mode) ? read_all(file, info.st_size) : Status::failure(EISDIR);
    if (!text)
        return text.status();

    const Version version = Version::of(info);
    // Kernel files change without a trace in stat; their size gives them away.
    const bool settled = version.is_settled_at(now) && std::ssize(*text) == info.st_size;
    if (!known || known->text() != *text)
        known = std::make_shared<const IniDocument>(std::move(*text));
    Cache::keep({version, settled, known, std::nullopt});
    return known;
}

Result<SharedDocument> read_and_cache(ZString path, SharedDocument known) {
    const timespec now = Version::clock();
    const Fd file = open_fd(path, O_RDONLY | O_NONBLOCK);
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0)
        return Status::from_errno();
    return read_and_cache(file.get(), info, now, std::move(known));
}

// The new file has a new inode, so the next load would not find the old document, and would parse the file
// again. The written one stands in for it. Where a later change of the file is sure to show in its change
// time, the next load takes it as it takes any file that it has read; elsewhere that load still reads the
// file and takes the document only if the bytes are the same, since another writer may come within the tick.
void remember_written(const MadeFile &made, SharedDocument document, const std::optional<Version> &replaced) {
    const Version version = Version::of(made.info);
    const bool settled = made.changes_show && version.size == std::ssize(document->text());
    Cache::keep({version, settled, std::move(document), made.attributes}, replaced);
}

/// The file that an edit changes, as it is found under the lock, and its document.
struct Found {
    OldFile old;
    std::optional<Version> version; ///< none for a file that is missing
    SharedDocument document;
};

// A file that this process wrote, whose version shows it unchanged since, is not opened again: its document
// and its extended attributes are those that were written, since any change of either moves its change time.
Result<Found> find_for_edit(int folder, ZString name) {
    const timespec now = Version::clock();
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT)
        return Status::from_errno();
    if (info.st_mode && !S_ISREG(info.st_mode))
        return Status::failure(EISDIR);
    if (S_ISREG(info.st_mode)) {
        Cached cached = Cache::find(Version::of(info));
        if (cached.stands_for(Version::of(info)) && cached.attributes)
            return Found{
                {Fd{}, info, std::move(cached.attributes)}, cached.version, std::move(cached.document)};
    }

    auto old = open_old_file(folder, name);
    if (!old)
        return old.status();
    if (old->info.st_mode && !old->file)
        return Status::failure(EISDIR);
    if (!old->file)
        return Found{std::move(*old), std::nullopt, std::make_shared<const IniDocument>("")};
    const Version version = Version::of(old->info);
    Cached cached = Cache::find(version);
    if (cached.stands_for(version))
        return Found{std::move(*old), version, std::move(cached.document)};
    auto document = read_and_cache(old->file.get(), old->info, now, std::move(cached.document));
    if (!document)
        return document.status();
    return Found{std::move(*old), version, std::move(*document)};
}

} // namespace

Result<SharedDocument> load_ini(ZString path, Locking locking) {
    const auto info = file_info(path);
    if (!info)
        return info.status();
    Cached cached = Cache::find(Version::of(*info));
    if (cached.stands_for(Version::of(*info)))
        return std::move(cached.document);

    const auto lock = locking == Locking::wait_for_writer ? wait_for_writer(path) : std::nullopt;
    return read_and_cache(path, std::move(cached.document));
}

std::optional<std::string> find_in_ini(ZString path, std::string_view section, std::string_view key) {
    const auto document = load_ini(path);
    const auto value = document ? (*document)->find(section, key) : std::nullopt;
    return value ? std::optional<std::string>{*value} : std::nullopt;
}

Status edit_ini(ZString path, std::span<const IniEdit> edits) {
    if (path.view().empty() ||
        !std::all_of(edits.begin(), edits.end(), [](auto &edit) { return edit.is_sound(); }))
        return Status::failure(EINVAL);
    // The file is found once, for its lock, its document and its replacement.
    const auto file = find_file_to_write(path);
    if (!file)
        return file.status();
    const FileHold hold{*file, LockMode::exclusive};
    if (!hold)
        return Status::from_errno();
    const auto old = find_for_edit(file->folder.get(), file->name);
    if (!old)
        return old.status();

    const SharedDocument &before = old->document;
    SharedDocument after = before;
    bool found = false;
    for (const IniEdit &edit : edits) {
        if (auto edited = IniDocument::edited(after, edit)) {
            after = std::move(edited);
            found = true;
        }
    }
    if (!found)
        return Status::failure(ENXIO);
    // One edit that made a new document changed its text; several may have undone each other.
    if (old->version && (after == before || (edits.size() > 1 && after->text() == before->text())))
        return {};
    MadeFile made{};
    const Status written =
        replace_changed_file_at(file->folder.get(), file->name, old->old, after->text(), &made);
    if (written && S_ISREG(made.info.st_mode))
        remember_written(made, std::move(after), old->version);
    return written;
}

int boolean_of(std::string_view value, int fallback) {
    constexpr std::string_view words[] = {"false", "true", "no", "yes", "off", "on", "0", "1"};
    for (size_t i = 0; i < std::size(words); ++i)
        if (equals_ignoring_case(value, words[i]))
            return i % 2;
    return fallback;
}

} // namespace ostra::platform
