#include <ostra/core/ini_lock.h>

#include "core/ini_engine.h"
#include "support/base64.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/lock_file.h"
#include "support/path.h"
#include "support/text.h"

#include <algorithm>
#include <climits>
#include <fmt/core.h>
#include <ostra/core/lock_registry.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace ostra;

namespace {

/// As much as a node of the lock registry holds.
constexpr size_t max_lock_path_length = sizeof TLC_NODE::path - 1;

// A file that does not exist yet gets the name that it will have, or its first writers would not meet
// those who come after it was made. Plain names such as "bridge" stay as they are.
std::string lock_subject(const char *path) {
    if (auto real = real_path(path))
        return std::move(*real);
    const auto target = *path == '/' ? follow_links(path) : Status::failure(ENOENT);
    const auto folder = target ? real_path(parent_folder(*target)) : target;
    return folder ? fmt::format("{}/{}", trim_right(*folder, "/"), base_name(*target)) : path;
}

// A folder of its own, not a link to one: the stores lie in shared folders, where the users who may write
// there could point it anywhere.
bool is_own_folder(const std::string &path) {
    const auto info = link_info(path);
    return info && S_ISDIR(info->st_mode);
}

// The versioning stores keep their locks with their files.
std::string lock_folder_for(std::string_view subject) {
    for (const std::string_view store : {".versioning", ".zobox_view"}) {
        if (const auto halves = cut(subject, store)) {
            std::string folder = fmt::format("{}{}/.lck", halves->before, store);
            if (mkdir(folder.c_str(), 0700) == 0 || is_own_folder(folder))
                return folder;
            break;
        }
    }
    return "/var/lock";
}

/// The lock file of `path`, cut to what the registry holds; empty for a missing path.
std::string lock_path_of(const char *path) {
    if (or_empty(path).empty())
        return {};
    const std::string subject = lock_subject(path);
    const std::string name = replace_all(base64_encode(subject), "/", "_");
    return fmt::format("{}/INI_{}.lck", lock_folder_for(subject), name).substr(0, max_lock_path_length);
}

int registered_fd(const std::string &lock_path, int new_fd = -1) {
    TLC_List_Lock();
    const int fd = TLC_Set_FD(lock_path.c_str(), new_fd);
    TLC_List_Unlock();
    return fd;
}

bool lock_whole_file(const Fd &file, bool write, int command) {
    struct flock whole = {.l_type = static_cast<short>(write ? F_WRLCK : F_RDLCK), .l_whence = SEEK_SET};
    return retry_interrupted([&] { return fcntl(file.get(), command, &whole); }) == 0;
}

/// Ends a new hold's making: the registry takes the locked file, or the hold is given up when there is none.
int complete_hold(const std::string &lock_path, Fd locked) {
    if (locked)
        return registered_fd(lock_path, locked.release());
    TLC_Unlock_File(lock_path.c_str());
    return -1;
}

Fd wait_for_lock(const std::string &lock_path, bool write, const char *label) {
    Fd file = open_lock_file(lock_path, 0666);
    if (!file) {
        INI_ERR_TRACE(ini_error, "\t(pid 0x%x)%s: fail to open lock file!\n", getpid(), label);
        return {};
    }
    if (!lock_whole_file(file, write, F_SETLKW)) {
        INI_ERR_TRACE(ini_error, "\t(pid 0x%x)%s(%d): fail to lock file %s, %s!\n", getpid(), label,
                      file.get(), lock_path.c_str(), strerror(errno));
        return {};
    }
    // getpid is a system call of its own, made only for a message that is wanted.
    if (ini_trace_wants(ini_flow))
        INI_ERR_TRACE(ini_flow, "\t(pid 0x%x)%s(%d): lock file %s successfully.\n", getpid(), label,
                      file.get(), lock_path.c_str());
    return file;
}

int ini_conf_lock_file(const char *path, bool write) {
    const TraceSwitchScope switches;
    const char *label = write ? "writelock_file" : "readlock_file";
    const std::string lock_path = lock_path_of(path);
    if (lock_path.empty()) {
        INI_ERR_TRACE(ini_error, "\t(pid 0x%x)%s: fail to get lock file name!\n", getpid(), label);
        return -1;
    }
    const int hold = TLC_Lock_File(lock_path.c_str(), write, true);
    if (hold == TLC_NEW_HOLD)
        return complete_hold(lock_path, wait_for_lock(lock_path, write, label));
    return hold == TLC_NESTED ? registered_fd(lock_path) : -1;
}

/// Tries once a second, spending `seconds`, until `attempt` succeeds.
template <typename Attempt>
bool keep_trying(int &seconds, Attempt attempt) {
    for (; !attempt(); --seconds) {
        if (seconds == 0)
            return false;
        sleep(1);
    }
    return true;
}

bool looks_free(const std::string &lock_path, bool write) {
    int type = INI_LOCK_NONE;
    Ini_Conf_Get_File_Lock(-1, lock_path.c_str(), &type);
    return type == INI_LOCK_NONE || (type == INI_LOCK_READ && !write);
}

int ini_conf_lock_file_timeout(const char *path, bool write, int seconds) {
    if (seconds < 0)
        return ini_conf_lock_file(path, write);
    const std::string lock_path = lock_path_of(path);
    int hold = TLC_ERROR;
    const auto held = [&] { return (hold = TLC_Lock_File(lock_path.c_str(), write, false)) <= TLC_NESTED; };
    if (lock_path.empty() || !keep_trying(seconds, held))
        return -1;
    if (hold == TLC_NESTED)
        return registered_fd(lock_path);

    Fd file = open_lock_file(lock_path, 0666);
    const auto locked = [&] { return looks_free(lock_path, write) && lock_whole_file(file, write, F_SETLK); };
    if (file && !keep_trying(seconds, locked))
        file.reset();
    return complete_hold(lock_path, std::move(file));
}

int remove_lock_file(const char *function, const char *path) {
    if (or_empty(path).starts_with("/etc"))
        return 0;
    const std::string lock_path = lock_path_of(path);
    if (!exists(lock_path)) {
        INI_ERR_TRACE(ini_error, "%s: lck file %s does not exist!\n", function, lock_path.c_str());
        return -1;
    }
    if (remove_file(lock_path))
        return 0;
    INI_ERR_TRACE(ini_error, "%s: fail to remove lck file %s!\n", function, lock_path.c_str());
    return -1;
}

} // namespace

