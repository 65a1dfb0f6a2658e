#include <ostra/storage/iscsi_acl_commands.h>
#include <ostra/storage/iscsi_initiators.h>
#include <ostra/storage/iscsi_portal.h>
#include <ostra/storage/iscsi_store.h>

#include "storage/log.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "storage/tool.h"
#include "support/c_api.h"
#include "support/text.h"

#include <cstddef>
#include <cstdio>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(CFG_INITIATOR_INFO, alias) == 228 &&
              offsetof(CFG_INITIATOR_INFO, target_count) == 484 &&
              offsetof(CFG_INITIATOR_INFO, lun_count) == 1512 && sizeof(CFG_INITIATOR_INFO) == 2540);
static_assert(offsetof(CFG_CHAP_INFO, secret) == 260 && offsetof(CFG_CHAP_INFO, mutual_chap_on) == 516 &&
              offsetof(CFG_CHAP_INFO, mutual_secret) == 776 && sizeof(CFG_CHAP_INFO) == 1032);
static_assert(sizeof(CFG_LUN_INIT_INFO) == 8);

namespace {

bool in_range(int index) { return index >= 0 && index < Bitmap::bits; }

bool is_storable_key_text(const char *text) {
    return text && *text && !has_line_break(text) && !contains(text, "=");
}

std::optional<int> initiator_of(const char *iqn) {
    return iqn ? index_of(Kind::initiator, iqn) : std::nullopt;
}
std::optional<int> lun_of(const char *name) { return name ? index_of(Kind::lun, name) : std::nullopt; }

const char *or_null(const char (&text)[256]) { return *text ? text : nullptr; }

std::optional<int> access_mode_of(int lun, int initiator) {
    const auto mode = find_number(keys::lun_access_mode.in(lun_init_section(lun, initiator)));
    return mode ? std::optional{static_cast<int>(*mode)} : std::nullopt;
}

/// Creates the record and reverse key of an initiator and gives it access to every LUN; with `pairs`, also
/// a pair on every target with the all-initiators record's CHAP setting for it.
int add_initiator(const char *iqn, const char *alias, bool pairs, const char *no_index) {
    if (!is_storable_key_text(iqn) || (alias && has_line_break(alias)))
        return -1;
    const StoreHold hold{StoreHold::write};
    if (const auto existing = index_of(Kind::initiator, iqn))
        return *existing;
    const auto index = Bitmap{keys::portal, keys::initiator_bitmap}.acquire();
    if (!index) {
        puts(no_index);
        return -1;
    }
    const std::string section = init_section(*index);
    (void)set_number(keys::initiator_index.in(section), *index);
    (void)set(keys::initiator_iqn.in(section), iqn);
    if (alias)
        (void)set(keys::initiator_alias.in(section), alias);
    (void)set_number(store_key(keys::initiator_key_section, reverse_key_name(Kind::initiator, iqn)), *index);
    for (const int target :
         pairs ? Bitmap{keys::portal, keys::target_bitmap}.indexes() : std::vector<int>{}) {
        CFG_CHAP_INFO chap{};
        (void)CFG_Get_Target_Init_Info_By_Index(target, 0, &chap);
        (void)CFG_Add_Target_Init_Info_By_Index(target, *index, chap.chap_on, or_null(chap.user),
                                                or_null(chap.secret), chap.mutual_chap_on,
                                                or_null(chap.mutual_user), or_null(chap.mutual_secret));
    }
    for (const int lun : Bitmap{keys::portal, keys::lun_bitmap}.indexes())
        (void)CFG_Add_LUN_Init_Info_By_Index(lun, *index, 1);
    return *index;
}

void forget_if_unused(int initiator) {
    const std::string section = init_section(initiator);
    if (Bitmap{section, keys::initiator_target_bitmap}.count() > 0 ||
        Bitmap{section, keys::initiator_lun_bitmap}.count() > 0)
        return;
    if (const auto iqn = find(keys::initiator_iqn.in(section)))
        (void)remove(store_key(keys::initiator_key_section, reverse_key_name(Kind::initiator, *iqn)));
    (void)remove_section(section);
    (void)Bitmap{keys::portal, keys::initiator_bitmap}.reset(initiator);
}

/// Gives a renamed initiator on the running target the access that the all-initiators record has to the
/// target's LUNs; the status of the last command.
int reapply_access(int initiator, const std::string &iqn, int result) {
    const std::string section = init_section(initiator);
    for (const int target : Bitmap{keys::portal, keys::target_bitmap}.indexes()) {
        if (!Bitmap{section, keys::initiator_target_bitmap}.test(target)) {
            result = Cmd_Remove_Target_Init_By_Index(target, initiator);
            continue;
        }
        const std::string target_iqn = find(keys::target_iqn.in(target_section(target))).value_or("");
        for (const int lun : Bitmap{keys::portal, keys::lun_bitmap}.indexes()) {
            const auto number = find_number(keys::lun_number.in(lun_target_section(lun, target)));
            const auto all_mode = access_mode_of(lun, 0);
            // An initiator that its own entry keeps from the LUN stays kept from it.
            if (!Bitmap{target_section(target), keys::target_lun_bitmap}.test(lun) || !all_mode ||
                *all_mode == -1 || access_mode_of(lun, initiator) == -1)
                continue;
            const std::string lun_number = std::to_string(number.value_or(-1));
            result = run_tool("add_lun_acl", {{"targetIQN", target_iqn},
                                              {"initiatorIQN", iqn},
                                              {"LUNNumber", lun_number},
                                              {"initiatorLUNNumber", lun_number},
                                              {"accessMode", std::to_string(tool_access_mode(*all_mode))}});
        }
    }
    return result;
}

} // namespace

