#include <ostra/backup/camera_import.h>

#include "backup/file_copy.h"
#include "backup/process_names.h"
#include "backup/usb_copy.h"
#include "core/events.h"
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
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/backup/usb_copy_engine.h>
#include <ostra/backup/usb_copy_runs.h>
#include <ostra/core/text.h>
#include <ostra/platform/default_shares.h>
#include <ostra/platform/front_port.h>
#include <ostra/platform/hardware.h>
#include <ostra/system/switches.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char lock_file[] = "/var/lock/camera_import.pid";
constexpr char trace_file[] = "/var/log/log.SmartImport";
constexpr char mtp_tool[] = "/usr/bin/mtpCtl";
constexpr size_t longest_setting = 1024;
constexpr long long smallest_import = 102401;
constexpr int panel_start_beep = 0x50;
constexpr int panel_busy = 0x61;
constexpr int panel_done = 0x62;
constexpr int panel_end_beep = 0x51;

constexpr Key import_switch{"usb copy", "Camera Import Enable"};
constexpr Key button_switch{"usb copy", "Camera Import Button"};
constexpr Key save_path{"usb copy", "Camera Import Save Path"};
constexpr Switch import_enabled = import_switch.as_switch(Default::off, OnWhen::is_true);
constexpr Switch by_button = button_switch.as_switch(Default::on, OnWhen::is_true);

constexpr std::string_view image_names[] = {"jpg", "jpeg", "gif", "png", "bmp", "mpo", "jpe", "tiff", "tif"};
constexpr std::string_view raw_names[] = {"arw", "nef", "cr2", "rw2", "crw", "raf", "raw", "orf",
                                          "srf", "sr2", "dcr", "k25", "kdc", "mrw", "ptx", "pef",
                                          "3fr", "erf", "mef", "mos", "dng", "x3f", "paf", "nrw"};
constexpr std::string_view video_names[] = {"flv", "mpg",  "mpeg", "mp2",  "avi",  "mp4",    "m4v",
                                            "mov", "wmv",  "rm",   "rmvb", "ts",   "mts",    "ASF",
                                            "VDR", "XVID", "DIVX", "MPE",  "M2TS", "M2T",    "SPTS",
                                            "M2P", "M2V",  "MP2T", "MP2P", "MPG2", "DVR-MS", "VOB"};

template <size_t size>
std::string_view text_of(const std::array<char, size> &buffer) {
    return {buffer.data(), strnlen(buffer.data(), size)};
}

/// What one import has found so far: the newest time, and whether a device had files and a copy failed.
struct ImportState {
    unsigned long newest = 0;
    long long device_files = 0;
    bool any_files = false;
    bool device_failed = false;
    bool tracing = false;
};
ImportState &state() {
    static ImportState current;
    return current;
}

void trace(const char *function, int position, std::string_view text) {
    if (!state().tracing)
        return;
    (void)append_file(trace_file,
                      fmt::format("{} ({:5}) {} {} {}\n", _change_fmttime(time(nullptr), "%m/%d %T"),
                                  getpid(), function, position, text));
}

std::string setting_or_default() {
    if (auto stored = save_path.find(); stored && !stored->empty())
        return *stored;
    std::array<char, 512> name{};
    if (Get_Default_Share_Name("defMultimedia", "Zmultimedia", name.data()) < 1)
        return "Zmultimedia";
    return std::string{text_of(name)};
}

/// The setting without a leading '/', as it stands below /share.
std::string share_part(const std::string &setting) {
    return setting.starts_with('/') ? setting.substr(1) : setting;
}

bool target_exists(const std::string &setting) { return is_folder("/share/" + share_part(setting)); }

std::string marker_folder(const std::string &setting) {
    return fmt::format("/share/{}/.@__thumb/.import", share_part(setting));
}

