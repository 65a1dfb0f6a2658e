#include <ostra/storage/iscsi_acl_commands.h>
#include <ostra/storage/iscsi_initiators.h>

#include "storage/log.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "storage/tool.h"
#include "support/c_api.h"

using namespace ostra;
using namespace ostra::iscsi;

namespace {

/// The initiators that an access change for the all-initiators IQN stands for, by IQN; else the one given.
std::vector<std::string> expanded(std::string_view initiator_iqn) {
    if (initiator_iqn != all_initiators_iqn())
        return {std::string{initiator_iqn}};
    const StoreHold hold{StoreHold::read};
    std::vector<std::string> iqns;
    for (const int index : Bitmap{keys::portal, keys::initiator_bitmap}.indexes())
        if (const auto iqn = find(keys::initiator_iqn.in(init_section(index))))
            iqns.push_back(*iqn);
    return iqns;
}

std::optional<std::string> iqn_of(const Key &key, const std::string &section) {
    return find(key.in(section));
}

bool in_range(int index) { return index >= 0 && index < Bitmap::bits; }

std::optional<std::string> target_iqn_of(int target) {
    return in_range(target) ? iqn_of(keys::target_iqn, target_section(target)) : std::nullopt;
}
std::optional<std::string> initiator_iqn_of(int initiator) {
    return in_range(initiator) ? iqn_of(keys::initiator_iqn, init_section(initiator)) : std::nullopt;
}
std::optional<std::string> lun_name_of(int lun) {
    return in_range(lun) ? find(keys::lun_name.in(lun_section(lun))) : std::nullopt;
}

bool has_alias(int initiator) { return find(keys::initiator_alias.in(init_section(initiator))).has_value(); }

bool is_allowed(int initiator, int target) {
    return Bitmap{target_section(target), keys::target_init_bitmap}.test(initiator);
}

std::optional<int> access_mode_of(int lun, int initiator) {
    const auto mode = find_number(keys::lun_access_mode.in(lun_init_section(lun, initiator)));
    return mode ? std::optional{static_cast<int>(*mode)} : std::nullopt;
}

std::optional<int> mapping_number(int lun, int target) {
    const auto number = find_number(keys::lun_number.in(lun_target_section(lun, target)));
    return number ? std::optional{static_cast<int>(*number)} : std::nullopt;
}

ChapValues values_of(int chap_on, const char *user, const char *secret, int mutual_on,
                     const char *mutual_user, const char *mutual_secret) {
    return {chap_on != 0,   std::string{or_empty(user)},        std::string{or_empty(secret)},
            mutual_on != 0, std::string{or_empty(mutual_user)}, std::string{or_empty(mutual_secret)}};
}

ChapValues values_of(const CFG_CHAP_INFO &chap) {
    return values_of(chap.chap_on, chap.user, chap.secret, chap.mutual_chap_on, chap.mutual_user,
                     chap.mutual_secret);
}

/// Grants ("add_lun_acl", "edit_lun_acl") an initiator a stored access mode to the LUN of a number.
int grant(std::string_view option, const std::string &target_iqn, std::string_view initiator_iqn, int number,
          int mode) {
    const std::string text = std::to_string(number);
    return run_tool(option, {{"targetIQN", target_iqn},
                             {"initiatorIQN", std::string{initiator_iqn}},
                             {"LUNNumber", text},
                             {"initiatorLUNNumber", text},
                             {"accessMode", std::to_string(tool_access_mode(mode))}});
}

} // namespace

int Cmd_Edit_Target_Init_By_Iqn(int, const char *target_iqn, const char *initiator_iqn, int chap_on,
                                const char *user, const char *secret, int mutual_on, const char *mutual_user,
                                const char *mutual_secret) {
    if (!target_iqn || !initiator_iqn)
        return -1;
    const ChapValues chap{
        chap_on != 0,   std::string{or_empty(user)},        std::string{or_empty(secret)},
        mutual_on != 0, std::string{or_empty(mutual_user)}, std::string{or_empty(mutual_secret)}};
    int result = 0;
    for (const std::string &iqn : expanded(initiator_iqn))
        result = send_key_file("edit_target_acl", target_iqn, iqn, chap);
    return result;
}

