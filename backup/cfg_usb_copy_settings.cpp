#include <ostra/backup/usb_copy_settings.h>

#include "backup/keys.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/platform/default_shares.h>
#include <ostra/platform/front_port.h>
#include <ostra/platform/volumes.h>

using namespace ostra;

static_assert(sizeof(USB_COPY_JOB) == 1044 && offsetof(USB_COPY_JOB, src) == 20 &&
              offsetof(USB_COPY_JOB, dest) == 532);
static_assert(offsetof(USB_MOUNT_SHARE, mount_name) == 2048 && offsetof(USB_MOUNT_SHARE, volume) == 2560 &&
              offsetof(USB_MOUNT_SHARE, count) == 2624);
static_assert(offsetof(VOLUME_CONF, file_system) == 168);

namespace {

constexpr char flags_file[] = "/var/otb.status";
constexpr char jobs_file[] = "/etc/config/usb_share.conf";
constexpr const char *scan_status = backup::keys::scan_status_file;
constexpr const char *copy_status = backup::keys::copy_status_file;
constexpr size_t short_text = 31;
constexpr size_t max_path = 511;

constexpr Key setting(ZString name) { return Key{"usb copy", name}; }
constexpr Key copy_avail = backup::keys::usb_copy_avail;
constexpr Key internal_share = setting("internal");
constexpr Key external_share = setting("external");
constexpr Key copy_type = setting("copy type");
constexpr Key copy_func = setting("copy func");
constexpr Key old_copy_func = setting("copy func old");
constexpr Key handle_sparse = setting("handle sparse");
constexpr Key otb_v2 = setting("OTB_V2");
constexpr Key multidisk = setting("multidisk");
constexpr Key unmount_5s = setting("unmount_usb_5s");
constexpr Key alert = setting("alert");
constexpr Key beep = setting("beep");
constexpr Key file_system = setting("usb_file_system");

constexpr Key flag(ZString name) { return Key{"usb copy", name, flags_file}; }
constexpr Key copying = flag("usb copying");
constexpr Key copy_finished = flag("copy finished");
constexpr Key lock_flag = flag("lock flag");
constexpr Key unmount = flag("unmount");

constexpr Key job_total{"internal", "total", jobs_file};
constexpr Key job_path{"internal", "src0", jobs_file};

constexpr Key scanned_size = backup::keys::scanned_size;
constexpr Key copied_size = backup::keys::copied_size;

/// As the text getters read: the first 31 characters, converted as strtol does.
int text_number(const Key &key, const char *fallback = "0") {
    const std::string value = key.find().value_or(fallback).substr(0, short_text);
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

int integer(const Key &key, int fallback) { return key.as_number(fallback).get(); }
int store(const Key &key, int value) { return key.store(std::to_string(value)); }
int store_flag(const Key &key, int value) {
    (void)create_if_missing(flags_file, 0666);
    return store(key, value);
}

const char *section_of(int direction) { return direction == USB_COPY_TO_NAS ? "internal" : "external"; }

int copy_share(const Key &key, char *out) {
    if (!out)
        return -1;
    std::array<char, 512> fallback{};
    if (Get_Default_Share_Name("defPublic", "Public", fallback.data()) < 1)
        copy_text(fallback.data(), fallback.size(), "Public");
    const std::string value = key.find().value_or(fallback.data());
    copy_text(out, 512, value);
    return static_cast<int>(std::min(value.size(), size_t{511}));
}

int copy_job_path(int direction, const char *prefix, char *out, int n) {
    if (!out)
        return -1;
    const auto value = job_path.in(section_of(direction)).named(fmt::format("{}{}", prefix, n)).find();
    const std::string text = value.value_or("").substr(0, max_path);
    // The caller's zeroed buffer of 512 bytes ends the text.
    std::memcpy(out, text.data(), text.size()); // NOLINT(bugprone-not-null-terminated-result)
    return static_cast<int>(text.size());
}

int store_job_path(int direction, const char *prefix, const char *value, int n, size_t longest) {
    if (!value)
        return 0;
    const std::string text = std::string{value}.substr(0, longest);
    return job_path.in(section_of(direction)).named(fmt::format("{}{}", prefix, n)).store(text);
}

void record_partitions(USB_MOUNT_SHARE &rec, int (*list_of)(EXTERNAL_VOL_CONF *)) {
    std::array<EXTERNAL_VOL_CONF, EXTERNAL_VOL_LIST_SIZE> entries{};
    const int count = std::min(list_of(entries.data()), static_cast<int>(entries.size()));
    for (int i = 0; i < count && rec.count < USB_MOUNT_MAX; ++i) {
        const EXTERNAL_VOL_CONF &entry = entries[i];
        std::array<char, 32> name{};
        std::array<char, 256> mount_point{};
        if (PD_Get_Sys_Name(static_cast<int>(entry.device >> 16), static_cast<int>(entry.device & 0xffff),
                            name.data(), name.size()) != 0 ||
            Blk_Dev_Generate_Mount_Point(name.data(), entry.partition, mount_point.data(), mount_point.size(),
                                         0) != 0)
            continue;
        const int k = rec.count++;
        const std::string_view point = mount_point.data();
        copy_text(rec.mount_name[k], point.size() > 16 ? point.substr(16) : std::string_view{});
        copy_text(rec.share_name[k], field_text(entry.share_name));
        rec.volume[k] = entry.volume;
    }
}

long long size_in(const Key &key) { return leading_integer(key.find().value_or("0").substr(0, 127)); }

} // namespace

extern "C" {

int Get_Usb_Copy_Avail() { return integer(copy_avail, 0); }
int Set_Usb_Copy_Avail(int value) {
    (void)store(copy_avail, value);
    return 0;
}
int Get_Usb_Internal(char *out) { return copy_share(internal_share, out); }
int Set_Usb_Internal(const char *share) { return share ? internal_share.store(share) : 0; }
int Get_Usb_External(char *out) { return copy_share(external_share, out); }
int Set_Usb_External(const char *share) { return share ? external_share.store(share) : 0; }
int Get_Usb_Copy_Type() { return text_number(copy_type); }
int Set_Usb_Copy_Type(int value) { return store(copy_type, value); }
int Get_Usb_Copy_Func() { return integer(copy_func, 3); }
int Set_Usb_Copy_Func(int value) { return store(copy_func, value); }
int Set_Old_Usb_Copy_Func(int value) { return store(old_copy_func, value); }
int Get_Usb_Handle_Sparse() { return text_number(handle_sparse); }
int Set_Usb_Handle_Sparse(int value) { return store(handle_sparse, value); }
int Get_OTB_V2() { return text_number(otb_v2); }
int Set_OTB_V2(int value) { return store(otb_v2, value); }
int Get_Usb_MultiDisk() { return text_number(multidisk); }
int Set_Usb_MultiDisk(int value) { return store(multidisk, value); }
int Get_Usb_Unmount_Usb_5s() { return integer(unmount_5s, 0); }
int Set_Usb_Unmount_Usb_5s(int value) { return store(unmount_5s, std::clamp(value, 0, 1)); }
int Get_Usb_Alert() { return text_number(alert); }
int Set_Usb_Alert(int value) { return store(alert, std::clamp(value, 0, 119)); }
int Get_Usb_Beep() { return text_number(beep); }
int Set_Usb_Beep(int value) { return store(beep, std::clamp(value, 0, 1)); }
int Get_Usb_FileSystem() { return text_number(file_system); }
int Set_Usb_FileSystem(int value) { return store(file_system, value); }
int get_otb_email_level() { return Get_Usb_Alert() & 0x44; }
int get_otb_sms_level() { return Get_Usb_Alert() & 0x22; }
int get_otb_IM_level() { return Get_Usb_Alert() & 0x11; }

int Get_Usb_Copying() { return text_number(copying); }
int Is_Usb_Copying() {
    return equals_ignoring_case(copying.find().value_or("TRUE").substr(0, short_text), "FALSE") ? 0 : 1;
}
int Set_Usb_Copying(int value) { return store_flag(copying, value); }
int Get_Usb_Copy_Finished() { return text_number(copy_finished); }
int Set_Usb_Copy_Finished(int value) { return store_flag(copy_finished, value); }
int Get_Usb_Lock_Flag() { return text_number(lock_flag); }
int Set_Usb_Lock_Flag(int value) { return store_flag(lock_flag, value); }
int Get_Usb_Unmount() { return text_number(unmount); }
int Set_Usb_Unmount(int value) { return store_flag(unmount, value); }

int Get_Usb_Total(int direction) { return text_number(job_total.in(section_of(direction))); }
int Set_Usb_Total(int direction, int n) {
    return store(job_total.in(section_of(direction)), std::clamp(n, 0, static_cast<int>(USB_COPY_MAX_JOBS)));
}
int Get_Usb_Src_Path(int direction, char *out, int n) { return copy_job_path(direction, "src", out, n); }
int Get_Usb_Dest_Path(int direction, char *out, int n) { return copy_job_path(direction, "dest", out, n); }
int Set_Usb_Src_Path(int direction, const char *value, int n) {
    return store_job_path(direction, "src", value, n, std::string::npos);
}
int Set_Usb_Dest_Path(int direction, const char *value, int n) {
    return store_job_path(direction, "dest", value, n, max_path);
}

int Get_USB_Mount_Share(USB_MOUNT_SHARE *rec) {
    if (!rec)
        return -1;
    *rec = {};
    record_partitions(*rec, External_Vol_Get_Front_USB_Conf_List);
    record_partitions(*rec, External_Vol_Get_MMC_Conf_List);
    return 0;
}

int get_volume_fs_type(int volume) {
    VOLUME_CONF conf{};
    return Volume_Get_Conf(volume, &conf) == 0 ? conf.file_system : -1;
}

int parse_front_usb_index(const char *path) {
    constexpr std::string_view front = "/FrontUSB";
    if (!path)
        return -1;
    const std::string_view text = path;
    if (text.size() < front.size() || !text.starts_with(front))
        return -1;
    const std::string_view rest = text.substr(front.size());
    if (rest.empty() || rest.front() == '/')
        return 1;
    const std::string_view number = rest.substr(0, std::min(rest.find('/'), size_t{3}));
    return is_all_digits(number) ? leading_int(number) : 0;
}

int get_home_path_name(char *out, const char *path) {
    if (!out || !path || path[0] != '/')
        return 0;
    const std::string_view rest = std::string_view{path}.substr(1);
    const std::string_view first = rest.substr(0, rest.find('/'));
    std::memcpy(out, first.data(), first.size());
    return 1;
}

int is_mounted(const char *dir) {
    if (!dir)
        return 0;
    const auto table = read_file("/proc/mounts");
    if (!table)
        return 0;
    for (const std::string_view line : split_lines(*table))
        if (const auto fields = split_words(line); fields.size() > 1 && fields[1] == dir)
            return 1;
    return 0;
}

// Both lie in /tmp: what another user put at their names first, a link or a FIFO, gives way.
int create_otb_status_tmp() {
    return make_file_anew(scan_status, O_WRONLY, 0666) && make_file_anew(copy_status, O_WRONLY, 0666) ? 0
                                                                                                      : -1;
}

int remove_otb_status_tmp() {
    (void)remove_file(scan_status);
    (void)remove_file(copy_status);
    return 0;
}

int Get_USB_Copy_Progress(unsigned int *percent) {
    if (!percent)
        return -1;
    const auto total = static_cast<unsigned long long>(size_in(scanned_size));
    const auto copied = static_cast<unsigned long long>(size_in(copied_size));
    // Until the scanner has written its totals there is nothing to divide by.
    *percent = total == 0 ? 0 : std::min(100U, static_cast<unsigned int>(copied * 100 / total));
    return 0;
}

} // extern "C"
