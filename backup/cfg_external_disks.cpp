#include <ostra/backup/external_copy.h>

#include "backup/copy_engine.h"
#include "backup/file_copy.h"
#include "backup/keys.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <ostra/platform/hardware.h>
#include <ostra/platform/log.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

extern "C" {
long long hdusb_total_file_count = 0;
long long hdusb_total_dir_count = 0;
long long hdusb_total_size = 0;
long long hdusb_file_count = 0;
long long hdusb_dir_count = 0;
long long hdusb_size = 0;
float hdusb_last = 0;
int usb_file_system = 11;
int debug = 1;
FILE *debug_fp = nullptr;
}

namespace {

constexpr char progress_file[] = "/tmp/hdcopyusb_process_log";
constexpr size_t max_message = 2047;
constexpr size_t shortened_at = 900;
constexpr int panel_copy_ready = 0x60;
constexpr int panel_copy_off = 0x62;

constexpr Number copy_available = backup::keys::usb_copy_avail.as_number(-1);
constexpr Text zraid1_device = Key{"ZRAID1", "device name"}.as_text();
constexpr Text mapped_device = backup::drive_mapping.as_text("0");

using backup::Folder;

bool keeps_owners() { return usb_file_system == 7 || usb_file_system == 8; }

std::string joined(std::string_view folder, std::string_view name) {
    return fmt::format("{}/{}", folder, name);
}

/// Gives a copy the entry's times and, where the target keeps them, its owner; and its mode unless it is a
/// link.
void give_attributes(const std::string &path, const struct stat &entry) {
    const bool link = S_ISLNK(entry.st_mode);
    if (!link)
        (void)chmod(path.c_str(), entry.st_mode & 07777);
    const struct timespec times[2] = {entry.st_atim, entry.st_mtim};
    (void)utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (keeps_owners() && lchown(path.c_str(), entry.st_uid, entry.st_gid) != 0)
        backup::trace(fmt::format("chown {} failed\n", path));
}

/// A folder at `path`, a link in its place removed first so that nothing is written through it.
bool make_folder(const std::string &path) {
    if (is_link(path))
        (void)remove_file(path);
    return is_folder(path) || mkdir(path.c_str(), 0777) == 0;
}

void note_progress(long long copied_size) {
    hdusb_size -= copied_size;
    if (hdusb_total_size <= 0)
        return;
    const float percent =
        static_cast<float>(hdusb_total_size - hdusb_size) * 100.0F / static_cast<float>(hdusb_total_size);
    if (percent > hdusb_last + 1.0F) {
        hdusb_last = percent;
        backup::write_process_log(nullptr, percent);
    }
}

std::string size_text(long long megabytes) {
    return megabytes < 2048 ? fmt::format("{} MB", megabytes)
                            : fmt::format("{:.2f} GB", static_cast<double>(megabytes) / 1024.0);
}

} // namespace

namespace ostra::backup {

void trace(std::string_view line) {
    if (!debug)
        return;
    FILE *to = debug_fp ? debug_fp : stderr;
    std::fwrite(line.data(), 1, line.size(), to);
}

int copy_one_file(const std::string &source, const std::string &destination, bool skip_equal) {
    struct stat from_info {};
    if (lstat(source.c_str(), &from_info) != 0)
        return -1;
    struct stat to_info {};
    const bool exists = lstat(destination.c_str(), &to_info) == 0;
    if (exists && S_ISLNK(to_info.st_mode)) {
        (void)remove_file(destination);
    } else if (exists && skip_equal && (to_info.st_mode & S_IFMT) == (from_info.st_mode & S_IFMT) &&
               to_info.st_size == from_info.st_size && to_info.st_mtim.tv_sec == from_info.st_mtim.tv_sec) {
        // Whole seconds only: the file systems of drives keep coarser times than the shares.
        return 0;
    }
    Fd from{open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (!from)
        return -1;
    Fd to{open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666)};
    if (!to) {
        // Names with ":" cannot be stored on the simple file systems of drives.
        if (usb_file_system <= 5 && contains(base_name(destination), ":"))
            return 0;
        return -EINTR;
    }
    if (const auto end = backup::copy_content(from.get(), to.get()); end != backup::CopyEnd::done)
        return end == backup::CopyEnd::read_failed ? -1 : -EINTR;
    if (close(from.release()) != 0)
        return -1;
    if (close(to.release()) != 0)
        return -EINTR;
    return 0;
}

int copy_tree(const std::string &source, const std::string &destination, bool skip_equal) {
    if (!make_folder(destination))
        return -ENOENT;
    const Folder folder{opendir(source.c_str())};
    if (!folder)
        return -ENOENT;
    while (const dirent *entry = readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string from = joined(source, name), to = joined(destination, name);
        struct stat info {};
        if (lstat(from.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (!make_folder(to))
                return -ENOENT;
            if (const int failed = copy_tree(from, to, skip_equal))
                return failed;
            give_attributes(to, info);
        } else if (S_ISLNK(info.st_mode)) {
            const auto target = read_link(from);
            // What stands there goes, but not a folder that holds earlier copies: the link is then passed
            // over.
            (void)std::remove(to.c_str());
            if (!target || symlink(target->c_str(), to.c_str()) != 0)
                continue;
            give_attributes(to, info);
        } else if (S_ISREG(info.st_mode)) {
            if (const int failed = copy_one_file(from, to, skip_equal))
                return failed;
            give_attributes(to, info);
            note_progress(info.st_size);
        }
    }
    return 0;
}

int count_tree(const std::string &folder, long long &files, long long &folders, long long &bytes) {
    const auto names = list_folder(folder);
    if (!names)
        return -1;
    for (const std::string &name : *names) {
        const std::string path = joined(folder, name);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            ++folders;
            (void)count_tree(path, files, folders, bytes);
        } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            ++files;
            bytes += info.st_size;
        }
    }
    return 0;
}