int Cmd_Edit_Target_Init_By_Index(int unused, int target, int initiator, int chap_on, const char *user,
                                  const char *secret, int mutual_on, const char *mutual_user,
                                  const char *mutual_secret) {
    const auto target_iqn = target >= 0 && target < Bitmap::bits
                                ? iqn_of(keys::target_iqn, target_section(target))
                                : std::nullopt;
    const auto initiator_iqn = initiator >= 0 && initiator < Bitmap::bits
                                   ? iqn_of(keys::initiator_iqn, init_section(initiator))
                                   : std::nullopt;
    if (!target_iqn || !initiator_iqn)
        return -1;
    return Cmd_Edit_Target_Init_By_Iqn(unused, target_iqn->c_str(), initiator_iqn->c_str(), chap_on, user,
                                       secret, mutual_on, mutual_user, mutual_secret);
}

int Cmd_Remvoe_Target_Init_By_Iqn(const char *target_iqn, const char *initiator_iqn) {
    iscsi_lib_log(log_info, "Cmd_Remvoe_Target_Init_By_Iqn, target_iqn = %s, init_iqn = %s\n",
                  or_empty(target_iqn).data(), or_empty(initiator_iqn).data());
    if (!target_iqn || !initiator_iqn)
        return -1;
    int result = 0;
    for (const std::string &iqn : expanded(initiator_iqn))
        result = run_tool("remove_target_acl", {{"targetIQN", target_iqn}, {"initiatorIQN", iqn}});
    return result;
}

int Cmd_Remove_Target_Init_By_Index(int target, int initiator) {
    iscsi_lib_log(log_info, "Cmd_Remove_Target_Init_By_Index, target_idx = %d, init_idx = %d\n", target,
                  initiator);
    const bool known = target >= 0 && target < Bitmap::bits && initiator >= 0 && initiator < Bitmap::bits;
    const auto target_iqn = known ? iqn_of(keys::target_iqn, target_section(target)) : std::nullopt;
    const auto initiator_iqn = known ? iqn_of(keys::initiator_iqn, init_section(initiator)) : std::nullopt;
    if (!target_iqn || !initiator_iqn)
        return -1;
    return Cmd_Remvoe_Target_Init_By_Iqn(target_iqn->c_str(), initiator_iqn->c_str());
}

int Cmd_Add_Target_Init_By_Iqn(const char *target_iqn, const char *initiator_iqn, int chap_on,
                               const char *user, const char *secret, int mutual_on, const char *mutual_user,
                               const char *mutual_secret) {
    const auto target = target_iqn ? index_of(Kind::target, target_iqn) : std::nullopt;
    const auto initiator = initiator_iqn ? index_of(Kind::initiator, initiator_iqn) : std::nullopt;
    iscsi_lib_log(log_info,
                  "%s: target_iqn = %s, init_iqn = %s, chap = %d, mutual_chap = %d, user = %s, "
                  "mutual_user = %s\n",
                  __func__, or_empty(target_iqn).data(), or_empty(initiator_iqn).data(), chap_on, mutual_on,
                  or_empty(user).data(), or_empty(mutual_user).data());
    if (!target || !initiator)
        return -1;
    const int target_index = *target;
    const int initiator_index = *initiator;
    const ChapValues chap = values_of(chap_on, user, secret, mutual_on, mutual_user, mutual_secret);
    const bool for_all = initiator_index == 0;
    int result = 0;
    if (for_all) {
        for (const int index : Bitmap{keys::portal, keys::initiator_bitmap}.indexes())
            if (has_alias(index))
                if (const auto iqn = initiator_iqn_of(index))
                    result = send_key_file("add_target_acl", target_iqn, *iqn, chap);
    } else {
        result = send_key_file("add_target_acl", target_iqn, initiator_iqn, chap);
    }
    for (const int lun : Bitmap{target_section(target_index), keys::target_lun_bitmap}.indexes()) {
        const bool by_policy = !for_all && has_alias(initiator_index);
        auto mode = access_mode_of(lun, by_policy ? 0 : initiator_index);
        // An initiator that its own entry keeps from the LUN is not given the policy's access.
        if (by_policy && access_mode_of(lun, initiator_index) == -1)
            mode = std::nullopt;
        if (mode && *mode != -1)
            result = grant("add_lun_acl", target_iqn, initiator_iqn,
                           mapping_number(lun, target_index).value_or(-1), *mode);
    }
    return result;
}

int Cmd_Add_Target_Init_By_Index(int target, int initiator, int chap_on, const char *user, const char *secret,
                                 int mutual_on, const char *mutual_user, const char *mutual_secret) {
    const auto target_iqn = target_iqn_of(target);
    const auto initiator_iqn = initiator_iqn_of(initiator);
    if (!target_iqn || !initiator_iqn)
        return -1;
    return Cmd_Add_Target_Init_By_Iqn(target_iqn->c_str(), initiator_iqn->c_str(), chap_on, user, secret,
                                      mutual_on, mutual_user, mutual_secret);
}

