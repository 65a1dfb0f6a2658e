#include <ostra/sharing/time_machine.h>

#include "core/setting.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/path.h"

#include <fmt/core.h>
#include <ostra/platform/volumes.h>
#include <ostra/sharing/afp.h>
#include <ostra/sharing/smb_service.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr Switch tm_enabled{"TimeMachine", "Enabled", Default::off, OnWhen::not_false};
constexpr Text display_name{"TimeMachine", "Display Name", "TMBackup"};
constexpr Text account_name{"TimeMachine", "User Name", "TimeMachine"};
constexpr Text capacity{"TimeMachine", "Capacity", "0"};
constexpr Number storage_type{"TimeMachine", "Storage Type", 1};
/// A share's folder, written through the field calls, which match its section's letter case.
constexpr Text share_folder = share_path.through(Via::field);

constexpr char system_accounts[] = "/etc/config/passwd";
constexpr char backup_folder_name[] = ".timemachine";
constexpr char acl_skip_item[] = "/sbin/acl_skip_item";
constexpr int account_uid = 100;

/// The value, at most 256 characters of it; nothing when it is empty.
std::optional<std::string> value_of(const Text &setting) {
    char value[257];
    if (setting.copy_to(value, sizeof value) <= 0)
        return std::nullopt;
    return value;
}

int copy_setting(const Text &setting, char *buf, int size) {
    if (!buf || size < 1)
        return -1;
    return setting.copy_to(buf, size) > 0 ? 0 : -1;
}

/// The uid of an account of the system's list, as its third field gives it.
std::optional<std::string> uid_in_system_list(std::string_view name) {
    const std::string accounts = read_file(system_accounts).value_or("");
    for (const std::string_view line : split_lines(accounts)) {
        const std::vector<std::string_view> fields = split(line, ':');
        if (fields[0] == name)
            return std::string{fields.size() > 2 ? fields[2] : ""};
    }
    return std::nullopt;
}

bool is_folder_name(ZString name) { return is_plain_name(name.view()) && !looks_like_option(name.view()); }

// The old name may have been that of someone's ordinary account: only the backup account goes.
void remove_old_account(const std::string &old_name) {
    const auto uid = uid_in_system_list(old_name);
    if (!uid || *uid == std::to_string(account_uid))
        Command{"/usr/local/bin/userdel", old_name}.run();
}

void add_account(const std::string &name) {
    Command{"/usr/local/bin/useradd",
            "-u",
            account_uid,
            "-g",
            "65534",
            "-c",
            "TM Backup User",
            "-d",
            fmt::format("/share/homes/{}", name),
            "-s",
            "/bin/sh",
            name}
        .run();
}

std::optional<std::string> backup_folder_on(int volume) {
    if (is_gq_vol(volume))
        return fmt::format("{}/{}", gq_get_path(), backup_folder_name);
    char mount_path[257];
    if (Volume_Get_Mount_Path(volume, mount_path, sizeof mount_path) != 0)
        return std::nullopt;
    return fmt::format("{}/{}", mount_path, backup_folder_name);
}

/// Points an existing share, and its entry in /share, at the backup folder.
bool move_share(const std::string &name, const std::string &folder) {
    if (share_folder.in(name).store(folder) != 0)
        return false;
    const std::string entry = fmt::format("/share/{}", name);
    const auto below_share = cut(folder, "/share/");
    unlink(entry.c_str());
    // The entry in /share is a convenience of the shell: without it the share still works.
    [[maybe_unused]] const int linked =
        symlink(std::string{below_share ? below_share->after : folder}.c_str(), entry.c_str());
    return true;
}

/// Makes the hidden share of the backup folder, or points the share of that name there.
bool share_backup_folder(const std::string &name, const std::string &folder) {
    NAS_SHARE_INFO share{};
    copy_text(share.name, name);
    copy_text(share.comment, "Time Machine Backup Share");
    copy_text(share.path, folder);
    share.hidden = 1;
    share.oplocks = 1;
    const int created = Create_NAS_Share(&share);
    return created == 0 || (created == NAS_SHARE_EXISTS && move_share(name, folder));
}

/// Made open to all: the chmod undoes what the caller's umask took from mkdir's mode.
bool make_backup_folder(const std::string &folder) {
    if (is_folder(folder))
        return true;
    return mkdir(folder.c_str(), 0777) == 0 && chmod(folder.c_str(), 0777) == 0;
}

