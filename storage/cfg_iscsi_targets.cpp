#include <ostra/storage/iscsi_initiators.h>
#include <ostra/storage/iscsi_store.h>
#include <ostra/storage/iscsi_targets.h>

#include "storage/log.h"
#include "storage/names.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(CFG_TARGET_INFO, name) == 4 && offsetof(CFG_TARGET_INFO, iqn) == 260 &&
              offsetof(CFG_TARGET_INFO, alias) == 484 && offsetof(CFG_TARGET_INFO, data_digest) == 740 &&
              offsetof(CFG_TARGET_INFO, status) == 752 && offsetof(CFG_TARGET_INFO, initiator_count) == 756 &&
              offsetof(CFG_TARGET_INFO, lun_count) == 1784 && offsetof(CFG_TARGET_INFO, cluster_on) == 2812 &&
              sizeof(CFG_TARGET_INFO) == 2816);

namespace {

constexpr Key max_connections = store_key("", "targetMaxConnections");
constexpr Key target_status = store_key("", "targetStatus");
constexpr Key cluster_enable = store_key("", "bTargetClusterEnable");

constexpr int default_max_connections = 8;
constexpr char target_folder[] = "/sys/kernel/config/target/iscsi";
constexpr char cluster_attribute[] = "fabric_statistics/iscsi_tgt_attr/cluster_enable";

bool in_range(int index) { return index >= 0 && index < Bitmap::bits; }

/// A caller's text that the store can take as part of a key's name or as a value.
bool is_storable_name(std::string_view text) { return !has_line_break(text) && !contains(text, "="); }

std::optional<int> target_of(const char *iqn) { return iqn ? index_of(Kind::target, iqn) : std::nullopt; }
std::optional<int> lun_of(const char *name) { return name ? index_of(Kind::lun, name) : std::nullopt; }

void read_target(int index, CFG_TARGET_INFO &target, bool &cluster_missing) {
    const StoreHold hold{StoreHold::read};
    const std::string section = target_section(index);
    if (const auto number = find_number(keys::target_index.in(section)))
        target.index = static_cast<int>(*number);
    const auto copy_if_found = [&](const Key &key, auto &field) {
        if (const auto text = find(key.in(section)))
            copy_text(field, *text);
    };
    copy_if_found(keys::target_name, target.name);
    copy_if_found(keys::target_iqn, target.iqn);
    copy_if_found(keys::target_alias, target.alias);
    if (find(keys::data_digest.in(section)))
        target.data_digest = get_bool(keys::data_digest.in(section));
    if (find(keys::header_digest.in(section)))
        target.header_digest = get_bool(keys::header_digest.in(section));
    target.max_connections =
        static_cast<int>(get_number(max_connections.in(section), default_max_connections));
    if (const auto status = find_number(target_status.in(section)))
        target.status = static_cast<int>(*status);
    target.initiator_count = copy_indexes(Bitmap{section, keys::target_init_bitmap}.indexes(),
                                          ISCSI_MAX_RECORDS, target.initiators);
    target.lun_count =
        copy_indexes(Bitmap{section, keys::target_lun_bitmap}.indexes(), ISCSI_MAX_RECORDS, target.luns);
    cluster_missing = !find(cluster_enable.in(section));
    target.cluster_on = cluster_missing || get_bool(cluster_enable.in(section));
}

/// Whether an initiator record can go: not the all-initiators one, no alias, and nothing refers to it.
bool is_orphan(int initiator) {
    const std::string section = init_section(initiator);
    return initiator != 0 && !find(keys::initiator_alias.in(section)) &&
           Bitmap{section, keys::initiator_target_bitmap}.count() == 0 &&
           Bitmap{section, keys::initiator_lun_bitmap}.count() == 0;
}

std::optional<int> mapped_number(int target, int lun) {
    if (!in_range(target) || !in_range(lun))
        return std::nullopt;
    const auto number = find_number(keys::lun_number.in(lun_target_section(lun, target)));
    return number ? std::optional{static_cast<int>(*number)} : std::nullopt;
}

int map_lun(int target, int lun, std::optional<int> wanted) {
    if (!in_range(target) || !in_range(lun))
        return -1;
    const StoreHold hold{StoreHold::write};
    const std::string section = target_section(target);
    const Bitmap numbers{section, keys::target_lun_number_bitmap};
    // A LUN that the target shows already keeps its number, or moves to the one asked for and frees its
    // own: nothing else would free that number.
    const auto mapped =
        Bitmap{section, keys::target_lun_bitmap}.test(lun) ? mapped_number(target, lun) : std::nullopt;
    const auto old = mapped && *mapped >= 0 ? mapped : std::nullopt;
    std::optional<int> number;
    if (old && (!wanted || *wanted == *old)) {
        number = old;
    } else if (!wanted) {
        number = numbers.acquire();
    } else if (in_range(*wanted) && !numbers.test(*wanted) && numbers.set(*wanted)) {
        number = wanted;
        if (old)
            (void)numbers.reset(*old);
    }
    iscsi_lib_log(log_info, "%s: allocate lun_num = %d.\n", __func__, number.value_or(-1));
    if (!number)
        return -1;
    const std::string lun_record = lun_section(lun);
    (void)Bitmap{section, keys::target_lun_bitmap}.set(lun);
    // A missing status counts as neither 0 nor -1.
    if (const auto status = find_number(keys::lun_status.in(lun_record));
        !status || (*status != 0 && *status != -1))
        (void)set_number(keys::lun_status.in(lun_record), 2);
    (void)Bitmap{lun_record, keys::lun_target_bitmap}.set(target);
    const std::string mapping = lun_target_section(lun, target);
    (void)set_number(keys::lun_index.in(mapping), lun);
    (void)set_number(keys::target_index.in(mapping), target);
    (void)set_number(keys::lun_number.in(mapping), *number);
    (void)set_bool(keys::lun_enable.in(mapping), true);
    return *number;
}

/// The LUN that the target shows under a number, by the mapping sections; by rank in the older layout,
/// where the k-th smallest number belongs to the k-th smallest LUN index.
int lun_by_number(int target, int number) {
    const std::string section = target_section(target);
    const std::vector<int> numbers = Bitmap{section, keys::target_lun_number_bitmap}.indexes();
    const auto found = std::ranges::find(numbers, number);
    const int rank = static_cast<int>(found - numbers.begin()) + 1;
    iscsi_lib_log(log_info, "%s: target_lun_index=%d, count=%d.\n", __func__, number,
                  found == numbers.end() ? 0 : rank);
    if (found == numbers.end()) {
        iscsi_lib_log(log_error, "%s: LUN index cannot be found by target_lun_index=%d.\n", __func__, number);
        return -1;
    }
    const std::vector<int> luns = Bitmap{section, keys::target_lun_bitmap}.indexes();
    bool has_mappings = false;
    for (const int lun : luns) {
        const std::string mapping = lun_target_section(lun, target);
        has_mappings =
            has_mappings || find(keys::lun_index.in(mapping)) || find(keys::lun_number.in(mapping));
        if (mapped_number(target, lun) == number) {
            iscsi_lib_log(log_info, "%s: target_lun_index=%d, tmp_lun_idx=%d.\n", __func__, number, lun);
            return lun;
        }
    }
    const int lun = !has_mappings && rank <= std::ssize(luns) ? luns[rank - 1] : -1;
    iscsi_lib_log(log_info, "%s: target_lun_index=%d, tmp_lun_idx=%d.\n", __func__, number, lun);
    return lun;
}

/// An IQN that names one folder of the running target.
bool is_folder_name(std::string_view iqn) {
    return !iqn.empty() && iqn != "." && iqn != ".." && !contains(iqn, "/");
}

} // namespace

