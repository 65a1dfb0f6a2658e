#include <ostra/accounts/password_policy.h>

#include "core/setting.h"

#include <string>

using namespace ostra;

static_assert(sizeof(FORCE_CHANGE_PW_INFO) == 12);

namespace {

constexpr Number constraints = Key{"System", "Password constraints"}.as_number(0);
constexpr Number constraint_option = Key{"System", "Password constraint01 option"}.as_number(3);
constexpr Number constraint_letter = Key{"System", "Password constraint01 letter"}.as_number(0);
constexpr Number least_length_enabled = Key{"System", "Password Min Limit Enable"}.as_number(1);
constexpr Number least_length = Key{"System", "Password Min Limit"}.as_number(8);
constexpr Number force_change = Key{"System", "Force Change Password"}.as_number(0);
constexpr Number max_days = Key{"System", "Password Max Days"}.as_number(90);
constexpr Number expiry_warning = Key{"System", "Notify Password Expiry Warning"}.as_number(0);
/// Read with this default, the forced change tells whether it was ever set.
constexpr Number force_change_or_unset = force_change.key().as_number(-1);

/// The profile writer's own result: non-zero when the number was stored.
int store(const Number &setting, int value) { return setting.store(std::to_string(value)); }

} // namespace

int Get_Password_Constraints() { return constraints.get(); }
int Set_Password_Constraints(int value) { return store(constraints, value); }
int Get_Password_Constraint01_Opt() { return constraint_option.get(); }
int Set_Password_Constraint01_Opt(int value) { return store(constraint_option, value); }
int Get_Password_Constraint01_Letter() { return constraint_letter.get(); }
int Set_Password_Constraint01_Letter(int value) { return store(constraint_letter, value); }
int Get_Min_Password_Limit_Enable() { return least_length_enabled.get(); }
int Set_Min_Password_Limit_Enable(int value) { return store(least_length_enabled, value); }
int Get_Min_Password_Limit() { return least_length.get(); }
int Set_Min_Password_Limit(int value) { return store(least_length, value); }

int Get_Force_Change_PW(FORCE_CHANGE_PW_INFO *info) {
    if (!info)
        return -1;
    *info = {force_change.get(), max_days.get(), expiry_warning.get()};
    return 0;
}

int Set_Force_Change_PW(const FORCE_CHANGE_PW_INFO *info) {
    if (!info)
        return -1;
    const bool stored = store(force_change, info->Force_Change) && store(max_days, info->Max_Days) &&
                        store(expiry_warning, info->Notify);
    return stored ? 0 : -1;
}

int Is_First_Force_Change_PW() { return force_change_or_unset.get() == -1 ? 1 : 0; }