int Ini_Conf_Read_Lock_File(const char *path) { return ini_conf_lock_file(path, false); }
int Ini_Conf_Write_Lock_File(const char *path) { return ini_conf_lock_file(path, true); }
int Ini_Conf_Read_Lock_File_Timeout(const char *path, int seconds) {
    return ini_conf_lock_file_timeout(path, false, seconds);
}
int Ini_Conf_Write_Lock_File_Timeout(const char *path, int seconds) {
    return ini_conf_lock_file_timeout(path, true, seconds);
}

int Ini_Conf_Unlock_File(int fd) {
    const TraceSwitchScope switches;
    return TLC_Unlock_File_By_FD(fd) == TLC_ERROR ? -1 : 0;
}

int Ini_Conf_Remove_LCK_File(const char *path) {
    INI_ERR_TRACE(ini_flow, "%s: got called for config_file %s.\n", __func__, or_empty(path).data());
    const int result = remove_lock_file(__func__, path);
    INI_ERR_TRACE(ini_flow, "%s: leave.\n", __func__);
    return result;
}

int Ini_Conf_Get_File_Lock(int pid, const char *path, int *type) {
    const auto info = file_info(path);
    const auto table = type && info ? read_file("/proc/locks") : Status::failure(EINVAL);
    if (!table)
        return -1;

    // A row reads "1: POSIX ADVISORY WRITE 4711 08:01:1234 0 EOF", with "->" before "POSIX" for a waiter.
    enum Column { lock_type = 3, process, file_id };
    const std::string wanted =
        fmt::format("{:02x}:{:02x}:{}", major(info->st_dev), minor(info->st_dev), info->st_ino);
    *type = INI_LOCK_NONE;
    for (const std::string_view line : split_lines(*table)) {
        auto row = split_words(line);
        std::erase(row, "->");
        if (row.size() > file_id && row[file_id] == wanted && (pid < 0 || leading_int(row[process]) == pid)) {
            *type = row[lock_type] == "READ" ? INI_LOCK_READ : INI_LOCK_WRITE;
            break;
        }
    }
    return 0;
}

int Ini_Conf_Get_Lock_Open(int pid, const char *path) {
    if (!exists(path))
        return 0;
    const std::string folder = fmt::format("/proc/{}/fd/", pid);
    const auto descriptors = list_folder(folder);
    if (!descriptors) {
        INI_ERR_TRACE(ini_error, "\t(pid 0x%x)%s: fail to open fd directory!\n", getpid(), __func__);
        return 0;
    }
    return std::ranges::any_of(
        *descriptors, [&](const std::string &fd) { return read_link(folder + fd).value_or("") == path; });
}

int find_real_path(const char *path, char *buffer, int size) {
    return path && size >= PATH_MAX && copy_whole_text(buffer, size, real_path(path).value_or(path)) ? 0 : -1;
}
