#include <ostra/storage/iscsi_acl_commands.h>
#include <ostra/storage/iscsi_commands.h>
#include <ostra/storage/iscsi_initiators.h>
#include <ostra/storage/iscsi_lun_files.h>
#include <ostra/storage/iscsi_luns.h>
#include <ostra/storage/iscsi_store.h>

#include "storage/log.h"
#include "storage/lun_files.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "storage/tool.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::iscsi;

namespace {

constexpr Key file_io = store_key("", "bEnableFileIO");
constexpr uint64_t unit = uint64_t{1} << 20;
constexpr char threshold_file[] =
    "/sys/kernel/config/target/core/{}_0/stor_lun{}/attrib/tp_threshold_percent";

bool in_range(int index) { return index >= 0 && index < Bitmap::bits; }

std::string storage_name(int lun) { return fmt::format("stor_lun{}", lun); }

std::optional<std::string> target_iqn_of(int target) {
    return in_range(target) ? find(keys::target_iqn.in(target_section(target))) : std::nullopt;
}
std::optional<std::string> lun_name_of(int lun) {
    return in_range(lun) ? find(keys::lun_name.in(lun_section(lun))) : std::nullopt;
}
std::optional<int> mapping_number(int lun, int target) {
    const auto number = find_number(keys::lun_number.in(lun_target_section(lun, target)));
    return number ? std::optional{static_cast<int>(*number)} : std::nullopt;
}
std::optional<int> access_mode_of(int lun, int initiator) {
    const auto mode = find_number(keys::lun_access_mode.in(lun_init_section(lun, initiator)));
    return mode ? std::optional{static_cast<int>(*mode)} : std::nullopt;
}
bool is_allowed(int initiator, int target) {
    return Bitmap{target_section(target), keys::target_init_bitmap}.test(initiator);
}
bool has_alias(int initiator) { return find(keys::initiator_alias.in(init_section(initiator))).has_value(); }
std::optional<int> lun_of(const char *name) { return name ? index_of(Kind::lun, name) : std::nullopt; }

int base_type_of(const std::string &section) {
    if (const auto type = find_number(keys::lun_base_type.in(section)))
        return static_cast<int>(*type);
    if (find(keys::virtual_based.in(section)) == "1")
        return ISCSI_LUN_VIRTUAL;
    return get_bool(keys::volume_base.in(section)) ? ISCSI_LUN_VOLUME : ISCSI_LUN_FILE;
}

int ready_status(int lun) {
    return Bitmap{lun_section(lun), keys::lun_target_bitmap}.count() > 0 ? ISCSI_LUN_STATUS_MAPPED
                                                                         : ISCSI_LUN_STATUS_READY;
}

void log_failure(const char *command, int status) {
    iscsi_lib_log(log_error, "%s fail, code = %d, reason %s\n", command, status, strerror(errno));
}

void log_cannot(const char *function, const char *command, int status) {
    iscsi_lib_log(log_error, "%s: can't perform %s, ret = %d, reason = %s.\n", function, command, status,
                  strerror(errno));
}

/// Applies a threshold to the LUN's backstore of the running target.
void write_threshold(int lun, const std::string &section) {
    const bool file_backed = get_bool(keys::volume_base.in(section)) || get_bool(file_io.in(section));
    const std::string path = fmt::format(threshold_file, file_backed ? "fileio" : "iblock", lun);
    const std::string value = fmt::format("{}\n", get_number(keys::lun_threshold.in(section), 100));
    if (const Fd file{open(path.c_str(), O_WRONLY | O_CLOEXEC)}) [[maybe_unused]]
        const ssize_t written = write(file.get(), value.data(), value.size());
}

int add_lun_command(const CFG_LUN_INFO &lun) {
    std::vector<ToolPair> pairs{{"LUNName", lun.name}, {"LUNMetaPath", lun.meta_path}};
    if (*lun.serial)
        pairs.push_back({"LUNSerialNum", lun.serial});
    return run_tool("add_lun", pairs);
}

/// Gives the initiators of a target their access to a LUN just attached under a number.
int grant_initiators(int target, const std::string &target_iqn, int lun, int number, int result) {
    const bool open_to_all = is_allowed(0, target);
    for (const int initiator : Bitmap{keys::portal, keys::initiator_bitmap}.indexes()) {
        if (open_to_all ? !has_alias(initiator) : !is_allowed(initiator, target))
            continue;
        const auto iqn = find(keys::initiator_iqn.in(init_section(initiator)));
        if (!iqn)
            continue;
        const int source = open_to_all || has_alias(initiator) ? initiator : 0;
        const auto mode = access_mode_of(lun, source);
        if (mode && *mode != -1) {
            const std::string text = std::to_string(number);
            result = run_tool("add_lun_acl", {{"targetIQN", target_iqn},
                                              {"initiatorIQN", *iqn},
                                              {"LUNNumber", text},
                                              {"initiatorLUNNumber", text},
                                              {"accessMode", std::to_string(tool_access_mode(*mode))}});
        } else {
            result = Cmd_Remove_LUN_Init_By_Name(nullptr, iqn->c_str(), target, number);
        }
    }
    return result;
}

int detach(const char *target_iqn, const char *lun_name, int number, bool imported) {
    if (number < 0 || !target_iqn)
        return -1;
    const auto target = index_of(Kind::target, target_iqn);
    const auto lun = lun_of(lun_name);
    if (target && lun) {
        const std::vector<int> initiators =
            imported                 ? Bitmap{lun_section(*lun), keys::lun_init_bitmap}.indexes()
            : is_allowed(0, *target) ? Bitmap{keys::portal, keys::initiator_bitmap}.indexes()
                                     : Bitmap{target_section(*target), keys::target_init_bitmap}.indexes();
        for (const int initiator : initiators)
            (void)Cmd_Remove_LUN_Init_By_Index(*lun, initiator, *target, number);
    }
    const int status =
        run_tool("detach_target_lun", {{"targetIQN", target_iqn}, {"LUNNumber", std::to_string(number)}});
    if (status != 0)
        log_cannot(imported ? "Cmd_Detach_Target_ImportLUN_By_Iqn" : "Cmd_Detach_Target_LUN_By_Iqn",
                   "/sbin/iscsi_util --detach_target_lun", status);
    return status;
}

int by_index(int target, int lun, int number, int (*by_iqn)(const char *, const char *, int),
             const char *function) {
    iscsi_lib_log(log_info, "%s: target_idx = %d, lun_idx = %d.\n", function, target, lun);
    const auto target_iqn = target_iqn_of(target);
    const auto name = lun_name_of(lun);
    return target_iqn && name ? by_iqn(target_iqn->c_str(), name->c_str(), number) : -1;
}

} // namespace