int CFG_Get_Initiator_Index(const char *iqn) { return initiator_of(iqn).value_or(-1); }

int CFG_Get_Default_Init_Index() { return index_of(Kind::initiator, all_initiators_iqn()).value_or(-1); }

char *CFG_Get_Initiator_Iqn_By_Index(int index, char *buffer, int size) {
    return copy_found(in_range(index) ? find(keys::initiator_iqn.in(init_section(index))) : std::nullopt,
                      buffer, size);
}

int CFG_Get_Initiator_Info_By_Index(int index, CFG_INITIATOR_INFO *initiator) {
    if (!initiator)
        return -1;
    if (!in_range(index))
        return 0;
    const StoreHold hold{StoreHold::read};
    const std::string section = init_section(index);
    if (const auto stored = find_number(keys::initiator_index.in(section)))
        initiator->index = static_cast<int>(*stored);
    if (const auto iqn = find(keys::initiator_iqn.in(section)))
        copy_text(initiator->iqn, *iqn);
    if (const auto alias = find(keys::initiator_alias.in(section)))
        copy_text(initiator->alias, *alias);
    initiator->target_count = copy_indexes(Bitmap{section, keys::initiator_target_bitmap}.indexes(),
                                           ISCSI_MAX_RECORDS, initiator->targets);
    initiator->lun_count = copy_indexes(Bitmap{section, keys::initiator_lun_bitmap}.indexes(),
                                        ISCSI_MAX_RECORDS, initiator->luns);
    return 0;
}

int CFG_Get_Initiator_Info_By_Iqn(const char *iqn, CFG_INITIATOR_INFO *initiator) {
    const auto index = initiator_of(iqn);
    return index ? CFG_Get_Initiator_Info_By_Index(*index, initiator) : -1;
}

int CFG_Add_Initiator_Info(const char *iqn, const char *alias) {
    return add_initiator(iqn, alias, true, "error add_initiator_info");
}

int CFG_Add_Initiator_Section(const char *iqn, const char *alias) {
    return add_initiator(iqn, alias, false, "error add_initiator_section");
}

