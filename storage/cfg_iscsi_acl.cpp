#include <ostra/storage/iscsi_acl_commands.h>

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