int Cmd_Add_Initiator_By_Iqn(const char *initiator_iqn) {
    const auto initiator = initiator_iqn ? index_of(Kind::initiator, initiator_iqn) : std::nullopt;
    if (!initiator)
        return 0;
    for (const int target : Bitmap{keys::portal, keys::target_bitmap}.indexes()) {
        CFG_CHAP_INFO chap{};
        // Only where the store gives the initiator a pair, with its CHAP setting.
        if (CFG_Get_Target_Init_Info_By_Index(target, *initiator, &chap) != 0)
            continue;
        const ChapValues values = values_of(chap);
        (void)Cmd_Add_Target_Init_By_Index(target, *initiator, values.on, values.user.c_str(),
                                           values.secret.c_str(), values.mutual_on,
                                           values.mutual_user.c_str(), values.mutual_secret.c_str());
    }
    for (const int lun : Bitmap{keys::portal, keys::lun_bitmap}.indexes())
        if (const auto name = lun_name_of(lun))
            (void)Cmd_Add_LUN_Init_By_Name(name->c_str(), initiator_iqn, 1);
    return 0;
}

int Cmd_Add_Initiator_By_Index(int initiator) {
    const auto iqn = initiator_iqn_of(initiator);
    return iqn ? Cmd_Add_Initiator_By_Iqn(iqn->c_str()) : 0;
}

int Cmd_Remove_Initiator_By_Iqn(const char *initiator_iqn) {
    if (!initiator_iqn) {
        iscsi_lib_log(log_error, "%s: invalid parameter : initiator_iqn.\n", __func__);
        return -1;
    }
    const auto initiator = index_of(Kind::initiator, initiator_iqn);
    if (!initiator)
        return 0;
    for (const int target : Bitmap{keys::portal, keys::target_bitmap}.indexes()) {
        if (!is_allowed(*initiator, target) && !is_allowed(0, target))
            continue;
        const std::string target_iqn = target_iqn_of(target).value_or("");
        for (const int lun : Bitmap{target_section(target), keys::target_lun_bitmap}.indexes())
            if (const auto mode = access_mode_of(lun, *initiator); mode && *mode != -1)
                (void)run_tool(
                    "remove_lun_acl",
                    {{"targetIQN", target_iqn},
                     {"initiatorIQN", initiator_iqn},
                     {"initiatorLUNNumber", std::to_string(mapping_number(lun, target).value_or(-1))}});
    }
    return 0;
}

int Cmd_Remove_Initiator_By_Index(int initiator) {
    const auto iqn = initiator_iqn_of(initiator);
    return iqn ? Cmd_Remove_Initiator_By_Iqn(iqn->c_str()) : -1;
}

int Cmd_Add_LUN_Init_By_Name(const char *lun_name, const char *initiator_iqn, int access_mode) {
    const auto lun = lun_name ? index_of(Kind::lun, lun_name) : std::nullopt;
    const auto initiator = initiator_iqn ? index_of(Kind::initiator, initiator_iqn) : std::nullopt;
    if (!lun || !initiator)
        return -1;
    const int all_mode = access_mode_of(*lun, 0).value_or(-1);
    const bool imported = find(keys::lun_import_path.in(lun_section(*lun))).has_value();
    int result = -1;
    for (const int target : Bitmap{keys::portal, keys::target_bitmap}.indexes()) {
        if (!Bitmap{target_section(target), keys::target_lun_bitmap}.test(*lun))
            continue;
        const int number = mapping_number(*lun, target).value_or(-1);
        const std::string target_iqn = target_iqn_of(target).value_or("");
        CFG_CHAP_INFO policy{};
        const bool has_policy = CFG_Get_Target_Init_Info_By_Index(target, 0, &policy) == 0;
        // Only the result of the last command, which sends the initiators' settings, is the call's.
        if (is_allowed(*initiator, target)) {
            (void)run_tool("add_target_acl", {{"targetIQN", target_iqn}, {"initiatorIQN", initiator_iqn}},
                           Output::kept);
            if (access_mode == -1)
                (void)Cmd_Remove_LUN_Init_By_Name(lun_name, initiator_iqn, target, number);
            else
                (void)grant(all_mode != -1 && !imported ? "edit_lun_acl" : "add_lun_acl", target_iqn,
                            initiator_iqn, number, access_mode);
        } else if (is_allowed(0, target)) {
            (void)send_key_file("add_target_acl", target_iqn, initiator_iqn, values_of(policy));
            if (access_mode != -1)
                (void)grant("add_lun_acl", target_iqn, initiator_iqn, number, access_mode);
        } else {
            continue;
        }
        if (has_policy) {
            const ChapValues values = values_of(policy);
            result =
                Cmd_Edit_Target_Init_By_Iqn(0, target_iqn.c_str(), all_initiators_iqn().c_str(), values.on,
                                            values.user.c_str(), values.secret.c_str(), values.mutual_on,
                                            values.mutual_user.c_str(), values.mutual_secret.c_str());
        } else {
            // Without a policy on the target, only this initiator's own setting is sent again.
            CFG_CHAP_INFO own{};
            (void)CFG_Get_Target_Init_Info_By_Index(target, *initiator, &own);
            result = send_key_file("edit_target_acl", target_iqn, initiator_iqn, values_of(own));
        }
    }
    return result;
}