int Cmd_Add_Target(const char *iqn, const char *alias, int data, int header) {
    const auto target = iqn ? index_of(Kind::target, iqn) : std::nullopt;
    if (!target) {
        iscsi_lib_log(log_error, "%s: can't retrieve the target index by iqn %s.\n", __func__,
                      or_empty(iqn).data());
        return -1;
    }
    const auto port = find(keys::service_port);
    if (!port) {
        iscsi_lib_log(log_error, "%s: can't get the iscsi service port.\n", __func__);
        return -1;
    }
    const char *command = "/sbin/iscsi_util --add_target";
    iscsi_lib_log(log_info, "%s: \"%s\".\n", __func__, command);
    const int status = run_tool("add_target", {{"targetIQN", iqn},
                                               {"servicePort", *port},
                                               {"bTargetDataDigest", std::to_string(data)},
                                               {"bTargetHeaderDigest", std::to_string(header)},
                                               {"targetAlias", std::string{or_empty(alias)}}});
    if (status != 0) {
        iscsi_lib_log(log_error, "%s: cannot perform \"%s\".\n", __func__, command);
        return status;
    }
    (void)Cmd_Add_Target_Init_By_Index(*target, 0, 0, nullptr, nullptr, 0, nullptr, nullptr);
    return status;
}