int CFG_Edit_Initiator_Info(int index, const char *iqn, const char *alias) {
    if (index == 0)
        return 0;
    if (!in_range(index) || (iqn && !is_storable_key_text(iqn)) || (alias && has_line_break(alias)))
        return -1;
    const StoreHold hold{StoreHold::write};
    // An index not in use has no record to edit: a name given to it would point at nothing.
    if (!Bitmap{keys::portal, keys::initiator_bitmap}.test(index))
        return -1;
    CFG_INITIATOR_INFO record{};
    (void)CFG_Get_Initiator_Info_By_Index(index, &record);
    const std::string section = init_section(index);
    const std::string old_iqn{field_text(record.iqn)};
    const std::string new_iqn = iqn ? iqn : old_iqn;
    int result = 0;
    if (new_iqn != old_iqn) {
        // The IQN of another initiator would take over its reverse key.
        if (index_of(Kind::initiator, new_iqn))
            return -1;
        (void)remove(store_key(keys::initiator_key_section, reverse_key_name(Kind::initiator, old_iqn)));
        (void)set_number(store_key(keys::initiator_key_section, reverse_key_name(Kind::initiator, new_iqn)),
                         index);
        (void)set(keys::initiator_iqn.in(section), new_iqn);
        result = 1;
    }
    if (alias) {
        if (alias != std::string_view{field_text(record.alias)}) {
            (void)set(keys::initiator_alias.in(section), alias);
            result = 1;
        }
        return result;
    }
    result = reapply_access(index, new_iqn, result);
    forget_if_unused(index);
    return result;
}

int CFG_Remove_Initiator_Info_By_Iqn(const char *iqn) {
    const StoreHold hold{StoreHold::write};
    const auto index = initiator_of(iqn);
    return index ? CFG_Remove_Initiator_Info_By_Index(*index) : -1;
}

int CFG_Add_Target_Init_Info_By_Iqn(const char *target_iqn, const char *initiator_iqn, int chap_on,
                                    const char *user, const char *secret, int mutual_on,
                                    const char *mutual_user, const char *mutual_secret, const char *alias) {
    iscsi_lib_log(
        log_info,
        "%s: target_iqn = %s, init_iqn = %s, chap = %d, mutual_chap = %d, user = %s, mutual_user = %s, "
        "alias = %s\n",
        __func__, or_empty(target_iqn).data(), or_empty(initiator_iqn).data(), chap_on, mutual_on,
        or_empty(user).data(), or_empty(mutual_user).data(), or_empty(alias).data());
    const StoreHold hold{StoreHold::write};
    const auto target = target_iqn ? index_of(Kind::target, target_iqn) : std::nullopt;
    if (!target || !initiator_iqn)
        return -1;
    auto initiator = initiator_of(initiator_iqn);
    if (!initiator) {
        const int created = CFG_Add_Initiator_Section(initiator_iqn, alias);
        if (created < 0)
            return -1;
        initiator = created;
    }
    return CFG_Add_Target_Init_Info_By_Index(*target, *initiator, chap_on, user, secret, mutual_on,
                                             mutual_user, mutual_secret);
}

int CFG_Apply_Global_Chap_to_Target() {
    CFG_CHAP_INFO global{};
    (void)CFG_Get_Global_Chap(&global);
    int failures = 0;
    for (const int target : Bitmap{keys::portal, keys::target_bitmap}.indexes()) {
        const std::string target_iqn = find(keys::target_iqn.in(target_section(target))).value_or("");
        for (const int initiator : Bitmap{target_section(target), keys::target_init_bitmap}.indexes()) {
            const std::string initiator_iqn =
                find(keys::initiator_iqn.in(init_section(initiator))).value_or("");
            int policy = 2;
            (void)CFG_Get_Target_global_chap(target_iqn.c_str(), initiator_iqn.c_str(), &policy);
            if (policy != 0)
                continue;
            const int stored = CFG_Edit_Target_Init_Info_By_Index(
                target, initiator, global.chap_on, global.user, global.secret, global.mutual_chap_on,
                global.mutual_user, global.mutual_secret, nullptr);
            const int sent = Cmd_Edit_Target_Init_By_Index(0, target, initiator, global.chap_on, global.user,
                                                           global.secret, global.mutual_chap_on,
                                                           global.mutual_user, global.mutual_secret);
            if (stored != 0 || sent != 0) {
                iscsi_lib_log(log_info, "%s (%d): target_idx=%d init_idx=%d set fail\n", __func__, __LINE__,
                              target, initiator);
                failures |= stored | sent;
            }
        }
    }
    return failures;
}

