#include "platform/file_hold.h"

#include "support/file.h"
#include "support/path.h"
#include "support/thread.h"

#include <algorithm>
#include <climits>
#include <list>
#include <unistd.h>

namespace ostra::platform {
namespace {

constexpr char lock_folder[] = "/var/lock";

// Shared and exclusive holds lock the first byte of the lock file. A thread that writes under its own shared
// hold locks the second instead: upgrading the first would deadlock two such threads.
constexpr off_t main_byte = 0;
constexpr off_t upgrade_byte = 1;

struct Hold {
    std::string lock_path;
    LockMode mode;
    int handle;
    pid_t process;
    std::optional<LockFile> lock; ///< none when an outer hold covers this one
};

using Holds = std::list<Hold>;

/// The calling thread's holds, the latest first. They end with the thread.
Holds &holds_of_thread() {
    Holds &holds = per_thread<Holds>();
    // A forked child has copies of its parent's holds, but not the locks.
    if (!holds.empty() && holds.front().process != this_process())
        holds.clear();
    return holds;
}

// The name of the lock of an entry of a folder whose canonical path is `folder`.
std::string lock_path_in(std::string_view folder, std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325; // FNV-1a, which unlike std::hash is the same for every build
    const auto add = [&hash](std::string_view text) {
        for (const char c : text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    };
    add(folder);
    add("/");
    add(name);
    // Built by hand, as this runs for every read and write of a file.
    constexpr int hash_digits = 16;
    char digits[hash_digits];
    for (int at = hash_digits - 1; at >= 0; --at, hash >>= 4)
        digits[at] = "0123456789abcdef"[hash & 0xf];
    return std::string{lock_folder}
        .append("/NAS_")
        .append(name.substr(0, 64))
        .append("_")
        .append(digits, hash_digits)
        .append(".lck");
}

// One name for all the paths that lead to a file, whether or not it exists yet. `target`: where a write to
// the path lands.
std::string lock_path_of_target(std::string_view target) {
    const std::string folder = parent_folder(target);
    return lock_path_in(real_path(folder).value_or(folder), base_name(target));
}

std::string lock_path_of(ZString path) {
    return lock_path_of_target(follow_links(path).value_or(std::string{path.view()}));
}

/// The strongest hold that the calling thread has.
std::optional<LockMode> held_mode(const std::string &lock_path) {
    std::optional<LockMode> strongest;
    for (const Hold &hold : holds_of_thread())
        if (hold.lock_path == lock_path && strongest != LockMode::exclusive)
            strongest = hold.mode;
    return strongest;
}

Fd open_lock(const std::string &lock_path) {
    Fd file = open_lock_file(lock_path, 0600);
    if (!file && errno == ENOENT && make_folders(lock_folder))
        return open_lock_file(lock_path, 0600);
    return file;
}

template <typename IsWanted>
bool release_latest(IsWanted is_wanted) {
    auto &holds = holds_of_thread();
    const auto latest = std::find_if(holds.begin(), holds.end(), is_wanted);
    if (latest == holds.end())
        return false;
    holds.erase(latest);
    return true;
}

// Takes one hold of the lock of that name, and returns its handle or -1.
int hold_lock(std::string lock_path, LockMode mode) {
    thread_local int last_handle = 0;
    Hold hold{std::move(lock_path), mode, last_handle = last_handle % INT_MAX + 1, this_process()};
    const auto held = held_mode(hold.lock_path);
    if (!held || (held == LockMode::shared && mode == LockMode::exclusive)) {
        hold.lock.emplace(open_lock(hold.lock_path), mode, held ? upgrade_byte : main_byte, 1);
        if (!*hold.lock)
            return -1;
    }
    holds_of_thread().push_front(std::move(hold));
    return last_handle;
}

} // namespace

int hold_file(ZString path, LockMode mode) {
    if (path.view().empty()) {
        errno = EINVAL;
        return -1;
    }
    return hold_lock(lock_path_of(path), mode);
}

FileHold::FileHold(const FileToWrite &file, LockMode mode) : handle_{hold_lock(file.lock_path, mode)} {}

Result<FileToWrite> find_file_to_write(ZString path) {
    if (path.view().empty())
        return Status::failure(EINVAL);
    const std::string target = follow_links(path).value_or(std::string{path.view()});
    Fd folder = open_fd(parent_folder(target), O_RDONLY | O_DIRECTORY);
    if (!folder)
        return Status::from_errno();
    return FileToWrite{std::move(folder), std::string{base_name(target)}, lock_path_of_target(target)};
}

bool release_file(ZString path) {
    return release_latest(
        [lock_path = lock_path_of(path)](const Hold &hold) { return hold.lock_path == lock_path; });
}

bool release_hold(int handle) {
    return release_latest([handle](const Hold &hold) { return hold.handle == handle; });
}

std::optional<LockFile> wait_for_writer(ZString path) {
    const std::string lock_path = lock_path_of(path);
    Fd file = held_mode(lock_path) ? Fd{} : open_fd(lock_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!file)
        return std::nullopt;
    return LockFile{std::move(file), LockMode::shared, main_byte, 1};
}

} // namespace ostra::platform