void event(int code, std::string_view text = {}) {
    std::string message;
    int level = LOG_EVENT_WARNING;
    switch (code) {
    case 0:
        level = LOG_EVENT_INFORMATION;
        if (!state().any_files) {
            message = "[Vedez Arudev] No file needs to be backed up.";
        } else {
            // The folder from its third '/' on, as "SmartImport/20260101".
            std::string_view named = text;
            size_t from = 0;
            for (int slashes = 0; slashes < 3; ++slashes) {
                const size_t at = text.find('/', from);
                if (at == std::string_view::npos) {
                    named = text;
                    break;
                }
                from = at + 1;
                named = text.substr(from);
            }
            message = fmt::format("[Vedez Arudev] Backup {} files to {}.",
                                  static_cast<long long>(backup::copy_counts().copied_files), named);
        }
        break;
    case 1:
        level = LOG_EVENT_INFORMATION;
        message = "[Vedez Arudev] Backup started.";
        break;
    case 2:
        message = "[Vedez Arudev] Backup failed (Camera Import is locked).";
        break;
    case 3:
        message = "[Vedez Arudev] Backup failed (USB device is not ready).";
        break;
    case 4:
        message = fmt::format("[Vedez Arudev] Backup failed ({} does not exist).", text);
        break;
    case 5:
        message = "[Vedez Arudev] Backup failed (USB device does not exist).";
        break;
    case 6:
        message = fmt::format("[Vedez Arudev] Backup failed (Insufficient storage space on {}).", text);
        break;
    default:
        level = LOG_EVENT_INFORMATION;
        message = "[Vedez Arudev] Backup failed.";
    }
    (void)log_event(level, message);
}

bool importable(const std::string &path, std::string_view name, unsigned long since, bool use_mtime,
                struct stat &info) {
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        is_camera_copy_file(std::string{name}.c_str()) == 0 || info.st_size < smallest_import)
        return false;
    const time_t when = use_mtime ? info.st_mtime : info.st_ctime;
    return when > 0 && static_cast<unsigned long>(when) > since;
}

void give_attributes(const std::string &path, const struct stat &source) {
    if (chmod(path.c_str(), source.st_mode & 07777) != 0 ||
        lchown(path.c_str(), source.st_uid, source.st_gid) != 0)
        errno = 0;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    (void)utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

/// The device's marker root and picture root.
struct Roots {
    std::string marker;
    std::string pictures;
};
Roots roots_of(int i, const MTP_DEVICE *cameras, int camera_count, const USB_MOUNT_SHARE &devices) {
    if (cameras && i < camera_count) {
        const MTP_DEVICE &camera = cameras[i];
        const std::string_view dcim = field_text(camera.dcimpath);
        return {std::string{field_text(camera.timestamp_path)},
                std::string{dcim.size() >= 17 ? dcim : field_text(camera.mountpath)}};
    }
    const std::string mount = "/share/external/" + std::string{field_text(devices.mount_name[i])};
    return {mount, mount};
}

bool qualifies(const std::string &pictures, bool camera) {
    return is_folder(pictures) && (camera || is_mounted(pictures.c_str()) == 1);
}

using WalkFile = int (*)(const std::string &path, const std::string &name, const struct stat &info,
                         const char *dst);

/// The import's walk of one device folder: importable files go to `on_file`; thumbnails are not entered.
int walk(const char *src, const char *dst, unsigned long since, bool use_mtime, WalkFile on_file) {
    if (!src || !*src || (dst && !*dst))
        return -1;
    constexpr backup::WalkEnds device_walk{
        .unopenable = -ENOENT, .unreadable = -ENOENT, .tells_memory = true};
    return backup::walk_entries(
        src, device_walk, [&](std::string_view name, const std::string &path, struct stat &info) {
            if (S_ISDIR(info.st_mode))
                return name == ".@__thumb" ? 0 : walk(path.c_str(), dst, since, use_mtime, on_file);
            if (importable(path, name, since, use_mtime, info))
                return on_file(path, std::string{name}, info, dst);
            return 0;
        });
}

bool use_mtime_of_walk = false;

int import_file(const std::string &path, const std::string &name, const struct stat &info, const char *dst) {
    if (!is_folder(dst)) {
        (void)make_folders(dst, 0777);
        (void)chmod(dst, 0777);
    }
    ImportState &now = state();
    const time_t when = use_mtime_of_walk ? info.st_mtime : info.st_ctime;
    now.newest = std::max(now.newest, static_cast<unsigned long>(when));
    ++now.device_files;
    now.any_files = true;
    std::array<char, 4096> target{};
    int copied = -1;
    if (_check_new_filename(name.c_str(), dst, target.data(), target.size()) == 0)
        copied = _camera_copy_file(path.c_str(), target.data());
    if (copied == 0)
        give_attributes(target.data(), info);
    else
        now.device_failed = true;
    if (copied == -EINTR)
        return -EINTR;
    backup::CopyCounts &counts = backup::copy_counts();
    ++counts.copied_files;
    counts.copied_bytes += static_cast<uint64_t>(info.st_size);
    if (counts.copied_files % 3 == 0)
        backup::publish_copied();
    return 0;
}

int count_file(const std::string &, const std::string &, const struct stat &info, const char *) {
    backup::CopyCounts &counts = backup::copy_counts();
    ++counts.scanned_files;
    counts.scanned_bytes += static_cast<uint64_t>(info.st_size);
    if (counts.scanned_files % 10 == 0)
        backup::publish_scanned();
    return 0;
}

/// The importing process that the lock file names, while it still runs under the importer's name: the
/// file outlives an import that was killed or crashed, and its number may since belong to another process.
std::optional<pid_t> running_importer() {
    // The file lies in a folder that anyone may write to: what they put in its place is not read.
    const auto text = read_file_not_linked(lock_file);
    const auto pid = text ? backup::pid_in_text(first_line(*text)) : std::nullopt;
    return pid && backup::command_name(*pid) == "camera_import" ? pid : std::nullopt;
}

void fail_early(int event_code, std::string_view text) {
    (void)Do_Camera_Import_unLock();
    event(event_code, text);
    (void)Set_Usb_Copy_Finished(-1);
    backup::send_copy_notice(9);
    (void)Pic_Send_Raw_Cmd(panel_done);
}

MTP_DEVICE *find_cameras(int mode, int &count) {
    count = 0;
    if (mode == 1)
        return nullptr;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            (void)sleep(2);
        if (MTP_DEVICE *found = Get_MTP_USB_Device_List(&count, 0); found && count > 0)
            return found;
        count = 0;
    }
    return nullptr;
}

