#include <algorithm>
#include <ostra/backup/config_mirror.h>

#include "backup/file_copy.h"
#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/platform/storage.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ostra;

namespace {

constexpr char factory_config[] = "/etc/default_config/Ostra.conf";
constexpr char platform_tool[] = "/sbin/hal_app";
constexpr char destroy_marker[] = "/var/zfunc/.zdestroy";
constexpr char reset_log[] = "/tmp/reset_all_nas_disk_and_reboot.log";
constexpr int path_size = 257;

constexpr Number disk_count = Key{"Storage", "Disk Drive Number"}.as_number(0);
constexpr Number factory_disk_count = disk_count.in_file(factory_config).through(Via::profile_unlocked);
constexpr Text disk_device = Key{"Storage", "Drive 1"}.as_text("sda");
constexpr Switch feature_supported = keys::pppoe_support.as_switch(Default::off, OnWhen::boolean);

bool counts(const NAS_CONFIG_ENTRY &row) {
    return !row.optional && (!row.feature || feature_supported.in(row.feature).get());
}

std::string joined(std::string_view folder, std::string_view name) {
    return folder.ends_with('/') ? fmt::format("{}{}", folder, name) : fmt::format("{}/{}", folder, name);
}

std::string base_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string{slash == std::string_view::npos ? path : path.substr(slash + 1)};
}

int copy_row(const NAS_CONFIG_ENTRY &row, const std::string &from, const std::string &to) {
    return row.is_dir ? my_copy_dir(from.c_str(), to.c_str(), 1) : my_copy_file(from.c_str(), to.c_str(), 1);
}

std::vector<std::string> usable_partitions(int &result) {
    std::vector<std::array<char, MOUNT_POINT_SIZE>> found(MAX_ROOT_PARTITIONS);
    result = get_usable_root_partitions(reinterpret_cast<char(*)[MOUNT_POINT_SIZE]>(found.data()),
                                        MAX_ROOT_PARTITIONS);
    std::vector<std::string> mount_points;
    mount_points.reserve(static_cast<size_t>(std::max(result, 0)));
    for (int i = 0; i < result; ++i)
        mount_points.emplace_back(found[i].data());
    return mount_points;
}

} // namespace