int CFG_Add_Target_Info(char *name, const char *alias, int data, int header, char *iqn_out, int size) {
    if (!name || !is_storable_name(name) || (alias && has_line_break(alias)))
        return -1;
    const StoreHold hold{StoreHold::write};
    (void)CFG_New_Config(0);
    std::string lowered = name;
    const std::string iqn = build_target_iqn(lowered);
    // The name keeps its length, and so its end, as it is lowered in place.
    std::memcpy(name, lowered.data(), lowered.size()); // NOLINT(bugprone-not-null-terminated-result)
    if (const auto existing = index_of(Kind::target, iqn))
        return *existing;
    const auto index = Bitmap{keys::portal, keys::target_bitmap}.acquire();
    if (!index) {
        puts("error add_target_info");
        return -1;
    }
    const std::string section = target_section(*index);
    (void)set_number(keys::target_index.in(section), *index);
    (void)set(keys::target_name.in(section), lowered);
    (void)set(keys::target_iqn.in(section), iqn);
    (void)set(keys::target_alias.in(section), alias ? std::string{alias} : fmt::format("Target {}", *index));
    (void)set_bool(keys::data_digest.in(section), data != 0);
    (void)set_bool(keys::header_digest.in(section), header != 0);
    (void)set_number(target_status.in(section), 0);
    set_create_info(section, Stamp::created, true);
    (void)set_number(store_key(keys::target_key_section, reverse_key_name(Kind::target, iqn)), *index);
    (void)CFG_Add_Target_Init_Info_By_Index(*index, 0, 0, nullptr, nullptr, 0, nullptr, nullptr);
    if (iqn_out && size >= 1)
        copy_text(iqn_out, size, iqn);
    return *index;
}