int import_devices(const std::string &target, const MTP_DEVICE *cameras, int camera_count,
                   const USB_MOUNT_SHARE &devices, int device_count) {
    int result = -1;
    for (int i = 0; i < device_count; ++i) {
        const bool camera = cameras != nullptr;
        const Roots roots = roots_of(i, cameras, camera_count, devices);
        if (!qualifies(roots.pictures, camera))
            continue;
        ImportState &now = state();
        now.device_files = 0;
        now.device_failed = false;
        std::array<char, 257> marker{};
        const unsigned long since = Scan_Devic_Have_Flag(roots.marker.c_str(), marker.data(), marker.size());
        now.newest = since;
        result = scan_and_copy_file(roots.pictures.c_str(), target.c_str(), since, camera ? 1 : 0);
        backup::publish_copied();
        if (result != 0)
            break;
        // A file that failed is tried again next time: the old marker stays.
        if (now.device_files == 0 || now.device_failed)
            continue;
        const std::string old_name{text_of(marker)};
        if (since != 0 && !old_name.empty()) {
            std::array<char, 4096> folder{};
            (void)remove_file(roots.marker + "/" + old_name);
            if (Get_Camera_Import_Flag_Path(folder.data(), folder.size()) == 0)
                (void)remove_file(std::string{text_of(folder)} + "/" + old_name);
        }
        std::array<char, 257> made{};
        if (Create_Camera_Import_Flag(made.data(), made.size()) == 0)
            (void)touch(roots.marker + "/" + std::string{text_of(made)});
    }
    return result;
}

void report_result(int result, const std::string &target) {
    if (result == 0) {
        event(0, target);
        (void)Set_Usb_Copy_Finished(0);
        backup::send_copy_notice(8);
        return;
    }
    if (result == -ENOENT)
        event(5);
    else if (result == -ESRCH)
        event(4, target);
    else if (result == -EINTR)
        event(6, target);
    else
        event(result);
    (void)Set_Usb_Copy_Finished(-1);
    backup::send_copy_notice(9);
}