extern "C" {

NAS_CONFIG_ENTRY NAS_CONFIG_TABLE[NAS_CONFIG_ROWS] = {
    {"/etc/passwd", nullptr, 0, 0},
    {"/etc/group", nullptr, 0, 0},
    {"/etc/raidtab", nullptr, 0, 0},
    {"/etc/localtime", nullptr, 0, 0},
    {"/etc/nfs.conf", nullptr, 0, 0},
    {"/etc/config/smb.conf", nullptr, 0, 0},
    {"/etc/config/Ostra.conf", nullptr, 0, 0},
    {"/etc/config/smbpasswd", nullptr, 0, 0},
    {"/etc/config/smbusers", nullptr, 0, 0},
    {"/etc/config/clock", nullptr, 0, 0},
    {"/etc/snmp/snmpd.conf", nullptr, 0, 0},
    {"/etc/storage.conf", nullptr, 0, 1},
    {"/etc/config/snapshot.conf", nullptr, 0, 1},
    {"/etc/config/snapd.conf", nullptr, 0, 1},
    {"/etc/nwserv.conf", nullptr, 0, 0},
    {"/etc/config/nwpwd", nullptr, 0, 0},
    {"/etc/config/pdcgroup", nullptr, 0, 1},
    {"/etc/config/codepage", nullptr, 0, 1},
    {"/etc/config/printcap", nullptr, 0, 0},
    {"/etc/atalk/etc/papd.conf", nullptr, 0, 0},
    {"/etc/config/usr_quota.conf", nullptr, 0, 0},
    {"/etc/config/grp_quota.conf", nullptr, 0, 0},
    {"/etc/config/backup_schedule.conf", nullptr, 0, 1},
    {"/etc/config/ppp/chap-secrets", "PPPOE", 0, 0},
    {"/etc/config/ppp/pap-secrets", "PPPOE", 0, 0},
    {"/etc/config/ppp/pppoe.conf", "PPPOE", 0, 0},
    {"/etc/config/ppp/resolv.conf", "PPPOE", 0, 0},
    {"/etc/config/ppp/options", "PPPOE", 0, 1},
    {"/etc/config/fw_vserver.conf", "NAT", 0, 1},
    {"/etc/config/fw_rule.conf", "NAT", 0, 1},
    {"/etc/config/fw_vdmz.conf", "NAT", 0, 1},
    {"/etc/config/fw_filter.conf", "NAT", 0, 1},
    {"/etc/config/fw_routing_table.conf", "NAT", 0, 1},
    {"/etc/config/fw_special_application.conf", "NAT", 0, 0},
    {"/etc/config/fw_mapping.conf", "NAT", 0, 1},
    {"/etc/config/fw_string_filter.conf", "NAT", 0, 1},
    {"/etc/config/tape", "TAPE", 1, 0},
};

int get_usable_root_partitions(char mount_points[][MOUNT_POINT_SIZE], int max) {
    if (!mount_points || max < 1)
        return -EBADF;
    const int disks = disk_count.get();
    int found = 0;
    for (int disk = 1; disk <= disks; ++disk) {
        if (found == max)
            return -EBADF;
        std::array<char, 32> name{};
        std::array<char, MOUNT_POINT_SIZE> mount_point{};
        if (Get_Partition_Name(disk, 1, name.data()) == 0 &&
            Get_Mount_Point(name.data(), mount_point.data()) == 0 && Verify_Hidden_Conf_File(disk) == 0)
            copy_text(mount_points[found++], MOUNT_POINT_SIZE, mount_point.data());
    }
    return found;
}

int config_backup_dir_exists(const char *mount_point) {
    return mount_point && is_folder(joined(mount_point, "backup")) ? 1 : 0;
}

int get_base_name(const char *path, char *name) {
    if (!path || !name)
        return -1;
    const std::string base = base_of(path);
    std::copy(base.begin(), base.end(), name);
    name[base.size()] = '\0';
    return static_cast<int>(base.size());
}

int make_pathname(char *buffer, int size, const char *folder, const char *name) {
    if (!buffer || !folder || !name)
        return -1;
    return copy_whole_text(buffer, size, joined(folder, name)) ? 0 : -1;
}

int does_file_exist(const char *path) {
    struct stat info {};
    return path && lstat(path, &info) == 0 ? 1 : 0;
}

int does_dir_exist(const char *path) {
    struct stat info {};
    return path && lstat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int remove_dir(const char *path) {
    if (!does_dir_exist(path))
        return -1;
    return remove_tree(path) ? 0 : -1;
}

int create_share_dir(const char *path) {
    if (!path)
        return -1;
    if (!is_folder(path) && mkdir(path, 0777) != 0)
        return -1;
    return chmod(path, 0777) == 0 ? 0 : -1;
}

int my_copy_file(const char *source, const char *destination, int overwrite) {
    struct stat info {};
    if (!source || !destination || lstat(source, &info) != 0)
        return -1;
    if (S_ISLNK(info.st_mode))
        return 0;
    if (!overwrite && does_file_exist(destination))
        return -1;
    const Fd from{open(source, O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (!from)
        return -1;
    // The copy replaces the destination in one step, so that a copy that fails half way, as on a full disk,
    // leaves the one before it whole. An existing destination keeps its mode, and a new one takes the
    // source's.
    const auto content = read_all(from.get(), static_cast<size_t>(info.st_size));
    if (!content ||
        !replace_file(destination, *content,
                      does_file_exist(destination) ? Permissions{} : Permissions{info.st_mode & 07777}))
        return -1;
    // The times the source had before it was read, so that the copy leaves its access time as it was.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (futimens(from.get(), times) != 0 || utimensat(AT_FDCWD, destination, times, 0) != 0)
        return -1;
    return 0;
}

int my_copy_dir(const char *source, const char *destination, int recursive) {
    if (!source || !destination || !is_folder(source))
        return -1;
    if (!is_folder(destination) && mkdir(destination, 0777) != 0)
        return -1;
    backup::Folder folder{opendir(source)};
    if (!folder)
        return -1;
    int failed = 0;
    while (const dirent *entry = readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::array<char, path_size> from{}, to{};
        if (make_pathname(from.data(), path_size, source, entry->d_name) != 0 ||
            make_pathname(to.data(), path_size, destination, entry->d_name) != 0) {
            failed = -1;
            break;
        }
        if (does_dir_exist(from.data())) {
            if (recursive && (failed = my_copy_dir(from.data(), to.data(), 1)) != 0)
                break;
        } else if ((failed = my_copy_file(from.data(), to.data(), 1)) != 0) {
            break;
        }
    }
    if (closedir(folder.release()) != 0)
        return -1;
    return failed;
}

int Backup_System_Config() {
    int result = 0;
    const auto partitions = usable_partitions(result);
    if (result < 0)
        return result;
    int failures = 0;
    for (const std::string &mount_point : partitions) {
        const std::string mirror = joined(mount_point, "backup");
        if (create_share_dir(mirror.c_str()) != 0)
            continue;
        for (const NAS_CONFIG_ENTRY &row : NAS_CONFIG_TABLE)
            if (row.path && copy_row(row, row.path, joined(mirror, base_of(row.path))) != 0 && counts(row))
                ++failures;
    }
    return failures;
}

int Recover_System_Config() {
    int result = 0;
    const auto partitions = usable_partitions(result);
    if (result < 0)
        return result;
    for (const std::string &mount_point : partitions) {
        if (!config_backup_dir_exists(mount_point.c_str()))
            continue;
        const std::string mirror = joined(mount_point, "backup");
        int failures = 0;
        for (const NAS_CONFIG_ENTRY &row : NAS_CONFIG_TABLE)
            if (row.path && copy_row(row, joined(mirror, base_of(row.path)), row.path) != 0 && counts(row))
                ++failures;
        return -failures;
    }
    return 0;
}

} // extern "C"

namespace {

bool is_disk_name(std::string_view name) {
    return !name.empty() && is_letter(name.front()) &&
           std::all_of(name.begin(), name.end(), is_letter_or_digit);
}

} // namespace

extern "C" {

int Destroy_Configured_HDD() {
    if (!does_file_exist(platform_tool)) {
        const int disks = factory_disk_count.get();
        for (int disk = 1; disk <= disks; ++disk) {
            std::string device = disk_device.named(fmt::format("Drive {}", disk)).get();
            device.resize(std::min<size_t>(device.size(), 31));
            // A stored name is a disk's name, such as "sda": anything else could make dd write elsewhere.
            if (!is_disk_name(device) || !exists(fmt::format("/sys/block/{0}/{0}4", device)))
                continue;
            (void)Command{"/bin/dd",   "if=/dev/zero", fmt::format("of=/dev/{}4", device),
                          "seek=384M", "bs=1",         "count=4"}
                .run();
            (void)Command{"/bin/dd", "if=/dev/zero", fmt::format("of=/dev/{}", device), "bs=512", "count=1"}
                .run();
        }
    } else {
        // The log lies in /tmp, where another user may have put a link or a FIFO at its name first.
        const Fd log = make_file_anew(reset_log, O_WRONLY, 0644);
        (void)Command{"/etc/init.d/killnas.sh", "reset_all_nas_disk_and_reboot",
                      "--yes-i-know-what-i-am-doing", "do_not_reboot"}
            .output_to(log.get())
            .errors_to(log.get())
            .run();
    }
    (void)write_file(destroy_marker, "Destroy = 1\n");
    sync();
    return 0;
}

} // extern "C"