int Cmd_Edit_Target(const CFG_TARGET_INFO *previous, int, const char *, const char *, int data, int header,
                    int status) {
    if (!previous)
        return -1;
    std::vector<ToolPair> pairs{{"targetIQN", std::string{field_text(previous->iqn)}}};
    if ((data != 0) != (previous->data_digest != 0))
        pairs.push_back({"bTargetDataDigest", std::to_string(data)});
    if ((header != 0) != (previous->header_digest != 0))
        pairs.push_back({"bTargetHeaderDigest", std::to_string(header)});
    if (status != previous->status)
        pairs.push_back({"targetEnable", status == -1 ? "0" : "1"});
    if (pairs.size() == 1)
        return -1;
    const int result = run_tool("edit_target", pairs);
    if (result != 0)
        iscsi_lib_log(log_error, "%s: cannot perform \"%s\".\n", __func__, "/sbin/iscsi_util --edit_target");
    return result;
}

int Cmd_Remove_Target_By_Iqn(const char *iqn) {
    const auto target = iqn ? index_of(Kind::target, iqn) : std::nullopt;
    if (!target)
        return -1;
    const int index = *target;
    const std::string section = target_section(index);
    for (const int lun : Bitmap{section, keys::target_lun_bitmap}.indexes())
        if (const auto number = mapping_number(lun, index))
            (void)Cmd_Detach_Target_LUN_By_Index(index, lun, *number);
    for (const int initiator : Bitmap{section, keys::target_init_bitmap}.indexes())
        (void)Cmd_Remove_Target_Init_By_Index(index, initiator);
    const int status = run_tool("remove_target", {{"targetIQN", iqn}});
    if (status != 0)
        iscsi_lib_log(log_error, "%s: cannot perform \"%s\".\n", __func__,
                      "/sbin/iscsi_util --remove_target");
    return status;
}

int Cmd_Remove_Target_By_Index(int index) {
    const auto iqn = target_iqn_of(index);
    return iqn ? Cmd_Remove_Target_By_Iqn(iqn->c_str()) : -1;
}

int Cmd_Add_LUN(int lun, const char *meta_path, uint64_t size, int no_fill, const char *serial) {
    if (!in_range(lun) || !meta_path)
        return -1;
    const std::string section = lun_section(lun);
    const int type = base_type_of(section);
    const bool thick = !get_bool(keys::lun_thin.in(section));
    std::vector<std::string> created;
    if (type == ISCSI_LUN_FILE) {
        CFG_LUN_PROGRESS context{.lun_index = lun, .total = size};
        if (const int made = create_lun_files(0, meta_path, unit, size, no_fill != 0, CFG_Set_LUN_Progress,
                                              &context, &created);
            made != 0) {
            (void)set_number(keys::lun_status.in(section), ISCSI_LUN_STATUS_FAILED);
            if (thick)
                (void)CFG_Update_Instant_Alloc_Size_In_MB(lun, meta_path, 0, size);
            return made;
        }
    }
    (void)set_number(keys::lun_status.in(section), ready_status(lun));
    std::vector<ToolPair> pairs{{"LUNName", find(keys::lun_name.in(section)).value_or("")},
                                {"LUNMetaPath", meta_path}};
    if (type == ISCSI_LUN_VIRTUAL || type == ISCSI_LUN_DEVICE)
        pairs.push_back({"LUNSerialNum", std::string{or_empty(serial)}});
    else if (const auto known =
                 serial ? std::optional<std::string>{serial} : find(keys::lun_serial.in(section)))
        pairs.push_back({"LUNSerialNum", *known});
    int result = run_tool("add_lun", pairs);
    if (result != 0) {
        if (const auto service = find(keys::service_enable)) {
            if (equals_ignoring_case(*service, "TRUE")) {
                (void)set_number(keys::lun_status.in(section), ISCSI_LUN_STATUS_FAILED);
                // Only what this call made goes: files that were there before are the user's data.
                for (const std::string &file : created)
                    unlink(file.c_str());
                log_failure("/sbin/iscsi_util --add_lun", result);
            } else {
                result = 0;
            }
        }
    }
    if ((type == ISCSI_LUN_VOLUME || type == ISCSI_LUN_FILE) && thick)
        (void)CFG_Update_Instant_Alloc_Size_In_MB(lun, meta_path, 0, size);
    return result;
}

