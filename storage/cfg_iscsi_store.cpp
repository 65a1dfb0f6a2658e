#include <ostra/storage/iscsi_store.h>

#include "storage/log.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <bit>
#include <fmt/core.h>
#include <span>
#include <sys/stat.h>

using namespace ostra;
using namespace ostra::iscsi;

namespace {

constexpr char backup_path[] = "/etc/config/iscsi_trgt.conf.last";
constexpr off_t smallest_backup = 200;
constexpr char storage_lun_prefix[] = "stor_lun";
constexpr int default_timeout = 60;
constexpr char default_log_path[] = "/var/log";

constexpr Key all_initiators_index = keys::initiator_index.in("init0Info");
constexpr Key all_initiators_alias = keys::initiator_alias.in("init0Info");
constexpr Key all_initiators_iqn_key = keys::initiator_iqn.in("init0Info");

bool set_if_missing(const Key &key, std::string_view value) { return find(key) || set(key, value); }

/// Moves a LUN of the older layout onto a mapping section; false when it has no record.
bool convert_lun(int lun) {
    const std::string section = lun_section(lun);
    const auto index = find_number(keys::lun_index.in(section));
    if (!index)
        return false;
    const int n = static_cast<int>(*index);
    (void)set_bool(keys::lun_removing.in(section), false);
    if (get_bool(keys::lun_thin.in(section))) {
        (void)set(keys::lun_allocated.in(section), "0");
        (void)set(keys::lun_threshold.in(section), "80");
    }
    const auto target = find_number(keys::lun_attached_target.in(section));
    if (!target || *target < 0)
        return true;
    const int t = static_cast<int>(*target);
    (void)Bitmap{section, keys::lun_target_bitmap}.set(t);
    const std::string mapping = lun_target_section(n, t);
    (void)set_number(keys::lun_index.in(mapping), n);
    (void)set_number(keys::target_index.in(mapping), t);
    (void)set(keys::lun_number.in(mapping), find(keys::lun_number.in(section)).value_or(""));
    (void)set(keys::lun_enable.in(mapping), find(keys::lun_enable.in(section)).value_or(""));
    (void)set_number(keys::lun_attached_target.in(section), -1);
    (void)remove(keys::lun_number.in(section));
    (void)set_bool(keys::lun_enable.in(section), false);
    return true;
}

} // namespace

int UINT_BIT_COUNT(uint64_t value) { return std::popcount(static_cast<uint32_t>(value)); }

int CFG_New_Config(int service_on) {
    const StoreHold hold{StoreHold::write};
    const bool created = !store_exists() && create_store();
    const std::string iqn = all_initiators_iqn();
    (void)set_if_missing(keys::service_enable, service_on ? "TRUE" : "FALSE");
    (void)set_if_missing(keys::service_port, "3260");
    (void)set_if_missing(store_key(keys::portal, "initiatorBitmap00"), "00000001");
    if (created)
        (void)set_if_missing(keys::multi_acl, "1");
    else if (!find(keys::multi_acl))
        iscsi_lib_log(log_warning, "%s: no \"%s\" in the existing config file.\n", __func__,
                      keys::multi_acl.name.c_str());
    (void)set_if_missing(keys::log_switch, "TRUE");
    (void)set_if_missing(keys::log_flags, "7");
    (void)set_if_missing(all_initiators_index, "0");
    (void)set_if_missing(all_initiators_iqn_key, iqn);
    (void)set_if_missing(all_initiators_alias, "Default Policy");
    (void)set_if_missing(store_key(keys::initiator_key_section, iqn), "0");
    return 0;
}

int CFG_Backup_Config_File() {
    struct stat status {};
    if (stat(store_path, &status) != 0 || status.st_size < smallest_backup)
        return -1;
    StoreHold hold{StoreHold::read};
    // What this thread changed but has not written yet belongs in the copy.
    (void)hold.flush();
    return copy_file(store_path, backup_path) ? 0 : -1;
}

int CFG_Convert_LUN_Info_By_Index(int count, const int *lun_indexes) {
    const StoreHold hold{StoreHold::write};
    if (find_number(keys::multi_acl) == 1)
        return 0;
    if (count > 0 && !lun_indexes)
        return 0;
    for (const int lun : std::span{lun_indexes, static_cast<size_t>(std::max(count, 0))})
        if (!convert_lun(lun))
            return 0;
    (void)set(keys::multi_acl, "1");
    iscsi_lib_log(log_info, "%s: add \"%s\" into config file.\n", __func__, keys::multi_acl.name.c_str());
    return 1;
}

char *CFG_Generate_Storage_LUN_Name(int index, char *buffer, int size) {
    copy_text(buffer, size, fmt::format("{}{}", storage_lun_prefix, index));
    return buffer;
}

int CFG_Get_Storage_LUN_Index(const char *text) {
    const auto name = cut(or_empty(text), storage_lun_prefix);
    return text && name ? static_cast<int>(leading_integer(name->after)) : -1;
}

int CFG_Get_Timeout(const char *key) {
    return key ? static_cast<int>(get_number(store_key(keys::portal, key), default_timeout))
               : default_timeout;
}

char *CFG_Get_Log_Path(char *buffer, int size) {
    copy_text(buffer, size, find(keys::log_path).value_or(default_log_path));
    return buffer;
}