void skip_acl_for(const std::string &item) {
    if (Command{acl_skip_item, "check", item}.run().exit_status() != 0)
        Command{acl_skip_item, "add", item}.run();
}

} // namespace

int Get_Time_Machine_Display_Name(char *buf, int size) { return copy_setting(display_name, buf, size); }
int Get_Time_Machine_User(char *buf, int size) { return copy_setting(account_name, buf, size); }

int Set_Time_Machine_Display_Name(const char *name) {
    if (!is_folder_name(name) || has_line_break(name))
        return -1;
    const auto current = value_of(display_name);
    if (!current)
        return -1;
    if (*current == name)
        return 0;
    Remove_NAS_Share(current->c_str());
    return display_name.set(name) ? 0 : -1;
}

int Is_First_Time_Use_Time_Machine() {
    const auto name = value_of(account_name);
    if (!name)
        return -1;
    return !uid_in_system_list(*name);
}

int Set_Time_Machine_User(const char *user, const char *password, int set_password) {
    if (!is_folder_name(user) || has_line_break(user) || contains_any(user, ":"))
        return -1;
    const auto old_name = value_of(account_name);
    if (!old_name || !account_name.set(user))
        return -1;
    if (*old_name != user)
        remove_old_account(*old_name);
    if (Is_First_Time_Use_Time_Machine() == 1)
        add_account(user);
    if (!set_password)
        return 0;
    Change_System_User_Password(user, password);
    return Create_Samba_User(user, password);
}

int Get_Time_Machine_Capacity() {
    const auto value = value_of(capacity);
    if (!value)
        return -1;
    const int64_t number = leading_integer(*value);
    return number < 0 ? -1 : static_cast<int>(std::min<int64_t>(number, INT32_MAX));
}

int Set_Time_Machine_Capacity(int size) {
    if (size < 0 || !value_of(account_name))
        return -1;
    return capacity.set(std::to_string(size)) ? 0 : -1;
}

int Get_Time_Machine_Storage_Type() { return storage_type.get(); }
int Set_Time_Machine_Storage_Type(int type) { return storage_type.set(type) ? 0 : -1; }
int Is_Time_Machine_Enabled() { return tm_enabled.get(); }

int Enable_Time_Machine(int on) {
    const bool written = tm_enabled.set(on != 0);
    const auto share = value_of(display_name);
    if (!share)
        return -1;
    if (on) {
        skip_acl_for(backup_folder_name);
        skip_acl_for(*share);
        if (!Is_Appletalk_Enabled()) {
            Enable_Appletalk(1);
            restart_appletalk();
        }
    } else {
        Command{acl_skip_item, "remove", backup_folder_name}.run();
        Command{acl_skip_item, "remove", *share}.run();
        Conf_Remove_Section(smb_conf, share->c_str());
        Reconfig_AFP();
    }
    return written ? 0 : -1;
}

int Get_Time_Machine_Disk_Volume() {
    const auto share = value_of(display_name);
    return share ? Get_Configured_Vol_No_For_Share(share->c_str()) : -1;
}

int Set_Time_Machine_Disk_Volume(int volume) {
    const auto folder = backup_folder_on(volume);
    const auto share = value_of(display_name);
    if (!folder || !share || !is_folder_name(*share))
        return -1;
    if (!share_backup_folder(*share, *folder))
        return -1;
    const auto account = value_of(account_name);
    if (!account)
        return -1;
    Add_NAS_User_For_Share(share->c_str(), 'W', account->c_str());
    Add_NAS_User_For_Share(share->c_str(), 'W', "admin");
    return make_backup_folder(*folder) ? 0 : -1;
}

int Time_Machine_Apply(int enable, const char *name, const char *user, const char *password, int volume,
                       int capacity_limit, int set_password, int type) {
    const bool applied = (!name || Set_Time_Machine_Display_Name(name) == 0) &&
                         (type != 1 || !user || Set_Time_Machine_User(user, password, set_password) == 0) &&
                         Set_Time_Machine_Storage_Type(type) == 0 &&
                         Set_Time_Machine_Capacity(capacity_limit) == 0 &&
                         Set_Time_Machine_Disk_Volume(volume) == 0 && Enable_Time_Machine(enable) == 0;
    if (!applied)
        return -1;
    Restart_Appletalk();
    restart_samba();
    return 0;
}