int CFG_Edit_Target_Info(int index, const char *name, const char *alias, int data, int header, int status,
                         CFG_TARGET_INFO *previous) {
    if (!previous)
        return -1;
    if (!in_range(index) || (alias && has_line_break(alias)))
        return 0;
    const StoreHold hold{StoreHold::write};
    *previous = {};
    bool cluster_missing = false;
    read_target(index, *previous, cluster_missing);
    const std::string section = target_section(index);
    if (status != previous->status) {
        if (!CFG_Is_Portal_Service_enable())
            return -EACCES;
        (void)set_number(target_status.in(section), status);
    }
    if (!name || name != std::string_view{field_text(previous->name)})
        return 0;
    if (alias && alias != std::string_view{field_text(previous->alias)})
        (void)set(keys::target_alias.in(section), alias);
    if ((data != 0) != (previous->data_digest != 0))
        (void)set_bool(keys::data_digest.in(section), data != 0);
    if ((header != 0) != (previous->header_digest != 0))
        (void)set_bool(keys::header_digest.in(section), header != 0);
    set_create_info(section, Stamp::modified, false);
    return index;
}

int CFG_Get_Target_Info_By_Index(int index, CFG_TARGET_INFO *target) {
    if (!target)
        return -1;
    if (!in_range(index))
        return 0;
    bool cluster_missing = false;
    read_target(index, *target, cluster_missing);
    // Written back only under the write lock, which a reader's hold cannot give.
    if (cluster_missing && Bitmap{keys::portal, keys::target_bitmap}.test(index))
        (void)set_bool(cluster_enable.in(target_section(index)), true);
    return 0;
}

int CFG_Get_Target_Info_By_Iqn(const char *iqn, CFG_TARGET_INFO *target) {
    const auto index = target_of(iqn);
    return index ? CFG_Get_Target_Info_By_Index(*index, target) : -1;
}

char *CFG_Get_Target_Iqn_By_Index(int index, char *buffer, int size) {
    return copy_found(in_range(index) ? find(keys::target_iqn.in(target_section(index))) : std::nullopt,
                      buffer, size);
}

char *CFG_Get_Target_Name_By_Index(int index, char *buffer, int size) {
    return copy_found(in_range(index) ? find(keys::target_name.in(target_section(index))) : std::nullopt,
                      buffer, size);
}

char *CFG_Get_Target_Name_By_Iqn(const char *iqn, char *buffer, int size) {
    const auto index = target_of(iqn);
    return index ? CFG_Get_Target_Name_By_Index(*index, buffer, size) : nullptr;
}

int CFG_Get_Target_Index_By_Iqn(const char *iqn) { return target_of(iqn).value_or(-1); }

int CFG_Get_Target_Index_By_Name(char *name) {
    if (!name)
        return -1;
    std::string lowered = name;
    const std::string iqn = build_target_iqn(lowered);
    // The name keeps its length, and so its end, as it is lowered in place.
    std::memcpy(name, lowered.data(), lowered.size()); // NOLINT(bugprone-not-null-terminated-result)
    return index_of(Kind::target, iqn).value_or(-1);
}