/// Takes the lock for a new import; what the import answers when it is off (-1) or another one runs (-2).
int begin_import() {
    ImportState &now = state();
    now = {};
    now.tracing = exists(trace_file);
    if (!Is_Camera_Import_Enabled()) {
        trace("Do_Camera_Import", 1, "camera import is off");
        return -1;
    }
    event(1);
    (void)Set_Usb_Copy_Finished(-1);
    backup::send_copy_notice(7);
    if (Is_Camera_Import_Lock() == 1) {
        trace("Do_Camera_Import", 2, "locked");
        return -2;
    }
    (void)Do_Camera_Import_Lock();
    if (is_buzzerwar_enabled())
        (void)Pic_Send_Raw_Cmd(panel_start_beep);
    return 0;
}

/// A new dated folder below the save share's SmartImport folder; nothing when the save path is missing.
/// `setting` is the save path either way.
std::optional<std::string> make_target(std::string &setting) {
    std::array<char, longest_setting + 1> stored{};
    const bool found = _get_save_path(stored.data(), stored.size()) == 0;
    setting = text_of(stored);
    if (!found)
        return std::nullopt;
    const std::string import_folder = fmt::format("/share/{}/SmartImport", share_part(setting));
    if (!is_folder(import_folder)) {
        (void)make_folders(import_folder, 0777);
        (void)chmod(import_folder.c_str(), 0777);
    }
    return backup::new_dated_folder(import_folder);
}

/// Fills `devices` and gives their count: the cameras stand under the one name "mtp"; without a camera, the
/// mounted drives, unless the import is of cameras only.
int list_devices(int mode, const MTP_DEVICE *cameras, int camera_count, USB_MOUNT_SHARE &devices) {
    if (cameras) {
        copy_text(devices.mount_name[0], "mtp");
        return camera_count;
    }
    if (mode == 2)
        return camera_count;
    (void)Get_USB_Mount_Share(&devices);
    return std::min(devices.count, static_cast<int>(USB_MOUNT_MAX));
}

/// Copies from every device while a child process counts their files for the percentage, then reports.
void copy_all(int mode, const std::string &target, MTP_DEVICE *cameras, int camera_count,
              USB_MOUNT_SHARE &devices, int device_count) {
    backup::copy_counts() = {};
    (void)create_otb_status_tmp();
    // Without a scanner the import goes on; only its percentage stays 0.
    if (const pid_t scanner = fork(); scanner == 0) {
        (void)scan_camera_all_file(mode, cameras, cameras ? camera_count : 0, &devices);
        _exit(0);
    }
    (void)sleep(1);
    const int result = import_devices(target, cameras, camera_count, devices, device_count);
    report_result(result, target);
    (void)Pic_Send_Raw_Cmd(panel_done);
    (void)sleep(1);
}

/// Lets the devices go, frees the lock and beeps the end.
void end_import(int mode, MTP_DEVICE *cameras) {
    if (cameras) {
        (void)Command{mtp_tool, "--umount"}.run();
        (void)Command{"/bin/umount", field_text(cameras[0].mountpath)}.run();
        Free_MTP_USB_List(cameras);
    } else if (mode != 2) {
        (void)Do_Front_USB_Unmount();
    }
    (void)Do_Camera_Import_unLock();
    (void)remove_otb_status_tmp();
    (void)sleep(1);
    if (is_buzzerwar_enabled())
        (void)Pic_Send_Raw_Cmd(panel_end_beep);
}

} // namespace