int Cmd_Add_LUN_Init_By_Index(int lun, int initiator, int access_mode) {
    iscsi_lib_log(log_info, "%s: lun_idx = %d, init_idx = %d, access_mode = %d.\n", __func__, lun, initiator,
                  access_mode);
    const auto name = lun_name_of(lun);
    const auto iqn = initiator_iqn_of(initiator);
    return name && iqn ? Cmd_Add_LUN_Init_By_Name(name->c_str(), iqn->c_str(), access_mode) : -1;
}

int Cmd_Edit_LUN_Init_By_Name(int previous_mode, const char *lun_name, const char *initiator_iqn,
                              int access_mode) {
    if (previous_mode == access_mode)
        return 0;
    const auto lun = lun_name ? index_of(Kind::lun, lun_name) : std::nullopt;
    const auto initiator = initiator_iqn ? index_of(Kind::initiator, initiator_iqn) : std::nullopt;
    if (!lun || !initiator)
        return -1;
    int result = -1;
    for (const int target : Bitmap{lun_section(*lun), keys::lun_target_bitmap}.indexes()) {
        const int number = mapping_number(*lun, target).value_or(-1);
        iscsi_lib_log(log_info, "%s: target_idx = %d, init_lun = %d, target_lun = %d\n", __func__, target, -1,
                      number);
        if (!is_allowed(*initiator, target) && !is_allowed(0, target))
            continue;
        const std::string target_iqn = target_iqn_of(target).value_or("");
        if (access_mode == -1)
            result = Cmd_Remove_LUN_Init_By_Name(lun_name, initiator_iqn, target, number);
        else
            result = grant(previous_mode == -1 ? "add_lun_acl" : "edit_lun_acl", target_iqn, initiator_iqn,
                           number, access_mode);
    }
    return result;
}

int Cmd_Edit_LUN_Init_By_Index(int previous_mode, int lun, int initiator, int access_mode) {
    if (previous_mode == access_mode)
        return 0;
    const auto name = lun_name_of(lun);
    const auto iqn = initiator_iqn_of(initiator);
    return name && iqn ? Cmd_Edit_LUN_Init_By_Name(previous_mode, name->c_str(), iqn->c_str(), access_mode)
                       : -1;
}

int Cmd_Remove_LUN_Init_By_Name(const char *, const char *initiator_iqn, int target, int number) {
    const auto target_iqn = target_iqn_of(target);
    if (target < 0 || number < 0 || !initiator_iqn || !target_iqn)
        return -1;
    return run_tool("remove_lun_acl", {{"targetIQN", *target_iqn},
                                       {"initiatorIQN", initiator_iqn},
                                       {"initiatorLUNNumber", std::to_string(number)}});
}

int Cmd_Remove_LUN_Init_By_Index(int lun, int initiator, int target, int number) {
    const auto iqn = initiator_iqn_of(initiator);
    return iqn ? Cmd_Remove_LUN_Init_By_Name(lun_name_of(lun).value_or("").c_str(), iqn->c_str(), target,
                                             number)
               : -1;
}

int Cmd_Add_Target_LUN_Init_By_Index(int target, int number, int lun, int initiator, int access_mode) {
    iscsi_lib_log(
        log_info,
        "%s: target_idx = %d, target_lun = %d \t\t\t, lun_idx = %d, init_idx = %d, access_mode = %d.\n",
        __func__, target, number, lun, initiator, access_mode);
    if (!in_range(target) || !in_range(initiator) || !is_allowed(initiator, target))
        return -1;
    const auto target_iqn = target_iqn_of(target);
    const auto initiator_iqn = initiator_iqn_of(initiator);
    if (!target_iqn || !initiator_iqn)
        return -1;
    if (access_mode == -1)
        return Cmd_Remove_LUN_Init_By_Index(lun, initiator, target, number);
    return grant("add_lun_acl", *target_iqn, *initiator_iqn, number, access_mode);
}