int CFG_Remove_Target_Info_By_Index(int index) {
    if (!in_range(index))
        return -1;
    const StoreHold hold{StoreHold::write};
    const std::string section = target_section(index);
    for (const int lun : Bitmap{section, keys::target_lun_bitmap}.indexes())
        (void)CFG_Remove_Target_LUN_info_By_Index(index, lun);
    for (const int initiator : Bitmap{section, keys::target_init_bitmap}.indexes()) {
        (void)CFG_Remove_Target_Init_info_By_Index(index, initiator);
        if (is_orphan(initiator) && find(keys::initiator_index.in(init_section(initiator))))
            (void)CFG_Remove_Initiator_Info_By_Index(initiator);
    }
    if (const auto iqn = find(keys::target_iqn.in(section)))
        (void)remove(store_key(keys::target_key_section, reverse_key_name(Kind::target, *iqn)));
    (void)remove_section(section);
    (void)Bitmap{keys::portal, keys::target_bitmap}.reset(index);
    return index;
}

int CFG_Remove_Target_Info_By_Iqn(const char *iqn) {
    const auto index = target_of(iqn);
    return index ? CFG_Remove_Target_Info_By_Index(*index) : -1;
}

int CFG_Enable_Target_Cluster_By_Index(int index, int on) {
    const bool written = in_range(index) && set_bool(cluster_enable.in(target_section(index)), on > 0);
    if (!written) {
        iscsi_lib_log(log_error, "%s: Unable to set %s to target index %d\n", __func__,
                      cluster_enable.name.c_str(), index);
        return -1;
    }
    iscsi_lib_log(log_info, "%s: Successfully set %s to target index %d\n", __func__,
                  cluster_enable.name.c_str(), index);
    return 0;
}

int Cmd_Enable_Target_Cluster_By_Iqn(const char *iqn, int on) {
    if (!iqn || !is_folder_name(iqn))
        return -1;
    const std::string path = fmt::format("{}/{}/{}", target_folder, iqn, cluster_attribute);
    const std::string_view value = on >= 1 ? "1\n" : "0\n";
    const Fd attribute{open(path.c_str(), O_WRONLY | O_CLOEXEC)};
    if (!attribute || write(attribute.get(), value.data(), value.size()) != std::ssize(value)) {
        iscsi_lib_log(log_error, "Unable to %s iSCSI Target Cluster: %s, reason = %s\n",
                      on >= 1 ? "enable" : "disable", iqn, strerror(errno));
        return -1;
    }
    iscsi_lib_log(log_info, "Successfully %s iSCSI Target Cluster: %s\n", on >= 1 ? "enabled" : "disabled",
                  iqn);
    return 0;
}

int CFG_Add_Target_LUN_Info_By_Index(int target, int lun) { return map_lun(target, lun, std::nullopt); }

int CFG_Add_Target_LUN_Info_By_Index_Num(int target, int lun, int number) {
    return map_lun(target, lun, number);
}

int CFG_Add_Target_LUN_Info_By_Iqn(const char *iqn, const char *lun_name) {
    const StoreHold hold{StoreHold::write};
    const auto target = target_of(iqn);
    const auto lun = lun_of(lun_name);
    return target && lun ? map_lun(*target, *lun, std::nullopt) : -1;
}

int CFG_Enable_Target_LUN_Info_By_Index(int target, int lun, int on) {
    const StoreHold hold{StoreHold::write};
    const auto number = mapped_number(target, lun);
    if (!number)
        return -1;
    (void)set_bool(keys::lun_enable.in(lun_target_section(lun, target)), on != 0);
    return *number;
}

int CFG_Enable_Target_LUN_Info_By_Iqn(const char *iqn, const char *lun_name, int on) {
    const StoreHold hold{StoreHold::write};
    const auto target = target_of(iqn);
    const auto lun = lun_of(lun_name);
    return target && lun ? CFG_Enable_Target_LUN_Info_By_Index(*target, *lun, on) : -1;
}