extern "C" {

int Is_Camera_Import_Enabled() { return import_enabled.get() ? 1 : 0; }
int Enable_Camera_Import(int on) { return import_enabled.set(on >= 1) ? 1 : 0; }
int Is_Camera_Import_By_Button_Enable() { return by_button.get() ? 1 : 0; }
int Enable_Camera_Import_By_Button(int on) { return by_button.set(on >= 1) ? 1 : 0; }

int Set_Camera_Import_Save_Path(const char *path) {
    if (!path)
        return 0;
    return save_path.store(std::string{path}.substr(0, longest_setting));
}

int Get_Camera_Import_Save_Path(char *out, unsigned int size) {
    if (!out || size == 0)
        return -1;
    const std::string setting = setting_or_default();
    (void)copy_text(out, size, setting);
    return target_exists(setting) ? 0 : -1;
}

int _get_save_path(char *out, int size) {
    return size > 0 ? Get_Camera_Import_Save_Path(out, static_cast<unsigned>(size)) : -1;
}

int Is_Camera_Import_Lock() {
    if (Get_Usb_Lock_Flag() != 0)
        return 1;
    return running_importer() ? 1 : 0;
}

int Do_Camera_Import_Lock() {
    // A link or a FIFO that another user put at its name gives way.
    if (const Fd lock = make_file_anew(lock_file, O_WRONLY, 0666))
        (void)write_all(lock.get(), std::to_string(getpid()));
    (void)Set_Usb_Copying(1);
    (void)Set_Usb_Lock_Flag(1);
    (void)Pic_Send_Raw_Cmd(panel_busy);
    return 0;
}

int Do_Camera_Import_unLock() {
    (void)remove_file(lock_file);
    (void)Set_Usb_Copying(0);
    (void)Set_Usb_Lock_Flag(0);
    (void)Pic_Send_Message(8, 0);
    return 0;
}

int Stop_Camera_Import() {
    // A missing file, a number below 1 that would reach a process group, or a process that is not the
    // import, stops nothing.
    const auto pid = running_importer();
    if (!pid)
        return 0;
    const int killed = kill(*pid, SIGKILL);
    (void)Do_Camera_Import_unLock();
    return killed;
}

int Get_Camera_Import_Flag_Path(char *out, int size) {
    if (!out || size < 1)
        return -1;
    std::array<char, longest_setting + 1> setting{};
    if (Get_Camera_Import_Save_Path(setting.data(), setting.size()) != 0) {
        out[0] = '\0';
        return -1;
    }
    const std::string folder = marker_folder(std::string{text_of(setting)});
    if (!is_folder(folder)) {
        (void)make_folders(folder, 0777);
        (void)chmod(folder.c_str(), 0777);
    }
    return copy_whole_text(out, size, folder) ? 0 : -1;
}

int Create_Camera_Import_Flag(char *name_out, int size) {
    if (!name_out || size < 1)
        return -1;
    std::array<char, 4096> folder{};
    if (Get_Camera_Import_Flag_Path(folder.data(), folder.size()) != 0 || !is_folder(folder.data()))
        return -1;
    const unsigned long when = state().newest ? state().newest : static_cast<unsigned long>(time(nullptr));
    std::string path = fmt::format("{}/{}.XXXXXX", folder.data(), when);
    if (zavo_mktmpname(path.data()) != 0)
        return -1;
    return copy_whole_text(name_out, size, base_name(path)) ? 0 : -1;
}

unsigned long Scan_Devic_Have_Flag(const char *root, char *name_out, int size) {
    if (!root || !*root)
        return 0;
    std::array<char, 4096> folder{};
    if (Get_Camera_Import_Flag_Path(folder.data(), folder.size()) != 0)
        return 0;
    const auto names = list_folder(folder.data());
    if (!names)
        return 0;
    for (const std::string &name : *names) {
        const auto here = link_info(std::string{folder.data()} + "/" + name);
        if (!here || S_ISDIR(here->st_mode) || S_ISLNK(here->st_mode))
            continue;
        const auto there = link_info(std::string{root} + "/" + name);
        if (!there || S_ISLNK(there->st_mode))
            continue;
        if (name_out && size > 0)
            (void)copy_text(name_out, size, name);
        if (name.find('.') != std::string::npos)
            return std::strtoul(name.c_str(), nullptr, 10);
    }
    return 0;
}

int Do_Front_USB_Unmount() {
    USB_MOUNT_SHARE shares{};
    (void)Get_USB_Mount_Share(&shares);
    int result = 0;
    for (int k = 0; k < std::min(shares.count, static_cast<int>(USB_MOUNT_MAX)); ++k)
        if (!field_text(shares.share_name[k]).empty())
            if (const int one = NAS_External_Disk_Remove(shares.volume[k]); one < 0 && result >= 0)
                result = one;
    if (shares.count > 0)
        (void)Set_Usb_Unmount(0);
    if (result < 0) {
        (void)Pic_Send_Raw_Cmd(0x60);
        (void)backup::send_copy_message(175);
    }
    return result;
}

int scan_and_copy_file(const char *src, const char *dst, unsigned long since, int use_mtime) {
    if (!dst || !*dst)
        return -1;
    use_mtime_of_walk = use_mtime != 0;
    return walk(src, dst, since, use_mtime != 0, import_file);
}

int _camera_scan_file(const char *dir, unsigned long since, int use_mtime) {
    return walk(dir, nullptr, since, use_mtime != 0, count_file);
}

int scan_camera_all_file(int mode, MTP_DEVICE *cameras, int camera_count, USB_MOUNT_SHARE *devices) {
    (void)mode;
    if (!devices || (camera_count > 0 && !cameras))
        return -1;
    const int count =
        camera_count > 0 ? camera_count : std::min(devices->count, static_cast<int>(USB_MOUNT_MAX));
    int result = -1;
    for (int i = 0; i < count; ++i) {
        const Roots roots = roots_of(i, camera_count > 0 ? cameras : nullptr, camera_count, *devices);
        if (!qualifies(roots.pictures, camera_count > 0))
            continue;
        std::array<char, 257> marker{};
        const unsigned long since = Scan_Devic_Have_Flag(roots.marker.c_str(), marker.data(), marker.size());
        result = _camera_scan_file(roots.pictures.c_str(), since, camera_count > 0 ? 1 : 0);
        backup::publish_scanned();
    }
    if (camera_count > 0)
        (void)Free_MTP_USB_List(cameras);
    return result;
}

int is_camera_copy_file(const char *name) {
    if (!name)
        return 0;
    const std::string_view text = name;
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        return 0;
    const std::string_view extension = text.substr(dot + 1);
    if (equals_any_ignoring_case(extension, image_names))
        return 1;
    if (equals_any_ignoring_case(extension, raw_names))
        return 2;
    return equals_any_ignoring_case(extension, video_names) ? 3 : 0;
}

int _check_new_filename(const char *name, const char *dir, char *out, int size) {
    if (!name || !dir || !out || size < 1)
        return -1;
    const std::string_view text = name;
    std::string chosen = fmt::format("{}/{}", dir, text);
    const size_t dot = text.rfind('.');
    if (dot != std::string_view::npos && link_info(chosen)) {
        const std::string_view base = text.substr(0, std::min(dot, size_t{255}));
        const std::string_view extension = text.substr(dot + 1);
        // Past 999 the count goes on rather than overwriting the last name.
        for (int n = 1; link_info(chosen = fmt::format("{}/{}({}).{}", dir, base, n, extension)); ++n) {
        }
    }
    return copy_whole_text(out, size, chosen) ? 0 : -1;
}

int _camera_copy_file(const char *src, const char *dst) {
    if (!src || !dst)
        return -1;
    return backup::copy_plain_file(src, dst, false);
}

char *_change_fmttime(time_t t, const char *format) {
    thread_local std::array<char, 128> text{};
    struct tm local {};
    text[0] = '\0';
    if (format && localtime_r(&t, &local))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The caller's format, as strftime takes it.
        (void)strftime(text.data(), text.size(), format, &local);
#pragma GCC diagnostic pop
    return text.data();
}

int Do_Camera_Import(int mode) {
    if (const int refused = begin_import(); refused != 0)
        return refused;
    int camera_count = 0;
    MTP_DEVICE *cameras = find_cameras(mode, camera_count);
    std::string setting;
    const auto target = make_target(setting);
    if (!target) {
        Free_MTP_USB_List(cameras);
        fail_early(4, setting);
        return -4;
    }
    USB_MOUNT_SHARE devices{};
    const int device_count = list_devices(mode, cameras, camera_count, devices);
    if (device_count == 0 || field_text(devices.mount_name[0]) == "none") {
        Free_MTP_USB_List(cameras);
        fail_early(3, {});
        return -3;
    }
    copy_all(mode, *target, cameras, camera_count, devices, device_count);
    end_import(mode, cameras);
    return 0;
}

} // extern "C"
