#include <ostra/platform/snapshots.h>
#include <ostra/platform/volumes.h>
#include <ostra/storage/iscsi_initiators.h>
#include <ostra/storage/iscsi_lun_files.h>
#include <ostra/storage/iscsi_luns.h>
#include <ostra/storage/iscsi_store.h>

#include "storage/log.h"
#include "storage/lun_files.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/core.h>
#include <limits>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(CFG_LUN_PROGRESS, reported) == 8 && offsetof(CFG_LUN_PROGRESS, total) == 24 &&
              sizeof(CFG_LUN_PROGRESS) == 32);

namespace {

constexpr Key lvm_path = store_key("", "LUNLVMPath");
constexpr Key virtual_disk_name = store_key("", "virtual_disk_name");
constexpr Key claims{"iSCSI", "", keys::instant_alloc, Via::engine};

constexpr uint64_t mib = uint64_t{1} << 20;
constexpr size_t max_meta_length = 511;
constexpr int most_files_to_grow = 512;
constexpr int most_allocation_failures = 10;
constexpr uint64_t units_between_reports = 100;
constexpr char threshold_attribute[] =
    "/sys/kernel/config/target/core/iblock_0/stor_lun{}/attrib/tp_threshold_percent";
constexpr std::string_view fast_machines[] = {"i686", "x86_64", "arm", "aarch64"};

bool in_range(int index) { return index >= 0 && index < Bitmap::bits; }

/// MiB of a size text in GiB, as it has always been reckoned; nothing for a size below 0, beyond any
/// capacity or not a number at all, which would otherwise become an enormous one.
std::optional<uint64_t> capacity_of(const char *gib) {
    const double mebibytes = std::strtod(gib, nullptr) * 1024;
    constexpr auto largest = static_cast<double>(std::numeric_limits<int64_t>::max());
    if (!(mebibytes >= 0 && mebibytes < largest))
        return std::nullopt;
    return static_cast<uint64_t>(mebibytes);
}

uint64_t files_for(uint64_t capacity) { return (capacity + units_per_tib - 1) / units_per_tib; }

bool is_storable_name(std::string_view name) {
    return !name.empty() && !has_line_break(name) && !contains(name, "=");
}

void give_every_initiator_access(int lun) {
    for (const int initiator : Bitmap{keys::portal, keys::initiator_bitmap}.indexes())
        (void)CFG_Add_LUN_Init_Info_By_Index(lun, initiator, 1);
}

std::optional<int> logical_volume_of(std::string_view path) {
    int volume = -1;
    if (path.empty() || Volume_Get_Vol_ID_By_Mount_Path(std::string{path}.c_str(), &volume) != 0)
        return std::nullopt;
    const int logical_volume = Volume_Get_LV_ID(volume);
    return logical_volume >= 0 ? std::optional{logical_volume} : std::nullopt;
}

std::optional<int> device_sector_size(const char *path) {
    const Fd device{open(path, O_RDONLY | O_CLOEXEC)};
    int size = 0;
    if (device && ioctl(device.get(), BLKSSZGET, &size) == 0)
        return size;
    iscsi_lib_log(log_error, "%s: NOTE! Can not get virtual-based LUN sector size! Error:%s\n",
                  "CFG_Add_LUN_Info", strerror(errno));
    return std::nullopt;
}

/// The folder of a file-based LUN's images on a volume, made open to all as it always was.
void make_image_folder(const std::string &folder) {
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        iscsi_lib_log(log_error, "%s: Fail to mkdir() for %s, errno = %d\n", "CFG_Add_LUN_Info",
                      folder.c_str(), errno);
    if (chmod(folder.c_str(), 0777) != 0)
        iscsi_lib_log(log_error, "%s: Fail to chmod() for %s, errno = %d\n", "CFG_Add_LUN_Info",
                      folder.c_str(), errno);
}

bool allocates_fast() {
    utsname machine{};
    if (uname(&machine) != 0)
        return false;
    const std::string name = to_lower(machine.machine);
    const bool fast =
        std::ranges::any_of(fast_machines, [&](std::string_view kind) { return contains(name, kind); });
    if (fast)
        iscsi_lib_log(log_info, "Fast allocating supported, machine is %s.\n", machine.machine);
    return fast;
}

bool report(uint64_t units, CFG_LUN_PROGRESS_CALLBACK progress, CFG_LUN_PROGRESS *context) {
    if (!context)
        return false;
    context->done += units;
    return progress && progress(context) == 1;
}

/// What making one file gave, and whether this call made it.
struct Made {
    int result;
    bool created;
};

Made create_one(const char *path, uint64_t unit_size, uint64_t count, bool no_fill,
                CFG_LUN_PROGRESS_CALLBACK progress, CFG_LUN_PROGRESS *context) {
    struct stat status {};
    if (lstat(path, &status) == 0) {
        iscsi_lib_log(log_info, "%s: file:%s exists, skip the operation\n", "Create_LUN_File", path);
        return {0, false};
    }
    const Fd file{open(path, O_RDWR | O_CREAT | O_TRUNC | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (!file) {
        iscsi_lib_log(log_error, "%s:Fail to open file:%s.\n", "Create_LUN_File", path);
        return {-1, false};
    }
    const uint64_t length = unit_size * count;
    if (ftruncate(file.get(), static_cast<off_t>(length)) != 0) {
        iscsi_lib_log(log_error, "%s: Fail to truncate file to %luGB for reason: %s!\n", "Create_LUN_File",
                      static_cast<unsigned long>(length >> 30), strerror(errno));
        return {-1, true};
    }
    if (context)
        (void)CFG_Set_LUN_Status_By_Index(context->lun_index, ISCSI_LUN_STATUS_CREATING);
    if (no_fill)
        return {0, true};

    uint64_t done = 0;
    int last_error = 0;
    if (allocates_fast()) {
        uint64_t chunk = count;
        for (int failures = 0; done < count && chunk > 0 && failures < most_allocation_failures;) {
            chunk = std::min(chunk, count - done);
            if (fallocate(file.get(), 0, static_cast<off_t>(done * unit_size),
                          static_cast<off_t>(chunk * unit_size)) == 0) {
                done += chunk;
                if (report(chunk, progress, context))
                    return {-ECANCELED, true};
            } else {
                last_error = errno;
                chunk /= 2;
                ++failures;
                iscsi_lib_log(log_error, "Fast allocating failed. errno = (%d).\n", last_error);
            }
        }
        if (done == count)
            return {0, true};
        if (last_error == ENOSPC) {
            iscsi_lib_log(log_error, "Not enough space on device to create LUN. Skip write process.\n");
            return {-ENOSPC, true};
        }
    }
    iscsi_lib_log(log_info, "Fast allocating is not supported or failed.\n");
    if (lseek(file.get(), static_cast<off_t>(done * unit_size), SEEK_SET) < 0)
        iscsi_lib_log(log_error, "%s: lseek64() return errno = %d\n", "Create_LUN_File", errno);
    const std::unique_ptr<char[]> zeros{new (std::nothrow) char[unit_size]()};
    if (!zeros)
        return {-ENOMEM, true};
    for (; done < count; ++done) {
        for (uint64_t left = unit_size; left > 0;) {
            const ssize_t written = write(file.get(), zeros.get() + (unit_size - left), left);
            if (written <= 0) {
                iscsi_lib_log(log_error, "WARNING: write() failed and return $bytes_test = %ld\n",
                              static_cast<long>(written));
                iscsi_lib_log(log_error, "WARNING: allocating process stop when $remain = %lu\n",
                              static_cast<unsigned long>(count - done));
                return {-ECANCELED, true};
            }
            left -= static_cast<uint64_t>(written);
        }
        if (report(1, progress, context))
            return {-ECANCELED, true};
    }
    return {0, true};
}

std::string image_file(std::string_view base, int number) { return fmt::format("{}.{:03d}", base, number); }

/// The volume of a meta path: what comes before its image folder.
std::optional<std::string> volume_of(std::string_view meta_path) {
    const size_t at = meta_path.find(image_folder);
    return at == std::string_view::npos ? std::nullopt : std::optional{std::string{meta_path.substr(0, at)}};
}

} // namespace

namespace ostra::iscsi {

int create_lun_files(int first, const std::string &meta_path, uint64_t unit_size, uint64_t count,
                     bool no_fill, CFG_LUN_PROGRESS_CALLBACK progress, CFG_LUN_PROGRESS *context,
                     std::vector<std::string> *created) {
    if (unit_size == 0)
        return -1;
    const uint64_t per_file = (units_per_tib * mib) / unit_size;
    const auto parts = cut(meta_path, ":");
    if (!parts) {
        const Made one = create_one(meta_path.c_str(), unit_size, count, no_fill, progress, context);
        if (one.result != 0 && one.created)
            unlink(meta_path.c_str());
        if (one.result == 0 && one.created && created)
            created->push_back(meta_path);
        return one.result;
    }
    if (count == 0)
        return -1;
    std::vector<std::string> made;
    uint64_t remaining = count;
    for (int number = first; remaining > 0; ++number) {
        const uint64_t units = std::min(remaining, per_file);
        const std::string file = image_file(parts->before, number);
        const Made one = create_one(file.c_str(), unit_size, units, no_fill, progress, context);
        if (one.created)
            made.push_back(file);
        if (one.result != 0) {
            for (const std::string &file_made : made)
                unlink(file_made.c_str());
            return one.result;
        }
        remaining -= units;
    }
    if (created)
        *created = std::move(made);
    return 0;
}

int remove_lun_files(const std::string &meta_path, int count) {
    iscsi_lib_log(log_info, "%s:file_name is %s, count=%d.\n", "remove_lun_files", meta_path.c_str(), count);
    const auto parts = cut(meta_path, ":");
    int error = 0;
    const auto remove_file = [&](const std::string &file) {
        if (unlink(file.c_str()) != 0)
            error = errno;
    };
    if (!parts)
        remove_file(meta_path);
    for (int number = count - 1; parts && number >= 0; --number)
        remove_file(image_file(parts->before, number));
    return error;
}

} // namespace ostra::iscsi

int Create_LUN_File(const char *path, uint64_t unit_size, uint64_t count, int no_fill,
                    CFG_LUN_PROGRESS_CALLBACK progress, CFG_LUN_PROGRESS *context) {
    return path ? create_one(path, unit_size, count, no_fill != 0, progress, context).result : -1;
}

int CFG_Add_LUN_Info(const char *name, char *path, const char *size, int thin, int threshold,
                     uint64_t *capacity_out, char *meta_out, int meta_size, int base_type,
                     const char *name_or_group, int sector_size) {
    if (!name || !is_storable_name(name) || (path && has_line_break(path)) ||
        (name_or_group && has_line_break(name_or_group)))
        return -1;
    const StoreHold hold{StoreHold::write};
    (void)CFG_New_Config(0);
    if (const auto existing = index_of(Kind::lun, name))
        return base_type == ISCSI_LUN_VOLUME ? -1 : *existing;
    const auto mebibytes = size ? capacity_of(size) : std::nullopt;
    if (!mebibytes)
        return -1;
    const uint64_t capacity = *mebibytes;
    uint64_t files = files_for(capacity);
    std::string volume{or_empty(path)};
    std::string meta = volume;
    if (base_type == ISCSI_LUN_FILE) {
        if (const size_t at = volume.find(image_folder); path && at != std::string::npos) {
            volume.resize(at);
            path[at] = '\0';
        } else {
            // The name becomes part of the image files' names, before the ":" of their count.
            if (contains_any(name, "/:"))
                return -1;
            const std::string folder = volume + image_folder;
            meta = fmt::format("{}/iSCSI-{}-{:08x}:{:03d}", folder, name,
                               static_cast<uint32_t>(time(nullptr)), files);
            if (meta.size() > max_meta_length)
                return -1;
            make_image_folder(folder);
        }
    } else if (base_type == ISCSI_LUN_VOLUME) {
        files = 1;
    }
    const auto index = Bitmap{keys::portal, keys::lun_bitmap}.acquire();
    if (!index) {
        iscsi_lib_log(log_error, "%s: error can't acquire a new lun index.\n", __func__);
        return -1;
    }
    const std::string section = lun_section(*index);
    (void)set_number(keys::lun_index.in(section), *index);
    (void)set(keys::lun_name.in(section), name);
    (void)set(keys::lun_path.in(section), volume);
    (void)set(keys::lun_meta_path.in(section), meta);
    if (base_type == ISCSI_LUN_VOLUME)
        (void)set(lvm_path.in(section), or_empty(name_or_group));
    if (base_type == ISCSI_LUN_VIRTUAL || base_type == ISCSI_LUN_DEVICE)
        sector_size = device_sector_size(volume.c_str()).value_or(sector_size);
    (void)set_number(keys::lun_sector_size.in(section), sector_size);
    (void)set_number(keys::lun_capacity.in(section), static_cast<int64_t>(capacity));
    const bool has_files = base_type == ISCSI_LUN_VOLUME || base_type == ISCSI_LUN_FILE;
    if (has_files)
        (void)set_number(keys::lun_file_count.in(section), static_cast<int64_t>(files));
    (void)set_bool(keys::lun_thin.in(section), thin != 0);
    (void)set_number(keys::lun_threshold.in(section), thin ? threshold : -1);
    if (thin && base_type == ISCSI_LUN_FILE)
        (void)set(keys::lun_allocated.in(section), "0");
    (void)set_number(store_key(keys::lun_key_section, reverse_key_name(Kind::lun, name)), *index);
    if (!thin && has_files)
        (void)CFG_Update_Instant_Alloc_Size_In_MB(*index, meta.c_str(), 1, capacity);
    (void)set_number(keys::lun_status.in(section), ISCSI_LUN_STATUS_CREATING);
    (void)set_number(keys::lun_backup_status.in(section), 0);
    (void)set_number(keys::lun_backup_pid.in(section), -1);
    (void)set_number(keys::lun_backup_job.in(section), -1);
    (void)set_number(keys::lun_base_type.in(section), base_type);
    give_every_initiator_access(*index);
    if (base_type == ISCSI_LUN_VOLUME)
        (void)set_bool(keys::volume_base.in(section), true);
    (void)set(keys::lun_naa_naming.in(section), "zavo");
    (void)set_bool(keys::lun_removing.in(section), false);
    if (base_type == ISCSI_LUN_VIRTUAL) {
        (void)set(keys::virtual_based.in(section), "1");
        (void)set(virtual_disk_name.in(section), or_empty(name_or_group));
    }
    store(capacity_out, capacity);
    if (meta_out && meta_size > 0)
        copy_text(meta_out, meta_size, meta);
    if (const auto logical_volume = logical_volume_of(volume))
        (void)Snapshot_Add_FBLUN(*logical_volume, *index);
    set_create_info(section, Stamp::created, true);
    return *index;
}

int CFG_Add_Import_LUN_Info(const char *name, const char *import_path, const char *import_folder,
                            const char *import_name, const char *sector_size, uint64_t *size_out) {
    if (!name || !import_path || !is_storable_name(name))
        return -1;
    for (const char *text : {import_path, import_folder, import_name, sector_size})
        if (text && has_line_break(text))
            return -1;
    const StoreHold hold{StoreHold::write};
    (void)CFG_New_Config(0);
    if (const auto existing = index_of(Kind::lun, name))
        return *existing;
    struct stat status {};
    if (stat(import_path, &status) != 0) {
        iscsi_lib_log(log_error, "%s: (%s) is not existed.\n", __func__, name);
        return -1;
    }
    if (S_ISDIR(status.st_mode)) {
        iscsi_lib_log(log_error, "%s: (%s) is not a file.\n", __func__, name);
        return -1;
    }
    uint64_t size = 0;
    const std::string_view path = import_path;
    if (S_ISBLK(status.st_mode)) {
        if (const size_t at = path.find("/dev/"); at != std::string_view::npos) {
            const std::string sectors_file = fmt::format("/sys/block/{}/size", path.substr(at + 5));
            iscsi_lib_log(log_info, "%s: %s.\n", __func__, sectors_file.c_str());
            const auto sectors = read_file(sectors_file);
            if (!sectors) {
                iscsi_lib_log(log_error, "%s:open error: %s!\n", __func__, strerror(sectors.error()));
                return -sectors.error();
            }
            if (sectors->empty())
                iscsi_lib_log(log_error, "%s: Cannot get lun_size_in_mb, read() return %d\n", __func__, 0);
            const uint64_t count = std::strtoull(sectors->c_str(), nullptr, 10);
            iscsi_lib_log(log_info, "%s: size of [%s]=%ldsectors.\n", __func__, import_path,
                          static_cast<long>(count));
            size = count * 512 / mib;
        }
    } else {
        size = static_cast<uint64_t>(status.st_size) / mib;
    }
    iscsi_lib_log(log_info, "%s: lun_import_path=%s, lun_import_folder=%s, the import lun size = %ld(MB).\n",
                  __func__, import_path, or_empty(import_folder).data(), static_cast<long>(size));
    if (size == 0) {
        iscsi_lib_log(log_error, "%s:the import lun size is zero!!\n", __func__);
        return -1;
    }
    const auto index = Bitmap{keys::portal, keys::lun_bitmap}.acquire();
    if (!index) {
        iscsi_lib_log(log_error, "%s: error can't acquire a new lun index.\n", __func__);
        return -1;
    }
    const std::string section = lun_section(*index);
    (void)set_number(keys::lun_index.in(section), *index);
    (void)set(keys::lun_name.in(section), name);
    (void)set(keys::lun_import_path.in(section), import_path);
    (void)set(keys::lun_import_folder.in(section), or_empty(import_folder));
    (void)set(keys::lun_import_name.in(section), or_empty(import_name));
    (void)set_number(keys::lun_capacity.in(section), static_cast<int64_t>(size));
    (void)set(keys::lun_sector_size.in(section), or_empty(sector_size));
    (void)set(keys::lun_file_count.in(section), "1");
    (void)set_bool(keys::lun_thin.in(section), false);
    (void)set_number(store_key(keys::lun_key_section, reverse_key_name(Kind::lun, name)), *index);
    (void)set_number(keys::lun_status.in(section), ISCSI_LUN_STATUS_READY);
    give_every_initiator_access(*index);
    store(size_out, size);
    return *index;
}

int CFG_Edit_LUN_Info(int index, const char *name, const char *path, const char *size, int thin,
                      int threshold) {
    if (!in_range(index) || !size)
        return -1;
    const auto capacity = capacity_of(size);
    const StoreHold hold{StoreHold::write};
    // Only a LUN that is there: anything written for another index would make a record of its own.
    if (!capacity || !Bitmap{keys::portal, keys::lun_bitmap}.test(index))
        return -1;
    CFG_LUN_INFO lun;
    (void)CFG_Get_LUN_Info_By_Index(index, &lun);
    const std::string section = lun_section(index);
    const bool renamed = name && name != std::string_view{field_text(lun.name)};
    // Another LUN's name would take over its reverse key.
    if (renamed && (!is_storable_name(name) || index_of(Kind::lun, name)))
        return -1;
    set_create_info(section, Stamp::modified, false);
    if (*capacity < lun.capacity || (thin != 0) != (lun.thin != 0) ||
        or_empty(path) != find(keys::lun_path.in(section)).value_or(""))
        return 0;
    if (renamed) {
        (void)remove(store_key(keys::lun_key_section, reverse_key_name(Kind::lun, field_text(lun.name))));
        (void)set_number(store_key(keys::lun_key_section, reverse_key_name(Kind::lun, name)), index);
        (void)set(keys::lun_name.in(section), name);
    }
    if (threshold != lun.threshold) {
        (void)set_number(keys::lun_threshold.in(section), threshold);
        const std::string attribute = fmt::format(threshold_attribute, index);
        const std::string value = fmt::format("{}\n", threshold);
        if (const Fd file{open(attribute.c_str(), O_WRONLY | O_CLOEXEC)}) [[maybe_unused]]
            const ssize_t written = write(file.get(), value.data(), value.size());
    }
    if (*capacity == lun.capacity)
        return 0;
    if (get_number(keys::lun_file_count.in(section), -1) >= most_files_to_grow)
        return -1;
    (void)CFG_Expand_LUN_Info_By_Index(index, *capacity);
    return 1;
}

int CFG_Expand_LUN_Info_By_Index(int index, uint64_t capacity) {
    if (!in_range(index))
        return -1;
    const StoreHold hold{StoreHold::write};
    if (!Bitmap{keys::portal, keys::lun_bitmap}.test(index))
        return -1;
    CFG_LUN_INFO lun;
    (void)CFG_Get_LUN_Info_By_Index(index, &lun);
    if (capacity <= lun.capacity)
        return 0;
    const int existing = Parse_File_Meta(0, lun.meta_path, nullptr, 0);
    if (existing == 0)
        return 0;
    const uint64_t added = capacity - lun.capacity;
    const uint64_t added_files = files_for(added);
    const std::string meta = lun.meta_path;
    const size_t colon = meta.find(':');
    const std::string kept = colon == std::string::npos ? meta + ":" : meta.substr(0, colon + 1);
    const std::string section = lun_section(index);
    (void)set(keys::expand_meta.in(section), fmt::format("{}{:03d}", kept, existing + added_files));
    (void)set_number(keys::expand_capacity.in(section), static_cast<int64_t>(added));
    (void)set_number(keys::expand_file_count.in(section), static_cast<int64_t>(added_files));
    if (!lun.thin)
        (void)CFG_Update_Instant_Alloc_Size_In_MB(index, lun.meta_path, 1, added);
    (void)set_number(keys::lun_status.in(section), ISCSI_LUN_STATUS_EXPANDING);
    return 0;
}

int Parse_File_Import(const char *path, char **name) {
    struct stat status {};
    const bool usable =
        path && name && lstat(path, &status) == 0 && !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode);
    if (usable && !(*name = strdup(path)))
        iscsi_lib_log(log_error, "%s: cannot alllcate string(%s) memory!\n", __func__, path);
    if (!usable || !*name) {
        iscsi_lib_log(log_error, "%s: Parse import file(%s) error!\n", __func__, or_empty(path).data());
        return 0;
    }
    iscsi_lib_log(log_info, "%s: Parse import file(%s) success.\n", __func__, path);
    return 1;
}

int CFG_Set_LUN_Progress(CFG_LUN_PROGRESS *progress) {
    if (!progress)
        return 0;
    if (CFG_Get_LUN_Abort(progress->lun_index))
        return 1;
    const double percent =
        progress->total ? static_cast<double>(progress->done) / static_cast<double>(progress->total) * 100
                        : 100;
    if (percent != 100 && progress->done - progress->reported <= units_between_reports)
        return 0;
    progress->reported = progress->done;
    const std::string section = lun_section(progress->lun_index);
    (void)keys::lun_progress.in(section).write(fmt::format("{:.2f}%", percent));
    return 0;
}

int CFG_Is_LUN_In_Process() { return exists(keys::instant_alloc) ? 1 : 0; }

uint64_t CFG_Get_Instant_Alloc_Size_In_MB(const char *volume_path) {
    if (!volume_path)
        return 0;
    return std::strtoull(claims.named(volume_path).find().value_or("0").c_str(), nullptr, 10);
}

int CFG_Update_Instant_Alloc_Size_In_MB(int lun, const char *meta_path, int add, uint64_t size) {
    const auto volume = meta_path ? volume_of(meta_path) : std::nullopt;
    if (!volume)
        return -1;
    if (!Fd{open(keys::instant_alloc, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)}) {
        iscsi_lib_log(log_error, "Fail to create %s!\n", keys::instant_alloc);
        return -1;
    }
    const IniLock lock{keys::instant_alloc, IniLock::write};
    const uint64_t current = CFG_Get_Instant_Alloc_Size_In_MB(volume->c_str());
    const uint64_t claimed = add ? current + size : (current > size ? current - size : 0);
    (void)claims.named(*volume).write(std::to_string(claimed));
    if (add)
        (void)keys::lun_progress.in(lun_section(lun)).write("0.00%");
    return 0;
}