int check_backup_path(const std::string &path) {
    if (!path.starts_with("/share/")) {
        trace(fmt::format("path:[{}] can't use in backup to external\n", path));
        return -1;
    }
    if (!Folder{opendir(path.c_str())}) {
        trace(fmt::format("path:[{}] is not real path\n", path));
        return -1;
    }
    return 0;
}

std::string shorten_share_list(std::string_view list) {
    if (list.size() <= shortened_at)
        return std::string{list};
    const size_t cut = list.substr(0, shortened_at + 1).rfind(';');
    if (cut == std::string_view::npos || cut == 0)
        return std::string{list};
    return fmt::format("{}...", list.substr(0, cut));
}

const DISK_INFO *find_disk_by_name(const DISK_INFO *list, std::string_view name, int kind) {
    for (const DISK_INFO *disk = list; disk; disk = disk->next)
        if (disk->kind == kind && field_text(disk->name).starts_with(name))
            return disk;
    return nullptr;
}

void write_process_log(const char *text, float percent) {
    // It lies in /tmp: what another user put at its name first, a link or a FIFO, gives way.
    const Fd log = make_file_anew(progress_file, O_WRONLY, 0666);
    if (log)
        (void)write_all(log.get(), text ? std::string{text} : fmt::format("{:2.1f}%", percent));
}

int log_event(std::string_view text, int level) {
    LOG_EVENT_RECORD record{};
    record.level = level;
    copy_text(record.user, "---");
    copy_text(record.address, "---");
    copy_text(record.computer, "---");
    copy_text(record.message, text.substr(0, max_message));
    return naslog_event_add(&record) == 0 ? 0 : -1;
}

void update_copy_led() {
    bool answered = Command{"/sbin/hdparm", "/dev/sdi"}.run().succeeded();
    for (char letter = 'a'; !answered && letter <= 'z'; ++letter)
        answered = Command{"/sbin/hdparm", fmt::format("/dev/sdi{}", letter)}.run().succeeded();
    (void)Pic_Send_Raw_Cmd(answered && copy_available.get() != 0 ? panel_copy_ready : panel_copy_off);
}

} // namespace ostra::backup

extern "C" {

DISK_INFO *Get_Selected_Disk(DISK_INFO *list, int n, int kind) {
    if (n < 1)
        return nullptr;
    DISK_INFO *disk = list;
    if (kind == DISK_KIND_INTERNAL && disk)
        disk = disk->next;
    for (int seen = 0; disk; disk = disk->next)
        if (disk->kind == kind && ++seen == n)
            return disk;
    return nullptr;
}

int Count_Disk_By_Type(DISK_INFO *list, int kind) {
    int count = 0;
    bool passed_first_internal = false;
    for (const DISK_INFO *disk = list; disk; disk = disk->next) {
        if (disk->kind != kind)
            continue;
        if (kind == DISK_KIND_INTERNAL && !passed_first_internal) {
            passed_first_internal = true;
            continue;
        }
        ++count;
    }
    return count;
}

int Get_USB_ESATA_Status(const DISK_INFO *disk) {
    if (!disk)
        return -EINVAL;
    const int status = disk->status;
    if (!Have_Zavo_Flag(disk->name))
        return status;
    std::array<char, 32> mirror{};
    (void)Get_ZRAID1_Device_Name(mirror.data(), mirror.size());
    const bool is_mirror = equals_ignoring_case(field_text(disk->name), mirror.data());
    if (Get_ZRAID1_Sata_Format() && (is_mirror || !Is_ZRAID1_running())) {
        if (status == -3)
            return status;
        const int mirror_status = Get_ZRAID1_Disk_Status();
        return mirror_status == 1 || mirror_status == 2 || mirror_status == -1 || mirror_status == -3
                   ? mirror_status
                   : -EAGAIN;
    }
    return is_mirror ? Get_ZRAID1_Disk_Status() : status;
}

int Get_External_Disk_Size(char *text, const char *drive) {
    if (!text || !drive)
        return 0;
    std::memcpy(text, "--", sizeof "--");
    const std::string_view name = drive;
    const size_t digits = name.find_first_of("0123456789");
    const int number = digits == std::string_view::npos ? 1 : leading_int(name.substr(digits));
    const char *prefix = name.starts_with("eSATADisk") ? "eSATADisk"
                         : name.starts_with("USBDisk") ? "USBDisk"
                                                       : nullptr;
    if (!prefix)
        return 0;
    const std::string key = fmt::format("{}{}", prefix, number);
    std::string device =
        mapped_device.in_file(*prefix == 'e' ? backup::esata_mapping : backup::usb_mapping).named(key).get();
    device.resize(std::min<size_t>(device.size(), 63));
    if (device == "0" || device == "none")
        return 0;
    DISK_INFO *list = Get_Disk_Info_From_Config();
    const DISK_INFO *disk = backup::find_disk_by_name(list, device, DISK_KIND_EXTERNAL);
    int result = 0;
    if (disk) {
        const int status = Get_USB_ESATA_Status(disk);
        if (status == 1 || status == 2) {
            result = 2;
        } else {
            copy_text(text, 64, fmt::format("{} / {}", size_text(disk->size2), size_text(disk->size1)));
            result = status == 0 ? 1 : 2;
        }
    }
    Free_Disk_Info_List(list);
    return result;
}

int Get_ZRaid1_Disk(char *buffer) {
    if (!buffer)
        return 0;
    copy_text(buffer, 257, zraid1_device.get());
    return buffer[0] ? 1 : 0;
}

} // extern "C"