int Cmd_Import_LUN(int lun, const char *import_path) {
    if (!in_range(lun) || !import_path)
        return -1;
    const std::string section = lun_section(lun);
    (void)set_number(keys::lun_status.in(section), ready_status(lun));
    const int status = run_tool("import_lun", {{"LUNName", find(keys::lun_name.in(section)).value_or("")},
                                               {"LUNImportPath", import_path}});
    if (status != 0) {
        (void)set_number(keys::lun_status.in(section), ISCSI_LUN_STATUS_FAILED);
        log_failure("/sbin/iscsi_util --import_lun", status);
    }
    return status;
}

int Cmd_Edit_LUN(int lun, const char *, const char *, const char *size, int no_fill) {
    if (!size) {
        iscsi_lib_log(log_error, "%s: invalid parameter : NULL in new_lun_size_in_gb.\n", __func__);
        return -1;
    }
    if (!in_range(lun))
        return -1;
    const std::string section = lun_section(lun);
    const auto added = static_cast<uint64_t>(get_number(keys::expand_capacity.in(section), 0));
    const auto files = find_number(keys::lun_file_count.in(section));
    const auto meta = find(keys::expand_meta.in(section));
    int result = -1;
    if (files && *files >= 1 && added > 0 && meta) {
        CFG_LUN_PROGRESS context{.lun_index = lun, .total = added};
        result = create_lun_files(static_cast<int>(*files), *meta, unit, added, no_fill != 0,
                                  CFG_Set_LUN_Progress, &context);
        (void)set_number(keys::lun_status.in(section), ready_status(lun));
        if (result == 0) {
            const auto fb_number = find_number(keys::lun_fb_number.in(section));
            const bool local = !get_bool(keys::service_enable) && fb_number && *fb_number >= 0;
            const std::string name = local ? fmt::format("/dev/fbdisk{}", *fb_number) : storage_name(lun);
            result =
                run_tool("expand_lun",
                         {{"LUNName", name}, {"LUNMetaPath", *meta}, {"FileIndex", std::to_string(*files)}});
            if (result != 0) {
                (void)set_number(keys::lun_status.in(section), ISCSI_LUN_STATUS_FAILED);
                log_failure("/sbin/iscsi_util --expand_lun", result);
            } else {
                (void)set(keys::lun_meta_path.in(section), *meta);
                (void)set_number(keys::lun_capacity.in(section),
                                 static_cast<int64_t>(std::strtod(size, nullptr) * 1024));
                (void)set_number(keys::lun_file_count.in(section),
                                 *files + get_number(keys::expand_file_count.in(section), 0));
                // A finished growth leaves nothing to grow, or the next call would add a further file.
                for (const Key &key : {keys::expand_meta, keys::expand_capacity, keys::expand_file_count})
                    (void)remove(key.in(section));
            }
        }
        if (!get_bool(keys::lun_thin.in(section)))
            (void)CFG_Update_Instant_Alloc_Size_In_MB(lun, meta->c_str(), 0, added);
    }
    write_threshold(lun, section);
    set_create_info(section, Stamp::modified, false);
    return result;
}

int Cmd_Remove_LUN_By_Index(int lun) {
    if (!in_range(lun))
        return -1;
    const std::string section = lun_section(lun);
    for (const int target : Bitmap{section, keys::lun_target_bitmap}.indexes()) {
        const int number = mapping_number(lun, target).value_or(-1);
        for (const int initiator : Bitmap{section, keys::lun_init_bitmap}.indexes())
            (void)Cmd_Remove_LUN_Init_By_Index(lun, initiator, target, number);
        (void)Cmd_Detach_Target_LUN_By_Index(target, lun, number);
    }
    const int status = run_tool("remove_lun", {{"LUNName", storage_name(lun)}});
    if (!get_bool(keys::volume_base.in(section)))
        if (const auto meta = find(keys::lun_meta_path.in(section)))
            if (const auto count = find_number(keys::lun_file_count.in(section)))
                (void)remove_lun_files(*meta, static_cast<int>(*count));
    return status == 0 ? 0 : status;
}

int Cmd_Remove_LUN_By_Name(const char *name) { return Cmd_Remove_LUN_By_Index(lun_of(name).value_or(-1)); }

int Cmd_DeImport_LUN_By_Index(int lun) {
    if (!in_range(lun))
        return -1;
    for (const int target : Bitmap{lun_section(lun), keys::lun_target_bitmap}.indexes())
        (void)Cmd_Detach_Target_ImportLUN_By_Index(target, lun, mapping_number(lun, target).value_or(-1));
    const int status = run_tool("deimport_lun", {{"LUNName", storage_name(lun)}});
    return status == 0 ? 0 : status;
}