int CFG_Add_LUN_Init_Info_By_Name(const char *lun_name, const char *initiator_iqn, int access_mode,
                                  const char *alias) {
    const StoreHold hold{StoreHold::write};
    const auto lun = lun_of(lun_name);
    if (!lun || !initiator_iqn || (alias && has_line_break(alias)))
        return -1;
    auto initiator = initiator_of(initiator_iqn);
    if (!initiator) {
        const int created = CFG_Add_Initiator_Section(initiator_iqn, alias);
        if (created < 0)
            return -1;
        initiator = created;
    } else if (alias) {
        (void)set(keys::initiator_alias.in(init_section(*initiator)), alias);
    }
    return CFG_Add_LUN_Init_Info_By_Index(*lun, *initiator, access_mode);
}

int CFG_Get_LUN_Init_Info_By_Index(int lun, int initiator, CFG_LUN_INIT_INFO *entry) {
    if (!entry || !in_range(lun) || !in_range(initiator))
        return entry ? 0 : -1;
    const StoreHold hold{StoreHold::read};
    const std::string section = lun_init_section(lun, initiator);
    if (const auto mode = find_number(keys::lun_access_mode.in(section)))
        entry->access_mode = static_cast<int>(*mode);
    if (const auto number = find_number(keys::initiator_lun_number.in(section)))
        entry->initiator_lun_number = static_cast<int>(*number);
    return 0;
}

int CFG_Get_LUN_Init_Info_By_Name(const char *lun_name, const char *initiator_iqn, CFG_LUN_INIT_INFO *entry) {
    const StoreHold hold{StoreHold::read};
    const auto lun = lun_of(lun_name);
    const auto initiator = initiator_of(initiator_iqn);
    return lun && initiator ? CFG_Get_LUN_Init_Info_By_Index(*lun, *initiator, entry) : -1;
}

int CFG_Edit_LUN_Init_Info_By_Index(int lun, int initiator, int access_mode, CFG_LUN_INIT_INFO *previous) {
    if (!in_range(lun) || !in_range(initiator))
        return 0;
    const StoreHold hold{StoreHold::write};
    CFG_LUN_INIT_INFO was{};
    (void)CFG_Get_LUN_Init_Info_By_Index(lun, initiator, &was);
    if (previous)
        *previous = was;
    if (was.access_mode == access_mode)
        return 0;
    (void)set_number(keys::lun_access_mode.in(lun_init_section(lun, initiator)), access_mode);
    return 1;
}

int CFG_Edit_LUN_Init_Info_By_Name(const char *lun_name, const char *initiator_iqn, int access_mode,
                                   CFG_LUN_INIT_INFO *previous) {
    const StoreHold hold{StoreHold::write};
    const auto lun = lun_of(lun_name);
    const auto initiator = initiator_of(initiator_iqn);
    return lun && initiator ? CFG_Edit_LUN_Init_Info_By_Index(*lun, *initiator, access_mode, previous) : -1;
}

int CFG_Remove_LUN_Init_Info_By_Name(const char *lun_name, const char *initiator_iqn) {
    const StoreHold hold{StoreHold::write};
    const auto lun = lun_of(lun_name);
    const auto initiator = initiator_of(initiator_iqn);
    return lun && initiator ? CFG_Remove_LUN_Init_Info_By_Index(*lun, *initiator) : -1;
}
