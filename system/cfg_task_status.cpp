#include <ostra/system/task_status.h>

#include "core/ini_file.h"
#include "core/record.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <fmt/core.h>
#include <functional>
#include <ostra/core/ini_lock.h>
#include <ostra/platform/random_text.h>
#include <ostra/system/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(ZUI_STATUS_INFO) == 32);

namespace {

constexpr char status_folder[] = "/tmp/z_status";
constexpr size_t path_size = 257;
constexpr int token_length = 6;

// The keys of a task's section, which is named after the task.
constexpr Number status_key{"", "z_status", 0};
constexpr Number progress_key{"", "z_progress", 0};
constexpr Number error_key{"", "z_err_code", 0};
constexpr Field<ZUI_STATUS_INFO> status_fields[] = {
    Field<ZUI_STATUS_INFO>::whole<&ZUI_STATUS_INFO::uptime>(Key{"", "z_uptime"}.as_text()),
    {&ZUI_STATUS_INFO::status, status_key},
    {&ZUI_STATUS_INFO::progress, progress_key},
    Field<ZUI_STATUS_INFO>::text<&ZUI_STATUS_INFO::token>(Key{"", "z_status_token"}.as_text()),
    {&ZUI_STATUS_INFO::err_code, error_key},
};
constexpr Fields<ZUI_STATUS_INFO> status_record{status_fields};

Place task_place(const char *task) { return {.section = task, .prefix = ""}; }

/// The task's file, for a name that can only name a file of the folder and a section of it.
std::optional<std::string> path_of(const char *name) {
    const std::string_view task = or_empty(name);
    if (!is_plain_name(task) || contains_any(task, "]\r\n"))
        return std::nullopt;
    std::string path = fmt::format("{}/{}", status_folder, task);
    if (path.size() >= path_size)
        return std::nullopt;
    return path;
}

/// The folder lies in /tmp, where anyone may put a link or a folder of their own in its place, through which
/// the task files would be written anywhere: it is used only as a folder of this user that nobody else may
/// write to.
bool is_own_folder() {
    const auto info = link_info(status_folder);
    return info && S_ISDIR(info->st_mode) && info->st_uid == geteuid() && (info->st_mode & 022) == 0;
}

/// The task's file, in the library's own folder.
std::optional<std::string> file_of(const char *name) {
    auto path = path_of(name);
    return path && is_own_folder() ? path : std::nullopt;
}

/// Changes the task's file under its lock; nothing is written unless every change was accepted.
int locked_update(const char *name, const std::function<bool(IniFile &, const char *)> &change) {
    const auto path = file_of(name);
    if (!path)
        return -1;
    const int lock = Ini_Conf_Write_Lock_File(path->c_str());
    if (lock < 0)
        return -1;
    IniFile file{*path};
    const bool saved = file && change(file, name) && file.save();
    Ini_Conf_Unlock_File(lock);
    return saved ? 0 : -1;
}

int update_number(const Number &key, int value, const char *name) {
    return locked_update(name, [&](IniFile &file, const char *task) {
        key.in(task).set(file, value);
        return true;
    });
}

} // namespace

int Get_ZUI_Status_Info(ZUI_STATUS_INFO *info, const char *name) {
    const auto path = file_of(name);
    if (!info || !path)
        return -1;
    const IniFile file{*path};
    if (!file)
        return -1;
    *info = status_record.read(file, task_place(name));
    return 0;
}

int Set_ZUI_Status_Info(const ZUI_STATUS_INFO *info, const char *name) {
    if (!info)
        return -1;
    // A token that fills its field has no known end, and is refused with the rest of the record.
    return locked_update(name, [&](IniFile &file, const char *task) {
        return status_record.write(file, *info, task_place(task));
    });
}

int Is_ZUI_Status_File_Exist(const char *name) {
    const auto path = file_of(name);
    return path && file_info(*path);
}

int Create_ZUI_Status_File(const char *name) {
    const auto path = path_of(name);
    if (!path)
        return -1;
    // What stands in the folder's place and is no folder goes; a folder that is not the library's own stays
    // and is not used.
    if (const auto info = link_info(status_folder); info && !S_ISDIR(info->st_mode))
        (void)remove_file(status_folder);
    if (!link_info(status_folder) && mkdir(status_folder, 0755) != 0)
        return -1;
    if (!is_own_folder())
        return -1;
    if (file_info(*path))
        return 0;
    return open_fd(*path, O_RDWR | O_CREAT | O_NOFOLLOW) ? 0 : -1;
}

int Init_ZUI_Status_Info(const char *name) {
    if (Create_ZUI_Status_File(name) != 0)
        return -1;
    ZUI_STATUS_INFO info{.uptime = static_cast<long long>(Get_System_Uptime())};
    if (Get_Random_String(info.token, token_length) != 0)
        return -1;
    return Set_ZUI_Status_Info(&info, name);
}

int Update_ZUI_Status_Status(int value, const char *name) { return update_number(status_key, value, name); }
int Update_ZUI_Status_Progress(int value, const char *name) {
    return update_number(progress_key, value, name);
}
int Update_ZUI_Status_Err_Code(int value, const char *name) { return update_number(error_key, value, name); }

int Remove_ZUI_Status_File(const char *name) {
    const auto path = file_of(name);
    return path && remove_file(*path) ? 0 : -1;
}