int CFG_Remove_Target_LUN_info_By_Index(int target, int lun) {
    if (!in_range(target) || !in_range(lun))
        return 0;
    const StoreHold hold{StoreHold::write};
    const std::string section = target_section(target);
    const std::string lun_record = lun_section(lun);
    (void)Bitmap{section, keys::target_lun_bitmap}.reset(lun);
    if (const auto number = mapped_number(target, lun); number && *number >= 0)
        (void)Bitmap{section, keys::target_lun_number_bitmap}.reset(*number);
    const Bitmap targets{lun_record, keys::lun_target_bitmap};
    (void)targets.reset(target);
    if (targets.count() == 0 && find_number(keys::lun_status.in(lun_record)) == 2)
        (void)set_number(keys::lun_status.in(lun_record), 1);
    (void)remove_section(lun_target_section(lun, target));
    return 0;
}

int CFG_Remove_Target_LUN_info_By_Iqn(const char *iqn, const char *lun_name) {
    const StoreHold hold{StoreHold::write};
    const auto target = target_of(iqn);
    const auto lun = lun_of(lun_name);
    return target && lun ? CFG_Remove_Target_LUN_info_By_Index(*target, *lun) : -1;
}

int CFG_Get_Target_LUN_Info_By_Index(int target, int max, int *luns) {
    if (!in_range(target))
        return 0;
    return copy_indexes(Bitmap{target_section(target), keys::target_lun_bitmap}.indexes(), max, luns);
}

int CFG_Get_Target_LUN_Info_By_Iqn(const char *iqn, int max, int *luns) {
    const StoreHold hold{StoreHold::read};
    const auto target = target_of(iqn);
    return target ? CFG_Get_Target_LUN_Info_By_Index(*target, max, luns) : -1;
}

int CFG_Get_Target_LUN_Mapped_Num_By_Index(int target, int lun) {
    return mapped_number(target, lun).value_or(-1);
}

int CFG_Get_Target_LUN_Mapped_Num_By_Iqn(const char *iqn, const char *lun_name) {
    const StoreHold hold{StoreHold::read};
    const auto target = target_of(iqn);
    const auto lun = lun_of(lun_name);
    return target && lun ? mapped_number(*target, *lun).value_or(-1) : -1;
}

int CFG_Get_LUN_Index_By_Iqn_And_Target_LUN_Index(const char *iqn, int number) {
    const StoreHold hold{StoreHold::read};
    const auto target = target_of(iqn);
    if (!target) {
        iscsi_lib_log(log_error, "%s: LUN index cannot be found by target_lun_index=%d.\n", __func__, number);
        return -1;
    }
    return lun_by_number(*target, number);
}

int CFG_Get_LUN_Init_Mapped_Num_By_Index(int lun, int, int *targets, int *numbers) {
    if (!targets || !numbers)
        return -1;
    targets[0] = -1;
    numbers[0] = -1;
    if (!in_range(lun))
        return 0;
    const StoreHold hold{StoreHold::read};
    int count = 0;
    for (const int target : Bitmap{lun_section(lun), keys::lun_target_bitmap}.indexes()) {
        targets[count] = target;
        numbers[count] = mapped_number(target, lun).value_or(-1);
        ++count;
    }
    return count;
}

int CFG_Get_LUN_Init_Mapped_Num_By_Name(const char *lun_name, const char *initiator_iqn, int *targets,
                                        int *numbers) {
    const StoreHold hold{StoreHold::read};
    const auto lun = lun_of(lun_name);
    const auto initiator = initiator_iqn ? index_of(Kind::initiator, initiator_iqn) : std::nullopt;
    return lun && initiator ? CFG_Get_LUN_Init_Mapped_Num_By_Index(*lun, *initiator, targets, numbers) : -1;
}

int CFG_Does_LUN_Assign_To_Target(int lun, int target) {
    const StoreHold hold{StoreHold::read};
    return Bitmap{keys::portal, keys::target_bitmap}.test(target) &&
                   Bitmap{target_section(target), keys::target_lun_bitmap}.test(lun)
               ? 1
               : 0;
}

int CFG_Does_Initiator_Assign_To_Target(int initiator, int target) {
    const StoreHold hold{StoreHold::read};
    return Bitmap{keys::portal, keys::target_bitmap}.test(target) &&
                   Bitmap{target_section(target), keys::target_init_bitmap}.test(initiator)
               ? 1
               : 0;
}