int Cmd_DeImport_LUN_By_Name(const char *name) {
    return Cmd_DeImport_LUN_By_Index(lun_of(name).value_or(-1));
}

int Cmd_Attach_Target_LUN_By_Iqn(const char *target_iqn, const char *lun_name, int number) {
    CFG_LUN_INFO lun;
    if (number < 0 || !target_iqn || CFG_Get_LUN_Info_By_Name(lun_name, &lun) != 0)
        return -1;
    int status = add_lun_command(lun);
    if (status != 0) {
        log_cannot(__func__, "/sbin/iscsi_util --add_lun", status);
        return status;
    }
    status = run_tool("attach_target_lun", {{"targetIQN", target_iqn},
                                            {"LUNName", storage_name(lun.index)},
                                            {"LUNNumber", std::to_string(number)}});
    if (status != 0) {
        log_cannot(__func__, "/sbin/iscsi_util --attach_target_lun", status);
        return status;
    }
    const auto target = index_of(Kind::target, target_iqn);
    return target ? grant_initiators(*target, target_iqn, lun.index, number, status) : status;
}

int Cmd_Attach_Target_LUN_By_Index(int target, int lun, int number) {
    return by_index(target, lun, number, Cmd_Attach_Target_LUN_By_Iqn, __func__);
}

int Cmd_Attach_Target_ImportLUN_By_Iqn(const char *target_iqn, const char *lun_name, int number) {
    const auto lun = lun_of(lun_name);
    if (number < 0 || !target_iqn || !lun)
        return -1;
    const int status = run_tool(
        "attach_target_lun",
        {{"targetIQN", target_iqn}, {"LUNName", storage_name(*lun)}, {"LUNNumber", std::to_string(number)}});
    if (status != 0) {
        log_cannot(__func__, "/sbin/iscsi_util --attach_target_lun", status);
        return status;
    }
    iscsi_lib_log(log_info, "%s: /sbin/iscsi_util --attach_target_lun succeeds.\n", __func__);
    for (const int initiator : Bitmap{lun_section(*lun), keys::lun_init_bitmap}.indexes())
        if (const auto mode = access_mode_of(*lun, initiator))
            (void)Cmd_Add_LUN_Init_By_Index(*lun, initiator, *mode);
    return status;
}

int Cmd_Attach_Target_ImportLUN_By_Index(int target, int lun, int number) {
    return by_index(target, lun, number, Cmd_Attach_Target_ImportLUN_By_Iqn, __func__);
}

int Cmd_Detach_Target_LUN_By_Iqn(const char *target_iqn, const char *lun_name, int number) {
    return detach(target_iqn, lun_name, number, false);
}

int Cmd_Detach_Target_LUN_By_Index(int target, int lun, int number) {
    if (number < 0)
        return -1;
    const auto target_iqn = target_iqn_of(target);
    return target_iqn ? detach(target_iqn->c_str(), lun_name_of(lun).value_or("").c_str(), number, false)
                      : -1;
}

int Cmd_Detach_Target_ImportLUN_By_Iqn(const char *target_iqn, const char *lun_name, int number) {
    return detach(target_iqn, lun_name, number, true);
}

int Cmd_Detach_Target_ImportLUN_By_Index(int target, int lun, int number) {
    if (number < 0)
        return -1;
    const auto target_iqn = target_iqn_of(target);
    return target_iqn ? detach(target_iqn->c_str(), lun_name_of(lun).value_or("").c_str(), number, true) : -1;
}

int Cmd_Enable_Target_LUN_By_Iqn(const char *target_iqn, const char *lun_name, int number, int on) {
    return on ? Cmd_Attach_Target_LUN_By_Iqn(target_iqn, lun_name, number)
              : Cmd_Detach_Target_LUN_By_Iqn(target_iqn, lun_name, number);
}

int Cmd_Enable_Target_LUN_By_Index(int target, int lun, int number, int on) {
    return on ? Cmd_Attach_Target_LUN_By_Index(target, lun, number)
              : Cmd_Detach_Target_LUN_By_Index(target, lun, number);
}
