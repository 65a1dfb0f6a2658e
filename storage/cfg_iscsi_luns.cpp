#include <ostra/platform/snapshots.h>
#include <ostra/platform/volumes.h>
#include <ostra/storage/iscsi_initiators.h>
#include <ostra/storage/iscsi_luns.h>
#include <ostra/storage/iscsi_store.h>
#include <ostra/storage/iscsi_targets.h>

#include "storage/log.h"
#include "storage/names.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(CFG_LUN_INFO, path) == 260 && offsetof(CFG_LUN_INFO, capacity) == 2312 &&
              offsetof(CFG_LUN_INFO, progress) == 2340 && offsetof(CFG_LUN_INFO, target_count) == 2372 &&
              offsetof(CFG_LUN_INFO, allocated) == 6752 && offsetof(CFG_LUN_INFO, fc_target_count) == 7572 &&
              sizeof(CFG_LUN_INFO) == 11688);

namespace {

constexpr Key lun_threshold = keys::lun_threshold;
constexpr Key lun_naming = keys::lun_naa_naming;
constexpr char fc_groups[] = "/etc/config/lio_fc.conf";
constexpr Key fc_target_is_group{"", "trgtIsGroup", fc_groups, Via::engine};
constexpr Key fc_initiator_is_group{"", "initIsGroup", fc_groups, Via::engine};
constexpr char allocated_attribute[] = "/sys/kernel/config/target/core/iblock_0/stor_lun{}/attrib/allocated";

bool in_range(int index) { return index >= 0 && index < Bitmap::bits; }

std::optional<int> lun_of(const char *name) { return name ? index_of(Kind::lun, name) : std::nullopt; }

/// The LUN of a storage LUN name; nothing for one without a usable index.
std::optional<int> lun_of_storage_name(const char *text) {
    const int index = CFG_Get_Storage_LUN_Index(text);
    return in_range(index) ? std::optional{index} : std::nullopt;
}

int number_of(const std::optional<int64_t> &stored, int fallback) {
    return stored ? static_cast<int>(*stored) : fallback;
}

/// Whether a backup process of that id still runs.
bool is_running(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

void read_fc_numbers(const std::string &section, const char *tag, const Key &is_group, const char *prefix,
                     int &count, int (&numbers)[ISCSI_MAX_RECORDS], int &group_count,
                     int (&groups)[ISCSI_MAX_RECORDS]) {
    for (const int number : Bitmap{section, tag}.indexes()) {
        const std::string group_section = fmt::format("{}{}", prefix, number);
        if (is_group.in(group_section).find() == "yes")
            groups[group_count++] = number;
        else
            numbers[count++] = number;
    }
}

/// The LUN's names, files, size and switches.
void read_identity(const std::string &section, CFG_LUN_INFO &lun) {
    const auto text = [&](const Key &key) { return find(key.in(section)).value_or(""); };
    lun.index = number_of(find_number(keys::lun_index.in(section)), 0);
    copy_text(lun.name, text(keys::lun_name));
    copy_text(lun.path, text(keys::lun_path));
    copy_text(lun.meta_path, text(keys::lun_meta_path));
    copy_text(lun.import_path, text(keys::lun_import_path));
    copy_text(lun.serial, text(keys::lun_serial));
    copy_text(lun.naa, text(keys::lun_naa));
    lun.capacity = std::strtoull(text(keys::lun_capacity).c_str(), nullptr, 10);
    lun.enable = !find(keys::lun_enable.in(section)) || get_bool(keys::lun_enable.in(section));
    lun.thin = get_bool(keys::lun_thin.in(section));
    lun.threshold = number_of(find_number(lun_threshold.in(section)), 0);
}

/// The stored status, or missing; an enabled LUN that is not being created and whose files are gone has
/// failed.
void read_status(int index, const std::string &section, CFG_LUN_INFO &lun) {
    const auto status = find_number(keys::lun_status.in(section));
    lun.status = number_of(status, ISCSI_LUN_STATUS_MISSING);
    if (!status && Bitmap{keys::portal, keys::lun_bitmap}.test(index))
        iscsi_lib_log(log_error, "%s: Can't get LUNStatus with index = %d, the section/field is missing.\n",
                      "CFG_Get_LUN_Info_By_Index", index);
    else if (!status)
        iscsi_lib_log(log_error, "%s: There's no LUN with index = %d in config file.\n",
                      "CFG_Get_LUN_Info_By_Index", index);
    if (lun.status != ISCSI_LUN_STATUS_CREATING && lun.enable == 1 &&
        Parse_File_Meta(0, lun.meta_path, nullptr, 0) == 0) {
        lun.status = ISCSI_LUN_STATUS_FAILED;
        iscsi_lib_log(log_error, "%s: pid %d set %s status to FAIL(%d)\n", "CFG_Get_LUN_Info_By_Index",
                      static_cast<int>(getpid()), lun.meta_path, ISCSI_LUN_STATUS_FAILED);
    }
}

/// The LUN's backup. A backup (1 or 2) whose process has gone reads as none, and so does a 3 whose snapshot
/// LUN is unknown or has a meta path of its own.
void read_backup(const std::string &section, CFG_LUN_INFO &lun) {
    lun.backup_status = number_of(find_number(keys::lun_backup_status.in(section)), 0);
    lun.backup_pid = number_of(find_number(keys::lun_backup_pid.in(section)), 0);
    lun.backup_job = number_of(find_number(keys::lun_backup_job.in(section)), 0);
    copy_text(lun.backup_snap_name, find(keys::lun_backup_snap_name.in(section)).value_or(""));
    if ((lun.backup_status == 1 || lun.backup_status == 2) && !is_running(lun.backup_pid))
        lun.backup_status = 0;
    if (lun.backup_status == 3) {
        const auto snapshot = index_of(Kind::lun, field_text(lun.backup_snap_name));
        lun.backup_status = snapshot && !find(keys::lun_meta_path.in(lun_section(*snapshot))) ? 3 : 0;
    }
}

/// The stored progress, or how far a LUN of that status has come; and the LUN's own target and number.
void read_progress(const std::string &section, CFG_LUN_INFO &lun) {
    const auto progress = keys::lun_progress.in(section).find();
    copy_text(lun.progress, progress                                  ? std::string_view{*progress}
                            : lun.status != ISCSI_LUN_STATUS_CREATING ? "100%"
                                                                      : "0%");
    lun.attached_target = number_of(find_number(keys::lun_attached_target.in(section)), -1);
    lun.lun_number = number_of(find_number(keys::lun_number.in(section)), -1);
}

/// The targets that map the LUN, each with its LUN number and switch, and the initiators and FC ports that
/// may reach it.
void read_mappings(const std::string &section, CFG_LUN_INFO &lun) {
    for (const int target : Bitmap{section, keys::lun_target_bitmap}.indexes()) {
        const std::string mapping = lun_target_section(lun.index, target);
        lun.targets[lun.target_count] = target;
        lun.target_lun_numbers[lun.target_count] = number_of(find_number(keys::lun_number.in(mapping)), -1);
        lun.target_enables[lun.target_count] = get_bool(keys::lun_enable.in(mapping));
        ++lun.target_count;
    }
    lun.initiator_count =
        copy_indexes(Bitmap{section, keys::lun_init_bitmap}.indexes(), ISCSI_MAX_RECORDS, lun.initiators);
    read_fc_numbers(section, keys::lun_fc_target_bitmap, fc_target_is_group, "trgt", lun.fc_target_count,
                    lun.fc_targets, lun.fc_target_group_count, lun.fc_target_groups);
    read_fc_numbers(section, keys::lun_fc_init_bitmap, fc_initiator_is_group, "init", lun.fc_initiator_count,
                    lun.fc_initiators, lun.fc_initiator_group_count, lun.fc_initiator_groups);
}

void read_lun(int index, CFG_LUN_INFO &lun, uint64_t allocated) {
    const StoreHold hold{StoreHold::read};
    const std::string section = lun_section(index);
    read_identity(section, lun);
    read_status(index, section, lun);
    read_backup(section, lun);
    lun.allocated = allocated;
    read_progress(section, lun);
    read_mappings(section, lun);
}

/// The first LUN, ascending, whose stored value begins the text; with its position among the LUNs.
struct Match {
    int position;
    int index;
};
std::optional<Match> first_prefix_of(const Key &key, std::string_view text) {
    int position = 0;
    for (const int index : Bitmap{keys::portal, keys::lun_bitmap}.indexes()) {
        if (const auto stored = find(key.in(lun_section(index))); stored && text.starts_with(*stored))
            return Match{position, index};
        ++position;
    }
    return std::nullopt;
}

/// A lookup that returns the LUN's position; the record holds the last LUN read when none matches.
int find_by_prefix(const Key &key, const char *text, CFG_LUN_INFO *lun) {
    if (!text || !lun)
        return -1;
    const StoreHold hold{StoreHold::read};
    const std::vector<int> luns = Bitmap{keys::portal, keys::lun_bitmap}.indexes();
    const auto match = first_prefix_of(key, text);
    if (match)
        (void)CFG_Get_LUN_Info_By_Index(match->index, lun);
    else if (!luns.empty())
        (void)CFG_Get_LUN_Info_By_Index(luns.back(), lun);
    return match ? match->position : -1;
}

int copy_number_of(int index, const Key &key, int *out) {
    const auto number = in_range(index) ? find_number(key.in(lun_section(index))) : std::nullopt;
    if (!number)
        return -1;
    store(out, static_cast<int>(*number));
    return 0;
}

int write_number(int index, const Key &key, int value) {
    if (index < 0)
        return index;
    if (in_range(index))
        (void)set_number(key.in(lun_section(index)), value);
    return index;
}

bool is_true(int index, const Key &key) { return in_range(index) && get_bool(key.in(lun_section(index))); }

/// Copies a stored text of the LUN, or what `answer` makes of it; the read's length, or -1.
template <typename Answer>
int copy_answer(const char *storage_name, const Key &key, char *buffer, int size, Answer answer) {
    const auto lun = lun_of_storage_name(storage_name);
    const StoreHold hold{StoreHold::read};
    const auto stored = lun ? find(key.in(lun_section(*lun))) : std::nullopt;
    copy_text(buffer, size, answer(stored.value_or("")));
    return stored ? static_cast<int>(stored->size()) : -1;
}

} // namespace

int Parse_File_Meta(int first, const char *meta_path, char **names, int size) {
    if (!meta_path)
        return 0;
    // There is no file before the first one; a lower number would only shift the names past the array.
    first = std::max(first, 0);
    // Without an array any count goes; an array of no slots is too small for any.
    const bool unbounded = !names && size <= 0;
    const auto parts = cut(meta_path, ":");
    if (!parts) {
        if (names && (size <= 0 || !(names[0] = strdup(meta_path))))
            return 0;
        return 1;
    }
    const int count = static_cast<int>(leading_integer(parts->after));
    if (count < 1 || (!unbounded && count > size)) {
        iscsi_lib_log(log_error, "%s: file_num = %d, file_name_num = %d.\n", __func__, count, size);
        return 0;
    }
    const auto forget = [&](int stored) {
        for (int slot = 0; names && slot < stored; ++slot) {
            free(names[slot]);
            names[slot] = nullptr;
        }
        return 0;
    };
    for (int number = first; number < count; ++number) {
        const std::string file = fmt::format("{}.{:03d}", parts->before, number);
        struct stat status {};
        if (lstat(file.c_str(), &status) != 0) {
            iscsi_lib_log(log_error, "%s: cannot get the file status!\n", __func__);
            return forget(number - first);
        }
        if (names && !(names[number - first] = strdup(file.c_str()))) {
            iscsi_lib_log(log_error, "%s: cannot alllcate string(%s) memory!\n", __func__, file.c_str());
            return forget(number - first);
        }
    }
    return std::max(count - first, 0);
}

uint64_t CFG_Get_LUN_Allocate_By_Index(int index) {
    if (!in_range(index))
        return 0;
    const std::string section = lun_section(index);
    const uint64_t stored =
        std::strtoull(find(keys::lun_allocated.in(section)).value_or("0").c_str(), nullptr, 10);
    const std::string attribute = fmt::format(allocated_attribute, index);
    if (!exists(attribute))
        return stored;
    const std::string text{trim(read_file(attribute).value_or(""))};
    if (text.empty() || !is_digit(text.front())) {
        iscsi_lib_log(log_error, "%s: fscanf() fail, return %d\n", __func__, -1);
        return stored;
    }
    const uint64_t reported = std::strtoull(text.c_str(), nullptr, 10);
    if (reported == 0 || reported == stored)
        return stored;
    // Kept only under the write lock; a caller's read hold leaves the store as it is.
    (void)set(keys::lun_allocated.in(section), std::to_string(reported));
    return reported;
}

int CFG_Get_LUN_Info_By_Index(int index, CFG_LUN_INFO *lun) {
    if (!lun)
        return -1;
    *lun = {};
    lun->status = ISCSI_LUN_STATUS_MISSING;
    if (!in_range(index))
        return 0;
    // May write the allocated size, which a read hold cannot: first, outside it.
    const uint64_t allocated = CFG_Get_LUN_Allocate_By_Index(index);
    read_lun(index, *lun, allocated);
    return 0;
}

int CFG_Get_LUN_Info_By_Name(const char *name, CFG_LUN_INFO *lun) {
    const auto index = lun_of(name);
    return index ? CFG_Get_LUN_Info_By_Index(*index, lun) : -1;
}

int CFG_Get_LUN_Info_By_NAA(const char *naa, CFG_LUN_INFO *lun) {
    if (!naa || !lun)
        return -1;
    const auto match = first_prefix_of(keys::lun_naa, naa);
    return match ? CFG_Get_LUN_Info_By_Index(match->index, lun) : -1;
}

int CFG_Get_LUN_Info_By_Serial_Num(const char *serial, CFG_LUN_INFO *lun) {
    return find_by_prefix(keys::lun_serial, serial, lun);
}

int CFG_Get_LUN_Info_By_Path(const char *path, CFG_LUN_INFO *lun) {
    return find_by_prefix(keys::lun_path, path, lun);
}

int CFG_Get_LUN_Info_By_MappingName(const char *, CFG_LUN_INFO *) { return 0; }

int CFG_Get_LUN_Index(const char *name) { return lun_of(name).value_or(-1); }

char *CFG_Get_LUN_Name_By_Index(int index, char *buffer, int size) {
    return copy_found(in_range(index) ? find(keys::lun_name.in(lun_section(index))) : std::nullopt, buffer,
                      size);
}

char *CFG_Get_LUN_Path_By_Index(int index, char *buffer, int size) {
    return copy_found(in_range(index) ? find(keys::lun_path.in(lun_section(index))) : std::nullopt, buffer,
                      size);
}

int CFG_Get_LUN_Threshold_By_Index(int index, int *threshold) {
    return copy_number_of(index, lun_threshold, threshold);
}

int CFG_Get_LUN_Sectorsize_By_Index(int index, int *sector_size) {
    return copy_number_of(index, keys::lun_sector_size, sector_size);
}

int CFG_Get_LUN_Status_By_Index(int index) {
    if (index < 0) {
        iscsi_lib_log(log_error, "%s: input illegal index = %d < 0\n", __func__, index);
        return -1;
    }
    int status = -1;
    return copy_number_of(index, keys::lun_status, &status) == 0 ? status : -1;
}

int CFG_Set_LUN_Status_By_Index(int index, int status) {
    return write_number(index, keys::lun_status, status);
}

int CFG_Set_LUN_Backup_Status_By_Index(int index, int status) {
    return write_number(index, keys::lun_backup_status, status);
}

int CFG_Set_LUN_Status_By_Name(const char *name, int status) {
    const StoreHold hold{StoreHold::write};
    const auto index = lun_of(name);
    return index ? CFG_Set_LUN_Status_By_Index(*index, status) : -1;
}

int CFG_Is_LUN_Enable(int index) { return is_true(index, keys::lun_enable) ? 1 : 0; }

int CFG_Set_LUN_Abort(int index) {
    if (in_range(index))
        (void)set_bool(keys::lun_abort.in(lun_section(index)), true);
    return index;
}

int CFG_Get_LUN_Abort(int index) { return is_true(index, keys::lun_abort) ? 1 : 0; }

int CFG_Set_LUN_Removing(int index, int on) {
    iscsi_lib_log(log_info, "%s: lun_idx=%d removing=%d\n", __func__, index, on);
    if (in_range(index))
        (void)set_bool(keys::lun_removing.in(lun_section(index)), on != 0);
    return index;
}

int CFG_Get_LUN_Removing(int index) { return is_true(index, keys::lun_removing) ? 1 : 0; }

int CFG_Refresh_LUN_Info() {
    const StoreHold hold{StoreHold::write};
    CFG_LUN_INFO lun;
    for (const int index : Bitmap{keys::portal, keys::lun_bitmap}.indexes())
        (void)CFG_Get_LUN_Info_By_Index(index, &lun);
    return 0;
}

int CFG_Remove_LUN_Info_By_Index(int index) {
    if (!in_range(index))
        return 0;
    const StoreHold hold{StoreHold::write};
    const std::string section = lun_section(index);
    int volume = -1;
    if (const auto path = find(keys::lun_path.in(section));
        path && Volume_Get_Vol_ID_By_Mount_Path(path->c_str(), &volume) == 0)
        if (const int logical_volume = Volume_Get_LV_ID(volume); logical_volume >= 0)
            (void)Snapshot_Delete_FBLUN(logical_volume, index);
    for (const int initiator : Bitmap{section, keys::lun_init_bitmap}.indexes())
        (void)CFG_Remove_LUN_Init_Info_By_Index(index, initiator);
    for (const int target : Bitmap{section, keys::lun_target_bitmap}.indexes())
        (void)CFG_Remove_Target_LUN_info_By_Index(target, index);
    if (const auto name = find(keys::lun_name.in(section)))
        (void)remove(store_key(keys::lun_key_section, reverse_key_name(Kind::lun, *name)));
    (void)remove_section(section);
    (void)Bitmap{keys::portal, keys::lun_bitmap}.reset(index);
    return 0;
}

int CFG_Remove_LUN_Info_By_Name(const char *name) {
    const StoreHold hold{StoreHold::write};
    const auto index = lun_of(name);
    return index ? CFG_Remove_LUN_Info_By_Index(*index) : -1;
}

int CFG_Get_FBDisk_Index_By_Lun_Name(const char *storage_name) {
    const auto lun = lun_of_storage_name(storage_name);
    return lun ? number_of(find_number(keys::lun_fb_number.in(lun_section(*lun))), -1) : -1;
}

int CFG_Get_Snap_Folder_Name_By_Lun_Name(const char *storage_name, char *folder, int folder_size, char *name,
                                         int name_size) {
    const auto lun = lun_of_storage_name(storage_name);
    if (!lun || !folder || !name)
        return -1;
    const StoreHold hold{StoreHold::read};
    const std::string section = lun_section(*lun);
    const auto stored_folder = find(keys::lun_import_folder.in(section));
    const auto stored_name = find(keys::lun_import_name.in(section));
    copy_text(folder, folder_size, stored_folder.value_or(""));
    copy_text(name, name_size, stored_name.value_or(""));
    // What was read: a buffer of no room holds no text of its own.
    iscsi_lib_log(log_info, "%s: snap_folder=%s, file_name=%s.\n", __func__,
                  stored_folder.value_or("").c_str(), stored_name.value_or("").c_str());
    return stored_folder && stored_name ? 0 : -1;
}

int CFG_Get_LUN_Provision_By_Storage_LUN_Name(const char *storage_name, char *buffer, int size) {
    return copy_answer(storage_name, keys::lun_thin, buffer, size, [](std::string_view stored) {
        return equals_ignoring_case(stored, "TRUE") ? "thin" : "thick";
    });
}

int CFG_Get_LUN_NAANaming_By_Storage_LUN_Name(const char *storage_name, char *buffer, int size) {
    return copy_answer(storage_name, lun_naming, buffer, size, [](std::string_view stored) {
        if (equals_ignoring_case(stored, "zavo"))
            return "zavo";
        return stored == "3.8.1" ? "3.8.1" : "legacy";
    });
}

int CFG_Get_LUN_ZLBS_By_Storage_LUN_Name(const char *storage_name, char *buffer, int size) {
    return copy_answer(storage_name, keys::lun_sector_size, buffer, size,
                       [](std::string_view stored) { return std::string{stored}; });
}
