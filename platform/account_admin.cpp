#include <ostra/platform/accounts.h>

#include "platform/facts.h"
#include "support/account.h"
#include "support/c_api.h"
#include "support/path.h"

using namespace ostra;
using namespace ostra::platform;

namespace {

bool is_account(const char *user) { return user && is_plain_name(user) && find_user(user); }

// What a call does to an account is journalled; a password never is.
int for_account(const char *call, const char *user) { return is_account(user) ? journal(call, {user}) : -1; }

} // namespace

int Change_Samba_User_Passwd(const char *user, const char *password) {
    if (!password)
        return -EINVAL;
    return is_account(user) ? journal(__func__, {user}) : -ENOENT;
}

int Stop_2SV_Service(const char *user) { return for_account(__func__, user); }
int Remove_Ztoken_DB_by_User(const char *user) { return for_account(__func__, user); }
int SMB_Reset_User_Group() { return journal(__func__); }

int Get_User_Config_Root_Path(const char *user, char *path, int size) {
    const auto account = user && is_plain_name(user) ? find_user(user) : std::nullopt;
    if (!account || account->home.empty())
        return -1;
    return copy_whole_text(path, size, account->home + "/.config") ? 0 : -1;
}
