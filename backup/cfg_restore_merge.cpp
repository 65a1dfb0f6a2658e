#include <ostra/backup/restore_merge.h>
#include <ostra/backup/settings_archive.h>

#include "core/ini_file.h"
#include "core/setting.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <string_view>
#include <sys/stat.h>

using namespace ostra;

namespace {

constexpr char restore_log[] = "/mnt/HDA_ROOT/.logs/sys_restore.log";
constexpr char live_folder[] = "/etc/config";
constexpr char unpacked_folder[] = "/tmp/etc/config";
constexpr char unpacked_main[] = "/tmp/etc/config/Ostra.conf";
constexpr char migrations[] = "/etc/default_config/restore_migrate.conf";
constexpr char packages_conf[] = "/etc/config/zpkg.conf";
constexpr char container_app[] = "container-velk";

constexpr char config_folder[] = "/mnt/HDA_ROOT/.config";
constexpr char new_config_folder[] = "/mnt/HDA_ROOT/.config.new";
constexpr char old_config_folder[] = "/mnt/HDA_ROOT/.config.backup";

constexpr Key restore_overwrite{"System Backup Restore", "Restore Overwrite", main_config, Via::field};
constexpr Text migrate_command = Key{"", "migrate_api", migrations}.as_text();
constexpr Text container_name = Key{container_app, "Name", packages_conf}.as_text();

enum Group { system_group = 1, network_group = 2, accounts_group = 4, all_groups = 7 };

/// How one step of the system group keeps what the running unit has.
enum class Keep {
    required,            ///< the key must be there
    optional,            ///< the key is kept when it is there
    removed_when_absent, ///< the key is kept, or removed from the archive's file when the unit lacks it
    dst_file,            ///< the custom daylight-saving file
    login_folder,        ///< the login settings
};

struct SystemStep {
    std::string_view section;
    std::string_view key;
    Keep keep;
};

constexpr SystemStep system_steps[] = {
    {"System", "Server Name", Keep::required},
    {"System", "Web Access Port", Keep::required},
    {"Stunnel", "Enable", Keep::required},
    {"Stunnel", "Port", Keep::removed_when_absent},
    {"System", "Force SSL", Keep::optional},
    {"System", "Time Zone", Keep::required},
    {"System", "Date Format Index", Keep::required},
    {"NTP", "USE NTP Server", Keep::required},
    {"NTP", "NTP Server IP", Keep::required},
    {"NTP", "Enable NTP Server", Keep::required},
    {"NTP", "Interval", Keep::required},
    {"NTP", "TimeUnit", Keep::required},
    {"System", "Enable Daylight Saving Time", Keep::required},
    {"System", "Enable Customized DST", Keep::optional},
    {"", "DST_Customized.conf", Keep::dst_file},
    {"System", "Code Page", Keep::required},
    {"System", "showVersion", Keep::optional},
    {"", "login", Keep::login_folder},
    {"System", "show_link", Keep::optional},
};

constexpr std::string_view network_files[] = {"nm.conf",           "ddns.conf",     "staticroute.conf",
                                              "staticroute6.conf", "nm_dhcpd.conf", "if_radvd.conf"};
constexpr std::string_view account_files[] = {"passwd", "shadow", "group", "user_group.db"};

template <typename... Values>
void log(fmt::format_string<Values...> format, Values &&...values) {
    (void)dbg(restore_log, "%s", fmt::format(format, std::forward<Values>(values)...).c_str());
}

bool copy_with_attributes(std::string_view from, std::string_view to) {
    return Command{"/bin/cp", "-a", from, to}.run().succeeded();
}

std::string live(std::string_view name) { return fmt::format("{}/{}", live_folder, name); }
std::string unpacked(std::string_view name) { return fmt::format("{}/{}", unpacked_folder, name); }

/// The errno of examining a file: 0 when it is there.
int examine(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

/// Keeps a file of the running unit; a file that it lacks fails.
bool keep_file(std::string_view name) {
    const std::string from = live(name), to = unpacked(name);
    if (const int error = examine(from); error != 0 && error != ENOENT) {
        log("get state of file {} failed. (err: {})\n", from, error);
        return false;
    }
    if (!copy_with_attributes(from, to)) {
        log("copy from {} to {} failed.\n", from, to);
        return false;
    }
    return true;
}

/// Makes the unpacked ".zox_config/<name>" folder; false, logged, when it cannot be made.
bool make_settings_folder(std::string_view name) {
    for (const std::string &folder : {unpacked(".zox_config"), unpacked(fmt::format(".zox_config/{}", name))})
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            log("make folder {} failed ({}).\n", folder, errno);
            return false;
        }
    return true;
}

/// Copies the entries of the unit's ".zox_config/<name>" folder into the unpacked one. An empty or missing
/// folder has nothing to copy.
bool copy_settings_folder(std::string_view name) {
    const std::string from = live(fmt::format(".zox_config/{}", name));
    const std::string to = unpacked(fmt::format(".zox_config/{}", name));
    const auto entries = list_folder(from);
    if (!entries || entries->empty())
        return true;
    Command copy{"/bin/cp", "-a"};
    for (const auto &entry : *entries)
        copy.add(fmt::format("{}/{}", from, entry));
    copy.add(to);
    if (copy.run().succeeded())
        return true;
    log("copy from {}/* to {} failed.\n", from, to);
    return false;
}

bool keep_key(const IniFile &running, IniFile &restored, const SystemStep &step) {
    const std::string section{step.section}, key{step.key};
    const auto value = running.find(section, key);
    if (!value) {
        if (step.keep == Keep::optional)
            return true;
        if (step.keep == Keep::removed_when_absent) {
            restored.remove(section, key);
            if (!restored.find(section, key))
                return true;
            log("remove [{}] {} from config {} failed.\n", section, key, unpacked_main);
            return false;
        }
        log("get [{}] {} from config {} failed.\n", section, key, main_config);
        return false;
    }
    restored.set(section, key, *value);
    if (restored.find(section, key) == value)
        return true;
    log("set [{}] {} to config {} failed.\n", section, key, unpacked_main);
    return false;
}

bool keep_dst_file(std::string_view name) {
    const std::string from = live(name);
    const int error = examine(from);
    if (error == ENOENT) {
        (void)remove_file(unpacked(name));
        return true;
    }
    if (error != 0) {
        log("get state of file {} failed. (err: {})\n", from, error);
        return false;
    }
    return keep_file(name);
}

bool keep_system(const IniFile &running, IniFile &restored) {
    bool kept = true;
    for (const SystemStep &step : system_steps) {
        switch (step.keep) {
        case Keep::dst_file:
            kept = keep_dst_file(step.key) && kept;
            break;
        case Keep::login_folder:
            kept = make_settings_folder(step.key) && copy_settings_folder(step.key) && kept;
            break;
        default:
            kept = keep_key(running, restored, step) && kept;
        }
    }
    return kept;
}

bool keep_nat_file() {
    constexpr std::string_view name = "nat.conf";
    const int error = examine(live(name));
    if (error == ENOENT && container_name.get() != container_app) {
        (void)remove_file(unpacked(name));
        return true;
    }
    if (error != 0 && error != ENOENT) {
        log("get state of file {} failed. (err: {})\n", live(name), error);
        return false;
    }
    return keep_file(name);
}

bool keep_files(std::span<const std::string_view> names) {
    bool kept = true;
    for (const std::string_view name : names)
        kept = keep_file(name) && kept;
    return kept;
}

/// Runs the firmware's migrations of older settings over the unpacked files; false when one failed.
bool migrate() {
    const IniFile list{migrations};
    if (!list) {
        log("load config {} failed.\n", migrations);
        return false;
    }
    for (const auto &section : list.sections()) {
        const auto command = migrate_command.in(section).key().find(list);
        if (!command)
            continue;
        // The commands are lines of the firmware's own list, meant for the shell.
        const int status =
            Command{"/bin/sh", "-c", fmt::format("{} {} >/dev/null 2>&1", *command, unpacked_folder)}
                .run()
                .wait_status();
        if (status != 0) {
            log("migrate {} by '{}' failed. (err: {})\n", section, *command, status);
            return false;
        }
    }
    return true;
}

/// Keeps the groups not chosen: 0, the sum of the groups that failed, or the failed write's result.
int merge(int chosen) {
    const IniFile running{main_config};
    IniFile restored{unpacked_main};
    if (!running || !restored) {
        log("load config {} failed.\n", !running ? main_config : unpacked_main);
        return 1;
    }
    int failed = 0;
    if (!(chosen & system_group) && !keep_system(running, restored))
        failed |= system_group;
    if (!(chosen & network_group)) {
        const bool files = keep_files(network_files);
        if (!(keep_nat_file() && files))
            failed |= network_group;
    }
    if (!(chosen & accounts_group)) {
        if (!keep_files(account_files))
            failed |= accounts_group;
        // Per-user settings are a convenience: a failure here is only logged.
        if (make_settings_folder("users"))
            (void)copy_settings_folder("users");
    }
    if (failed)
        return failed;
    if (!restored.save()) {
        log("write data to config {} failed. (err: {})\n", unpacked_main, -EIO);
        return -EIO;
    }
    return 0;
}

/// Puts the merged folder in place of the configuration folder, keeping the old one until the new is whole.
int swap_folders() {
    (void)remove_tree(new_config_folder);
    if (is_folder(config_folder))
        (void)remove_tree(old_config_folder);
    if (!copy_with_attributes(unpacked_folder, new_config_folder)) {
        (void)remove_tree(new_config_folder);
        return 1;
    }
    if (renameat(AT_FDCWD, config_folder, AT_FDCWD, old_config_folder) != 0) {
        (void)remove_tree(new_config_folder);
        return 1;
    }
    if (renameat(AT_FDCWD, new_config_folder, AT_FDCWD, config_folder) != 0) {
        (void)renameat(AT_FDCWD, old_config_folder, AT_FDCWD, config_folder);
        (void)remove_tree(new_config_folder);
        return 1;
    }
    (void)chmod(config_folder, 0755);
    (void)remove_tree(old_config_folder);
    return 0;
}

} // namespace

extern "C" int Restore_All_Setting() {
    for (const std::string_view name : {"iscsi.conf", "iscsi_trgt.conf"})
        if (!exists(unpacked(name)))
            (void)copy_with_attributes(live(name), unpacked(name));
    (void)remove_file(restore_log);
    const auto overwrite = restore_overwrite.find();
    if (!overwrite) {
        log("get [{}] {} from config {} failed.\n", restore_overwrite.section.view(),
            restore_overwrite.name.view(), main_config);
        return 1;
    }
    if (!migrate())
        return -1;
    const int chosen = static_cast<int>(leading_integer(*overwrite));
    if (chosen != all_groups)
        if (const int merged = merge(chosen))
            return merged;
    return swap_folders();
}
